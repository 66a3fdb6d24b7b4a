// The MAC-filter settings in a running agent: the row of a first start with the RADIUS
// profile "default", SETs resolving the primary and secondary RADIUS profiles, the
// notifications to the security management module (73) and the coordinator (26), secrets
// kept from other mailboxes, a RADIUS profile's change and the in-use check of both names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wlan_fixture.h"

using namespace WlanTest;

namespace {

class MacFilterNode : public WlanNode {
  protected:
    void Prepare() override {
        Rows rows(node.Path("/db"));
        const struct {
            const char* name;
            uint32_t ip, port;
            const char* secret;
        } profiles[] = {{"default", 0x0A050505, 1812, "topsecret"},
                        {"r1", 0x0A010101, 1645, "one"},
                        {"r2", 0x0A020202, 1645, "two"}};
        for (const auto& p : profiles) {
            _mib_radius_profile_t r{};
            r.m_Name = p.name;
            r.m_RadiusIp = p.ip;
            r.m_RadiusPort = p.port;
            r.m_RadiusSecret = p.secret;
            r.m_RadiusMacDelimiter = static_cast<NmsRadiusMacDelimiter_t>(1);
            r.m_RadiusPasswordType = static_cast<NmsRadiusPasswordType_t>(1);
            rows.Add<NosRadiusProfileAction>(r);
        }
    }
    std::string MoreMailboxes() override { return "mailbox 26 coord\nmailbox 73 smm\n"; }

    std::string Set(const std::string& fields) {
        return Ask("acl", "set_request", fields, "SET RESPONSE");
    }
    std::string Get(int from = 43) { return Ask("acl", "get_request", "", "GET RESPONSE", from); }
    // The notifications of class 78 that a peer got.
    std::vector<std::string> Notes(const std::string& peer, size_t count) {
        return Received(peer, "AVC NOTIF", count, 5000, nullptr, "peerd", "\"ClassType\": 78,");
    }
};

}  // namespace

TEST_F(MacFilterNode, FirstStartStoresTheFilterOffWithTheDefaultRadiusProfile) {
    EXPECT_EQ(Sql("select m_EnvState, m_RadiusProfileName, m_SecondaryRadiusProfileName from "
                  "NosAcl"),
              "0|default|\n");
    std::string r = Get();
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    const std::pair<const char*, const char*> expected[] = {
        {"EnvState", "0"},
        {"RadiusProfileName", "\"default\""},
        {"RadiusEnabled", "1"},
        {"RadiusIp", "\"10.5.5.5\""},
        {"RadiusPort", "1812"},
        {"RadiusSecret", "\"topsecret\""},
        {"SecondaryRadiusEnabled", "0"},
    };
    for (const auto& f : expected)
        EXPECT_EQ(Field(r, f.first), f.second) << f.first << "\n" << r;
    // Another mailbox gets the settings without the secret; a GET-ALL is a GET.
    r = Get(100);
    EXPECT_EQ(Field(r, "RadiusSecret"), "\"\"") << r;
    EXPECT_EQ(Field(r, "RadiusIp"), "\"10.5.5.5\"") << r;
    auto all = AskAll("acl", "get_all_request", "", "GET RESPONSE", 1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];
    EXPECT_EQ(Field(all[0], "RadiusProfileName"), "\"default\"") << all[0];
}

TEST_F(MacFilterNode, SetsResolveTheProfilesAndReachTheDaemons) {
    std::string r = Set("EnvState=2");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    for (const char* peer : {"smm", "coord"}) {
        auto n = Notes(peer, 1);
        ASSERT_EQ(n.size(), 1u) << peer;
        EXPECT_EQ(Field(n[0], "EnvState"), "2") << n[0];
    }
    EXPECT_EQ(Sql("select m_EnvState from NosAcl"), "2\n");

    struct Case {
        std::string fields, status, text;
    } refused[] = {
        {"RadiusProfileName=nosuch", "1",
         "\"Error: The specified radius server profile name doesn't exist\""},
        {"SecondaryRadiusProfileName=nosuch", "1",
         "\"Error: The specified radius server profile name doesn't exist\""},
    };
    for (const Case& c : refused) {
        r = Set(c.fields);
        EXPECT_EQ(Field(r, "OpStatus"), c.status) << c.fields << "\n" << r;
        EXPECT_EQ(Field(r, "ErrorDescr"), c.text) << c.fields << "\n" << r;
    }
    // An empty primary clears both; a secondary then needs a primary.
    ASSERT_EQ(Field(Set("RadiusProfileName=r1 SecondaryRadiusProfileName=r2"), "OpStatus"), "0");
    EXPECT_EQ(Sql("select m_RadiusProfileName, m_SecondaryRadiusProfileName from NosAcl"),
              "r1|r2\n");
    r = Set("RadiusProfileName=");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "RadiusEnabled"), "0") << r;
    EXPECT_EQ(Field(r, "SecondaryRadiusEnabled"), "0") << r;
    EXPECT_EQ(Sql("select m_RadiusProfileName, m_SecondaryRadiusProfileName from NosAcl"), "|\n");
    r = Set("SecondaryRadiusProfileName=r2");
    EXPECT_EQ(Field(r, "OpStatus"), "6") << r;
    EXPECT_EQ(Field(r, "ErrorDescr"), "\"Error: Primary Radius Profile should be configured\"")
        << r;
    // Refused SETs store nothing and tell nobody.
    EXPECT_EQ(Sql("select m_RadiusProfileName, m_SecondaryRadiusProfileName from NosAcl"), "|\n");
    ASSERT_EQ(Field(Set("RadiusProfileName=r1 SecondaryRadiusProfileName=r2"), "OpStatus"), "0");
    auto n = Notes("smm", 4);
    ASSERT_EQ(n.size(), 4u);
    EXPECT_EQ(Field(n[3], "SecondaryRadiusIp"), "\"10.2.2.2\"") << n[3];
    EXPECT_EQ(Field(n[3], "SecondaryRadiusSecret"), "\"two\"") << n[3];
    EXPECT_EQ(Notes("coord", 4).size(), 4u);
    r = Get();
    EXPECT_EQ(Field(r, "RadiusIp"), "\"10.1.1.1\"") << r;
    EXPECT_EQ(Field(r, "SecondaryRadiusEnabled"), "1") << r;
    EXPECT_EQ(Field(r, "SecondaryRadiusPort"), "1645") << r;
}

TEST_F(MacFilterNode, ARadiusChangeReachesTheDaemonsAndBothNamesAreInUse) {
    ASSERT_EQ(Field(Set("RadiusProfileName=r1 SecondaryRadiusProfileName=r2"), "OpStatus"), "0");
    ASSERT_EQ(Notes("smm", 1).size(), 1u);
    std::string r =
        Ask("radius_profile", "set_request", "Name=r2 RadiusIp=10.9.9.9", "SET RESPONSE");
    ASSERT_EQ(Field(r, "OpStatus"), "0") << r;
    auto n = Notes("smm", 2);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(Field(n[1], "FieldMask"), "1024") << n[1];
    EXPECT_EQ(Field(n[1], "SecondaryRadiusIp"), "\"10.9.9.9\"") << n[1];
    EXPECT_EQ(Notes("coord", 2).size(), 2u);
    EXPECT_EQ(Field(Get(), "SecondaryRadiusIp"), "\"10.9.9.9\"");
    // A profile named only as the secondary is as much in use as the primary.
    for (const char* name : {"r1", "r2"}) {
        r = Ask("radius_profile", "delete", std::string("Name=") + name, "DELETE RESPONSE");
        EXPECT_NE(Field(r, "OpStatus"), "0") << name << "\n" << r;
    }
    EXPECT_EQ(Sql("select count(*) from NosRadiusProfile where m_Name in ('r1', 'r2')"), "2\n");
}
