// What the AP manager's checks need of one stored AP's row.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_ROW_FACTS_H
#define QUOR_WNC_CFGAGENT_NODES_AP_ROW_FACTS_H

#include <stdint.h>

#include <string>

#include "nms/nms_enum_types.h"

namespace Quor {

struct ApRowFacts {
    bool found = false;
    std::string serial;
    uint32_t hwType = 0;
    int32_t role = AP_ROLE_ACCESS, encryption = 0;
    uint16_t commNodeId = 0;
    int16_t operState = 0, availStatus = 0, parentId = 0;
};

// The row of AP nodeId, read in a transaction of its own; found is false for node id 0
// and for an AP that has no row.
ApRowFacts ReadApRowFacts(uint16_t nodeId);

}  // namespace Quor

#endif
