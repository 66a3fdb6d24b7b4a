// The GET-ALL answer stream of the statistics tables: one GET_RESPONSE per matching row
// in key order within the request's window, or the one empty answer.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STAT_ANSWERS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STAT_ANSWERS_H

#include <sched.h>

#include <iterator>
#include <vector>

#include "WncStatMgr.h"
#include "agent_common.h"

namespace Quor {

// The header and one record, to the request's sender; the send's code.
template <class Rec>
int32_t SendRecordAnswer(WncStatMgr& mgr, const NmsMailboxMsg& msg, _nms_message_header_t& h,
                         int (*write)(_nms_buffer_t*, const Rec*), const Rec& rec) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    write(&buf, &rec);
    return mgr.SendBuffer(msg, buf);
}

// match(row) selects rows; fill(row, out, name buffer) makes the answered record; empty
// is the record of the empty answer.  The result is the first failed send's code, else 0.
template <class Rec, class Map, class Match, class Fill>
uint32_t SendGetAllAnswers(WncStatMgr& mgr, NmsMailboxMsg& msg, _nms_message_header_t& h,
                           const Map& table, Match match, Fill fill,
                           int (*write)(_nms_buffer_t*, const Rec*), const Rec& empty,
                           const char* fn) {
    uint32_t n = 0;
    for (const auto& entry : table)
        if (match(*entry.second))
            ++n;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    if (n == 0 || (h.m_StartRecord != 0 && h.m_StartRecord > n) ||
        h.m_EndRecord < h.m_StartRecord) {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        h.m_NumOfRecords = 0;
        int32_t rc = SendRecordAnswer(mgr, msg, h, write, empty);
        if (rc != 0)
            CFG_ERROR("%s - can't send set response", fn);
        return static_cast<uint32_t>(rc);
    }
    h.m_TotalRecords = n;
    if (h.m_EndRecord == 0 || h.m_EndRecord > n)
        h.m_EndRecord = n;
    if (h.m_StartRecord == 0)
        h.m_StartRecord = 1;
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_NumOfRecords = 1;
    uint32_t i = 0;
    char name[WncStatMgr::kNameLength];
    for (const auto& entry : table) {
        if (!match(*entry.second))
            continue;
        if (++i < h.m_StartRecord)
            continue;
        Rec out;
        fill(*entry.second, out, name);
        h.m_MoreFlag = (n == 1 || i == h.m_EndRecord) ? 0 : 1;
        int32_t rc = SendRecordAnswer(mgr, msg, h, write, out);
        if (rc != 0) {
            CFG_ERROR("%s - can't send set response", fn);
            return static_cast<uint32_t>(rc);
        }
        sched_yield();
        if (i == h.m_EndRecord)
            break;
    }
    return 0;
}

// The rows of the request's window over the n rows from first (out(it) gives the record
// of a row) in messages of up to page records, the more flag on all but the last; an
// empty or out-of-range window gets the empty answer.  The first failed send's code, else
// 0.
template <class Rec, class It, class Out>
uint32_t SendPagedAnswers(WncStatMgr& mgr, NmsMailboxMsg& msg, _nms_message_header_t& h,
                          _nms_buffer_t& b, uint32_t n, uint32_t page, It first, Out out,
                          int (*write)(_nms_buffer_t*, const Rec*), const char* fn) {
    if (n == 0 || (h.m_StartRecord != 0 && h.m_StartRecord > n) ||
        (h.m_EndRecord != 0 && h.m_EndRecord < h.m_StartRecord))
        return mgr.SendNullResponseMessage(msg, h, b);
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_TotalRecords = n;
    if (h.m_EndRecord == 0 || h.m_EndRecord > n)
        h.m_EndRecord = n;
    if (h.m_StartRecord == 0)
        h.m_StartRecord = 1;
    std::advance(first, h.m_StartRecord - 1);
    uint32_t left = h.m_EndRecord - h.m_StartRecord + 1;
    while (left > 0) {
        const uint32_t count = left < page ? left : page;
        left -= count;
        h.m_NumOfRecords = count;
        h.m_MoreFlag = left > 0 ? 1 : 0;
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        for (uint32_t i = 0; i < count; ++i, ++first)
            write(&buf, &out(first));
        int32_t rc = mgr.SendBuffer(msg, buf);
        if (rc != 0) {
            CFG_ERROR("%s - can't send set response", fn);
            return static_cast<uint32_t>(rc);
        }
    }
    return 0;
}

// The rows chosen for a GET-ALL, in answer order, one GET_RESPONSE each (see
// SendPagedAnswers) with m_TotalRecords the number of rows chosen.  fill(row, out, name
// buffer) makes the answered record.
template <class Rec, class Row, class Fill>
uint32_t SendChosenRows(WncStatMgr& mgr, NmsMailboxMsg& msg, _nms_message_header_t& h,
                        _nms_buffer_t& b, const std::vector<Row*>& rows, Fill fill,
                        int (*write)(_nms_buffer_t*, const Rec*), const char* fn) {
    Rec rec;
    char name[2][WncStatMgr::kNameLength];
    auto out = [&](typename std::vector<Row*>::const_iterator it) -> const Rec& {
        rec = Rec{};
        fill(**it, rec, name);
        return rec;
    };
    return SendPagedAnswers<Rec>(mgr, msg, h, b, static_cast<uint32_t>(rows.size()), 1,
                                 rows.begin(), out, write, fn);
}

}  // namespace Quor

#endif
