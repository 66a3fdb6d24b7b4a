// Security rules in a running agent: the order of a GET-ALL, the checks of a new rule and
// of a changed one, the create-or-update by profile and priority, the notifications to the
// client registrar (6), and the rule a security-profile SET deletes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wlan_fixture.h"

using namespace WlanTest;

namespace {

class RuleNode : public WlanNode {
  protected:
    void Prepare() override {
        Rows rows(node.Path("/db"));
        for (const char* name : {"a", "b"}) {
            _mib_security_profile_t p{};
            p.m_Name = name;
            p.m_L2ModesAllowed = L2_SECURITY_MODE_OPEN;
            p.m_AuthenticationSuites = 1;
            p.m_StaticWepKeyPos = 1;
            rows.Add<NosSecurityProfileAction>(p);
        }
        _mib_vlan_t v{};
        v.m_Name = "v1";
        v.m_Index = 7;
        v.m_Tag = 70;
        v.m_InterfaceIndex = 1;
        rows.Add<NosVlanAction>(v);
    }
    std::string MoreMailboxes() override { return "mailbox 26 coord\nmailbox 73 smm\n"; }

    std::string Rule(const std::string& op, const std::string& fields, const std::string& answer) {
        return Ask("security_rule", op, fields, answer);
    }
    std::string Create(const std::string& fields) {
        return Rule("create", fields, "CREATE RESPONSE");
    }
    std::string CreateUpdate(const std::string& fields) {
        return Rule("create_update_req", fields, "CREATE UPDATE RESP");
    }
    std::string Set(const std::string& fields) {
        return Rule("set_request", fields, "SET RESPONSE");
    }
    std::string Get(const std::string& name) {
        return Rule("get_request", "Name=" + name, "GET RESPONSE");
    }
    // The registrar's notifications of class 25 with that operation.
    std::vector<std::string> Notes(const std::string& op, size_t count) {
        return Received("wncreg", op, count, 5000, nullptr, "peerd", "\"ClassType\": 25,");
    }
};

}  // namespace

TEST_F(RuleNode, NewRulesAreCheckedAndListedByProfileAndPriority) {
    for (const char* fields :
         {"Name=r1 SecurityProfileName=b Priority=1", "Name=r2 SecurityProfileName=a Priority=20",
          "Name=r3 SecurityProfileName=a Priority=3"}) {
        std::string r = Create(fields);
        ASSERT_EQ(Field(r, "OpStatus"), "0") << fields << "\n" << r;
    }
    auto created = Notes("CREATE NOTIF", 3);
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(Field(created[0], "Name"), "\"r1\"") << created[0];

    auto all = AskAll("security_rule", "get_all_request", "", "GET RESPONSE", 3);
    ASSERT_EQ(all.size(), 3u);
    const char* order[][3] = {
        {"\"r3\"", "\"a\"", "1"}, {"\"r2\"", "\"a\"", "1"}, {"\"r1\"", "\"b\"", "0"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Field(all[i], "Name"), order[i][0]) << all[i];
        EXPECT_EQ(Field(all[i], "SecurityProfileName"), order[i][1]) << all[i];
        EXPECT_EQ(Field(all[i], "MoreFlag"), order[i][2]) << all[i];
        EXPECT_EQ(Field(all[i], "TotalRecords"), "3") << all[i];
    }

    const std::string range = "\"Rule priority must be between 1 and 65535\"";
    struct Case {
        std::string fields, status, text;
    } cases[] = {
        {"Name=p0 SecurityProfileName=a Priority=0", "6", range},
        {"Name=p1 SecurityProfileName=a Priority=65536", "6", range},
        {"Name=p2 SecurityProfileName=a Priority=65535", "0", "null"},
        {"Name=p3 SecurityProfileName=b Priority=20", "0", "null"},
        {"Name=r1 SecurityProfileName=b Priority=2", "18", "null"},
        {"Name=p4 SecurityProfileName=a Priority=3", "18", "null"},
        {"Name=p5 SecurityProfileName=a Priority=5 Action=2 VlanName=nov", "15", "null"},
        {"Name=p6 SecurityProfileName=a Priority=6 Action=1 VlanName=nov", "0", "null"},
        {"Name=p7 SecurityProfileName=a Priority=7 Action=2 VlanName=v1", "0", "null"},
        {"Name=p8 SecurityProfileName=nosuch Priority=8", "15", "null"},
        {"L2Mode=1", "6", "null"},
    };
    for (const Case& c : cases) {
        std::string r = Create(c.fields);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
    }
    EXPECT_EQ(Sql("select m_Name, m_VlanIndex from NosSecurityRule where m_Name like 'p%' order "
                  "by m_Name"),
              "p2|0\np3|0\np6|0\np7|7\n");
    // A GET answers by name; the VLAN's index is the VLAN module's.
    std::string r = Get("p7");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Priority"), "7") << r;
    EXPECT_EQ(Field(r, "VlanName"), "\"v1\"") << r;
    r = Get("nosuch");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    EXPECT_EQ(Field(r, "Name"), "\"nosuch\"") << r;
}

TEST_F(RuleNode, ChangesFindTheRuleByProfileAndPriorityAndKeepTheChecks) {
    ASSERT_EQ(Field(Create("Name=r1 SecurityProfileName=a Priority=3"), "OpStatus"), "0");
    ASSERT_EQ(Field(Create("Name=r2 SecurityProfileName=a Priority=4"), "OpStatus"), "0");
    // A create-or-update of the profile and priority of r1 under another name renames it.
    std::string r = CreateUpdate("Name=renamed SecurityProfileName=a Priority=3 L3Mode=2");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    auto avc = Notes("AVC NOTIF", 1);
    ASSERT_EQ(avc.size(), 1u);
    EXPECT_EQ(Field(avc[0], "Name"), "\"renamed\"") << avc[0];
    EXPECT_EQ(Field(avc[0], "L3Mode"), "2") << avc[0];
    EXPECT_EQ(Sql("select m_Name, m_Priority, m_L3Mode from NosSecurityRule order by m_Name"),
              "r2|4|0\nrenamed|3|2\n");
    // One that finds no rule creates it, also with priority 0.
    r = CreateUpdate("Name=zero SecurityProfileName=b Priority=0");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Notes("CREATE NOTIF", 3).size(), 3u);
    // A VLAN named on that path must exist whatever the action.
    r = CreateUpdate("Name=x SecurityProfileName=b Priority=9 Action=1 VlanName=nov");
    EXPECT_EQ(Field(r, "OpStatus"), "15") << r;

    // A change may not give a rule the name of another, nor a REDIRECT to an unknown VLAN.
    const char* refused[][2] = {
        {"set_request", "Name=r2 SecurityProfileName=a Priority=3"},
        {"create_update_req", "Name=r2 SecurityProfileName=a Priority=3"},
        {"set_request", "SecurityProfileName=a Priority=4 Action=2 VlanName=nov"},
    };
    const char* expected[] = {"18", "18", "15"};
    for (size_t i = 0; i < 3; ++i) {
        std::string op = refused[i][0];
        r = Rule(op, refused[i][1], op == "set_request" ? "SET RESPONSE" : "CREATE UPDATE RESP");
        EXPECT_EQ(Field(r, "OpStatus"), expected[i]) << refused[i][1] << "\n" << r;
    }
    EXPECT_EQ(Sql("select m_Name, m_Action from NosSecurityRule order by m_Name"),
              "r2|0\nrenamed|0\nzero|0\n");
    // A SET finds the rule by profile and priority, not by name.
    r = Set("Name=r2 SecurityProfileName=a Priority=9 L2Mode=4");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
    r = Set("SecurityProfileName=a Priority=4 Action=2 VlanName=v1");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Name"), "\"r2\"") << r;
    EXPECT_EQ(Sql("select m_Action, m_VlanName from NosSecurityRule where m_Name='r2'"), "2|v1\n");
}

TEST_F(RuleNode, DeletesNotifyTheRegistrarAlsoWhenASecurityProfileSetNamesTheRule) {
    ASSERT_EQ(Field(Create("Name=r1 SecurityProfileName=a Priority=1"), "OpStatus"), "0");
    ASSERT_EQ(Field(Create("Name=r2 SecurityProfileName=b Priority=1"), "OpStatus"), "0");
    std::string r = Rule("delete", "Name=r1", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    auto gone = Notes("DELETE NOTIF", 1);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(Field(gone[0], "Name"), "\"r1\"") << gone[0];
    EXPECT_EQ(Field(gone[0], "SecurityProfileName"), "\"a\"") << gone[0];
    r = Rule("delete", "Name=r1", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;

    r = Ask("security_profile", "set_request", "Name=b RuleNameDeleted=r2", "SET RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    gone = Notes("DELETE NOTIF", 2);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(Field(gone[1], "Name"), "\"r2\"") << gone[1];
    EXPECT_EQ(Sql("select count(*) from NosSecurityRule"), "0\n");
    auto all = AskAll("security_rule", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "OpStatus"), "1") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];
}
