// What the other modules ask of the security-rule table.
#include "WncCmSecurityRule.h"

#include "named_rows.h"

namespace Quor {

bool WncCmSecurityRule::IsVlanUsed(const char* name) {
    return name != nullptr && AnyRow<NosSecurityRuleAction>([&](const NosSecurityRule& r) {
               return SameName(r.m_VlanName, name);
           });
}

}  // namespace Quor
