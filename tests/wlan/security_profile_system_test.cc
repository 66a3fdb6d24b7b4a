// Security profiles in a running agent: the default profile of a first start, requests and
// their checks, the notifications to the registrar (6), the authenticator (41), the SNMP
// agent (27) and the QoS classifier (120), secrets kept from other mailboxes, the owner
// rule, the in-use checks, the rule a SET deletes and the RADIUS profile changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "wlan_fixture.h"

using namespace WlanTest;

namespace {

std::string Hex(const std::string& text) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Fields of a request: a pre-shared-key profile, a static-WEP profile, an 802.1X profile.
std::string Psk(const std::string& name, const std::string& key) {
    return "Name=" + name + " L2ModesAllowed=64 CypherSuites=8 PskKey=" + Hex(key);
}
std::string Wep(const std::string& name, const std::string& key) {
    return "Name=" + name + " L2ModesAllowed=4 CypherSuites=1 StaticWepKey=" + Hex(key);
}
std::string Dot1x(const std::string& name, const std::string& primary,
                  const std::string& secondary = "") {
    return "Name=" + name +
           " L2ModesAllowed=2 CypherSuites=32 PrimaryRadiusProfileName=" + primary +
           (secondary.empty() ? "" : " SecondaryRadiusProfileName=" + secondary);
}

class SecProfileNode : public WlanNode {
  protected:
    void Prepare() override {
        std::ofstream(node.Path("/db/quor.conf"))
            << "RADIUS_IP=10.5.5.5\nRADIUS_PORT=1812\nRADIUS_SECRET=topsecret\n";
        // An ESS that names "inuse" and rules of "ruled" and of "other"; the profiles
        // themselves are made by requests, so that the table is empty at the first start.
        Rows rows(node.Path("/db"));
        _mib_ess_t e{};
        e.m_EssIdNumber = 1;
        e.m_EssId = "corp";
        e.m_SsId = "CorpNet";
        e.m_SecurityProfileName = "inuse";
        rows.Add<NosEssAction>(e);
        for (const char* rule : {"rule1", "rule2"}) {
            _mib_security_rule_t r{};
            r.m_Name = rule;
            r.m_SecurityProfileName = rule == std::string("rule1") ? "ruled" : "other";
            r.m_Priority = 1;
            rows.Add<NosSecurityRuleAction>(r);
        }
    }
    std::string MoreMailboxes() override { return "mailbox 120 qos\n"; }

    std::string Create(const std::string& fields, int from = 43) {
        return Ask("security_profile", "create", fields, "CREATE RESPONSE", from);
    }
    std::string Set(const std::string& fields, int from = 43) {
        return Ask("security_profile", "set_request", fields, "SET RESPONSE", from);
    }
    std::string Get(const std::string& name, int from = 43) {
        return Ask("security_profile", "get_request", "Name=" + name, "GET RESPONSE", from);
    }
    // The SNMP agent hears of changes once it has asked the agent something.
    void RegisterSnmp() {
        AskAll("security_profile", "get_all_request", "", "GET RESPONSE", 1, 27);
    }
    // Notifications of class 23 that a peer got with that operation.
    std::vector<std::string> Notes(const std::string& peer, const std::string& op, size_t count,
                                   int ms = 5000) {
        return Received(peer, op, count, ms, nullptr, "peerd", "\"ClassType\": 23,");
    }
};

}  // namespace

TEST_F(SecProfileNode, FirstStartMakesTheDefaultProfileWithTheDefaultRadiusServer) {
    std::string r = Get("default");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    const std::pair<const char*, const char*> expected[] = {
        {"L2ModesAllowed", "1"},
        {"AuthenticationSuites", "1"},
        {"BeAuthSuppTimeout", "30"},
        {"BeAuthServerTimeout", "30"},
        {"AuthPaeTxPeriod", "30"},
        {"BeAuthMaxReq", "4"},
        {"AuthPaeReAuthMax", "4"},
        {"PMKcaching", "1"},
        {"EnablePmkCaching", "1"},
        {"StaticWepKeyPos", "1"},
        {"PrimaryRadiusProfileName", "\"default\""},
        {"PrimaryRadiusEnabled", "1"},
        {"PrimaryRadiusIp", "\"10.5.5.5\""},
        {"PrimaryRadiusPort", "1812"},
        {"PrimaryRadiusSecret", "\"topsecret\""},
        {"SecondaryRadiusEnabled", "0"},
    };
    for (const auto& f : expected)
        EXPECT_EQ(Field(r, f.first), f.second) << f.first << "\n" << r;
    // Another mailbox gets the profile without the server's secret.
    r = Get("default", 100);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "PrimaryRadiusSecret"), "\"\"") << r;
    EXPECT_EQ(Field(Get("nosuch"), "OpStatus"), "1");
}

TEST_F(SecProfileNode, CreatesAreCheckedAndNotified) {
    RegisterSnmp();
    std::string r = Create(Psk("p1", "password"));
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    for (const char* peer : {"wncreg", "auth", "snmp"}) {
        auto n = Notes(peer, "CREATE NOTIF", 1);
        ASSERT_EQ(n.size(), 1u) << peer;
        EXPECT_EQ(Field(n[0], "Name"), "\"p1\"") << n[0];
        // The daemons that use the key get it.
        EXPECT_EQ(Field(n[0], "PskKey"), "\"" + Hex("password") + "\"") << n[0];
    }
    const std::string hex64(64, 'b');
    const std::string pskError =
        "\"Error: Invalid Pre-shared key for wpa-psk/wpa2-psk/mixed-mode-psk security mode.\"";
    struct Case {
        std::string fields, status, text;
    } cases[] = {
        {"Name=t1 L2ModesAllowed=32 CypherSuites=4 PrimaryRadiusProfileName=default", "6",
         "\"Error: Need to select ccmp data encryption for wpa2/wpa2-psk authentication.\""},
        {Psk("t2", std::string(7, 'k')), "6", pskError},
        {Psk("t3", std::string(64, 'k')), "6", pskError},
        {"Name=t4 L2ModesAllowed=64 CypherSuites=8 PskKey=" + Hex("0x" + hex64), "0", "null"},
        {Wep("t5", "abcde"), "0", "null"},
        {Wep("t6", "0x0123456789"), "0", "null"},
        {Wep("t7", "abcdef"), "6",
         "\"Error: L2 security mode is static WEP and cypher is WEP40 but the WEP key is not "
         "valid\""},
        {"Name=t8 L2ModesAllowed=1 CaptivePortalEnabled=1", "3",
         "\"Error: Encryption module is not available in the controller. VPN service cannot be "
         "enabled.\""},
        {Dot1x("t9", "default", "default"), "6",
         "\"Error:Primary and Secondary Radius Servers are same.\""},
        {"Name=t10 L2ModesAllowed=3", "6",
         "\"Error: Only one of the Allowed L2 Modes should be selected.\""},
        {"Name=t11 L2ModesAllowed=0", "6",
         "\"Error: At least one of the Allowed L2 Modes should be selected.\""},
        {Dot1x("t12", "default") + " Owner=1", "27",
         "\"Error: Reference to Primary Radius Profile with different owner.\""},
        {Dot1x("t13", "nosuch"), "6",
         "\"Error: Primary Radius profile entry nosuch does not exist\""},
        {Psk("p1", "password"), "18", "null"},
    };
    for (const auto& c : cases) {
        r = Create(c.fields);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
    }
    EXPECT_EQ(Sql("select m_Name from NosSecurityProfile order by m_Name"),
              "default\np1\nt4\nt5\nt6\n");
    // A "0x" WEP key reaches the observers as its bytes.
    auto n = Received("auth", "\"Name\": \"t6\"", 1);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(Field(n[0], "StaticWepKey"), "\"0123456789\"") << n[0];
    // Five profiles listed: more flags 1, 1, 1, 1, 0 and the total; the PSK only to the
    // mailboxes that are given secrets.
    auto all = AskAll("security_profile", "get_all_request", "", "GET RESPONSE", 5, 100);
    ASSERT_EQ(all.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Field(all[i], "MoreFlag"), i == 4 ? "0" : "1") << all[i];
        EXPECT_EQ(Field(all[i], "TotalRecords"), "5") << all[i];
        EXPECT_EQ(Field(all[i], "PskKey"), "\"\"") << all[i];
    }
    EXPECT_EQ(Field(Get("p1"), "PskKey"), "\"" + Hex("password") + "\"");
}

TEST_F(SecProfileNode, ChangesAreNotifiedOnlyWhenSomethingChanged) {
    RegisterSnmp();
    ASSERT_EQ(Field(Create(Dot1x("x1", "default")), "OpStatus"), "0");
    // Nothing changes: SUCCESS and no notification.
    std::string r = Set("Name=x1 BeAuthSuppTimeout=30 CypherSuites=32");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    // To OPEN: the RADIUS profile names go; the four observers get the profile read back.
    r = Set("Name=x1 L2ModesAllowed=1");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    for (const char* peer : {"wncreg", "auth", "snmp", "qos"}) {
        auto n = Notes(peer, "AVC NOTIF", 1);
        ASSERT_EQ(n.size(), 1u) << peer;
        EXPECT_EQ(Field(n[0], "L2ModesAllowed"), "1") << n[0];
        EXPECT_EQ(Field(n[0], "BeAuthSuppTimeout"), "30") << n[0];
        EXPECT_EQ(Field(n[0], "PrimaryRadiusProfileName"), "\"\"") << n[0];
    }
    EXPECT_EQ(Sql("select m_L2ModesAllowed, m_PrimaryRadiusProfileName, "
                  "m_SecondaryRadiusProfileName from NosSecurityProfile where m_Name='x1'"),
              "1||\n");
    // A non-EAP profile may not name a RADIUS profile.
    r = Set("Name=x1 PrimaryRadiusProfileName=default");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"Error: Radius Profile is not allowed for this Security mode.\"");
    EXPECT_EQ(Notes("auth", "AVC NOTIF", 2, 0).size(), 1u);
    // A SET of a profile that is not stored.
    EXPECT_EQ(Field(Set("Name=nosuch L2ModesAllowed=1"), "OpStatus"), "7");
}

TEST_F(SecProfileNode, OwnerRuleFollowsTheRfManagementLink) {
    Lumo(1);
    std::string r = Set("Name=default Owner=1 BeAuthSuppTimeout=40", 27);
    EXPECT_EQ(Field(r, "OpStatus"), "27") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"No access rights for profile modification. It is owned by controller.\"");
    r = Ask("security_profile", "delete", "Name=default Owner=1", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "27") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"),
              "\"No access rights for profile deletion. It is owned by controller.\"");
    Lumo(0);
    r = Set("Name=default Owner=1 BeAuthSuppTimeout=40", 27);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_Owner, m_BeAuthSuppTimeout from NosSecurityProfile"), "0|40\n");
}

TEST_F(SecProfileNode, ProfilesInUseStayUnlessAConfigurationCopyRuns) {
    for (const char* name : {"inuse", "ruled", "free"})
        ASSERT_EQ(Field(Create(std::string("Name=") + name + " L2ModesAllowed=1"), "OpStatus"),
                  "0");
    for (const char* name : {"inuse", "ruled"}) {
        std::string r =
            Ask("security_profile", "delete", std::string("Name=") + name, "DELETE RESPONSE");
        EXPECT_EQ(Field(r, "OpStatus"), "16") << r;
    }
    // From the XML CLI: the deletion reaches the system log, and the authenticator hears.
    std::string r = Ask("security_profile", "delete", "Name=free", "DELETE RESPONSE", 71);
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Notes("auth", "DELETE NOTIF", 1).size(), 1u);
    EXPECT_NE(node.WaitSyslog("DELETE:Security Profile"), "");
    EXPECT_EQ(Field(Ask("security_profile", "delete", "Name=free", "DELETE RESPONSE"), "OpStatus"),
              "1");
    // During a configuration copy the checks are left out.
    std::string dir = node.Path("/opt/quor/images/.upgrade");
    ASSERT_EQ(node.Run({"/bin/mkdir", "-p", dir}), 0);
    std::ofstream(dir + "/COPYRUNNING_IN_PROGRESS") << "";
    r = Ask("security_profile", "delete", "Name=inuse", "DELETE RESPONSE");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_Name from NosSecurityProfile order by m_Name"), "default\nruled\n");
}

TEST_F(SecProfileNode, TheRuleASetNamesGoesOnlyWithAnAcceptedSet) {
    ASSERT_EQ(Field(Create("Name=q L2ModesAllowed=1"), "OpStatus"), "0");
    std::string r = Set("Name=q RuleNameDeleted=rule2 L2ModesAllowed=1 BeAuthMaxReq=11");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Sql("select m_Name from NosSecurityRule order by m_Name"), "rule1\nrule2\n");
    r = Set("Name=q RuleNameDeleted=rule2 BeAuthMaxReq=5");
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Sql("select m_Name from NosSecurityRule order by m_Name"), "rule1\n");
    EXPECT_EQ(Sql("select m_BeAuthMaxReq from NosSecurityProfile where m_Name='q'"), "5\n");
}

TEST_F(SecProfileNode, ARadiusChangeNotifiesTheProfilesThatNameIt) {
    std::string r =
        Ask("radius_profile", "create",
            "Name=r1 RadiusIp=10.1.2.3 RadiusPort=1812 RadiusSecret=s3cret", "CREATE RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    ASSERT_EQ(Field(Create(Dot1x("a", "r1")), "OpStatus"), "0");
    ASSERT_EQ(Field(Create(Dot1x("b", "default", "r1")), "OpStatus"), "0");
    ASSERT_EQ(Field(Create(Dot1x("c", "default")), "OpStatus"), "0");
    // The profile that names r1 has its server filled in from it.
    r = Get("a");
    EXPECT_EQ(Field(r, "PrimaryRadiusIp"), "\"10.1.2.3\"") << r;
    EXPECT_EQ(Field(r, "PrimaryRadiusSecret"), "\"s3cret\"") << r;
    r = Ask("radius_profile", "set_request", "Name=r1 RadiusIp=10.1.2.9", "SET RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    // The RADIUS profile's own notification comes after those of the security profiles.
    ASSERT_EQ(Received("auth", "\"ClassType\": 76,", 1, 5000, nullptr, "peerd", "AVC NOTIF").size(),
              1u);
    auto n = Notes("auth", "AVC NOTIF", 2, 0);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(Field(n[0], "Name"), "\"a\"") << n[0];
    EXPECT_EQ(Field(n[0], "PrimaryRadiusIp"), "\"10.1.2.9\"") << n[0];
    EXPECT_EQ(Field(n[1], "Name"), "\"b\"") << n[1];
    EXPECT_EQ(Field(n[1], "SecondaryRadiusIp"), "\"10.1.2.9\"") << n[1];
}
