// WncCmSecurityProfile: the security-profile module.  Its requests are answered UNSUPPORTED
// until the module is built; the AP manager's services read the profile table (class 23).
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYPROFILE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYPROFILE_H

#include "nms/nms_all_mibs.h"
#include "stub_modules.h"

namespace Quor {

class WncCmSecurityProfile : public WncCmStub {
  public:
    static WncCmSecurityProfile* Instance();
    // The security part of a service record from the profile of that name; 0, or
    // 0xFFF50008 when there is no such profile.
    int FillInService(const NmsByteArray_t& name, _mib_service_t& service);
    // True when any profile names the RADIUS profile as primary or secondary, the names
    // compared without regard to case.
    bool IsRadiusProfileUsed(const char* name);
    // A RADIUS profile changed (nothing to pass on until the module is built).
    void NotifyRadiusInfoChanges(const _mib_radius_profile_t&) {}
};

}  // namespace Quor

#endif
