#include "stat_ap_polling.h"

#include <math.h>

namespace Quor {

std::vector<ApStatRequest> PlanApStatRequests(const std::vector<PolledAp>& aps,
                                              const WncIf802Mgr::RadioStates& radios,
                                              uint32_t& remaining) {
    std::vector<ApStatRequest> plan;
    size_t online = 0;
    for (const PolledAp& ap : aps)
        online += ap.operState == OPERATIONAL_STATE_ENABLED && ap.commNodeId != 0;
    if (online == 0 || remaining == 0)
        return plan;
    const uint32_t perSlot =
        static_cast<uint32_t>(ceil(static_cast<double>(online) / static_cast<double>(remaining)));
    uint32_t countdown = perSlot;
    for (const PolledAp& ap : aps) {
        if (ap.operState != OPERATIONAL_STATE_ENABLED || ap.commNodeId == 0)
            continue;
        auto ask = [&](NmsClassType_t cls, uint16_t instance, _NmsOperationType_t op) {
            plan.push_back({ap.nodeId, ap.commNodeId, cls, instance, op, false});
        };
        ask(NMS_CLASS_TYPE_IF_STATS, 100, NMS_OPERATION_TYPE_GET_REQUEST);
        ask(NMS_CLASS_TYPE_AP_STATION_STATS, ap.nodeId, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
        // The AP's radio rows: radios i = 1..count, a missing index counting as an UP
        // radio of unknown card.
        auto first = radios.lower_bound({ap.nodeId, 0});
        auto end = radios.upper_bound({ap.nodeId, UINT16_MAX});
        const uint8_t count = static_cast<uint8_t>(std::distance(first, end));
        for (uint16_t i = 1; i <= count; ++i) {
            auto radio = radios.find({ap.nodeId, i});
            WncIf802Mgr::RadioState state{ADMIN_STATE_UP, ATS_RF_UNKNOWN_MODEL};
            if (radio != radios.end())
                state = radio->second;
            if (state.adminStatus == ADMIN_STATE_DOWN)
                continue;
            ask(NMS_CLASS_TYPE_IF_802_11_STATS, i, NMS_OPERATION_TYPE_GET_REQUEST);
            if (state.rfType == ATS_RF_6)
                ask(NMS_CLASS_TYPE_RF6_DIAG_STATS, i, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
            if (ap.hwType == RN_31 || ap.hwType == RN_32)
                ask(NMS_CLASS_TYPE_RN30_DIAG_STATS, i, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
        }
        if (--countdown == 0) {
            if (remaining > 0)
                --remaining;
            plan.back().tickAfter = true;
            countdown = perSlot;
        }
    }
    return plan;
}

}  // namespace Quor
