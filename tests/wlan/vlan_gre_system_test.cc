// VLAN interfaces and GRE tunnels in a running agent: requests from the CLI (43) and the
// XML CLI (71), the interface script's stand-in, the client registrar's notifications,
// the shared interface index table across restarts, and the bulk take-down and bring-up.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "wlan_fixture.h"

using namespace WlanTest;

namespace {

const char kScript[] = "/etc/init.d/vlan";

// A VLAN as the CLI creates it.
std::string Vlan(const std::string& name, int tag, const std::string& net, int gwHost = 1) {
    return "Name=" + name + " Tag=" + std::to_string(tag) + " IpAddress=" + net +
           ".5 NetMask=255.255.255.0 DefaultGateway=" + net + "." + std::to_string(gwHost);
}
std::string Gre(const std::string& name, const std::string& local = "192.168.50.1") {
    return "Name=" + name + " RemoteEndpointAddress=10.0.0.9 LocalInternalAddress=" + local +
           " LocalInternalNetmask=255.255.255.0 DHCPServerIpAddress=10.0.0.1";
}

class VlanNode : public WlanNode {};

}  // namespace

TEST_F(VlanNode, CreateBringsTheInterfaceUpAndRefusesClashes) {
    std::string a = Ask("vlan", "create", Vlan("v20", 20, "10.1.20"), "CREATE RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    EXPECT_EQ(Field(a, "Index"), "1") << a;
    auto calls = WaitCalls(kScript, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "vif_up 1 20 10.1.20.5 255.255.255.0 10.1.20.1 1 vlan");
    auto notif = Received("wncreg", "CREATE NOTIF", 1);
    ASSERT_EQ(notif.size(), 1u);
    EXPECT_EQ(Field(notif[0], "ClassType"), "24") << notif[0];
    EXPECT_NE(std::stoull(Field(notif[0], "FieldMask")) & 2, 0u) << notif[0];

    struct Case {
        std::string fields;
        std::string status, text;
    } cases[] = {
        {Vlan("v21", 20, "10.1.21"), "16", "\"VLAN Tag already used by another VLAN\""},
        {Vlan("v22", 22, "10.1.22", 0) + " DefaultGateway=10.1.99.1", "14",
         "\"Error: Default gateway is not in the Vlan subnet\""},
        {Vlan("v23", 4095, "10.1.23"), "6", "\"VLAN tag must be 1 to 4094\""},
        {Vlan("v24", 0, "10.1.24"), "6", "\"VLAN tag must be 1 to 4094\""},
        {"Name=v25 Tag=25 IpAddress=10.1.20.5 NetMask=255.255.255.0 DefaultGateway=0.0.0.0", "16",
         "\"IP Address already used by another VLAN\""},
        {"Name=v26 Tag=26 IpAddress=10.1.26.5 NetMask=255.255.255.0", "6",
         "\"Default Gateway is must for VLAN.\""},
        {Vlan("", 27, "10.1.27"), "6", "\"VLAN name is not valid.\""},
        {Vlan("v20", 20, "10.1.20"), "18", "\"Failed to create VLAN in database\""},
    };
    for (const auto& c : cases) {
        std::string r = Ask("vlan", "create", c.fields, "CREATE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
    }
    // None of them ran the script or kept an index: tags 1 and 4094 are accepted, with
    // the next indexes, and a gateway of 0 is accepted.
    a = Ask("vlan", "create", Vlan("v1", 1, "10.2.1"), "CREATE RESPONSE");
    EXPECT_EQ(Field(a, "Index"), "2") << a;
    a = Ask("vlan", "create", Vlan("v4094", 4094, "10.2.2", 0) + " DefaultGateway=0.0.0.0",
            "CREATE RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    EXPECT_EQ(Field(a, "Index"), "3") << a;
    EXPECT_EQ(WaitCalls(kScript, 3).size(), 3u);
    EXPECT_EQ(Sql("select m_Name, m_Index, m_Tag from NosVlan order by m_Index"),
              "v20|1|20\nv1|2|1\nv4094|3|4094\n");
}

// A change is answered once it is acted on: the answer of a VLAN's create comes after its
// interface script has run, however long the script takes.
TEST_F(VlanNode, TheAnswerFollowsTheInterfaceScript) {
    node.SetScriptDelay(kScript, 700);
    std::string a = Ask("vlan", "create", Vlan("v20", 20, "10.1.20"), "CREATE RESPONSE");
    EXPECT_EQ(Field(a, "OpStatus"), "0") << a;
    auto calls = Calls(kScript);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "vif_up 1 20 10.1.20.5 255.255.255.0 10.1.20.1 1 vlan");
}

TEST_F(VlanNode, FreedIndexesAreReusedOnlyAfterTheLastHasBeenHandedOut) {
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(Field(Ask("vlan", "create",
                            Vlan("v" + std::to_string(i), 10 + i, "10.3." + std::to_string(i)),
                            "CREATE RESPONSE"),
                        "Index"),
                  std::to_string(i));
    std::string d = Ask("vlan", "delete", "Name=v3", "DELETE RESPONSE");
    EXPECT_EQ(Field(d, "OpStatus"), "0") << d;
    auto down = WaitCalls(kScript, 5);
    ASSERT_EQ(down.size(), 5u);
    EXPECT_EQ(down[4], "vif_down 3 13 10.3.3.5 255.255.255.0 10.3.3.1 1 vlan");
    EXPECT_EQ(Field(Ask("vlan", "create", Vlan("v5", 15, "10.3.5"), "CREATE RESPONSE"), "Index"),
              "5");
    // A GRE tunnel takes the next index of the same table, and the first tag.
    std::string g = Ask("gre", "create", Gre("g1"), "CREATE RESPONSE");
    EXPECT_EQ(Field(g, "OpStatus"), "0") << g;
    EXPECT_EQ(Field(g, "Index"), "6") << g;
    EXPECT_EQ(Field(g, "Tag"), "4096") << g;
    auto calls = WaitCalls(kScript, 7);
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[6], "vif_up 6 4096 192.168.50.1 0 10.0.0.9 1 gre");
    // Deleting an unknown name changes nothing.
    EXPECT_EQ(Field(Ask("vlan", "delete", "Name=nosuch", "DELETE RESPONSE"), "OpStatus"), "1");
}

TEST_F(VlanNode, GetAllAnswersTheRecordWindow) {
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(Field(Ask("vlan", "create",
                            Vlan("w" + std::to_string(i), 30 + i, "10.4." + std::to_string(i)),
                            "CREATE RESPONSE"),
                        "OpStatus"),
                  "0");
    auto rows = AskAll("vlan", "get_all_request", "start 2 end 0", "GET RESPONSE", 3);
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Field(rows[i], "Name"), "\"w" + std::to_string(i + 2) + "\"") << rows[i];
        EXPECT_EQ(Field(rows[i], "MoreFlag"), i == 2 ? "0" : "1") << rows[i];
        EXPECT_EQ(Field(rows[i], "TotalRecords"), "4") << rows[i];
    }
    auto none = AskAll("vlan", "get_all_request", "start 3 end 2", "GET RESPONSE", 1);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
    EXPECT_EQ(Field(none[0], "MoreFlag"), "0") << none[0];
    std::string one = Ask("vlan", "get_request", "Name=w3", "GET RESPONSE");
    EXPECT_EQ(Field(one, "Tag"), "33") << one;
    EXPECT_EQ(Field(Ask("gre", "get_all_request", "", "GET RESPONSE"), "OpStatus"), "1");
}

TEST_F(VlanNode, SetChecksAndReplaysTheInterface) {
    ASSERT_EQ(
        Field(Ask("vlan", "create", Vlan("v20", 20, "10.1.20"), "CREATE RESPONSE"), "OpStatus"),
        "0");
    ASSERT_EQ(
        Field(Ask("vlan", "create", Vlan("v30", 30, "10.1.30"), "CREATE RESPONSE"), "OpStatus"),
        "0");
    struct Case {
        std::string fields, status, text;
    } cases[] = {
        {"Name=v20 Tag=4095", "6", "\"VLAN tag is out of bounds\""},
        {"Name=v20 Tag=30", "16", "\"VLAN tag already used by another VLAN\""},
        {"Name=v20 DefaultGateway=10.9.9.9", "14",
         "\"Error: Default gateway is not in the Vlan subnet\""},
        // The interface index is the module's own.
        {"Name=v20 Index=7", "6", "\"VLAN interface index cannot be changed.\""},
        {"Name=nosuch Tag=99", "1", "null"},
    };
    for (const auto& c : cases) {
        std::string r = Ask("vlan", "set_request", c.fields, "SET RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
    }
    // A change of tag and gateway from the XML CLI: down with the old values, up with the
    // new, one audit line.
    std::string r =
        Ask("vlan", "set_request", "Name=v20 Tag=21 DefaultGateway=10.1.20.9", "SET RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto calls = WaitCalls(kScript, 4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2], "vif_down 1 20 10.1.20.5 255.255.255.0 10.1.20.1 1 vlan");
    EXPECT_EQ(calls[3], "vif_up 1 21 10.1.20.5 255.255.255.0 10.1.20.9 1 vlan");
    EXPECT_NE(node.WaitSyslog("MODIFY:VLAN"), "");
    EXPECT_EQ(Sql("select m_Tag, m_DefaultGateway, m_Index from NosVlan where m_Name='v20'"),
              std::to_string(21) + "|" + std::to_string((10u << 24) | (1 << 16) | (20 << 8) | 9) +
                  "|1\n");
}

TEST_F(VlanNode, OwnerRuleFollowsTheRfManagementLink) {
    ASSERT_EQ(
        Field(Ask("vlan", "create", Vlan("v20", 20, "10.1.20"), "CREATE RESPONSE"), "OpStatus"),
        "0");
    ASSERT_EQ(Field(Ask("gre", "create", Gre("g1"), "CREATE RESPONSE"), "OpStatus"), "0");
    Lumo(1);
    // The link report is taken before the next request (one queue, in order).
    std::string r = Ask("vlan", "set_request", "Name=v20 Owner=1 DHCPServerIpAddress=10.1.20.2",
                        "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "27") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"No access rights for profile modification. It is owned by controller.\"");
    r = Ask("gre", "delete", "Name=g1 Owner=1", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "27") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"No access rights for profile deletion. It is owned by controller.\"");
    Lumo(0);
    r = Ask("vlan", "set_request", "Name=v20 Owner=1 DHCPServerIpAddress=10.1.20.2",
            "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("gre", "set_request", "Name=g1 Owner=1 DHCPServerIpAddress=10.0.0.2", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_Owner, m_DHCPServerIpAddress from NosVlan"),
              "0|" + std::to_string((10u << 24) | (1 << 16) | (20 << 8) | 2) + "\n");
    EXPECT_EQ(Sql("select m_Owner from NosGRE"), "0\n");
}

TEST_F(VlanNode, GreTagsAndChecks) {
    std::string r = Ask("gre", "create", Gre("g1") + " LocalInternalNetmask=0", "CREATE RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    // Without the override bit the override is on, and a DHCP server is required.
    r = Ask("gre", "create",
            "Name=g2 RemoteEndpointAddress=10.0.0.9 LocalInternalAddress=192.168.51.1 "
            "LocalInternalNetmask=255.255.255.0",
            "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Invalid DHCP server address.\"");
    r = Ask("gre", "create",
            "Name=g2 RemoteEndpointAddress=10.0.0.9 LocalInternalAddress=192.168.51.1",
            "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Remote External Address, Tunnel IP address and Netmask must be specified.\"");
    // With the override set off no server is needed; refusals take no tag.
    r = Ask("gre", "create",
            "Name=g2 RemoteEndpointAddress=10.0.0.9 LocalInternalAddress=192.168.51.1 "
            "LocalInternalNetmask=255.255.255.0 OverrideDefaultDHCPServer=0",
            "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Index"), "2") << r;
    EXPECT_EQ(Field(r, "Tag"), "4097") << r;
    // Tag and index are the module's own.
    r = Ask("gre", "set_request", "Name=g1 Tag=5000", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Sql("select m_Name, m_Index, m_Tag from NosGRE order by m_Index"),
              "g1|1|4096\ng2|2|4097\n");
}

TEST_F(VlanNode, ActionTakesEveryInterfaceDownAndUp) {
    ASSERT_EQ(
        Field(Ask("vlan", "create", Vlan("v20", 20, "10.1.20"), "CREATE RESPONSE"), "OpStatus"),
        "0");
    ASSERT_EQ(Field(Ask("gre", "create", Gre("g1"), "CREATE RESPONSE"), "OpStatus"), "0");
    ASSERT_EQ(WaitCalls(kScript, 2).size(), 2u);
    Peer("send 43 0:0:29 vlan ACTION transaction 90 state 2");
    auto answer =
        Received("clid", "ACTION RESPONSE", 1, 5000, nullptr, "peerd", "\"TransactionId\": 90,");
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(Field(answer[0], "OpStatus"), "0") << answer[0];
    auto calls = WaitCalls(kScript, 4);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2], "vif_down 1 20 10.1.20.5 255.255.255.0 10.1.20.1 1 vlan");
    EXPECT_EQ(calls[3], "vif_down 2 4096 192.168.50.1 0 10.0.0.9 1 gre");
    auto notif = Received("wncreg", "DELETE NOTIF", 2);
    ASSERT_EQ(notif.size(), 2u);
    for (auto& l : notif)
        EXPECT_EQ(Field(l, "FieldMask"), "6") << l;
    // While down, a change is stored without the script; a second take-down does nothing.
    Peer("send 43 0:0:29 vlan ACTION state 2");
    ASSERT_EQ(
        Field(Ask("vlan", "create", Vlan("v30", 30, "10.1.30"), "CREATE RESPONSE"), "OpStatus"),
        "0");
    EXPECT_EQ(Calls(kScript).size(), 4u);
    Peer("send 43 0:0:29 vlan ACTION state 1");
    calls = WaitCalls(kScript, 7);
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[4].substr(0, 9), "vif_up 1 ");
    EXPECT_EQ(calls[5].substr(0, 9), "vif_up 3 ");
    EXPECT_EQ(calls[6].substr(0, 14), "vif_up 2 4096 ");
    // The bulk bring-up tells the registrar nothing.
    EXPECT_EQ(Received("wncreg", "CREATE NOTIF", 0, 0).size(), 2u);
}

TEST_F(VlanNode, RestartRebuildsTheIndexTableAndReplaysTheInterfaces) {
    ASSERT_EQ(
        Field(Ask("vlan", "create", Vlan("v20", 20, "10.1.20"), "CREATE RESPONSE"), "OpStatus"),
        "0");
    ASSERT_EQ(Field(Ask("gre", "create", Gre("g1"), "CREATE RESPONSE"), "OpStatus"), "0");
    ASSERT_EQ(Field(Ask("gre", "create", Gre("g2", "192.168.52.1"), "CREATE RESPONSE"), "Tag"),
              "4097");
    ASSERT_EQ(WaitCalls(kScript, 3).size(), 3u);
    // A failing script leaves the change stored and answered.
    node.SetScriptAnswer(kScript, 3);
    std::string r = Ask("vlan", "create", Vlan("v40", 40, "10.1.40"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    node.SetScriptAnswer(kScript, 0);
    Restart();
    auto calls = WaitCalls(kScript, 8);
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[4], "vif_up 1 20 10.1.20.5 255.255.255.0 10.1.20.1 1 vlan");
    EXPECT_EQ(calls[5].substr(0, 9), "vif_up 4 ");
    EXPECT_EQ(calls[6], "vif_up 2 4096 192.168.50.1 0 10.0.0.9 1 gre");
    EXPECT_EQ(calls[7].substr(0, 14), "vif_up 3 4097 ");
    r = Ask("gre", "create", Gre("g3", "192.168.53.1"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "Index"), "5") << r;
    EXPECT_EQ(Field(r, "Tag"), "4098") << r;
    EXPECT_NE(QuorTest::ReadFile(node.Path("/var/log/harness/cfgagent.out")).find("exit status 3"),
              std::string::npos);
}

namespace {

// A stored VLAN row.
_mib_vlan_t VlanRow(const std::string& name, uint32_t index, uint32_t tag) {
    static std::vector<std::string> names;
    names.push_back(name);
    _mib_vlan_t v{};
    v.m_Name = names.back().c_str();
    v.m_Index = index;
    v.m_Tag = tag;
    v.m_InterfaceIndex = 1;
    v.m_IpAddress = (10u << 24) | (50u << 16) | (tag & 0xFF) << 8 | 5;
    v.m_NetMask = 0xFFFFFF00u;
    return v;
}

// Rows whose interface index lies outside the table or is another row's already.
class OddIndexes : public WlanNode {
  protected:
    void Prepare() override {
        Rows rows(node.Path("/db"));
        rows.Add<NosVlanAction>(VlanRow("v1", 1, 1));
        rows.Add<NosVlanAction>(VlanRow("out", 600, 600));
        rows.Add<NosVlanAction>(VlanRow("twice", 1, 70));
        _mib_gre_t g{};
        g.m_Name = "g1";
        g.m_Index = 1;
        g.m_Tag = 4200;
        g.m_InterfaceIndex = 1;
        rows.Add<NosGREAction>(g);
    }
};

// VLANs named by an ESS profile, a security rule and a RADIUS profile.
class UsedVlans : public WlanNode {
  protected:
    void Prepare() override {
        Rows rows(node.Path("/db"));
        rows.Add<NosVlanAction>(VlanRow("v20", 1, 20));
        rows.Add<NosVlanAction>(VlanRow("v21", 2, 21));
        rows.Add<NosVlanAction>(VlanRow("v22", 3, 22));
        _mib_ess_t e{};
        e.m_EssIdNumber = 1;
        e.m_EssId = "corp";
        e.m_SsId = "Corp";
        e.m_VlanSupport = VLAN_DEFAULT_ONLY;
        e.m_VlanName = "v20";
        rows.Add<NosEssAction>(e);
        _mib_security_rule_t r{};
        r.m_Name = "rule1";
        r.m_SecurityProfileName = "sp1";
        r.m_VlanName = "v21";
        rows.Add<NosSecurityRuleAction>(r);
        _mib_radius_profile_t p{};
        p.m_Name = "r1";
        p.m_RadiusIp = 0x0A010203;
        p.m_RadiusPort = 1812;
        p.m_RadiusSecret = "s3cret";
        p.m_RadiusVlanName = "v22";
        p.m_RadiusVlanTag = 22;
        rows.Add<NosRadiusProfileAction>(p);
    }
};

}  // namespace

TEST_F(OddIndexes, RowsThatWouldShareAnIndexAreLeftOut) {
    // Only v1 holds an index and is brought up.
    auto calls = WaitCalls(kScript, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "vif_up 1 1 10.50.1.5 255.255.255.0 0.0.0.0 1 vlan");
    std::string r = Ask("vlan", "create", Vlan("v2", 2, "10.9.2"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "Index"), "2") << r;
    // The tunnel left out still counts for the tags.
    r = Ask("gre", "create", Gre("g2"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "Index"), "3") << r;
    EXPECT_EQ(Field(r, "Tag"), "4201") << r;
    // Deleting a row left out frees nobody's index.
    ASSERT_EQ(Field(Ask("vlan", "delete", "Name=twice", "DELETE RESPONSE"), "OpStatus"), "0");
    r = Ask("vlan", "create", Vlan("v4", 4, "10.9.4"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "Index"), "4") << r;
    EXPECT_EQ(Calls(kScript).size(), 5u);  // v2, g2, twice down, v4
}

TEST_F(VlanNode, The513thInterfaceIsRefused) {
    // With the interfaces down the rows are stored without running the script.
    Peer("send 43 0:0:29 vlan ACTION state 2");
    for (int i = 1; i <= 511; ++i)
        Peer("send 43 0:0:29 vlan create transaction " + std::to_string(1000 + i) + " record " +
             Vlan("v" + std::to_string(i), i,
                  "10." + std::to_string(100 + i / 256) + "." + std::to_string(i % 256)));
    Peer("send 43 0:0:29 gre create transaction 2000 record " + Gre("g512"));
    auto done =
        Received("clid", "CREATE RESPONSE", 512, 30000, nullptr, "peerd", "\"OpStatus\": 0,");
    ASSERT_EQ(done.size(), 512u);
    std::string r = Ask("vlan", "create", Vlan("v999", 999, "10.9.9"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "11") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Failed to create VLAN: table full\"");
    r = Ask("gre", "create", Gre("g999"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "11") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "null");
    // A freed index is handed out again: the lowest free one, once 512 is taken.
    ASSERT_EQ(Field(Ask("vlan", "delete", "Name=v9", "DELETE RESPONSE"), "OpStatus"), "0");
    ASSERT_EQ(Field(Ask("vlan", "delete", "Name=v7", "DELETE RESPONSE"), "OpStatus"), "0");
    r = Ask("vlan", "create", Vlan("v999", 999, "10.9.9"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "Index"), "7") << r;
    EXPECT_EQ(Sql("select count(*) from NosVlan") + Sql("select m_Index from NosGRE"),
              "510\n512\n");
}

TEST_F(UsedVlans, NamedVlansCannotChangeOrGoExceptDuringACopy) {
    std::string r =
        Ask("vlan", "set_request", "Name=v20 DHCPServerIpAddress=10.1.1.1", "SET RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "16") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"VLAN used by either an ESSID, a security rule or the SSL server\"");
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"v20", "\"This VLAN is still used by an ESSID\""},
        {"v21", "\"This VLAN is still used by a security rule\""},
        {"v22", "\"This VLAN is still being used by a security profile\""},
    };
    for (const auto& c : cases) {
        r = Ask("vlan", "delete", std::string("Name=") + c.name, "DELETE RESPONSE", 71);
        EXPECT_EQ(Field(r, "OpStatus"), "16") << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << r;
    }
    EXPECT_EQ(Sql("select count(*) from NosVlan"), "3\n");
    // During a configuration copy the deletions are not checked for use.
    ASSERT_EQ(system(("mkdir -p '" + node.Path("/opt/quor/images/.upgrade") + "' && touch '" +
                      node.Path("/opt/quor/images/.upgrade/COPYRUNNING_IN_PROGRESS") + "'")
                         .c_str()),
              0);
    r = Ask("vlan", "delete", "Name=v20", "DELETE RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("vlan", "delete", "Name=v21", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_Name from NosVlan"), "v22\n");
    // One audit line for the accepted change from the XML CLI, none for the refusals or
    // the CLI's change.
    EXPECT_NE(node.WaitSyslog("DELETE:VLAN"), "");
    ASSERT_EQ(
        Field(Ask("vlan", "create", Vlan("v30", 30, "10.1.30"), "CREATE RESPONSE", 71), "OpStatus"),
        "0");
    EXPECT_NE(node.WaitSyslog("CREATE:VLAN"), "");
    size_t config = 0;
    for (const auto& l : node.Syslog())
        if (l.find("CONFIG") != std::string::npos)
            ++config;
    EXPECT_EQ(config, 2u);
}

namespace {

// The controller's first interface eth0 at 10.1.0.5/24.
class OnEth0 : public WlanNode {
  protected:
    void Prepare() override {
        for (std::vector<std::string> c : {
                 std::vector<std::string>{"link", "add", "eth0", "type", "veth", "peer", "name",
                                          "eth0p"},
                 {"addr", "add", "10.1.0.5/24", "dev", "eth0"},
                 {"link", "set", "eth0", "up"},
                 {"link", "set", "eth0p", "up"},
             }) {
            c.insert(c.begin(), "/usr/sbin/ip");
            ASSERT_EQ(node.Run(c), 0) << c[2];
        }
        std::ofstream(node.Path("/db/quor.conf")) << "UDP_IF=eth0\nREAL_IF=eth0\n";
    }
};

}  // namespace

TEST_F(OnEth0, VlanInTheInterfaceSubnetIsRefused) {
    std::string r = Ask("vlan", "create",
                        "Name=v20 Tag=20 IpAddress=10.1.0.50 NetMask=255.255.255.0 "
                        "DefaultGateway=10.1.0.1",
                        "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"VLAN IpAddress cannot be same domain with Interface ip address.\"");
    // Under a narrower mask the same address lies outside the interface's subnet.
    r = Ask("vlan", "create",
            "Name=v20 Tag=20 IpAddress=10.1.0.50 NetMask=255.255.255.240 "
            "DefaultGateway=10.1.0.49",
            "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Index"), "1") << r;
}
