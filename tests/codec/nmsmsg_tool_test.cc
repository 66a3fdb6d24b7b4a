// The nmsmsg tool, run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "empty_sizes.h"
#include "nms/nms_registry.h"

namespace {

struct Result {
    int status;
    std::string out;
};

Result RunTool(const std::string& args) {
    const char* dir = std::getenv("QUOR_BUILD_DIR");
    std::string cmd = std::string(dir ? dir : "build") + "/bin/nmsmsg " + args + " 2>/dev/null";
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

}  // namespace
