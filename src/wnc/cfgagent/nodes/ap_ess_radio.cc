// The radio operations of the ESS-AP bindings: the radio interface, channel and DFS
// modules answer them.
#include "ap_ess_radio.h"

#include <string.h>

#include "modules/security/WncCmAirFirewall.h"
#include "radio/WncChannelMgr.h"
#include "radio/WncDfsMgr.h"
#include "radio/WncIf802Mgr.h"

namespace Quor::EssRadio {

const uint8_t kBrandOui[3] = {kQuorOui[0], kQuorOui[1], kQuorOui[2]};

bool HasBrandOui(const uint8_t* bssid) {
    return bssid != nullptr && memcmp(bssid, kBrandOui, 3) == 0;
}

uint16_t NumOfIfEntries(uint16_t nodeId) {
    return WncIf802Mgr::Instance()->GetNumOfIfEntries(nodeId);
}

NmsAtsIfConfigModeType_t IfMode(uint16_t nodeId, uint16_t radio) {
    return WncIf802Mgr::Instance()->GetIfMode(nodeId, radio);
}

NmsApMode_t IfApMode(uint16_t nodeId, uint16_t radio) {
    return WncIf802Mgr::Instance()->GetIfApMode(nodeId, radio);
}

uint8_t ChannelNumber(uint16_t radio, uint16_t nodeId) {
    return WncIf802Mgr::Instance()->GetChannelNumber(radio, nodeId);
}

NmsEssAtsAdminMode_t EssAtsAdminMode(uint16_t nodeId, uint16_t radio) {
    // Inside the daily out-of-service window no binding serves.
    if (WncCmAirFirewall::Instance()->GetDailyOutOfServiceType() == DAILY_OUT_OF_SERVICE_ON)
        return ESS_ADMIN_MODE_NOSERVICE;
    return WncIf802Mgr::Instance()->GetEssAtsAdminMode(nodeId, radio);
}

int FillInAtsMacForServices(_mib_service_t& service) {
    return WncIf802Mgr::Instance()->FillInAtsMacForServices(service);
}

uint8_t* GenerateBssIds(uint8_t* out, uint16_t nodeId, uint16_t radio, uint8_t channel,
                        NmsAtsIfConfigModeType_t mode, _mib_ess_t* ess, bool fresh) {
    if (ess == nullptr)
        return nullptr;
    return WncChannelMgr::Instance()->GenerateBssIds(out, nodeId, radio, channel, mode, *ess,
                                                     fresh);
}

uint8_t OperationalChannel(uint8_t channel) {
    return WncDfsMgr::Instance()->GetOperationalChannel(channel);
}

}  // namespace Quor::EssRadio
