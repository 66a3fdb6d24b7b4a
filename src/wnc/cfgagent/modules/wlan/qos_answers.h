// The answers the QoS rule modules (classes 34 and 35) give from their tables: refusals,
// GETs and GET-ALLs. Each module sends through its own reply (send(requester, header,
// record)), which writes the record as the requester reads it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_QOS_ANSWERS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_QOS_ANSWERS_H

#include <string.h>

#include <cstdint>

#include "WncCmBase.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace QosAnswers {

// The flow detectors and the protocol of the rules each one is sent (0: every rule).
constexpr short kH323Detector = 16;
constexpr short kSipDetector = 17;
constexpr short kSccpDetector = 82;

inline int DetectorProtocol(short mailbox, bool withSccp) {
    if (mailbox == kSipDetector)
        return 1;
    if (mailbox == kH323Detector)
        return 2;
    return withSccp && mailbox == kSccpDetector ? 3 : 0;
}

// A request answered at once with status (and text): more flag 0, one record; the
// request's header keeps the status. 0.
template <class Rec, class Send>
int Refuse(Send send, NmsMailboxMsg& msg, _nms_message_header_t& hdr, _NmsOperationStatus_t status,
           const char* text, const Rec& rec) {
    hdr.m_OpStatus = status;
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = text;
    h.m_MoreFlag = 0;
    h.m_NumOfRecords = 1;
    send(msg, h, rec);
    return 0;
}

// A GET answered from the table: rec as found (one record), or NO_SUCH_INSTANCE.
template <class Rec, class Send>
int AnswerGet(Send send, NmsMailboxMsg& msg, _nms_message_header_t& hdr, bool found,
              const Rec& rec) {
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_MoreFlag = 0;
    if (found) {
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        h.m_NumOfRecords = 1;
    } else {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    hdr.m_OpStatus = h.m_OpStatus;
    return send(msg, h, rec);
}

// A GET-ALL answered from the table: the rows in table order, numbered from 1, one reply
// each with every mask bit set. With window, only the rows of the header's start and end
// record numbers (0 and 0: all), and a start past the rows or above the end gets one reply
// of status NO_SUCH_INSTANCE with start, end and total 0; without, the header's window
// goes back as it came. No rows: one reply of status NO_SUCH_INSTANCE. A row's more flag
// is 0 on the table's last row and on the window's end, counted among all rows, also when
// the requester is not sent the rows after it: a requester whose protocol (of
// protocolOf(rec)) is only (0: any) gets only the rules of that protocol. A failed send
// ends the walk; its result.
template <class Action, class Rec, class Send, class ProtocolOf>
int AnswerGetAll(Send send, NmsMailboxMsg& msg, _nms_message_header_t& hdr, bool window, int only,
                 ProtocolOf protocolOf) {
    Action a;
    int n = a.FetchAll();
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_REQUEST;  // answered as GET-RESPONSE
    Rec rec;
    memset(&rec, 0, sizeof rec);
    uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
    if (count == 0 || (window && ((h.m_StartRecord != 0 && count < h.m_StartRecord) ||
                                  h.m_StartRecord > h.m_EndRecord))) {
        a.Reset();
        Nos::instance().EndRead();
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        h.m_MoreFlag = 0;
        if (window)
            h.m_StartRecord = h.m_EndRecord = h.m_TotalRecords = 0;
        h.m_NumOfRecords = 0;
        hdr.m_OpStatus = h.m_OpStatus;
        return send(msg, h, rec);
    }
    h.m_TotalRecords = count;
    uint32_t first = 1, last = count;
    if (window) {
        if (h.m_EndRecord == 0 || h.m_EndRecord > count)
            h.m_EndRecord = count;
        if (h.m_StartRecord == 0)
            h.m_StartRecord = 1;
        first = h.m_StartRecord;
        last = h.m_EndRecord;
    }
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_NumOfRecords = 1;
    hdr.m_OpStatus = h.m_OpStatus;
    int r = 0;
    uint32_t number = 0;
    for (auto* row = a.GetFirst(); row != nullptr && r == 0; row = a.GetNext()) {
        ++number;
        if (number < first)
            continue;
        if (number > last)
            break;
        memset(&rec, 0, sizeof rec);
        row->CopyTo(rec);
        rec.m_FieldMask = ~0ULL;
        if (only != 0 && protocolOf(rec) != only)
            continue;
        h.m_MoreFlag = (number == count || number == last) ? 0 : 1;
        r = send(msg, h, rec);
    }
    a.Reset();
    Nos::instance().EndRead();
    return r;
}

}  // namespace QosAnswers

}  // namespace Quor

#endif
