// WncCmAcl: the MAC-filter settings module (class 78).  Its requests are answered
// UNSUPPORTED until the module is built; the RADIUS module asks whether the settings name
// a RADIUS profile and tells it of changed profiles.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMACL_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMACL_H

#include "nms/nms_all_mibs.h"
#include "stub_modules.h"

namespace Quor {

class WncCmAcl : public WncCmStub {
  public:
    static WncCmAcl* Instance();
    // True when the settings' primary or secondary RADIUS profile name equals name: a
    // profile the filter falls back on is as much in use as its first one.
    bool IsRadiusProfileUsed(const char* name);
    // A RADIUS profile changed (nothing to pass on until the module is built).
    void NotifyRadiusInfoChanges(const _mib_radius_profile_t&) {}
};

}  // namespace Quor

#endif
