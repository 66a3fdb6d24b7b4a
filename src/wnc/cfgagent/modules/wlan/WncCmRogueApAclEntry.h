// WncCmRogueApAclEntry: the rogue-detection allowed-AP list (class 45).  Its requests are
// answered UNSUPPORTED until the module is built; the AP manager adds and removes the
// BSSIDs of ESS-AP bindings through Add and Delete.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPACLENTRY_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMROGUEAPACLENTRY_H

#include <stdint.h>

#include "stub_modules.h"

namespace Quor {

class WncCmRogueApAclEntry : public WncCmStub {
  public:
    static WncCmRogueApAclEntry* Instance();
    // Adds the BSSID (6 bytes); 0, 0xFFF50007 for one with the maker's OUI or a blocked one,
    // 0xFFF50015 when it is listed already, 0xFFF5000A when the insert fails.
    int Add(const uint8_t* bssid);
    // Removes it; 0, or 0xFFF50008 when it is not listed.
    int Delete(const uint8_t* bssid);
    bool IsListed(const uint8_t* bssid);
};

}  // namespace Quor

#endif
