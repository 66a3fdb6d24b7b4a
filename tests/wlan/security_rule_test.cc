// Whether VPN is on: the security-rule module over a real database file with the ESS
// profiles that name security profiles and the rules of those profiles.
#include <gtest/gtest.h>

#include "../db/nos_fixture.h"
#include "modules/wlan/WncCmSecurityRule.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

class VpnOnUnit : public NosTest {
  protected:
    void Ess(uint32_t number, const char* name, const char* profile) {
        _mib_ess_t e{};
        e.m_EssIdNumber = number;
        e.m_EssId = name;
        e.m_SsId = name;
        e.m_SecurityProfileName = profile;
        e.m_FieldMask = ~0ULL;
        NosEssAction a;
        ASSERT_TRUE(a.Insert(&e));
        EXPECT_TRUE(Nos::instance().Commit());
    }
    void Rule(const char* name, const char* profile, uint32_t priority, uint32_t l3) {
        _mib_security_rule_t r{};
        r.m_Name = name;
        r.m_SecurityProfileName = profile;
        r.m_Priority = priority;
        r.m_L3Mode = static_cast<NmsL3SecurityMode_t>(l3);
        r.m_FieldMask = ~0ULL;
        NosSecurityRuleAction a;
        ASSERT_TRUE(a.Insert(&r));
        EXPECT_TRUE(Nos::instance().Commit());
    }
    WncCmSecurityRule* rules = WncCmSecurityRule::Instance();
};

}  // namespace

TEST_F(VpnOnUnit, OnOnlyForAVpnRuleOfAProfileAnEssNames) {
    // A VPN rule but no ESS at all.
    Rule("loose", "p1", 1, L3_SECURITY_MODE_VPN);
    EXPECT_FALSE(rules->IsVpnOn());
    // ESS profiles name p2 and p3: a VPN rule of p1 does not count, open and web
    // authentication rules of p2 do not either.
    Ess(1, "e1", "p2");
    Ess(2, "e2", "p3");
    Rule("open", "p2", 1, L3_SECURITY_MODE_OPEN);
    Rule("web", "p2", 2, L3_SECURITY_MODE_WEBAUTH);
    EXPECT_FALSE(rules->IsVpnOn());
    // The second profile's rule with every mode has the VPN bit.
    Rule("all", "p3", 1, L3_SECURITY_MODE_ALL);
    EXPECT_TRUE(rules->IsVpnOn());
    NosSecurityRuleAction a;
    a.FetchByKeyForUpdate("m_Name", "all");
    EXPECT_EQ(a.DeleteSelected(), 1);
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_FALSE(rules->IsVpnOn());
    Rule("vpn", "p2", 3, L3_SECURITY_MODE_VPN);
    EXPECT_TRUE(rules->IsVpnOn());
}
