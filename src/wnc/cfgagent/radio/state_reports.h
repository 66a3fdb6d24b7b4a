// What the state manager's report modules (AP reports, topology) share in reading a report.
#ifndef QUOR_WNC_CFGAGENT_RADIO_STATE_REPORTS_H
#define QUOR_WNC_CFGAGENT_RADIO_STATE_REPORTS_H

#include <stdint.h>

#include "WncStateMgr.h"
#include "nms/nms_all_mibs.h"

namespace Quor::StateReports {

// A report is a GET answer or a notification of a change; anything else goes to the base.
inline bool IsReport(uint32_t operation) {
    return operation == NMS_OPERATION_TYPE_GET_RESPONSE ||
           operation == NMS_OPERATION_TYPE_AVC_NOTIF ||
           operation == NMS_OPERATION_TYPE_CREATE_NOTIF ||
           operation == NMS_OPERATION_TYPE_DELETE_NOTIF;
}

// A report of more than 16 records takes long: each record read tells the state manager's
// watchdog that its thread is still running.
inline void RecordRead(uint32_t records) {
    if (records > 16)
        WncStateMgr::Instance()->SetStateMGRRunning(0);
}

}  // namespace Quor::StateReports

#endif
