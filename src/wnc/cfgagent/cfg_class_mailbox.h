// The agent's mailbox of each class, from the agent's own module table: where the XML
// interfaces' libraries send a class's requests.
#ifndef QUOR_CFGAGENT_CFG_CLASS_MAILBOX_H
#define QUOR_CFGAGENT_CFG_CLASS_MAILBOX_H

#include <cstdint>

#include "comm/comm_mailbox_ids.h"

namespace Quor::Cfg {

inline uint16_t ClassMailbox(int32_t classType) {
    struct Entry {
        int32_t cls;
        uint16_t mbx;
    };
    static const Entry kEntries[] = {
#define CM_CLASS(CLS, M) {CLS, COMM_MBXID_NMS_CONFIG_MANAGER},
#define ST_CLASS(CLS, M) {CLS, COMM_MBXID_NMS_STATION_MANAGER},
#define SM_CLASS(CLS, M) {CLS, COMM_MBXID_NMS_STATE_MANAGER},
#include "cfg_modules.def"
#undef CM_CLASS
#undef ST_CLASS
#undef SM_CLASS
    };
    for (const Entry& e : kEntries)
        if (e.cls == classType)
            return e.mbx;
    return COMM_MBXID_NMS_CONFIG_MANAGER;
}

}  // namespace Quor::Cfg

#endif
