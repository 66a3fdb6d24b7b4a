// What the other modules ask of the security-rule table.
#include "WncCmSecurityRule.h"

#include "named_rows.h"

namespace Quor {

bool WncCmSecurityRule::IsVlanUsed(const char* name) {
    return name != nullptr && AnyRow<NosSecurityRuleAction>([&](const NosSecurityRule& r) {
               return SameName(r.m_VlanName, name);
           });
}

bool WncCmSecurityRule::IsSecurityProfileUsed(const char* name) {
    return name != nullptr && AnyRow<NosSecurityRuleAction>([&](const NosSecurityRule& r) {
               return SameName(r.m_SecurityProfileName, name);
           });
}

int WncCmSecurityRule::DeleteRule(const char* name) {
    static const char* kFn = "DeleteRule";
    if (name == nullptr) {
        CFG_ERROR("WncCmSecurityRule::%s -> Invalid input pName == NULL", kFn);
        return QRET_NOT_INIT;
    }
    NosSecurityRuleAction act;
    int found = act.FetchByKeyForUpdate("m_Name", name);
    int removed = found > 0 ? act.DeleteSelected() : 0;
    Nos::instance().Commit();
    if (found <= 0) {
        CFG_ERROR("WncCmSecurityRule::%s - rule %s not found in DB", kFn, name);
        return QRET_NO_ENTRY;
    }
    if (removed <= 0) {
        CFG_ERROR("WncCmSecurityRule::%s - can't delete rule %s from DB", kFn, name);
        return static_cast<int>(0xFFF5000E);
    }
    return 0;
}

bool WncCmSecurityRule::IsVpnOn() {
    return false;
}

}  // namespace Quor
