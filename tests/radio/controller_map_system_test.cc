// The assignments of APs to controllers (classes 68 and 71) in a running agent, with peerd as
// the CLI (43), the XML CLI (71) and the SNMP agent (27): keys, duplicates, refusals, one
// GET-ALL answer per row, creation or change by CREATE-UPDATE, the SNMP agent's notices and
// the audit lines of the XML CLI's changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

using namespace QuorTest;

namespace {

class ControllerMapNode : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        StartAgent(
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 71 xshell\nmailbox 27 snmp\n"
            "mailbox 6 wncreg\n");
        if (HasFatalFailure())
            return;
        // Any message from the SNMP agent registers it.
        Ask("ap2controller_map", "get_request", "ApMac=00:0a:0b:00:00:0f", "GET RESPONSE", 27);
    }
    // The syslog lines so far that carry text.
    size_t SyslogCount(const std::string& text) {
        size_t n = 0;
        for (const auto& l : node.Syslog(200))
            n += l.find(text) != std::string::npos;
        return n;
    }
};

const char kMac[] = "00:0a:0b:00:00:01";
// 10.8.0.0 and 10.1.2.3 as the table stores them.
const std::string kSubnet = std::to_string((10u << 24) | (8u << 16));

}  // namespace

TEST_F(ControllerMapNode, ApAssignmentsByMac) {
    const std::string cls = "ap2controller_map";
    const std::string rec = std::string("ApMac=") + kMac + " DestinationController=10.1.2.3";
    std::string r = Ask(cls, "create", rec, "CREATE RESPONSE", 71);
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    std::string line = node.WaitSyslog("Assignments of APs to Controllers");
    EXPECT_NE(line.find("<00:0a:0b:00:00:01-10.1.2.3>"), std::string::npos) << line;
    EXPECT_EQ(
        Received("snmp", "CREATE NOTIF", 1, 5000, nullptr, "peerd", "\"ClassType\": 68,").size(),
        1u);
    EXPECT_EQ(Sql("select count(*), max(m_DestinationController) from NosAp2ControllerMap"),
              "1|10.1.2.3\n");

    struct Case {
        const char* op;
        std::string fields;
        const char* answer;
        const char* status;
    };
    const std::vector<Case> refused = {
        {"create", rec, "CREATE RESPONSE", "20"},
        {"delete", "ApMac=00:0a:0b:00:00:09", "DELETE RESPONSE", "1"},
        {"set_request", "ApMac=00:0a:0b:00:00:09 DestinationController=ctl-b", "SET RESPONSE", "1"},
        {"create", "DestinationController=ctl-b", "CREATE RESPONSE", "6"},
        {"get_request", "DestinationController=ctl-b", "GET RESPONSE", "6"},
        {"delete", "DestinationController=ctl-b", "DELETE RESPONSE", "6"},
        {"create", "ApMac=00:00:00:00:00:00 DestinationController=ctl-b", "CREATE RESPONSE", "6"},
        {"create", "ApMac=00:0a:0b:00:00:02 DestinationController=", "CREATE RESPONSE", "6"},
        {"create", "ApMac=00:0a:0b:00:00:02", "CREATE RESPONSE", "6"},
        {"set_request", std::string("ApMac=") + kMac + " DestinationController=", "SET RESPONSE",
         "6"},
        {"get_request", "ApMac=00:0a:0b:00:00:09", "GET RESPONSE", "1"},
    };
    for (const auto& c : refused) {
        r = Ask(cls, c.op, c.fields, c.answer, 71);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.op << " " << c.fields << "\n" << r;
    }
    EXPECT_EQ(Sql("select count(*) from NosAp2ControllerMap"), "1\n");
    // Nothing refused reached the audit log or the SNMP agent.
    EXPECT_EQ(SyslogCount("Assignments of APs to Controllers"), 1u);
    EXPECT_EQ(Received("snmp", "NOTIF", 2, 300).size(), 1u);

    r = Ask(cls, "get_request", std::string("ApMac=") + kMac, "GET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "DestinationController"), "\"10.1.2.3\"") << r;
    // CREATE-UPDATE changes the row there is and adds the one there is not.
    r = Ask(cls, "create_update_req", std::string("ApMac=") + kMac + " DestinationController=ctl-a",
            "CREATE UPDATE RESP");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    r = Ask(cls, "create_update_req", "ApMac=00:0a:0b:00:00:02 DestinationController=ctl-b",
            "CREATE UPDATE RESP");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto all = AskAll(cls, "get_all_request", "", "GET RESPONSE", 2);
    ASSERT_EQ(all.size(), 2u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(Field(all[i], "NumOfRecords"), "1") << all[i];
        EXPECT_EQ(Field(all[i], "TotalRecords"), "2") << all[i];
        EXPECT_EQ(Field(all[i], "MoreFlag"), i == 0 ? "1" : "0") << all[i];
    }
    EXPECT_EQ(Field(all[0], "DestinationController"), "\"ctl-a\"") << all[0];
    EXPECT_EQ(Field(all[1], "ApMac"), "\"00:0a:0b:00:00:02\"") << all[1];
    // SET from the SNMP agent itself is not echoed back to it.
    r = Ask(cls, "set_request", "ApMac=00:0a:0b:00:00:02 DestinationController=ctl-c",
            "SET RESPONSE", 27);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Received("snmp", "AVC NOTIF", 1, 300).size(), 0u);

    for (const char* mac : {kMac, "00:0a:0b:00:00:02"}) {
        r = Ask(cls, "delete", std::string("ApMac=") + mac, "DELETE RESPONSE", 71);
        EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    }
    EXPECT_NE(node.WaitSyslog("DELETE"), "");
    all = AskAll(cls, "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];
}

TEST_F(ControllerMapNode, ApAssignmentsBySubnet) {
    const std::string cls = "apip2controller_map";
    std::string r = Ask(cls, "create",
                        "ApSubnetIp=10.8.0.0 ApSubnetMask=255.255.0.0 DestinationController=ctl-b",
                        "CREATE RESPONSE", 71);
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    std::string line = node.WaitSyslog("Assignments of AP subnet to Controllers");
    EXPECT_NE(line.find("<10.8.0.0>"), std::string::npos) << line;
    EXPECT_NE(line.find("ctl-b"), std::string::npos) << line;
    EXPECT_EQ(Sql("select m_ApSubnetIp, m_DestinationController from NosApIp2ControllerMap"),
              kSubnet + "|ctl-b\n");

    struct Case {
        const char* op;
        const char* fields;
        const char* answer;
        const char* status;
    };
    const Case refused[] = {
        {"create", "ApSubnetIp=10.8.0.0 DestinationController=ctl-c", "CREATE RESPONSE", "20"},
        {"delete", "ApSubnetIp=10.9.0.0", "DELETE RESPONSE", "1"},
        {"create", "ApSubnetMask=255.0.0.0 DestinationController=ctl-c", "CREATE RESPONSE", "6"},
        {"create", "ApSubnetIp=0.0.0.0 DestinationController=ctl-c", "CREATE RESPONSE", "6"},
        {"create", "ApSubnetIp=10.9.0.0 DestinationController=", "CREATE RESPONSE", "6"},
        {"set_request", "ApSubnetIp=10.9.0.0 DestinationController=ctl-c", "SET RESPONSE", "1"},
    };
    for (const auto& c : refused) {
        r = Ask(cls, c.op, c.fields, c.answer, 71);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.op << " " << c.fields << "\n" << r;
    }
    // A change of the mask from the XML CLI names the field in its line.
    r = Ask(cls, "set_request", "ApSubnetIp=10.8.0.0 ApSubnetMask=255.255.255.0", "SET RESPONSE",
            71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    line = node.WaitSyslog("MODIFY:Assignments of AP subnet");
    EXPECT_NE(line.find("255.255.255.0"), std::string::npos) << line;
    EXPECT_EQ(SyslogCount("Assignments of AP subnet to Controllers"), 2u);
    auto all = AskAll(cls, "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "ApSubnetMask"), "\"255.255.255.0\"") << all[0];
    EXPECT_EQ(Field(all[0], "DestinationController"), "\"ctl-b\"") << all[0];
    // Changes from the CLI are stored without an audit line.
    r = Ask(cls, "delete", "ApSubnetIp=10.8.0.0", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select count(*) from NosApIp2ControllerMap"), "0\n");
    EXPECT_EQ(SyslogCount("Assignments of AP subnet to Controllers"), 2u);
}
