// WncCmEss: the ESS (SSID profile) module.  Its requests are answered UNSUPPORTED until the
// module is built; what the AP manager needs of it reads the ESS table (class 26).
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMESS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMESS_H

#include <stdint.h>

#include <list>

#include "nms/nms_all_mibs.h"
#include "stub_modules.h"

namespace Quor {

class WncCmEss : public WncCmStub {
  public:
    static WncCmEss* Instance();

    // The number of the ESS of that name; 0 when there is none or the name is empty.
    uint16_t GetEssIdIndex(const char* name, size_t length);
    // The ESS named by ess.m_EssId (or, without a name, numbered ess.m_EssIdNumber) with
    // owned copies of its texts (DeallocateEntry frees them); 0, or 0xFFF50008.
    int GetEss(_mib_ess_t& ess);
    // One owned record per ESS; 0, 0xFFF50008 when there is none, 0xFFF50002.
    int GetAllEssIds(std::list<_mib_ess_t*>& list);
    void CleanupEssIdList(std::list<_mib_ess_t*>& list);
    void DeallocateEntry(_mib_ess_t& ess);
    // The ESS's base and supported rate sets for a radio mode; an unknown mode leaves them.
    int GetBaseAndSupportTxRate(const char* name, size_t length, NmsAtsIfConfigModeType_t mode,
                                NmsBitmask_t* base, NmsBitmask_t* supported);
    // The ESS part of a service record; 0, or 0xFFF50008 when there is no such ESS.
    int FillInService(uint16_t essNumber, NmsAtsIfConfigModeType_t mode, uint16_t nodeId,
                      uint16_t radio, _mib_service_t& service);

    // An ESS names the VLAN (its VLAN support is not VLAN_NONE), the tunnel (its VLAN
    // support is VLAN_GRE), or the profile as its primary or secondary accounting server.
    bool IsVlanUsed(const char* vlanName);
    bool IsGREUsed(const char* greName);
    bool IsRadiusProfileUsed(const char* name);
    // An ESS names the security profile.
    bool IsSecurityProfileUsed(const char* name);
    // A security profile changed: every ESS that names it has its service records sent
    // again to its APs with the profile's changed fields; 0, or 0xFFF50008 when no ESS
    // names it.
    int NotifySecurityProfileChanges(_mib_security_profile_t& profile);
    // A RADIUS profile changed (nothing to pass on until the module is built).
    void NotifyRadiusInfoChanges(const _mib_radius_profile_t&) {}
};

}  // namespace Quor

#endif
