// The nmsmsg tool, run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <map>
#include <utility>
#include <vector>

#include "../harness/khost_fixture.h"
#include "empty_sizes.h"
#include "nms/nms_registry.h"

namespace {

struct Result {
    int status;
    std::string out;
};

// Runs nmsmsg with the arguments (shell words); its standard error is dropped, or kept
// after the standard output with withErrors.
Result RunTool(const std::string& args, bool withErrors = false) {
    const char* dir = std::getenv("QUOR_BUILD_DIR");
    std::string cmd = std::string(dir ? dir : "build") + "/bin/nmsmsg " + args +
                      (withErrors ? " 2>&1" : " 2>/dev/null");
    Result r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(NmsmsgToolTest, SizeMatchesEveryStatedEmptyRecord) {
    for (const codectest::EmptySize& e : codectest::kEmptySizes) {
        Result byNumber = RunTool("size " + std::to_string(e.classType));
        ASSERT_EQ(byNumber.status, 0) << e.classType;
        EXPECT_EQ(byNumber.out, std::to_string(e.bytes) + "\n") << e.classType;
        const char* name = Quor::Nms::FindClass(e.classType)->recordName;
        EXPECT_EQ(RunTool(std::string("size ") + name).out, byNumber.out) << name;
    }
}

TEST(NmsmsgToolTest, EncodeAndDecode) {
    Result enc =
        RunTool("encode vlan --op GET_RESPONSE --status 6 --field Name=lab --field Tag=10");
    ASSERT_EQ(enc.status, 0);
    // The header (56 bytes), then the VLAN record with mask 0x5.
    std::string record = "0500000000000000040000006c616200000000000a000000" + std::string(72, '0');
    ASSERT_EQ(enc.out.size(), 2 * (56 + 60) + 1);
    EXPECT_EQ(enc.out.substr(0, 8), "01000100");
    EXPECT_EQ(enc.out.substr(16, 8), "06000000");
    EXPECT_EQ(enc.out.substr(112, 120), record);

    Result dec = RunTool("decode " + enc.out);
    ASSERT_EQ(dec.status, 0);
    EXPECT_NE(dec.out.find("\"OpStatus\": 6"), std::string::npos) << dec.out;
    EXPECT_NE(dec.out.find("\"Class\": \"VLAN\""), std::string::npos);
    EXPECT_NE(dec.out.find("\"Name\": \"lab\""), std::string::npos);
    EXPECT_NE(dec.out.find("\"Tag\": 10"), std::string::npos);
    EXPECT_EQ(dec.out.find("truncated"), std::string::npos);

    Result station = RunTool(
        "encode station --op 3 --version 19 --field Asc=-2 --field "
        "IpAddress=10.1.2.3 --field AtsName=\"ap one\"");
    ASSERT_EQ(station.status, 0);
    Result back = RunTool("decode " + station.out);
    EXPECT_NE(back.out.find("\"Version\": 19"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("\"HeaderSize\": 40"), std::string::npos);
    EXPECT_NE(back.out.find("\"Asc\": -2"), std::string::npos);
    EXPECT_NE(back.out.find("\"IpAddress\": \"10.1.2.3\""), std::string::npos);
    EXPECT_NE(back.out.find("\"AtsName\": \"ap one\""), std::string::npos);

    // A message cut in its record decodes as far as it goes.
    Result cut = RunTool("decode " + enc.out.substr(0, 2 * 70));
    EXPECT_NE(cut.out.find("\"truncated\": true"), std::string::npos) << cut.out;
}

TEST(NmsmsgToolTest, TextsAndParsers) {
    struct Case {
        const char* args;
        int status;
        const char* out;
    } cases[] = {
        {"text NmsAtsHwType_t 14", 0, "RN2\n"},
        {"text NmsAtsHwType 11", 0, "RN07\n"},
        {"text NmsAtsHwType_t 24", 0, "INVALID VALUE\n"},
        {"text NmsDscpType_t -1", 0, "disabled\n"},
        {"text NmsTransmitRate_BG_t 0x12", 0, ",2M,6M\n"},
        {"text NmsTransmitRate_HT_t 0", 0, "NotSupported\n"},
        {"text NoSuch_t 1", 1, ""},
        {"text NmsOnOff_t x", 1, ""},
        {"parse StringToAdministrativeState LOCKED", 0, "2\n"},
        {"parse StringToTransmitRate '5.5 MBPS'", 0, "4\n"},
        {"parse StringToTransmitRate 5,5", 1, ""},
        {"parse StringToMonth Jan", 0, "0\n"},
        {"parse convertEthernetAddrToBinary 000c29010203", 0, "00:0c:29:01:02:03\n"},
        {"parse convertEthernetAddrToBinary 00-0c-29-01-02-03", 1, ""},
        {"parse ConvertAndSaveWepKey 0102a3b4ff", 0, "0102a3b4ff\n"},
        {"parse ConvertAndSaveWepKey 01020304050", 1, ""},
        {"parse EssIdHasSpecialChars 'a;b'", 0, "true\n"},
        {"parse NoSuchParser x", 1, ""},
    };
    for (const Case& c : cases) {
        Result r = RunTool(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(NmsmsgToolTest, RefusesBadInput) {
    const char* bad[] = {
        "encode nosuch --op 0",
        "encode vlan",
        "encode vlan --op 0 --field NoSuch=1",
        "encode vlan --op 0 --field Tag=abc",
        "encode vlan --op 0 --field Tag=-1",
        "encode vlan --op bogus",
        "encode station --op 0 --field Ats=40000",
        "decode 0g",
        "decode 012",
        "size 67",
        "frobnicate",
    };
    for (const char* args : bad) {
        Result r = RunTool(args);
        EXPECT_NE(r.status, 0) << args;
    }
}

// One shell word.
std::string Quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The members of one flat JSON object ("key": "text" | number | null), in order; the
// object is the first after the key given ("header", "records").
std::vector<std::pair<std::string, std::string>> Members(const std::string& json,
                                                         const std::string& key) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = json.find("\"" + key + "\": ");
    at = json.find('{', at);
    auto text = [&](size_t& i) {
        std::string v;
        for (++i; i < json.size() && json[i] != '"'; ++i) {
            if (json[i] == '\\') {
                ++i;
                if (json[i] == 'u') {
                    v += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                    continue;
                }
            }
            v += json[i];
        }
        ++i;
        return v;
    };
    for (size_t i = at + 1; i < json.size() && json[i] != '}';) {
        if (json[i] != '"') {
            ++i;
            continue;
        }
        std::string name = text(i);
        i += 2;  // ": "
        std::string value;
        if (json[i] == '"') {
            value = text(i);
        } else {
            size_t end = json.find_first_of(",}", i);
            value = json.substr(i, end - i);
            i = end;
        }
        out.emplace_back(name, value);
    }
    return out;
}

TEST(NmsmsgToolTest, NamesInAnyCaseAndInTheFormsTheJsonShows) {
    const std::string canonical =
        "encode vlan --op get_response --status invalid_parameter "
        "--field Name=lab --field Tag=10 --field "
        "OverrideDefaultDHCPServer=1";
    Result want = RunTool(canonical);
    ASSERT_EQ(want.status, 0);
    const char* forms[] = {
        "encode VLAN --op 'GET RESPONSE' --status 'INVALID_PARAMETER' --field name=lab "
        "--field TAG=10 --field overridedefaultdhcpserver=On",
        "encode NMS_CLASS_TYPE_VLAN --op NMS_OPERATION_TYPE_GET_RESPONSE --status "
        "nms_operation_status_invalid_parameter --field m_Name=lab --field m_tag=10 --field "
        "OverrideDefaultDHCPServer=nms_on",
        "encode nms-class-type-vlan --op get-response --status 6 --field NAME=lab --field "
        "tag=10 --field OverrideDefaultDHCPServer=NMS_ON",
        "encode 24 --op 3 --status 'Invalid Parameter' --field Name=lab --field Tag=10 "
        "--field OverrideDefaultDHCPServer=on",
    };
    for (const char* args : forms)
        EXPECT_EQ(RunTool(args).out, want.out) << args;
    // Display texts that differ from the enumerator names.
    EXPECT_EQ(RunTool("encode vlan --op 'create update request'").out,
              RunTool("encode vlan --op create_update_req").out);
    EXPECT_EQ(RunTool("encode vlan --op 0 --status 'DB DUPLICATE KEY'").out,
              RunTool("encode vlan --op 0 --status db_dup_key").out);
    EXPECT_NE(RunTool("encode vlan --op 0 --field OverrideDefaultDHCPServer=maybe").status, 0);
}

// Every class: a message decoded to JSON and encoded again from the JSON's own names and
// values gives the same bytes.
TEST(NmsmsgToolTest, DecodedJsonEncodesBackToTheSameMessage) {
    for (const Quor::Nms::ClassInfo& c : Quor::Nms::Classes()) {
        Result enc =
            RunTool(std::string("encode ") + c.recordName + " --op set_request --status 4");
        ASSERT_EQ(enc.status, 0) << c.recordName;
        Result dec = RunTool("decode " + enc.out);
        ASSERT_EQ(dec.status, 0) << c.recordName;
        std::map<std::string, std::string> header;
        for (auto& [k, v] : Members(dec.out, "header"))
            header[k] = v;
        // A class without a display text of its own shows the common fallback text.
        std::string cls = c.displayName ? header["Class"] : header["ClassType"];
        std::string args = "encode " + Quoted(cls) + " --op " + Quoted(header["Operation"]) +
                           " --status " + Quoted(header["Status"]);
        for (auto& [k, v] : Members(dec.out, "records")) {
            if (k == "FieldMask")
                args += " --mask " + v;
            else if (v != "null")
                args += " --field " + Quoted(k + "=" + v);
        }
        EXPECT_EQ(RunTool(args).out, enc.out) << c.recordName << ": " << args << "\n" << dec.out;
    }
}

TEST(NmsmsgToolTest, ListsClassesAndEnumerations) {
    Result all = RunTool("classes");
    ASSERT_EQ(all.status, 0);
    for (const Quor::Nms::ClassInfo& c : Quor::Nms::Classes()) {
        std::string line = std::to_string(c.classType) + " " + c.recordName + " " + c.enumName +
                           " \"" + (c.displayName ? c.displayName : "") + "\" " + c.structName +
                           "\n";
        for (const Quor::Nms::FieldInfo& f : c.Fields())
            line += std::string("  ") + f.shortName + " " + f.typeName + "\n";
        EXPECT_NE(all.out.find(line), std::string::npos) << line;
    }
    Result one = RunTool("classes Vlan");
    EXPECT_EQ(one.out.substr(0, one.out.find('\n')),
              "24 vlan NMS_CLASS_TYPE_VLAN \"VLAN\" _mib_vlan_t");
    EXPECT_NE(one.out.find("\n  Tag uint32_t\n"), std::string::npos) << one.out;

    Result enums = RunTool("enums");
    ASSERT_EQ(enums.status, 0);
    for (const Quor::Nms::EnumInfo& e : Quor::Nms::Enums())
        EXPECT_NE(enums.out.find(std::string(e.name) + " " + std::to_string(e.valueCount) + "\n"),
                  std::string::npos)
            << e.name;
    EXPECT_EQ(RunTool("enums NmsOnOff_t").out, "0 NMS_OFF \"Off\"\n1 NMS_ON \"On\"\n");
    EXPECT_EQ(RunTool("enums nmsonoff").out, RunTool("enums NmsOnOff_t").out);
    // The header's operations and statuses, which --op and --status take.
    EXPECT_NE(enums.out.find("NmsOperationType_t 22\nNmsOperationStatus_t 32\n"), std::string::npos)
        << enums.out;
    Result ops = RunTool("enums nmsoperationtype");
    EXPECT_NE(ops.out.find("\n10 NMS_OPERATION_TYPE_CREATE \"CREATE\"\n"),
              std::string::npos)
        << ops.out;
    EXPECT_NE(ops.out.find("\n19 NMS_OPERATION_TYPE_CREATE_UPDATE_REQ \""), std::string::npos)
        << ops.out;
    Result statuses = RunTool("enums NmsOperationStatus_t");
    EXPECT_EQ(statuses.out.substr(0, statuses.out.find('\n')),
              "0 NMS_OPERATION_STATUS_SUCCESS \"SUCCESS\"");
    EXPECT_EQ(RunTool("enums NoSuch_t", true).out, "nmsmsg: unknown enumeration NoSuch_t\n");
    EXPECT_EQ(RunTool("classes nosuch", true).status, 1);
}

TEST(NmsmsgToolTest, UsageNamesEveryCommandAndOption) {
    Result usage = RunTool("", true);
    EXPECT_EQ(usage.status, 2);
    for (const char* word :
         {"encode", "decode",     "size",      "text",          "parse",    "request",  "classes",
          "enums",  "--op",       "--status",  "--version",     "--mask",   "--field",  "--from",
          "--to",   "--instance", "--session", "--transaction", "--window", "--timeout"})
        EXPECT_NE(usage.out.find(word), std::string::npos) << word;
}

// A request to a mailbox that nobody holds names that mailbox.
TEST(NmsmsgToolTest, RequestToAnUnheldMailboxSaysSo) {
    QuorTest::KernelHost host;
    ASSERT_TRUE(host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}));
    setenv("QUOR_ROOT", host.root().c_str(), 1);
    Result r = RunTool("request --from 43 --to 0:0:77 vlan --op get_request", true);
    unsetenv("QUOR_ROOT");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "nmsmsg request: no mailbox 0:0:77\n");
}

}  // namespace
