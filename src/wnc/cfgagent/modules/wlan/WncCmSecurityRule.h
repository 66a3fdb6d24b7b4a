// WncCmSecurityRule: the security-rule module (class 25).  Its requests are answered
// UNSUPPORTED until the module is built; the VLAN module asks whether a rule names a VLAN.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYRULE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYRULE_H

#include "stub_modules.h"

namespace Quor {

class WncCmSecurityRule : public WncCmStub {
  public:
    static WncCmSecurityRule* Instance();
    // True when any rule's VLAN name equals name (rules without a VLAN are passed over).
    bool IsVlanUsed(const char* name);
    // True when any rule belongs to the security profile.
    bool IsSecurityProfileUsed(const char* name);
    // Deletes the rule of that name: 0, 0xFFF50009 for a null name, 0xFFF50008 when there
    // is none, 0xFFF5000E when it could not be removed.
    int DeleteRule(const char* name);
    // True when a rule of a security profile an ESS uses asks for VPN; false until the
    // rules are kept.
    bool IsVpnOn();
};

}  // namespace Quor

#endif
