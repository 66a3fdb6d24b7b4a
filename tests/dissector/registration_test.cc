// What the plug-in registers with the analyser: the plug-in itself, its protocols, fields,
// subtrees' fields and its bindings to UDP ports and Ethernet types.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "quor_frames.h"
#include "tshark_session.h"

namespace Quor::Test {
namespace {

std::vector<std::string> Split(const std::string& line, char sep = '\t') {
    std::vector<std::string> parts;
    std::stringstream in(line);
    for (std::string p; std::getline(in, p, sep);)
        parts.push_back(p);
    return parts;
}

TEST(DissectorRegistration, PluginIsListedWithItsVersion) {
    TsharkSession s;
    TsharkResult r = s.Run({"-G", "plugins"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool found = false;
    for (const auto& line : Lines(r.out)) {
        auto p = Split(line);
        if (p.size() >= 4 && p[0].find("quor.so") == 0) {
            found = true;
            EXPECT_EQ(p[1], "2.5");
            EXPECT_EQ(p[2], "dissector");
            EXPECT_NE(p[3].find("quor.so"), std::string::npos);
        }
    }
    EXPECT_TRUE(found) << r.out;
}

TEST(DissectorRegistration, SevenProtocolsWithTheirNames) {
    TsharkSession s;
    TsharkResult r = s.Run({"-G", "protocols"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::vector<std::string>> expected = {
        {"Quor WNC-ASC Data IP Tunnel", "Q WNC-ASC Data", "quor_wncasc_data"},
        {"Quor Emulated ATS-ASC UDP Tunnel", "Q ATS-ASC UDP", "quor_atsasc_udp"},
        {"Quor ATS-ASC L2 Tunnel", "Q ATS-ASC Data", "quor_atsasc_data"},
        {"Quor ATS-ASC Comm Subsystem Message", "Q ATS-ASC Comm", "quor_atsasc_comm"},
        {"Quor Comm Subsystem Message", "Q Comm", "quor_comm"},
        {"Quor Discovery Message", "Q Discovery", "quor_disc"},
        {"Quor ATS Capture Message", "Q Cap", "quor.cap"},
    };
    const auto lines = Lines(r.out);
    for (const auto& e : expected) {
        bool found = false;
        for (const auto& line : lines)
            if (Split(line) == e)
                found = true;
        EXPECT_TRUE(found) << e[0];
    }
}

// A second copy of the plug-in beside the first registers nothing twice, and the frames
// still decode.
TEST(DissectorRegistration, SecondCopyRegistersNothingTwice) {
    TsharkSession s;
    s.AddPluginCopy("quor-again.so");
    TsharkResult r = s.Run({"-G", "plugins"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("quor-again.so"), std::string::npos) << r.out;
    r = s.Run({"-G", "protocols"});
    ASSERT_EQ(r.status, 0) << r.err;
    int comm = 0;
    for (const auto& line : Lines(r.out))
        comm += Split(line).back() == "quor_comm";
    EXPECT_EQ(comm, 1);

    const std::string path = s.Path("one.pcap");
    {
        PcapWriter w(path);
        w.Add(UdpFrame(5000, 5000, LengthPrefixed(CommMessage({1, 0, 29}, {3, 2, 31}, 1, 7))));
    }
    r = s.Run({"-r", path, "-T", "fields", "-e", "_ws.col.Info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "(WNC 0: 29) -> (ATS 2: 31) [Rel Data] MsgId=7\n");
}

// -G fields lines: F, name, abbreviation, type, protocol, display, mask, description.
TEST(DissectorRegistration, FieldsPerProtocolWithTypesDisplaysAndMasks) {
    TsharkSession s;
    TsharkResult r = s.Run({"-G", "fields"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::vector<std::string>> fields;
    std::map<std::string, int> per_protocol;
    for (const auto& line : Lines(r.out)) {
        auto p = Split(line);
        // Expert findings are listed as fields of type FT_NONE; they are not header fields.
        if (p.size() >= 7 && p[0] == "F" && p[2].rfind("quor", 0) == 0 && p[3] != "FT_NONE") {
            fields[p[2]] = p;
            per_protocol[p[4]]++;
        }
    }
    // The header fields of each protocol; the comm message also shows the transport's flag
    // value and, for an encrypted message, its initial vector.
    EXPECT_EQ(per_protocol["quor_atsasc_data"], 4);
    EXPECT_EQ(per_protocol["quor_wncasc_data"], 1);
    EXPECT_EQ(per_protocol["quor_atsasc_udp"], 0);
    EXPECT_EQ(per_protocol["quor_atsasc_comm"], 1);
    EXPECT_EQ(per_protocol["quor_comm"], 12);
    EXPECT_EQ(per_protocol["quor_disc"], 4);
    EXPECT_EQ(per_protocol["quor.cap"], 48);

    struct Expect {
        const char *abbrev, *name, *type, *display, *mask;
    };
    const Expect table[] = {
        {"quor.atsasc.clientmac", "ClientMac", "FT_ETHER", "", "0x0"},
        {"quor.atsasc_comm.len", "Length", "FT_UINT16", "BASE_DEC", "0x0"},
        {"quor.comm.src.ntype", "Src Node Type", "FT_INT16", "BASE_DEC", "0x0"},
        {"quor.comm.ctrl", "Control", "FT_BOOLEAN", "8", "0x80"},
        {"quor.comm.flags", "Flags", "FT_UINT8", "BASE_HEX", "0x0"},
        {"quor.comm.msgid", "MessageId", "FT_UINT32", "BASE_DEC", "0x0"},
        {"quor.disc.proto", "Protocol", "FT_UINT16", "BASE_HEX", "0x0"},
        {"quor.cap.outer.fragmented", "Fragmented", "FT_BOOLEAN", "16", "0x8000"},
        {"quor.cap.outer.morefrags", "More Fragments", "FT_BOOLEAN", "16", "0x4000"},
        {"quor.cap.outer.fragnumber", "Fragment Number", "FT_UINT16", "BASE_DEC", "0x3fff"},
        {"quor.cap.rx.plcp", "PLCP Header", "FT_UINT64", "BASE_HEX", "0x0"},
        {"quor.cap.rx.flags.antenna_select", "Antenna select", "FT_UINT16", "BASE_DEC", "0x7000"},
        {"quor.cap.tx.flags.retries", "Retries", "FT_UINT32", "BASE_DEC", "0xff0000"},
        {"quor.cap.tx.flags.preamble", "Short preamble", "FT_BOOLEAN", "32", "0x8000000"},
        {"quor.cap.tx.power", "Power", "FT_UINT8", "BASE_DEC", "0x0"},
    };
    for (const auto& e : table) {
        auto it = fields.find(e.abbrev);
        ASSERT_NE(it, fields.end()) << e.abbrev;
        const auto& p = it->second;
        EXPECT_EQ(p[1], e.name) << e.abbrev;
        EXPECT_EQ(p[3], e.type) << e.abbrev;
        EXPECT_EQ(p[5], e.display) << e.abbrev;
        EXPECT_EQ(p[6], e.mask) << e.abbrev;
    }
}

// The transport's UDP port goes to the length-prefixed dissector; the capture tunnel has its
// port and Ethernet type, also while another program holds the capture port.
TEST(DissectorRegistration, BindingsToPortsAndEthernetTypes) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(9177);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // in use already is as good

    TsharkSession s;
    TsharkResult r = s.Run({"-G", "decodes"});
    close(fd);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    auto has = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has("udp.port\t5000\tquor_atsasc_comm"));
    EXPECT_TRUE(has("udp.port\t9177\tquor.cap"));
    EXPECT_TRUE(has("ethertype\t20480\tquor.cap"));
    // The other dissectors are reachable by name (and "Decode As") only.
    for (const auto& l : lines)
        EXPECT_EQ(l.find("\tquor_comm"), std::string::npos) << l;
}

// A dissector opens no sockets: the plug-in does not even import the calls.
TEST(DissectorRegistration, PluginImportsNoSocketCalls) {
    const std::string cmd = "nm -D --undefined-only '" + TsharkSession::PluginPath() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> imports;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string name = Split(std::string(line, std::strcspn(line, "\n")), ' ').back();
        imports.insert(name.substr(0, name.find('@')));
    }
    ASSERT_EQ(pclose(p), 0);
    EXPECT_TRUE(imports.count("proto_register_protocol"));
    for (const char* call : {"socket", "bind", "listen", "connect", "accept"})
        EXPECT_FALSE(imports.count(call)) << call;
}

}  // namespace
}  // namespace Quor::Test
