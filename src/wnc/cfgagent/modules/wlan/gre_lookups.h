// The GRE module as far as the node managers need it: whether a stored tunnel is carried
// by the controller's second Ethernet interface.  Its requests are still answered
// UNSUPPORTED through the base until the module itself is built.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_GRE_LOOKUPS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_GRE_LOOKUPS_H

#include "stub_modules.h"

namespace Quor {

class WncCmGRE : public WncCmStub {
  public:
    static WncCmGRE* Instance();
    // True when any stored GRE tunnel has interface index 2.
    bool IsGREConfigOnSecondInterface();
};

}  // namespace Quor

#endif
