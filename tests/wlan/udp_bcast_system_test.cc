// The allowed UDP broadcast ports in a running agent: with the appliance kernel's files, the
// port-list lines and the all-ports switches the kernel holds after start and after each
// change; with a kernel that serves none of them, the port and all-ports requests of both
// directions are answered and stored, and each failed write of a kernel file is logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wlan_fixture.h"

using namespace WlanTest;

namespace {

class UdpBcastNode : public WlanNode {
  protected:
    std::string Port(const std::string& cls, const std::string& op, const std::string& fields,
                     const std::string& answer) {
        return Ask(cls, op, fields, answer);
    }
    std::string Log() { return node.Output("cfgagent"); }
};

// The node's kernel has the appliance's broadcast filter files.
class UdpBcastKernelNode : public UdpBcastNode {
  protected:
    void SetUp() override {
        QuorTest::Node::Options o;
        o.modules = {"knmsmsg", "kpost", "kappliance"};
        MakeDirs(o);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs({"/etc/init.d/vlan", "/sbin/route"}));
        Start();
    }
    // Waits until the kernel file reads as expected; what it read last.
    std::string KernelUntil(const std::string& file, const std::string& expected) {
        std::string got;
        QuorTest::WaitUntil(
            [&] { return (got = QuorTest::ReadFile(node.NsPath(file))) == expected; }, 5000);
        return got;
    }
};

const char kPortsFile[] = "/proc/quor/udp_bcast_allow_ports";
const char kUpSwitch[] = "/proc/sys/net/core/quor_allow_udp_broadcast_up";
const char kDownSwitch[] = "/proc/sys/net/core/quor_allow_udp_broadcast_down";

}  // namespace

TEST_F(UdpBcastNode, PortsAndSwitchesAreStoredAndTheMissingKernelFilesLogged) {
    const std::string down = "udp_bcast_downstream", downAll = "udp_bcast_downstream_all";
    const std::string upAll = "udp_bcast_upstream_all";
    // Before any SET the switch reads as selected ports only.
    std::string r = Port(downAll, "get_request", "", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "AllPorts"), "0") << r;
    for (int port = 1; port <= 8; ++port) {
        r = Port(down, "create", "Port=" + std::to_string(port * 100), "CREATE RESPONSE");
        ASSERT_EQ(Field(r, "OpStatus"), "0") << port << "\n" << r;
    }
    r = Port(down, "create", "Port=900", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: Maximum of 8 udp downstream ports can be configured.\"")
        << r;
    r = Port("udp_bcast_upstream", "create", "Port=100", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Port("udp_bcast_upstream", "create", "Port=100", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "5") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Error: Entry already exists.\"") << r;
    // A SET is for the switch only.
    r = Port(down, "set_request", "Port=100", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "8") << r;
    r = Port(upAll, "set_request", "AllPorts=1", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto all = AskAll(upAll, "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "AllPorts"), "1") << all[0];
    EXPECT_EQ(Sql("select m_AllPorts from NosUdpBcastUpstreamAllPorts"), "1\n");
    r = Port(upAll, "set_request", "AllPorts=0", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select count(*), max(m_AllPorts) from NosUdpBcastUpstreamAllPorts"), "1|0\n");

    r = Port(down, "get_request", "Port=300", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Port(down, "get_request", "Port=301", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    EXPECT_EQ(Field(r, "NumOfRecords"), "0") << r;
    all = AskAll(down, "get_all_request", "", "GET RESPONSE", 8);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(Field(all[0], "Port"), "100") << all[0];
    EXPECT_EQ(Field(all[7], "MoreFlag"), "0") << all[7];
    // One port, then (without the port bit) all the rest.
    r = Port(down, "delete", "Port=800", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Port(down, "delete", "", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select count(*) from NosUdpBcastDownstream"), "0\n");
    r = Port(down, "delete", "", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    all = AskAll(down, "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];

    std::string log = Log();
    for (const char* line : {"WncCmUdpBcastUpstream::DoPushUdpPortsToKernel Can't open file: "
                             "/proc/quor/udp_bcast_allow_ports",
                             "WncCmUdpBcastDownstream::DoPushUdpPortsToKernel Can't open file: "
                             "/proc/quor/udp_bcast_allow_ports",
                             "WncCmUdpBcastUpstream::DoPushUdpAllPortsToKernel Can't open file: "
                             "/proc/sys/net/core/quor_allow_udp_broadcast_up. Create new file"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 4000);
}

TEST_F(UdpBcastKernelNode, TheKernelHoldsTheListsAndSwitches) {
    // The start wrote both directions' lines and switches (the kernel reads back both
    // lists, upstream first).
    EXPECT_EQ(KernelUntil(kPortsFile, "up \ndown \n"), "up \ndown \n");
    EXPECT_EQ(KernelUntil(kUpSwitch, "0\n"), "0\n");
    EXPECT_EQ(KernelUntil(kDownSwitch, "0\n"), "0\n");
    for (const char* port : {"5000", "67", "137"}) {
        std::string r =
            Port("udp_bcast_downstream", "create", std::string("Port=") + port, "CREATE RESPONSE");
        ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    }
    EXPECT_EQ(KernelUntil(kPortsFile, "up \ndown 5000 67 137\n"), "up \ndown 5000 67 137\n");
    std::string r = Port("udp_bcast_upstream_all", "set_request", "AllPorts=1", "SET RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(KernelUntil(kUpSwitch, "1\n"), "1\n");
    EXPECT_EQ(QuorTest::ReadFile(node.NsPath(kDownSwitch)), "0\n");
    for (const char* port : {"5000", "67", "137"}) {
        r = Port("udp_bcast_downstream", "delete", std::string("Port=") + port, "DELETE RESPONSE");
        ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    }
    EXPECT_EQ(KernelUntil(kPortsFile, "up \ndown \n"), "up \ndown \n");
    EXPECT_EQ(Log().find("Can't open file: /proc"), std::string::npos) << Log().substr(0, 4000);
}
