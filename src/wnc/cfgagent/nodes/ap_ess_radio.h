// The radio operations the ESS-AP bindings use, in one place: how a binding learns its
// radio's mode, channel and admin mode, the radio's MAC data for a service, new BSSIDs and
// DFS's operating channel.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_ESS_RADIO_H
#define QUOR_WNC_CFGAGENT_NODES_AP_ESS_RADIO_H

#include <stdint.h>

#include "nms/nms_all_mibs.h"

namespace Quor::EssRadio {

// The maker's OUI, with which every BSSID an operator gives must begin.
extern const uint8_t kBrandOui[3];
bool HasBrandOui(const uint8_t* bssid);

uint16_t NumOfIfEntries(uint16_t nodeId);
NmsAtsIfConfigModeType_t IfMode(uint16_t nodeId, uint16_t radio);
NmsApMode_t IfApMode(uint16_t nodeId, uint16_t radio);
uint8_t ChannelNumber(uint16_t radio, uint16_t nodeId);
NmsEssAtsAdminMode_t EssAtsAdminMode(uint16_t nodeId, uint16_t radio);
int FillInAtsMacForServices(_mib_service_t& service);
// The BSSID of the ESS on that radio in out (the binding's own when it has one, unless
// fresh), or null when none can be made.
uint8_t* GenerateBssIds(uint8_t* out, uint16_t nodeId, uint16_t radio, uint8_t channel,
                        NmsAtsIfConfigModeType_t mode, _mib_ess_t* ess, bool fresh = false);
uint8_t OperationalChannel(uint8_t channel);

}  // namespace Quor::EssRadio

#endif
