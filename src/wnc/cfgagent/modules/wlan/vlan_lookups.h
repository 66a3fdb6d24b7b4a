// The VLAN module as far as the node managers need it: whether a stored VLAN is carried
// by the controller's second Ethernet interface.  Its requests are still answered
// UNSUPPORTED through the base until the module itself is built.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_VLAN_LOOKUPS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_VLAN_LOOKUPS_H

#include "stub_modules.h"

namespace Quor {

class WncCmVlan : public WncCmStub {
  public:
    static WncCmVlan* Instance();
    // True when any stored VLAN has interface index 2.
    bool IsVlanConfigOnSecondInterface();
};

}  // namespace Quor

#endif
