// What the phone (86) and call (87) tables share: rows the flow detectors report, owning
// copies of their texts, replaced by protocol after a poll, and one dispatch of the
// operations both families serve.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STAT_DETECTOR_ROWS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STAT_DETECTOR_ROWS_H

#include <stdlib.h>
#include <string.h>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "stat_answers.h"

namespace Quor {

inline char* CopyText(const char* text) {
    return text != nullptr ? strdup(text) : nullptr;
}

// An owned text replaced by a copy of the reported one where the mask marks it and the
// report holds one; else the stored copy stays.
inline const char* TakeText(const char* stored, const char* reported, bool marked) {
    if (!marked || reported == nullptr)
        return stored;
    free(const_cast<char*>(stored));
    return CopyText(reported);
}

// Frees and removes every row of table whose protocol is protocol.
template <class Map, class Free>
void EraseRowsOfProtocol(Map& table, MibQosProtocol_t protocol, Free free) {
    for (auto it = table.begin(); it != table.end();) {
        auto* row = it->second;
        if (row->m_Type != protocol) {
            ++it;
            continue;
        }
        it = table.erase(it);
        free(row);
    }
}

// The one answer of a GET: the header with the record; the send's code.
template <class Rec>
uint32_t SendGetAnswer(WncStatMgr& mgr, const NmsMailboxMsg& m, _nms_message_header_t& h,
                       int (*write)(_nms_buffer_t*, const Rec*), const Rec& rec, const char* fn) {
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    int32_t rc = SendRecordAnswer(mgr, m, h, write, rec);
    if (rc != 0)
        CFG_ERROR("WncStatMgr::%s - can't send set response", fn);
    return static_cast<uint32_t>(rc);
}

// The handlers of one family by operation.
struct DetectorFamily {
    typedef uint32_t (WncStatMgr::*Handler)(NmsMailboxMsg&, _nms_message_header_t&, _nms_buffer_t&);
    Handler get, getAll, report, remove;
    void (WncStatMgr::*flush)();
    const char* fn;
};

inline uint32_t DispatchDetectorFamily(WncStatMgr& mgr, const DetectorFamily& f, NmsMailboxMsg& m,
                                       _nms_message_header_t& h, _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return (mgr.*f.get)(m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return (mgr.*f.getAll)(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return (mgr.*f.report)(m, h, b);
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
            return (mgr.*f.remove)(m, h, b);
        case NMS_OPERATION_TYPE_FLUSH:
            (mgr.*f.flush)();
            return 0;
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", f.fn);
            return static_cast<uint32_t>(QRET_UNSUPPORTED);
    }
}

}  // namespace Quor

#endif
