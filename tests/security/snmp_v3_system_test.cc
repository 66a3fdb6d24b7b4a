// Authentication server entries (class 21) and SNMPv3 users (class 51) in a running
// agent: duplicates, whole-entry answers and the SNMP agent's notifications of the first;
// the protocol and key checks of the second, in single-command and batch mode.
#include <gtest/gtest.h>

#include <string>

#include "security_fixture.h"

using namespace SecurityTest;

namespace {

class Servers : public SecurityNode {};

const std::string kEntry = "AuthId=srv1 RadiusSecret=s3cret RadiusIp=10.2.2.2 RadiusPort=1812";

}  // namespace

TEST_F(Servers, AuthEntriesAnswerWholeAndNotifyTheSnmpAgent) {
    std::string r = Ask("auth", "create", kEntry, "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(
        Received("snmp", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 21,").size(),
        1u);
    r = Ask("auth", "create", kEntry, "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "18") << r;
    r = Ask("auth", "set_request", "AuthId=srv1 RadiusPort=1645", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "RadiusIp"), "\"10.2.2.2\"") << r;
    EXPECT_EQ(Field(r, "RadiusPort"), "1645") << r;
    auto avc = Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 21,");
    ASSERT_EQ(avc.size(), 1u);
    EXPECT_EQ(Field(avc[0], "RadiusIp"), "\"10.2.2.2\"") << avc[0];
    EXPECT_EQ(Field(avc[0], "RadiusPort"), "1645") << avc[0];
    // CREATE-UPDATE of a new name: stored, no audit line, the SNMP agent gets operation 19.
    r = Ask("auth", "create_update_req", "AuthId=srv2 RadiusIp=10.2.2.3 RadiusPort=1812",
            "CREATE UPDATE RESP", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto cu =
        Received("snmp", "\"OperationType\": 19,", 1, 5000, nullptr, "peerd", "\"ClassType\": 21,");
    ASSERT_EQ(cu.size(), 1u);
    // From the SNMP agent itself: answered, not notified back.
    r = Ask("auth", "delete", "AuthId=srv2", "DELETE RESPONSE", 27);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("auth", "delete", "AuthId=srv1", "DELETE RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(
        Received("snmp", "DELETE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 21,").size(),
        1u);
    EXPECT_EQ(Count("snmp", "DELETE NOTIF", "\"ClassType\": 21,"), 1u);
    // The deletion from the XML CLI left the only audit line, without the secret.
    std::string line = node.WaitSyslog("CONFIG");
    EXPECT_NE(line.find("DELETE"), std::string::npos) << line;
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    auto all = AskAll("auth", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
}

TEST_F(Servers, SnmpV3KeysAndProtocols) {
    const char kAuthLength[] =
        "\"Error: Authentication key is not valid. Key length should be from 8 to 32.\"";
    std::string r =
        Ask("wnc_snmp_v3_user", "create_update_req",
            "SnmpV3UserName=u1 UsmUserAuthProtocol=2 UsmUserAuthKey=1234567", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), kAuthLength) << r;
    r = Ask("wnc_snmp_v3_user", "create_update_req",
            "SnmpV3UserName=u1 UsmUserAuthProtocol=2 UsmUserAuthKey=12345678", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto avc = Received("snmp", "AVC NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 51,");
    ASSERT_EQ(avc.size(), 1u);
    r = Ask("wnc_snmp_v3_user", "get_request", "SnmpV3UserName=u1", "GET RESPONSE");
    EXPECT_EQ(Field(r, "UsmUserAuthProtocol"), "2") << r;
    // Privacy without authentication: refused in single-command mode, dropped in batch.
    std::string noAuthPriv =
        "SnmpV3UserName=u2 UsmUserAuthProtocol=0 UsmUserPrivProtocol=1 UsmUserPrivKey=abcdefgh";
    r = Ask("wnc_snmp_v3_user", "create_update_req", noAuthPriv, "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "15") << r;
    r = AskBatch("wnc_snmp_v3_user", "create_update_req", noAuthPriv, "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("wnc_snmp_v3_user", "get_request", "SnmpV3UserName=u2", "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "UsmUserPrivProtocol"), "0") << r;
    // A CREATE gets the creation checks too: md5-auth without a key never reaches the agent.
    r = Ask("wnc_snmp_v3_user", "create", "SnmpV3UserName=u3 UsmUserAuthProtocol=1",
            "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    r = Ask("wnc_snmp_v3_user", "create", "SnmpV3UserName=u1", "CREATE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "18") << r;
    // SET: no-auth while privacy stays is refused; with no-priv too it clears both.
    r = Ask("wnc_snmp_v3_user", "set_request",
            "SnmpV3UserName=u1 UsmUserPrivProtocol=1 UsmUserPrivKey=privkey1", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("wnc_snmp_v3_user", "set_request", "SnmpV3UserName=u1 UsmUserAuthProtocol=0",
            "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    r = Ask("wnc_snmp_v3_user", "set_request",
            "SnmpV3UserName=u1 UsmUserAuthProtocol=0 UsmUserPrivProtocol=0", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask("wnc_snmp_v3_user", "get_request", "SnmpV3UserName=u1", "GET RESPONSE");
    EXPECT_EQ(Field(r, "UsmUserAuthKey"), "\"\"") << r;
    EXPECT_EQ(Field(r, "UsmUserPrivKey"), "\"\"") << r;
    r = Ask("wnc_snmp_v3_user", "delete", "SnmpV3UserName=nobody", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
}
