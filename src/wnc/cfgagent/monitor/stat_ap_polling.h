// The collector's round of the APs: which statistics requests each online AP gets in a
// cycle and where the round pauses a tick, planned from one read of the AP table and one
// of the radio table.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STAT_AP_POLLING_H
#define QUOR_WNC_CFGAGENT_MONITOR_STAT_AP_POLLING_H

#include <stdint.h>

#include <vector>

#include "nms/nms_mib.h"
#include "radio/WncIf802Mgr.h"

namespace Quor {

// An AP as its row in the AP table gives it.
struct PolledAp {
    uint16_t nodeId;
    uint16_t commNodeId;  // its transport id; 0 when it has none
    NmsOperationalState_t operState;
    uint32_t hwType;
};

// One request of the round, to the AP's management agent (node type 3, its transport id,
// mailbox 28), and whether the round pauses a tick after it.
struct ApStatRequest {
    uint16_t nodeId;
    uint16_t commNodeId;
    NmsClassType_t classType;
    uint16_t instance;
    _NmsOperationType_t operation;
    bool tickAfter;
};

// The round over aps (in their order) with the radios of every AP: each ENABLED AP with a
// transport id gets its interface GET (instance 100) and station GET-ALL, and each of its
// radios 1..(its number of radio rows) that is not administratively DOWN an 802.11 GET,
// an RF6 diagnostic GET-ALL when it is an RF6 card and an RN30 diagnostic GET-ALL when the
// AP is an RN31 or RN32.  The APs are spread over the remaining ticks, at most
// ceil(n / remaining) of them between two pauses; remaining is lowered by the pauses.
std::vector<ApStatRequest> PlanApStatRequests(const std::vector<PolledAp>& aps,
                                              const WncIf802Mgr::RadioStates& radios,
                                              uint32_t& remaining);

}  // namespace Quor

#endif
