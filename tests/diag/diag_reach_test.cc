// The reachability monitors in the test's own process: diag_util.sh prints, per
// sub-command and first argument, what the test leaves in probe.<sub>[.<arg>] under the
// root (nothing: reachable), and the clock is passed as ProcessDiagnostics would.
#include <gtest/gtest.h>

#include "diag_monitor.h"
#include "diag_monitor_fixture.h"
#include "diag_reach.h"

using namespace Quor;
using namespace QuorTest;

namespace {

class DiagReach : public DiagMonitorTest {
  protected:
    void SetUp() override {
        DiagMonitorTest::SetUp();
        Write(
            "/opt/wlan/etc/diagnostics/diag_util.sh",
            "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done >>\"$QUOR_ROOT/util.args\"\n"
            "echo >>\"$QUOR_ROOT/util.args\"\nf=\"$QUOR_ROOT/probe.$1\"\n"
            "[ -n \"$2\" ] && f=\"$f.$2\"\n[ -f \"$f\" ] && cat \"$f\"\nexit 0\n");
        chmod((root + "/opt/wlan/etc/diagnostics/diag_util.sh").c_str(), 0755);
    }
    void Probe(const std::string& name, const std::string& text) { Write("/probe." + name, text); }
    void Clear(const std::string& name) { unlink((root + "/probe." + name).c_str()); }
};

}  // namespace

TEST_F(DiagReach, DefaultGatewayOutageAndItsEnd) {
    SetRule(21, 10, {1, 0, 0, 1, 0});  // Debug and Major switched on
    Probe("gateway", "10.0.0.1\n\n");
    Diag_monitorGateway(10);
    std::vector<DiagFinding> f = Take();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].text,
              "Controller | gateway-unreachable\n\t| default-gateway Debug | Debug - default "
              "gateway <10.0.0.1> unreachable.\r");
    EXPECT_EQ(f[0].level, (uint32_t)DIAG_LEVEL_DEBUG);
    EXPECT_EQ(f[1].level, (uint32_t)DIAG_LEVEL_MAJOR);
    EXPECT_EQ(f[1].eventType, 12u);
    Diag_monitorGateway(11);
    Diag_monitorGateway(12);
    EXPECT_TRUE(Take().empty());
    Clear("gateway");
    Diag_monitorGateway(13);
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].text,
              "Controller | gateway-unreachable\n\t| default-gateway Infor | Infor - default "
              "gateway <10.0.0.1> reached after 3 seconds.\r");
    EXPECT_EQ(f[0].level, (uint32_t)DIAG_LEVEL_INFO);
    Diag_monitorGateway(14);
    EXPECT_TRUE(Take().empty());
    // The same gateway again later: a new outage and a new end.
    Probe("gateway", "10.0.0.1\n");
    Diag_monitorGateway(20);
    EXPECT_EQ(Take().size(), 2u);
    Clear("gateway");
    Diag_monitorGateway(25);
    f = Take();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].text.find("reached after 5 seconds"), std::string::npos);
    EXPECT_EQ(ReadFile(root + "/util.args").substr(0, 10), "<gateway>\n");
}

TEST_F(DiagReach, DhcpServerNamingAnotherIsANewOutage) {
    SetRule(23, 10, {0, 0, 1, 0, 0});
    Probe("dhcpsvr", "10.0.0.5\n");
    Diag_monitorDhcpServer(1);
    Probe("dhcpsvr", "10.0.0.6\n");
    Diag_monitorDhcpServer(2);
    Diag_monitorDhcpServer(3);
    Clear("dhcpsvr");
    Diag_monitorDhcpServer(7);
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0],
              "Controller | server-unreachable\n\t| default-dhcp-server Minor | Minor - default "
              "dhcp server <10.0.0.5> unreachable.\r");
    EXPECT_NE(t[1].find("<10.0.0.6> unreachable"), std::string::npos);
    EXPECT_EQ(t[2],
              "Controller | server-unreachable\n\t| default-dhcp-server Infor | Infor - default "
              "dhcp server <10.0.0.6> reached after 5 seconds.\r");
    // No VLAN list was read: the VLAN DHCP monitor probes nothing.
    Diag_monitorVlanDhcpServers(8);
    EXPECT_EQ(ReadFile(root + "/util.args").find("vlan_dhcp"), std::string::npos);
}

TEST_F(DiagReach, VlanGatewaysAndTheirDhcpServers) {
    SetRule(21, 10, {0, 0, 0, 0, 1});
    SetRule(23, 10, {0, 1, 0, 0, 0});
    Probe("chk_vlan", "v1 10 10.1.0.1\n continuation line\nv2 20 10.2.0.1\n");
    Probe("vlan.10.1.0.1", "10.1.0.1\n");
    Probe("vlan_dhcp.v2", "10.2.0.9\n");
    Diag_monitorVlanGateways(5);
    Diag_monitorVlanDhcpServers(5);
    EXPECT_EQ(ReadFile(root + "/util.args"),
              "<chk_vlan>\n<vlan><10.1.0.1><10>\n<vlan><10.2.0.1><20>\n<vlan_dhcp><v1><10>\n"
              "<vlan_dhcp><v2><20>\n");
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0],
              "Controller | gateway-unreachable\n\t| vlan-gateway Critical | Critical - vlan "
              "gateway <10.1.0.1> 'vlan v1(tag 10)' unreachable.\r");
    EXPECT_EQ(t[1],
              "Controller | server-unreachable\n\t| vlan-dhcp-server Info | Info - dhcp server "
              "<10.2.0.9> 'vlan v2(tag 20)' unreachable.\r");
    // v2's server answers again: its end.  v1's tag changes while down: it starts up
    // again, and reachable now, no end is reported for the old outage.
    Clear("vlan_dhcp.v2");
    Clear("vlan.10.1.0.1");
    Probe("chk_vlan", "v1 11 10.1.0.1\nv2 20 10.2.0.1\n");
    Diag_monitorVlanGateways(9);
    Diag_monitorVlanDhcpServers(9);
    t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0],
              "Controller | server-unreachable\n\t| vlan-dhcp-server Infor | Infor - dhcp server "
              "<10.2.0.9> 'vlan v2(tag 20)' reached after 4 seconds.\r");
    // A shorter list drops the rest; a line without its gateway ends the list.
    Probe("chk_vlan", "v3 30\nv4 40 10.4.0.1\n");
    Diag_monitorVlanGateways(12);
    EXPECT_TRUE(g_Diag.state->vlanTable[0].inUse);  // no line stored: nothing changes
    Probe("chk_vlan", "v4 40 10.4.0.1\nv5\n");
    Diag_monitorVlanGateways(13);
    EXPECT_STREQ(g_Diag.state->vlanTable[0].name, "v4");
    EXPECT_FALSE(g_Diag.state->vlanTable[1].inUse);
    // A missing list ends the monitor.
    Clear("chk_vlan");
    Diag_monitorVlanGateways(14);
    EXPECT_TRUE(Take().empty());
}

TEST_F(DiagReach, NoteVlanLimits) {
    char line[] = "name 5 10.0.0.1";
    EXPECT_EQ(Diag_noteVlan(512, line), -1);
    EXPECT_EQ(Diag_noteVlan(511, line), 0);
    EXPECT_EQ(g_Diag.state->vlanTable[511].tag, 5);
    std::string longName(300, 'n');
    std::string text = longName + " 7 " + std::string(200, 'g');
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    EXPECT_EQ(Diag_noteVlan(0, copy.data()), 0);
    EXPECT_EQ(strlen(g_Diag.state->vlanTable[0].name), 127u);
    EXPECT_EQ(strlen(g_Diag.state->vlanTable[0].gateway), 127u);
    char radius[] = "10.9.9.9";
    EXPECT_EQ(Diag_noteRadiusServer(512, radius), -1);
}

TEST_F(DiagReach, RadiusListShrinkingDropsTheRestSilently) {
    SetRule(22, 10, {0, 0, 0, 1, 0});
    Probe("chk_radius", "10.9.0.1\n10.9.0.2\n10.9.0.3\n");
    Probe("radius.10.9.0.3", "10.9.0.3\n");
    Diag_monitorRadiusServers(30);
    std::vector<std::string> t = Texts(Take());
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0],
              "Controller | server-unreachable\n\t| radius-server Major | Major - radius server "
              "<10.9.0.3> unreachable.\r");
    Probe("chk_radius", "10.9.0.1\n10.9.0.2\n");
    Clear("radius.10.9.0.3");
    Diag_monitorRadiusServers(31);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(g_Diag.state->radiusTable[2].inUse);
    EXPECT_STREQ(g_Diag.state->radiusTable[2].server, "");
    // The second goes down and comes back.
    Probe("radius.10.9.0.2", "10.9.0.2\n");
    Diag_monitorRadiusServers(40);
    Clear("radius.10.9.0.2");
    Diag_monitorRadiusServers(43);
    t = Texts(Take());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1],
              "Controller | server-unreachable\n\t| radius-server Infor | Infor - radius server "
              "<10.9.0.2> reached after 3 seconds.\r");
}
