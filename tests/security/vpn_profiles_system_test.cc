// The VPN settings in a running agent: the default IKE policy, IPsec profile, connection
// template and client web pages of a first start (and none made again at a restart), the
// checks of each module, the combined records the security management module reads and
// is pushed, and the notifications to the SNMP agent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vpn_fixture.h"

using namespace VpnTest;

namespace {

class Vpn : public VpnNode {};

const char kPage[] = "vpn_client_weburl";

}  // namespace

TEST_F(Vpn, AFirstStartMakesTheDefaultsAndARestartKeepsThem) {
    auto all = AskAll("ike_policy", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    const std::string& ike = all[0];
    EXPECT_EQ(Field(ike, "MoreFlag"), "0") << ike;
    EXPECT_EQ(Field(ike, "NumOfRecords"), "1") << ike;
    EXPECT_EQ(Field(ike, "IkePolicyId"), "1") << ike;
    EXPECT_EQ(Field(ike, "IkePolicyName"), "\"default\"") << ike;
    EXPECT_EQ(Field(ike, "EncryptionAlgorithm"), "1") << ike;
    EXPECT_EQ(Field(ike, "AuthenticateAlgorithm"), "1") << ike;
    EXPECT_EQ(Field(ike, "HashAlgorithm"), "1") << ike;
    EXPECT_EQ(Field(ike, "PFSEnabled"), "0") << ike;
    EXPECT_EQ(Field(ike, "DHGroup"), "2") << ike;
    EXPECT_EQ(Field(ike, "IkeLifeTime"), "28000") << ike;

    // A GET without key bits answers the profile "default".
    std::string p = Ask("ipsec_profile", "get_request", "mask=0", "GET RESPONSE");
    EXPECT_EQ(Field(p, "OpStatus"), "0") << p;
    EXPECT_EQ(Field(p, "ProfileId"), "1") << p;
    EXPECT_EQ(Field(p, "ProfileName"), "\"default\"") << p;
    EXPECT_EQ(Field(p, "IpSecMode"), "1") << p;

    std::string t = Template("ConnTemplateName=default");
    EXPECT_EQ(Field(t, "OpStatus"), "0") << t;
    EXPECT_EQ(Field(t, "ConnTemplateId"), "1") << t;
    EXPECT_EQ(Field(t, "RemotePeerIpAddr"), "\"0.0.0.0\"") << t;
    EXPECT_EQ(Field(t, "RemotePeerSubnetMask"), "\"0.0.0.0\"") << t;
    EXPECT_EQ(Field(t, "IpSecProfileId"), "1") << t;
    EXPECT_EQ(Field(t, "IpSecProfileName"), "\"default\"") << t;
    EXPECT_EQ(Field(t, "RekeyEnabled"), "1") << t;
    EXPECT_EQ(Field(t, "RekeyMargin"), "540") << t;
    EXPECT_EQ(Field(t, "KeyLifeTime"), "28000") << t;
    EXPECT_EQ(Field(t, "RekeyFuzz"), "100") << t;
    EXPECT_EQ(Field(t, "MaxOfKeyingRetry"), "3") << t;
    EXPECT_EQ(Field(t, "IkeLifeTime"), "28000") << t;
    // The south-bound interface, by the index the interface table gives it.
    std::string south = Sql("select m_IfIndex from NosIf where m_IfType=1 limit 1");
    EXPECT_EQ(Field(t, "LocalPhyIfIndex") + "\n", south.empty() ? "0\n" : south) << t;

    std::string w = Ask(kPage, "get_request", "WebPageId=7", "GET RESPONSE");
    EXPECT_EQ(Field(w, "OpStatus"), "0") << w;
    EXPECT_EQ(Field(w, "WebPageId"), "1") << w;
    EXPECT_EQ(Field(w, "WebPageName"), "\"quor-default\"") << w;
    EXPECT_EQ(Field(w, "LoginUrlPathName"), "\"loginform.html\"") << w;
    EXPECT_EQ(Field(w, "StatusUrlPathName"), "\"auth_ok.html\"") << w;
    EXPECT_EQ(Field(w, "ErrorStatusUrlPathName"), "\"auth_fail.html\"") << w;
    // The page set was announced to the security management module.
    auto smm = Received("smm", "AVC NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 58,");
    ASSERT_EQ(smm.size(), 1u);
    EXPECT_EQ(Field(smm[0], "LoginUrlPathName"), "\"loginform.html\"") << smm[0];

    ASSERT_EQ(Status("ike_policy", "set_request", "IkeLifeTime=27000", "SET RESPONSE"), "0");
    RestartAgent();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Sql("select m_IkePolicyId, m_IkeLifeTime from NosIkePolicy"), "1|27000\n");
    EXPECT_EQ(Sql("select m_ProfileId, m_ProfileName from NosIpSecProfile"), "1|default\n");
    EXPECT_EQ(Sql("select m_ConnTemplateId, m_ConnTemplateName from NosConnTemplate"),
              "1|default\n");
    EXPECT_EQ(Sql("select count(*) from NosVpnClientWebUrl"), "1\n");
    // The restarted agent answers, and announced no page set again.
    EXPECT_EQ(Status(kPage, "get_request", "WebPageId=1", "GET RESPONSE"), "0");
    EXPECT_EQ(Count("smm", "AVC NOTIF", "\"ClassType\": 58,"), 1u);
}

TEST_F(Vpn, TheIkePolicyChecksItsLifetimeAndGroupAndIsPushedPerTemplate) {
    struct Case {
        std::string fields, status;
    } cases[] = {
        {"IkeLifeTime=28001", "6"}, {"IkeLifeTime=28000", "0"}, {"IkeLifeTime=0", "0"},
        {"DHGroup=1", "6"},         {"DHGroup=6", "6"},         {"DHGroup=5", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Status("ike_policy", "set_request", c.fields, "SET RESPONSE"), c.status)
            << c.fields;
    EXPECT_EQ(Sql("select m_IkeLifeTime, m_DHGroup from NosIkePolicy"), "0|5\n");
    auto snmp = Received("snmp", "AVC NOTIF", 3, 5000, nullptr, "peerd", "\"ClassType\": 2,");
    EXPECT_EQ(snmp.size(), 3u);
    // Each accepted change reached the security management module for the one template.
    auto pushed = Smm("\"Operation\": \"AVC NOTIF\"", 3);
    ASSERT_EQ(pushed.size(), 3u);
    EXPECT_EQ(Field(pushed[2], "IpSecProfileId"), "1") << pushed[2];
    EXPECT_EQ(Field(pushed[2], "DHGroup"), "5") << pushed[2];
    EXPECT_EQ(Field(pushed[2], "FieldMask"), std::to_string(0x1 | 0x20000 | 0x80000)) << pushed[2];
}

TEST_F(Vpn, IpSecProfilesAreKeyedNamedAndGuarded) {
    EXPECT_EQ(Status("ipsec_profile", "create", "ProfileName=p2", "CREATE RESPONSE"), "0");
    EXPECT_EQ(Status("ipsec_profile", "create", "ProfileId=9", "CREATE RESPONSE"), "0");
    EXPECT_EQ(Status("ipsec_profile", "create", "ProfileName=p10", "CREATE RESPONSE"), "0");
    EXPECT_EQ(Sql("select m_ProfileId, m_ProfileName from NosIpSecProfile order by m_ProfileId"),
              "1|default\n2|p2\n9|ipsec-9\n10|p10\n");
    struct Case {
        std::string op, fields, answer, status;
    } cases[] = {
        {"create", "mask=0", "CREATE RESPONSE", "6"},
        {"create", "ProfileId=2", "CREATE RESPONSE", "20"},
        {"create", "ProfileName=p2", "CREATE RESPONSE", "20"},
        {"create", "ProfileName=" + std::string(65, 'n'), "CREATE RESPONSE", "6"},
        {"set_request", "ProfileId=2 ProfileName=other", "SET RESPONSE", "6"},
        {"set_request", "ProfileId=77 IpSecMode=0", "SET RESPONSE", "1"},
        {"delete", "ProfileName=nosuch", "DELETE RESPONSE", "6"},
        {"delete", "mask=0", "DELETE RESPONSE", "6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Status("ipsec_profile", c.op, c.fields, c.answer), c.status)
            << c.op << " " << c.fields;
    // A change by name, and a read by id.
    EXPECT_EQ(
        Status("ipsec_profile", "set_request", "ProfileName=p2 AuthAlgorithm=2", "SET RESPONSE"),
        "0");
    std::string p = Ask("ipsec_profile", "get_request", "ProfileId=2", "GET RESPONSE");
    EXPECT_EQ(Field(p, "AuthAlgorithm"), "2") << p;
    EXPECT_EQ(Field(p, "EncryptionAlgorithm"), "1") << p;
    // The SNMP agent heard of the creations and the change; a CREATE-UPDATE tells nobody.
    EXPECT_EQ(
        Received("snmp", "CREATE NOTIF", 3, 5000, nullptr, "peerd", "\"ClassType\": 3,").size(),
        3u);
    EXPECT_EQ(Status("ipsec_profile", "create_update_req", "ProfileName=p2 IpSecMode=0",
                     "CREATE UPDATE RESP"),
              "0");
    EXPECT_EQ(Status("ipsec_profile", "create_update_req", "ProfileName=p11", "CREATE UPDATE RESP"),
              "0");
    EXPECT_EQ(Status("ipsec_profile", "delete", "ProfileId=9", "DELETE RESPONSE"), "0");
    ASSERT_EQ(
        Received("snmp", "DELETE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 3,").size(),
        1u);
    EXPECT_EQ(Count("snmp", "CREATE NOTIF", "\"ClassType\": 3,"), 3u);
    EXPECT_EQ(Count("snmp", "AVC NOTIF", "\"ClassType\": 3,"), 1u);
    EXPECT_EQ(Sql("select m_ProfileName, m_IpSecMode from NosIpSecProfile order by m_ProfileId"),
              "default|1\np2|0\np10|1\np11|1\n");
    // The default template binds "default".
    EXPECT_EQ(Status("ipsec_profile", "delete", "ProfileName=default", "DELETE RESPONSE"), "16");
}

TEST_F(Vpn, AProfileChangeIsPushedOnceForEachTemplateThatBindsIt) {
    ASSERT_EQ(Status("ipsec_profile", "create", "ProfileName=p2", "CREATE RESPONSE"), "0");
    ASSERT_EQ(CreateTemplate("RemotePeerIpAddr=10.1.0.0 RemotePeerSubnetMask=255.255.0.0 "
                             "IpSecProfileName=p2"),
              "0");
    ASSERT_EQ(CreateTemplate("RemotePeerIpAddr=10.2.0.0 RemotePeerSubnetMask=255.255.0.0 "
                             "IpSecProfileName=p2"),
              "0");
    ASSERT_EQ(Status("ipsec_profile", "set_request", "ProfileName=p2 EncryptionAlgorithm=0",
                     "SET RESPONSE"),
              "0");
    auto pushed = Smm("\"Operation\": \"AVC NOTIF\"", 2);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(Field(pushed[0], "MoreFlag"), "1") << pushed[0];
    EXPECT_EQ(Field(pushed[1], "MoreFlag"), "0") << pushed[1];
    EXPECT_EQ(Field(pushed[0], "RemotePeerIpAddr"), "\"10.1.0.0\"") << pushed[0];
    EXPECT_EQ(Field(pushed[1], "RemotePeerIpAddr"), "\"10.2.0.0\"") << pushed[1];
    for (const auto& m : pushed) {
        EXPECT_EQ(Field(m, "ClassType"), "60") << m;
        EXPECT_EQ(Field(m, "RemotePeerSubnetmask"), "\"255.255.0.0\"") << m;
        EXPECT_EQ(Field(m, "IpSecEncryptionAlgorithm"), "0") << m;
        EXPECT_EQ(Field(m, "FieldMask"), std::to_string(0x1 | 0x4 | 0x8 | 0x1000)) << m;
    }
    EXPECT_EQ(Status("ipsec_profile", "delete", "ProfileName=p2", "DELETE RESPONSE"), "16");
}

TEST_F(Vpn, TemplatesAreCheckedNamedAndPushed) {
    // Only the subnet: the next id, a name of its own, profile 1 and the policy's lifetime.
    ASSERT_EQ(CreateTemplate("RemotePeerIpAddr=10.9.0.0 RemotePeerSubnetMask=255.255.0.0"), "0");
    std::string t = Template("RemotePeerIpAddr=10.9.0.0 RemotePeerSubnetMask=255.255.0.0");
    EXPECT_EQ(Field(t, "ConnTemplateId"), "2") << t;
    EXPECT_EQ(Field(t, "ConnTemplateName"), "\"conntemplate-2\"") << t;
    EXPECT_EQ(Field(t, "IpSecProfileId"), "1") << t;
    EXPECT_EQ(Field(t, "IkeLifeTime"), "28000") << t;
    // The push carries the template as stored, with the id and name it was given.
    auto created = Smm("\"Operation\": \"CREATE NOTIF\"", 1);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(Field(created[0], "IpSecProfileId"), "2") << created[0];
    EXPECT_EQ(Field(created[0], "RemotePeerIpAddr"), "\"10.9.0.0\"") << created[0];
    auto snmpCreated =
        Received("snmp", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 54,");
    ASSERT_EQ(snmpCreated.size(), 1u);
    EXPECT_EQ(Field(snmpCreated[0], "ConnTemplateName"), "\"conntemplate-2\"") << snmpCreated[0];

    const std::string net = "RemotePeerIpAddr=10.20.0.0 RemotePeerSubnetMask=255.255.0.0 ";
    struct Case {
        std::string fields, status;
    } cases[] = {
        {"RemotePeerIpAddr=10.20.0.0", "6"},
        {"RemotePeerIpAddr=10.9.0.0 RemotePeerSubnetMask=255.255.0.0", "20"},
        {net + "ConnTemplateName=default", "20"},
        {net + "ConnTemplateName=" + std::string(65, 't'), "6"},
        {net + "IkeLifeTime=59", "6"},
        {net + "IkeLifeTime=28001", "6"},
        {net + "KeyLifeTime=299", "6"},
        {net + "KeyLifeTime=28001", "6"},
        {net + "KeyLifeTime=0", "6"},
        {net + "IpSecProfileName=nosuch", "15"},
        {net + "IpSecProfileId=44", "15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CreateTemplate(c.fields), c.status) << c.fields;
    EXPECT_EQ(Sql("select count(*) from NosConnTemplate"), "2\n");

    // Bound to p2: one push with the template's fields and p2's and the policy's attributes.
    ASSERT_EQ(
        Status("ipsec_profile", "create", "ProfileName=p2 AuthAlgorithm=2", "CREATE RESPONSE"),
        "0");
    ASSERT_EQ(CreateTemplate(net + "IpSecProfileName=p2 KeyLifeTime=3600 RekeyMargin=300"), "0");
    // (Refused creations may have used ids up.)
    const std::string id = Field(Template(net), "ConnTemplateId");
    const std::string name = "conntemplate-" + id;
    auto bound = Smm("\"Operation\": \"CREATE NOTIF\"", 2);
    ASSERT_EQ(bound.size(), 2u);
    const std::string& b = bound[1];
    EXPECT_EQ(Field(b, "MoreFlag"), "0") << b;
    EXPECT_EQ(Field(b, "IpSecProfileId"), id) << b;
    EXPECT_EQ(Field(b, "RemotePeerIpAddr"), "\"10.20.0.0\"") << b;
    EXPECT_EQ(Field(b, "KeyLifeTime"), "3600") << b;
    EXPECT_EQ(Field(b, "RekeyMargin"), "300") << b;
    EXPECT_EQ(Field(b, "IpSecAuthAlgorithm"), "2") << b;
    EXPECT_EQ(Field(b, "IkeHashAlgorithm"), "1") << b;
    EXPECT_EQ(Field(b, "DHGroup"), "2") << b;
    EXPECT_EQ(Field(b, "IkeLifeTime"), "28000") << b;
    EXPECT_EQ(Status("ipsec_profile", "delete", "ProfileName=p2", "DELETE RESPONSE"), "16");

    // A SET naming the template by its subnet changes it; another name or subnet for an
    // existing id is no such template.
    EXPECT_EQ(Status("connection_template", "set_request", net + "RekeyFuzz=50", "SET RESPONSE"),
              "0");
    EXPECT_EQ(Field(Template("ConnTemplateId=" + id), "RekeyFuzz"), "50");
    EXPECT_EQ(
        Status("connection_template", "set_request",
               "ConnTemplateId=" + id + " ConnTemplateName=other RekeyFuzz=1", "SET RESPONSE"),
        "1");
    EXPECT_EQ(Status("connection_template", "set_request",
                     "ConnTemplateId=" + id +
                         " RemotePeerIpAddr=10.21.0.0 RemotePeerSubnetMask=255.255.0.0 RekeyFuzz=1",
                     "SET RESPONSE"),
              "1");
    EXPECT_EQ(Status("connection_template", "set_request",
                     "ConnTemplateId=" + id + " KeyLifeTime=10", "SET RESPONSE"),
              "6");
    auto modified = Smm("\"Operation\": \"AVC NOTIF\"", 1);
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(Field(modified[0], "IpSecProfileId"), id) << modified[0];
    EXPECT_EQ(Field(modified[0], "RekeyFuzz"), "50") << modified[0];

    // CREATE-UPDATE with a new subnet keeps the id and name; one onto a taken subnet is
    // refused and loses nothing.
    EXPECT_EQ(Status("connection_template", "create_update_req",
                     "ConnTemplateId=" + id +
                         " RemotePeerIpAddr=10.30.0.0 RemotePeerSubnetMask=255.255.0.0",
                     "CREATE UPDATE RESP"),
              "0");
    EXPECT_EQ(Status("connection_template", "create_update_req",
                     "ConnTemplateId=" + id +
                         " RemotePeerIpAddr=10.9.0.0 RemotePeerSubnetMask=255.255.0.0",
                     "CREATE UPDATE RESP"),
              "20");
    EXPECT_EQ(Sql("select m_ConnTemplateId, m_ConnTemplateName, m_RemotePeerIpAddr, "
                  "m_KeyLifeTime, m_RekeyFuzz from NosConnTemplate order by m_ConnTemplateId"),
              "1|default|0|28000|100\n2|conntemplate-2|168361984|0|0\n" + id + "|" + name +
                  "|169738240|3600|50\n");

    // A delete by name is pushed with the template's id.
    EXPECT_EQ(Status("connection_template", "delete", "ConnTemplateName=conntemplate-2",
                     "DELETE RESPONSE"),
              "0");
    auto deleted = Smm("\"Operation\": \"DELETE NOTIF\"", 1);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(Field(deleted[0], "IpSecProfileId"), "2") << deleted[0];
    EXPECT_EQ(Field(deleted[0], "FieldMask"), "1") << deleted[0];
    EXPECT_EQ(Status("connection_template", "delete", "ConnTemplateId=2", "DELETE RESPONSE"), "1");
    auto everything = AskAll("connection_template", "get_all_request", "", "GET RESPONSE", 2);
    ASSERT_EQ(everything.size(), 2u);
    EXPECT_EQ(Field(everything[0], "MoreFlag"), "1") << everything[0];
    EXPECT_EQ(Field(everything[1], "MoreFlag"), "0") << everything[1];
    EXPECT_EQ(Field(everything[1], "IpSecProfileName"), "\"p2\"") << everything[1];
}

TEST_F(Vpn, TheCombinedViewJoinsTemplateProfileAndPolicy) {
    ASSERT_EQ(Status("ike_policy", "set_request", "IkeLifeTime=27000 PFSEnabled=1", "SET RESPONSE"),
              "0");
    std::string c = Ask("vpn_ipsec_profile", "get_request", "IpSecProfileId=1", "GET RESPONSE");
    EXPECT_EQ(Field(c, "OpStatus"), "0") << c;
    EXPECT_EQ(Field(c, "FieldMask"), std::to_string(0xFFFFF)) << c;
    EXPECT_EQ(Field(c, "RemotePeerIpAddr"), "\"0.0.0.0\"") << c;
    EXPECT_EQ(Field(c, "RekeyMargin"), "540") << c;
    EXPECT_EQ(Field(c, "KeyLifeTime"), "28000") << c;
    EXPECT_EQ(Field(c, "IpSecMode"), "1") << c;
    EXPECT_EQ(Field(c, "IpSecAuthAlgorithm"), "1") << c;
    EXPECT_EQ(Field(c, "PFSEnabled"), "1") << c;
    EXPECT_EQ(Field(c, "IkeLifeTime"), "28000") << c;
    EXPECT_EQ(Status("vpn_ipsec_profile", "get_request", "mask=0", "GET RESPONSE"), "6");
    EXPECT_EQ(Status("vpn_ipsec_profile", "get_request", "IpSecProfileId=99", "GET RESPONSE"), "1");
    EXPECT_EQ(Status("vpn_ipsec_profile", "set_request", "IpSecProfileId=1", "SET RESPONSE"), "8");
    // A template whose IKE lifetime is 0 shows the policy's.
    Sql("update NosConnTemplate set m_IkeLifeTime=0 where m_ConnTemplateId=1");
    ASSERT_EQ(Sql("select m_IkeLifeTime from NosConnTemplate"), "0\n");
    c = Ask("vpn_ipsec_profile", "get_request", "IpSecProfileId=1", "GET RESPONSE");
    EXPECT_EQ(Field(c, "IkeLifeTime"), "27000") << c;

    // The security management module reads every template in the fixed form.
    ASSERT_EQ(CreateTemplate("RemotePeerIpAddr=10.9.0.0 RemotePeerSubnetMask=255.255.0.0"), "0");
    ASSERT_EQ(CreateTemplate("RemotePeerIpAddr=10.8.0.0 RemotePeerSubnetMask=255.255.0.0"), "0");
    Peer("send 73 0:0:29 vpn_ipsec_profile get_all_request");
    auto got = Smm("\"Operation\": \"GET RESPONSE\"", 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(Field(got[0], "MoreFlag"), "1") << got[0];
    EXPECT_EQ(Field(got[1], "MoreFlag"), "1") << got[1];
    EXPECT_EQ(Field(got[2], "MoreFlag"), "0") << got[2];
    EXPECT_EQ(Field(got[1], "VpnIpSecProfileName"), "\"conntemplate-2\"") << got[1];
    EXPECT_EQ(Field(got[2], "RemotePeerIpAddr"), "\"10.8.0.0\"") << got[2];
    EXPECT_EQ(Field(got[2], "FieldMask"), std::to_string(0xFFFFF)) << got[2];
}

TEST_F(Vpn, TheClientPagesChangeTextByText) {
    ASSERT_EQ(Status(kPage, "set_request", "LoginUrlPathName=login2.html", "SET RESPONSE"), "0");
    std::string w = Ask(kPage, "get_request", "WebPageId=1", "GET RESPONSE");
    EXPECT_EQ(Field(w, "LoginUrlPathName"), "\"login2.html\"") << w;
    EXPECT_EQ(Field(w, "StatusUrlPathName"), "\"auth_ok.html\"") << w;
    EXPECT_EQ(Field(w, "ErrorStatusUrlPathName"), "\"auth_fail.html\"") << w;
    auto snmp = Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 58,");
    ASSERT_EQ(snmp.size(), 1u);
    EXPECT_EQ(Field(snmp[0], "LoginUrlPathName"), "\"login2.html\"") << snmp[0];
    auto smm = Received("smm", "AVC NOTIF", 2, 5000, nullptr, "peerd", "\"ClassType\": 58,");
    ASSERT_EQ(smm.size(), 2u);
    EXPECT_EQ(Field(smm[1], "OperationType"), "17") << smm[1];

    struct Case {
        std::string fields, status;
    } cases[] = {
        {"WebPageName=quor-default", "6"},
        {"LoginUrlPathName=x.html ErrorStatusUrlPathName=", "6"},
        {"StatusUrlPathName=", "6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Status(kPage, "set_request", c.fields, "SET RESPONSE"), c.status) << c.fields;
    EXPECT_EQ(Sql("select m_LoginUrlPathName, m_StatusUrlPathName, m_ErrorStatusUrlPathName "
                  "from NosVpnClientWebUrl"),
              "login2.html|auth_ok.html|auth_fail.html\n");
    // No text bits: accepted, nothing changes, the change is still told.
    EXPECT_EQ(Status(kPage, "set_request", "WebPageId=1", "SET RESPONSE"), "0");
    EXPECT_EQ(Received("smm", "AVC NOTIF", 3, 5000, nullptr, "peerd", "\"ClassType\": 58,").size(),
              3u);
    auto all = AskAll(kPage, "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "WebPageName"), "\"quor-default\"") << all[0];
    EXPECT_EQ(Status(kPage, "create", "WebPageId=2", "CREATE RESPONSE"), "8");
}
