// What the configuration database says of the ESS that a BSSID serves: its name and its
// security profile's modes and station-logging flag.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STATION_PROFILES_H
#define QUOR_WNC_CFGAGENT_MONITOR_STATION_PROFILES_H

#include <stdint.h>

#include <string>

#include "nms/nms_mib.h"

namespace Quor {

struct StationServing {
    std::string ess;      // the ESS name
    std::string profile;  // its security profile's name
    bool hasProfile = false;
    NmsL2SecurityMode_t l2 = static_cast<NmsL2SecurityMode_t>(0);
    NmsCaptivePortalMode_t captivePortal = static_cast<NmsCaptivePortalMode_t>(0);
    int logging = 0;
};

// Fills out from the ESS-AP binding of bssid, its ESS and (withProfile) that ESS's
// security profile; false when there is no binding or no ESS.  Every table read ends with
// a commit.
bool LookupStationServing(const NmsMacAddress_t& bssid, StationServing& out, bool withProfile);

}  // namespace Quor

#endif
