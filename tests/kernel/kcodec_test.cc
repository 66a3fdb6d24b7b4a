// The codec that knmsmsg exports, used by a module loaded after it in the kernel host:
// the bytes it writes are the user-space codec's, and what it reads back (its own
// message and one the user-space codec wrote) has the values that were sent.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "../harness/khost_fixture.h"

using QuorTest::BuildDir;
using QuorTest::KernelHost;
using QuorTest::ReadFile;

namespace {

// Output of a command line (the build's own tools only).
std::string Output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

std::string Line(const std::string& text, const std::string& key) {
    size_t at = text.find(key + " ");
    if (at == std::string::npos)
        return "";
    size_t end = text.find('\n', at);
    return text.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// The fields the module sets, in nmsmsg's terms.
const char* kFields =
    " --field Name=v24 --field Tag=24 --field IpAddress=10.0.24.1 --field NetMask=255.255.255.0"
    " --field OverrideDefaultDHCPServer=1 --field vlanVersion=3";

class KernelCodec : public ::testing::Test {
  protected:
    KernelHost host;
    std::string nmsmsg = BuildDir() + "/bin/nmsmsg";
    void SetUp() override { ASSERT_TRUE(host.Start({"knmsmsg", "kcodectest"})) << host.KernLog(); }
    std::string Report() { return ReadFile(host.Path("/proc/quor/kcodectest")); }
};

TEST_F(KernelCodec, ModuleWritesTheUserSpaceBytesAndReadsThemBack) {
    std::string report = Report();
    std::string user = Output(nmsmsg + " encode vlan --op 10" + kFields);
    ASSERT_FALSE(user.empty());
    user.pop_back();  // line end
    EXPECT_EQ(Line(report, "written"), "1") << report;
    EXPECT_EQ(Line(report, "message"), user) << report;
    EXPECT_EQ(Line(report, "header"), "op 10 status 0 class 24 records 1 version 4101 size 56");
    EXPECT_EQ(Line(report, "vlan"),
              "mask 0x8b5 name v24 tag 24 ip 0x0a001801 netmask 0xffffff00 override 1 version 3");
    EXPECT_EQ(Line(report, "match"), "1 remains 0");
    // Both modules unload, the one that used knmsmsg's exports first.
    host.Stop();
    std::string log = host.KernLog();
    size_t test = log.find("module kcodectest unloaded");
    EXPECT_NE(test, std::string::npos) << log;
    EXPECT_NE(log.find("module knmsmsg unloaded", test), std::string::npos) << log;
}

TEST_F(KernelCodec, ModuleReadsWhatUserSpaceWrote) {
    // A different record, so what is shown comes from this message.
    std::string user = Output(nmsmsg +
                              " encode vlan --op 13 --status 2 --field Name=guests --field Tag=4094"
                              " --field IpAddress=192.168.7.1");
    ASSERT_FALSE(user.empty());
    {
        std::ofstream f(host.Path("/proc/quor/kcodectest"));
        f << user;
    }
    std::string report = Report();
    size_t second = report.find("header ", report.find("match "));
    ASSERT_NE(second, std::string::npos) << report;
    std::string decoded = report.substr(second);
    EXPECT_EQ(Line(decoded, "header"), "op 13 status 2 class 24 records 1 version 4101 size 56");
    EXPECT_EQ(Line(decoded, "vlan"),
              "mask 0x15 name guests tag 4094 ip 0xc0a80701 netmask 0x00000000 override 0 "
              "version 0");

    // Bad input is refused and leaves the last decoded message shown.
    {
        std::ofstream f(host.Path("/proc/quor/kcodectest"));
        f << "0g";
        f.flush();
        EXPECT_FALSE(f.good());
    }
    EXPECT_EQ(Report(), report);
}

}  // namespace
