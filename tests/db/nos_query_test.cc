// Compiled queries: keys bound at every run, key truncation, the QoS and template queries.
#include "nos_fixture.h"

namespace {

// A text key as its query binds it: at most the whole array, which an overlong text fills
// unterminated.
template <size_t N>
std::string KeyText(const char (&key)[N]) {
    return std::string(key, strnlen(key, N));
}

}  // namespace

TEST_F(NosTest, TextKeysLongerThanTheirFieldKeepOneCharacterMoreThanItHolds) {
    struct Case {
        const char* what;
        size_t kept;
        std::string key;
    };
    std::string text(70, 'x');
    for (size_t i = 0; i < text.size(); i++) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    NosVlanAction vlan;
    vlan.SetSearchKey(text.c_str());
    NosAuthAction auth;
    auth.SetSearchKey(text.c_str());
    NosIkePolicyAction ike;
    ike.SetIkePolicyNameSearchKey(text.c_str());
    NosRadiusProfileAction radius;
    radius.SetSearchKey(text.c_str());
    NosLocalUserMgmtAction user;
    user.SetSearchKey(text.c_str());
    NosApSwapAction swap;
    swap.SetSearchKey(text.c_str());
    NosIcrAction icr;
    icr.SetSearchKeyByEssIp(1, text.c_str());
    const Case cases[] = {
        {"vlan", 33, KeyText(NosVlanAction::m_Name)},
        {"auth", 64, KeyText(NosAuthAction::m_pAuthId)},
        {"ike", 65, KeyText(NosIkePolicyAction::m_IkePolicyName)},
        {"radius", 17, KeyText(NosRadiusProfileAction::m_Name)},
        {"user", 65, KeyText(NosLocalUserMgmtAction::m_UserName)},
        {"swap", 19, KeyText(NosApSwapAction::m_OldApMac)},
        {"icr", 35, KeyText(NosIcrAction::m_EssId)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key, text.substr(0, c.kept)) << c.what;
    }
    // A text that fits is kept whole and terminated.
    vlan.SetSearchKey("staff");
    EXPECT_STREQ(NosVlanAction::m_Name, "staff");
    // A null text leaves the keys that say so unchanged.
    swap.SetSearchKey(nullptr);
    EXPECT_EQ(KeyText(NosApSwapAction::m_OldApMac), text.substr(0, 19));
    NosWncTrapCommunityAction trap;
    trap.SetSearchKey(1, "public");
    trap.SetSearchKey(2, nullptr);
    EXPECT_STREQ(NosWncTrapCommunityAction::m_pCommunityStr, "public");
    EXPECT_EQ(NosWncTrapCommunityAction::m_ClientIpAddress, 2);
    NosAtsAction ats;
    ats.SetSearchKey(70000);
    EXPECT_EQ(NosAtsAction::m_Id, 4464);

    // A stored 32-character name is found by itself, never by a longer text that begins
    // with it.
    std::string stored = text.substr(0, 32);
    _mib_vlan_t rec{};
    rec.m_Name = stored.c_str();
    vlan.Insert(&rec);
    for (size_t length : {33, 40}) {
        vlan.SetSearchKey(text.substr(0, length).c_str());
        EXPECT_EQ(vlan.Fetch(), 0) << length;
    }
    vlan.SetSearchKey(stored.c_str());
    EXPECT_EQ(vlan.Fetch(), 1);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, QosFullQueryMatchesOnAddressesPortsAndProtocols) {
    _mib_qos_rule_t rule{};
    rule.m_Id = 1;
    rule.m_DstIp = 0xC0A80001;  // above 2^31: compared as the row holds it
    rule.m_DstMask = 0xFFFFFF00;
    rule.m_DstPort = 40000;
    rule.m_SrcIp = 0x0A000001;
    rule.m_SrcMask = 0xFF000000;
    rule.m_SrcPort = 5060;
    rule.m_L4Protocol = 17;
    rule.m_Protocol = static_cast<MibQosProtocol_t>(2);
    rule.m_Action = static_cast<NmsQosAction_t>(1);
    rule.m_Priority = 3;
    NosQosRuleAction create;
    create.SetSearchKey(1);
    ASSERT_EQ(create.InsertUnique(&rule), 1);

    _mib_qos_rule_t candidate = rule;
    candidate.m_Id = 9;
    candidate.m_Action = static_cast<NmsQosAction_t>(2);
    candidate.m_Priority = 7;
    NosQosRuleAction query;
    query.SetRuleForFullQuery(candidate);
    EXPECT_EQ(query.FetchUsingFullQuery(), 1);
    // The key is read when the query runs.
    NosQosRuleAction::ms_Rule.m_SrcPort = 5061;
    EXPECT_EQ(query.FetchUsingFullQuery(), 0);
    candidate.m_L4Protocol = 6;
    query.SetRuleForFullQuery(candidate);
    EXPECT_EQ(query.FetchUsingFullQuery(), 0);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, ConnTemplateAllQueryBindsAndTighterThanOr) {
    struct Row {
        uint32_t id;
        const char* name;
        uint32_t peer;
        uint32_t mask;
    };
    const Row rows[] = {
        {1, "by-id", 10, 1},     {2, "by-name", 20, 2},   {3, "by-peer", 30, 3},
        {4, "peer-only", 30, 9}, {5, "mask-only", 99, 3},
    };
    for (const Row& r : rows) {
        _mib_connection_template_t rec{};
        rec.m_ConnTemplateId = r.id;
        rec.m_ConnTemplateName = r.name;
        rec.m_RemotePeerIpAddr = r.peer;
        rec.m_RemotePeerSubnetMask = r.mask;
        NosConnTemplateAction a;
        a.SetSearchKey(static_cast<int>(r.id));
        ASSERT_EQ(a.InsertUnique(&rec), 1);
    }
    NosConnTemplateAction all;
    all.SetConnTemplateAllSearchKey(30, 3, 1, "by-name");
    ASSERT_EQ(all.FetchConnTemplateAllKeyForUpdate(), 3);
    std::vector<std::string> names;
    for (NosConnTemplate* t = all.GetFirst(); t != nullptr; t = all.GetNext()) {
        names.push_back(t->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"by-id", "by-name", "by-peer"}));

    NosConnTemplateAction ip;
    ip.SetConnTemplateIpSearchKey(30, 9);
    EXPECT_EQ(ip.DeleteConnTemplateIpSelected(), 1);
    ip.SetConnTemplateNameSearchKey("mask-only");
    EXPECT_EQ(ip.DeleteConnTemplateNameSelected(), 1);
    EXPECT_EQ(ip.FetchAll(), 3);
    EXPECT_TRUE(Nos::instance().Commit());
}

TEST_F(NosTest, QueryOnAFieldTheTableLacksSelectsNothing) {
    _mib_if_802_11_entry_t rec{};
    rec.m_IfNodeId = 5;
    NosIf80211Action radio;
    radio.Insert(&rec);
    EXPECT_FALSE(NosIf80211Action::bssQuery.Valid());
    EXPECT_TRUE(NosIf80211Action::nodeQuery.Valid());
    radio.SetNodeSearchKey(5);
    EXPECT_EQ(radio.FetchNodeKey(), 1);
    EXPECT_EQ(radio.FetchAllUsingNodeIdQuery(), 1);
    EXPECT_TRUE(Nos::instance().Commit());
}

// A lookup by several fields goes through one index of them all, not through one field's
// index, which walks every row sharing that value (every AP's radio 1, every AP interface):
// the plan SQLite makes for the query on the file names every field as searched.
TEST_F(NosTest, LookupsBySeveralFieldsGoThroughOneIndexOfThemAll) {
    EXPECT_TRUE(Nos::instance().Commit());
    auto plan = [&](const std::string& table, const std::string& where) {
        return Sqlite(DbFile(), "EXPLAIN QUERY PLAN SELECT rowid FROM " + table + " WHERE " +
                                    where + " ORDER BY rowid");
    };
    struct Case {
        const char* table;
        const char* where;
        const char* searched;
    } cases[] = {
        {"NosApConnectivity", "m_NodeId = 7 AND m_IfIndex = 1", "(m_NodeId=? AND m_IfIndex=?)"},
        {"NosIf", "m_IfIndex = 1 AND m_PlatformType = 3 AND m_PlatformNumber = 7",
         "(m_IfIndex=? AND m_PlatformType=? AND m_PlatformNumber=?)"},
    };
    for (const Case& c : cases)
        EXPECT_NE(plan(c.table, c.where).find(c.searched), std::string::npos)
            << c.table << ": " << plan(c.table, c.where);
    // Every such lookup of every table, as its query is compiled.
    for (const NosTable* t : NosTables()) {
        for (const std::vector<std::string>& fields : t->lookups) {
            std::string where, searched;
            for (const std::string& f : fields) {
                where += (where.empty() ? "" : " AND ") + f + " = 1";
                searched += (searched.empty() ? "(" : " AND ") + f + "=?";
            }
            std::string got = plan(t->name, where);
            EXPECT_NE(got.find(searched + ")"), std::string::npos) << t->name << ": " << got;
        }
    }
}
