// The correlation rows of the alarm store: a leaf alarm type depends on a root alarm type
// on one node type; a raised root removes (or, where the row allows it, masks) the node's
// leaf alarms and suppresses new ones while it stands.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_ALARM_CORRELATION_H
#define QUOR_WNC_CFGAGENT_MONITOR_ALARM_CORRELATION_H

#include <stddef.h>
#include <stdint.h>

namespace Quor {

struct AlarmCorrelationRow {
    uint32_t leafType;
    uint32_t rootType;
    uint16_t nodeType;
    uint32_t maskAllowed;  // 1: a covered leaf is masked and stays
};

struct AlarmCorrelationTable {
    const AlarmCorrelationRow* rows;
    size_t count;
};

// The system's table, searched in order, first match wins.
AlarmCorrelationTable SystemCorrelationTable();

}  // namespace Quor

#endif
