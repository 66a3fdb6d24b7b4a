// RADIUS server profiles in a running agent: the default profile from the controller
// template file, requests and their checks, host routes through VLAN interfaces (veth ends
// named as the VLAN interfaces), the notifications to the authenticator and the SNMP
// agent, the owner rule and the in-use check.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../wlan/wlan_fixture.h"

using namespace WlanTest;

namespace {

const char kRoute[] = "/sbin/route";

std::string Profile(const std::string& name, const std::string& more = "") {
    return "Name=" + name + " RadiusIp=10.1.2.3 RadiusPort=1812 RadiusSecret=s3cret" +
           (more.empty() ? "" : " " + more);
}
std::string Vlan(const std::string& name, int tag, const std::string& net) {
    return "Name=" + name + " Tag=" + std::to_string(tag) + " IpAddress=" + net +
           ".5 NetMask=255.255.255.0 DefaultGateway=" + net + ".1";
}

class RadiusNode : public WlanNode {
  protected:
    virtual std::string Conf() {
        return "RADIUS_IP=10.5.5.5\nRADIUS_PORT=1812\nRADIUS_SECRET=topsecret\n";
    }
    void Prepare() override {
        std::ofstream(node.Path("/db/quor.conf")) << Conf();
        // A security profile that names r1 (in another case) as its primary server.
        Rows rows(node.Path("/db"));
        _mib_security_profile_t sp{};
        sp.m_Name = "sp1";
        sp.m_PrimaryRadiusProfileName = "R1";
        rows.Add<NosSecurityProfileAction>(sp);
    }
    // The VLAN interface quor.<tag> on the controller.
    void Link(int tag) {
        std::string dev = "quor." + std::to_string(tag);
        ASSERT_EQ(node.Run({"/usr/sbin/ip", "link", "add", "qv" + std::to_string(tag), "type",
                            "veth", "peer", "name", "qp" + std::to_string(tag)}),
                  0);
        ASSERT_EQ(
            node.Run({"/usr/sbin/ip", "link", "set", "qv" + std::to_string(tag), "name", dev}), 0);
    }
    void MakeVlan(const std::string& name, int tag, const std::string& net) {
        std::string r = Ask("vlan", "create", Vlan(name, tag, net), "CREATE RESPONSE");
        ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    }
};

class NoRadiusIp : public RadiusNode {
  protected:
    std::string Conf() override { return "RADIUS_PORT=1812\nRADIUS_SECRET=topsecret\n"; }
};

}  // namespace

TEST_F(RadiusNode, DefaultProfileComesFromTheTemplateFile) {
    std::string r = Ask("radius_profile", "get_request", "Name=default", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "RadiusIp"), "\"10.5.5.5\"") << r;
    EXPECT_EQ(Field(r, "RadiusPort"), "1812") << r;
    EXPECT_EQ(Field(r, "RadiusSecret"), "\"topsecret\"") << r;
    EXPECT_EQ(Field(r, "Owner"), "0") << r;
    EXPECT_EQ(Field(r, "RadiusMacDelimiter"), "1") << r;
    EXPECT_EQ(Field(r, "RadiusPasswordType"), "0") << r;
    // Other mailboxes get the profile without its secret.
    r = Ask("radius_profile", "get_request", "Name=default", "GET RESPONSE", 100);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "RadiusSecret"), "\"\"") << r;
}

TEST_F(NoRadiusIp, NoDefaultProfileAndTheAgentStarts) {
    auto all = AskAll("radius_profile", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
    EXPECT_EQ(Sql("select count(*) from NosRadiusProfile"), "0\n");
}

TEST_F(RadiusNode, CreateChecksItsServer) {
    struct Case {
        std::string fields, status, text;
    } cases[] = {
        {Profile("p1", "RadiusPort=1023"), "6",
         "\"Error: Radius Port must be between 1024 and 65535\""},
        {"Name=p2 RadiusIp=10.1.2.3 RadiusSecret=s3cret", "15",
         "\"Error: Radius port not set yet\""},
        {"Name=p3 RadiusPort=1812 RadiusSecret=s3cret", "15", "\"Error: Radius IP not set yet\""},
        {Profile("p4", "RadiusIp=127.0.0.1"), "6", "null"},
        {Profile("p5", "RadiusIp=127.8.9.10"), "6", "null"},
        {Profile("p6", "RadiusIp=10.1.2.0"), "6", "null"},
        {Profile("p7", "RadiusSecret="), "6", "\"Error: Radius secret cannot be an empty string\""},
        {"Name=p8 RadiusIp=10.1.2.3 RadiusPort=1812", "15",
         "\"Error: Radius secret is not set yet\""},
        {Profile("p9", "RadiusVlanName=nosuch"), "6", "\"Error: Vlan has not been configured.\""},
        {Profile(""), "6", "\"Error: Radius profile name is not valid.\""},
        {"Name=default RadiusIp=10.1.2.3 RadiusPort=1812 RadiusSecret=s3cret", "18", "null"},
    };
    for (const auto& c : cases) {
        std::string r = Ask("radius_profile", "create", c.fields, "CREATE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
    }
    EXPECT_EQ(Sql("select m_Name from NosRadiusProfile"), "default\n");
    for (const char* port : {"1024", "65535"}) {
        std::string r = Ask("radius_profile", "create",
                            Profile(std::string("q") + port, std::string("RadiusPort=") + port),
                            "CREATE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    }
    EXPECT_EQ(Sql("select m_Name, m_RadiusPasswordType from NosRadiusProfile order by m_Name"),
              "default|0\nq1024|0\nq65535|0\n");
    // Three profiles listed: more flags 1, 1, 0 and the total.
    auto all = AskAll("radius_profile", "get_all_request", "", "GET RESPONSE", 3);
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Field(all[i], "MoreFlag"), i == 2 ? "0" : "1") << all[i];
        EXPECT_EQ(Field(all[i], "TotalRecords"), "3") << all[i];
    }
    EXPECT_TRUE(Calls(kRoute).empty());
}

TEST_F(RadiusNode, HostRoutesFollowTheProfileThroughItsVlan) {
    Link(20);
    Link(300);
    MakeVlan("v20", 20, "10.1.20");
    MakeVlan("v30", 30, "10.1.30");
    MakeVlan("v300", 300, "10.1.44");
    // The SNMP agent hears of changes once it has asked the agent something.
    AskAll("radius_profile", "get_all_request", "", "GET RESPONSE", 1, 27);
    std::string r =
        Ask("radius_profile", "create", Profile("r1", "RadiusVlanName=v20"), "CREATE RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    auto routes = WaitCalls(kRoute, 1);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0], "add -net 10.1.2.3 netmask 255.255.255.255 dev quor.20");
    for (const char* peer : {"auth", "snmp"}) {
        auto n = Received(peer, "CREATE NOTIF", 1);
        ASSERT_EQ(n.size(), 1u) << peer;
        EXPECT_EQ(Field(n[0], "ClassType"), "76") << n[0];
        EXPECT_EQ(Field(n[0], "RadiusSecret"), "\"s3cret\"") << n[0];
    }
    // No interface, no route.
    r = Ask("radius_profile", "create", Profile("r2", "RadiusVlanName=v30"), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    // A tag above 255 routes through its own interface, not through the tag's low byte.
    r = Ask("radius_profile", "create", Profile("r3", "RadiusVlanName=v300 RadiusIp=10.3.3.3"),
            "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    routes = WaitCalls(kRoute, 2);
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[1], "add -net 10.3.3.3 netmask 255.255.255.255 dev quor.300");

    // A SET of the port alone validates against the stored address and secret; the
    // unmasked empty VLAN name of the record leaves the route where it is.
    r = Ask("radius_profile", "set_request", "Name=r1 RadiusPort=1813", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    routes = WaitCalls(kRoute, 3);
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[2], "add -net 10.1.2.3 netmask 255.255.255.255 dev quor.20");
    EXPECT_EQ(Received("auth", "AVC NOTIF", 1).size(), 1u);
    // A new address moves the route.
    r = Ask("radius_profile", "set_request", "Name=r1 RadiusIp=10.1.2.4", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    routes = WaitCalls(kRoute, 5);
    ASSERT_EQ(routes.size(), 5u);
    EXPECT_EQ(routes[3], "del -net 10.1.2.3 netmask 255.255.255.255 dev quor.20");
    EXPECT_EQ(routes[4], "add -net 10.1.2.4 netmask 255.255.255.255 dev quor.20");
    r = Ask("radius_profile", "set_request", "Name=r1 RadiusPort=80", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Sql("select m_RadiusPort, m_RadiusIp from NosRadiusProfile where m_Name='r1'"),
              "1813|" + std::to_string((10u << 24) | (1 << 16) | (2 << 8) | 4) + "\n");

    // The VLAN a profile names cannot go.
    r = Ask("vlan", "delete", "Name=v20", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "16") << r;
    // A profile a security profile names (whatever the case) cannot go; r3 can, and its
    // route goes with it.
    r = Ask("radius_profile", "delete", "Name=r1", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "16") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: The radius server profile is being used by the other configuration "
              "components. No delete allow.\"");
    r = Ask("radius_profile", "delete", "Name=r3", "DELETE RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    routes = WaitCalls(kRoute, 6);
    ASSERT_EQ(routes.size(), 6u);
    EXPECT_EQ(routes[5], "del -net 10.3.3.3 netmask 255.255.255.255 dev quor.300");
    EXPECT_EQ(Received("auth", "DELETE NOTIF", 1).size(), 1u);
    std::string line = node.WaitSyslog("DELETE:");
    EXPECT_NE(line, "");
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(Field(Ask("radius_profile", "delete", "Name=r3", "DELETE RESPONSE"), "OpStatus"),
              "1");
}

TEST_F(RadiusNode, OwnerRuleFollowsTheRfManagementLink) {
    Lumo(1);
    std::string r = Ask("radius_profile", "set_request", "Name=default Owner=1 RadiusPort=1815",
                        "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "27") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"No access rights for profile modification. It is owned by controller.\"");
    Lumo(0);
    r = Ask("radius_profile", "set_request", "Name=default Owner=1 RadiusPort=1815",
            "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_Owner, m_RadiusPort from NosRadiusProfile"), "0|1815\n");
    // A SET of an unknown profile.
    r = Ask("radius_profile", "set_request", Profile("nosuch"), "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "7") << r;
}
