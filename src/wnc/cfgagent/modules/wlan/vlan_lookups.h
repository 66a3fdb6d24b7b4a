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
    // The name of the VLAN with that tag in buffer (at most length - 1 characters); null
    // when the buffer is shorter than 2, the controller is not registered with discovery
    // or no VLAN has the tag.
    char* GetNameByTag(uint32_t tag, char* buffer, size_t length);
};

}  // namespace Quor

#endif
