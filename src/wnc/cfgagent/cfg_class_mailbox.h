// The agent's mailbox of each class, from the agent's own tables (the configuration
// manager's modules, the statistics manager's and the alarm handler's classes): where the
// XML interfaces' libraries send a class's requests.
#ifndef QUOR_CFGAGENT_CFG_CLASS_MAILBOX_H
#define QUOR_CFGAGENT_CFG_CLASS_MAILBOX_H

#include <cstdint>

#include "comm/comm_mailbox_ids.h"
#include "nms/nms_class_types.h"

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
#define STAT_CLASS(CLS, HANDLER) {CLS, COMM_MBXID_NMS_STAT_MANAGER},
#include "monitor/stat_classes.def"
#undef STAT_CLASS
#define ALARM_CLASS(CLS) {CLS, COMM_MBXID_NMS_ALARM_HANDLER},
#include "monitor/alarm_classes.def"
#undef ALARM_CLASS
    };
    for (const Entry& e : kEntries)
        if (e.cls == classType)
            return e.mbx;
    return COMM_MBXID_NMS_CONFIG_MANAGER;
}

}  // namespace Quor::Cfg

#endif
