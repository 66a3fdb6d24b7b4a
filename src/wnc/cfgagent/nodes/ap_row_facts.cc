// What the AP manager's checks need of one stored AP's row.
#include "ap_row_facts.h"

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

ApRowFacts ReadApRowFacts(uint16_t nodeId) {
    ApRowFacts f;
    NosAtsAction action;
    action.SetSearchKey(nodeId);
    if (nodeId != 0 && action.Fetch() > 0) {
        NosAts* row = action.GetFirst();
        f.found = true;
        f.serial = row->serialNumber ? row->serialNumber : "";
        f.hwType = static_cast<uint32_t>(row->apHwType);
        f.role = row->apRole;
        f.encryption = row->encryption;
        f.commNodeId = static_cast<uint16_t>(row->commNodeId);
        f.operState = row->operState;
        f.availStatus = row->availStatus;
        f.parentId = row->parentId;
    }
    Nos::instance().EndRead();
    return f;
}

}  // namespace Quor
