// Text keys against the lookups that find their rows again: a running agent refuses to add
// (or rename to) a key longer than the key its lookups take, for every class with a text
// key, and stores nothing; a row already stored under such a key is still read and deleted
// by it.
#include <gtest/gtest.h>

#include <string>

#include "../harness/agent_fixture.h"

using namespace QuorTest;

namespace {

class KeyLength : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs({"/etc/init.d/vlan", "/sbin/route"}));
        StartAgent(
            "mailbox 38 discovery\nmailbox 6 wncreg\nmailbox 27 snmp\nmailbox 41 auth\n"
            "mailbox 43 clid\nmailbox 71 xshell\nmailbox 100 lumo\n");
    }
};

std::string Vlan(const std::string& name, int tag) {
    return "Name=" + name + " Tag=" + std::to_string(tag) + " IpAddress=10.1." +
           std::to_string(tag) + ".5 NetMask=255.255.255.0 DefaultGateway=10.1." +
           std::to_string(tag) + ".1";
}

TEST_F(KeyLength, KeysLongerThanTheirLookupsAreRefusedForEveryClass) {
    // Each class with a text key, the field its lookups compare and the longest text they
    // take; the other fields a change names; the table and column that would keep the row.
    struct Case {
        const char* cls;
        const char* op;
        const char* field;
        size_t limit;
        std::string others;
        const char* table;
        const char* column;
    } cases[] = {
        {"vlan", "create", "Name", 32,
         "Tag=30 IpAddress=10.1.30.5 NetMask=255.255.255.0 DefaultGateway=10.1.30.1", "NosVlan",
         "m_Name"},
        {"gre", "create", "Name", 32,
         "RemoteEndpointAddress=10.0.0.9 LocalInternalAddress=192.168.50.1 "
         "LocalInternalNetmask=255.255.255.0",
         "NosGRE", "m_Name"},
        {"radius_profile", "create", "Name", 16, "RadiusIp=10.3.3.3 RadiusPort=1812",
         "NosRadiusProfile", "m_Name"},
        {"security_profile", "create", "Name", 32, "", "NosSecurityProfile", "m_Name"},
        {"security_rule", "create", "SecurityProfileName", 32, "Name=r1 Priority=1",
         "NosSecurityRule", "m_SecurityProfileName"},
        {"packet_capture_profile", "create", "Name", 32, "", "NosPacketCapture", "m_Name"},
        {"wnc_snmp_community", "create", "CommunityStr", 32, "ClientIpAddress=0.0.0.0",
         "NosWncSnmpCommunity", "m_pCommunityStr"},
        {"wnc_trap_community", "create", "pCommunityStr", 32, "ClientIpAddress=10.0.0.7",
         "NosWncTrapCommunity", "m_pCommunityStr"},
        {"wnc_snmp_v3_user", "create", "SnmpV3UserName", 32, "", "NosWncSnmpV3User",
         "m_pSnmpV3UserName"},
        {"ike_policy", "create", "IkePolicyName", 64, "IkePolicyId=7", "NosIkePolicy",
         "m_IkePolicyName"},
        {"ipsec_profile", "create", "ProfileName", 64, "ProfileId=7", "NosIpSecProfile",
         "m_ProfileName"},
        {"connection_template", "create", "ConnTemplateName", 64, "ConnTemplateId=7",
         "NosConnTemplate", "m_ConnTemplateName"},
        {"local_user_mgmt", "create", "UserName", 64, "Password=pw PrivLevel=1", "NosLocalUserMgmt",
         "m_UserName"},
        {"ap_swap", "create", "CurrentApMac", 18, "NewApMac=00:0b:86:00:00:02", "NosApSwap",
         "m_OldApMac"},
        {"ap_swap", "create", "NewApMac", 18, "CurrentApMac=00:0b:86:00:00:01", "NosApSwap",
         "m_NewApMac"},
        {"icr", "create", "EssId", 32, "ControllerIp=10.0.0.8", "NosIcr", "m_EssId"},
        {"edited_bssid", "create", "EssId", 32, "AtsNodeId=1 IfIndex=1", "NosEditedBssId",
         "m_EssId"},
        // A rename: the policy's id is its key, and its name is looked up too.
        {"ike_policy", "set_request", "IkePolicyName", 64, "IkePolicyId=1", "NosIkePolicy",
         "m_IkePolicyName"},
    };
    for (const Case& c : cases) {
        std::string key(c.limit + 1, 'k');
        SCOPED_TRACE(std::string(c.cls) + " " + c.op + " " + c.field);
        std::string r =
            Ask(c.cls, c.op, std::string(c.field) + "=" + key + " " + c.others,
                std::string(c.op == std::string("create") ? "CREATE" : "SET") + " RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), "\"" + std::string(c.field) + ": text longer than " +
                                              std::to_string(c.limit) + " characters\"")
            << r;
        EXPECT_EQ(Sql(std::string("select count(*) from ") + c.table + " where " + c.column +
                      " like 'kkk%'"),
                  "0\n");
    }
    // The longest key the lookups take is kept, and found again by its name.
    for (const auto& [cls, fields, name] :
         {std::tuple<std::string, std::string, std::string>{"vlan", Vlan(std::string(32, 'v'), 31),
                                                            std::string(32, 'v')},
          {"radius_profile",
           "Name=" + std::string(16, 'r') + " RadiusIp=10.3.3.3 RadiusPort=1812 RadiusSecret=s3",
           std::string(16, 'r')}}) {
        SCOPED_TRACE(cls);
        std::string r = Ask(cls, "create", fields, "CREATE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
        r = Ask(cls, "get_request", "Name=" + name, "GET RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
        EXPECT_EQ(Field(r, "Name"), "\"" + name + "\"") << r;
    }
}

TEST_F(KeyLength, RowStoredUnderALongerKeyIsStillReadAndDeleted) {
    ASSERT_EQ(Field(Ask("vlan", "create", Vlan("v20", 20), "CREATE RESPONSE"), "OpStatus"), "0");
    // A row kept from before the rule, under a name longer than the lookups' key.
    const std::string name = std::string(32, 'n') + "-legacy";
    Sql("update NosVlan set m_Name = '" + name + "' where m_Name = 'v20'");
    ASSERT_EQ(Sql("select count(*) from NosVlan where m_Name = '" + name + "'"), "1\n");

    std::string r = Ask("vlan", "get_request", "Name=" + name, "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Tag"), "20") << r;
    // Its first characters name no row.
    r = Ask("vlan", "get_request", "Name=" + name.substr(0, 32), "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    r = Ask("vlan", "delete", "Name=" + name, "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select count(*) from NosVlan"), "0\n");
    // Its tag is free again.
    r = Ask("vlan", "create", Vlan("v21", 20), "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
}

TEST_F(KeyLength, ACreateWhoseHeaderCountsNoRecordIsCheckedAsTheModuleReadsIt) {
    // The module reads the record that follows the header whatever its count says.
    std::string out;
    node.Run({BuildDir() + "/bin/nmsmsg",
              "request",
              "--from",
              "44",
              "--to",
              "0:0:29",
              "vlan",
              "--op",
              "create",
              "--records",
              "0",
              "--field",
              "Name=" + std::string(33, 'z'),
              "--field",
              "Tag=30",
              "--field",
              "IpAddress=10.1.30.5",
              "--field",
              "NetMask=255.255.255.0",
              "--field",
              "DefaultGateway=10.1.30.1"},
             &out);
    EXPECT_NE(out.find("\"OpStatus\": 6,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"ErrorDescr\": \"Name: text longer than 32 characters\""),
              std::string::npos)
        << out;
    EXPECT_EQ(Sql("select count(*) from NosVlan"), "0\n");
}

}  // namespace
