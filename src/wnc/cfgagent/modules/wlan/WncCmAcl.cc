// What the other modules ask of the MAC-filter settings.
#include "WncCmAcl.h"

#include "named_rows.h"

namespace Quor {

bool WncCmAcl::IsRadiusProfileUsed(const char* name) {
    return name != nullptr && AnyRow<NosAclAction>([&](const NosAcl& r) {
               return SameName(r.m_RadiusProfileName, name) ||
                      SameName(r.m_SecondaryRadiusProfileName, name);
           });
}

}  // namespace Quor
