// Table steps of the list modules whose rows are keyed by one field and limited in
// number (the MAC permit and deny lists, the UDP broadcast ports): adding a row after the
// limit, the module's own and the duplicate checks, removing one row or the whole list,
// and a GET-ALL of one reply per row in table order.  Every step commits.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_KEYED_LISTS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_KEYED_LISTS_H

#include <stdint.h>

#include "agent_common.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos.h"

namespace Quor {

// Inserts rec (its key set into the action by key): INVALID_PARAMETER with limitText when
// the list holds max rows, check's refusal (a status, its text in text), DB_DUP_KEY with
// "Error: Entry already exists." when a row of the key is stored, DB_FAILED when the
// insert failed.
template <class Action, class Rec, class Key, class Check>
_NmsOperationStatus_t InsertListRow(const Rec& rec, Key key, int max, const char* limitText,
                                    Check check, const char*& text, const char* who) {
    Action act;
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    text = nullptr;
    if (act.CountAll() >= max) {
        text = limitText;
        status = NMS_OPERATION_STATUS_INVALID_PARAMETER;
    } else {
        status = check(text);
    }
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        act.SetSearchKey(key);
        if (act.Fetch() > 0) {
            text = "Error: Entry already exists.";
            status = NMS_OPERATION_STATUS_DB_DUP_KEY;
        } else {
            act.Reset();
            Rec row = rec;
            if (!act.Insert(&row)) {
                CFG_ERROR("%s::%s - insert in DB failed", who, "CreateInDb");
                status = NMS_OPERATION_STATUS_DB_FAILED;
            }
        }
    }
    Nos::instance().CommitOrReport();
    return status;
}

// Removes the row of the key, or every row when keyed is false: NO_SUCH_INSTANCE when
// there is none, DB_FAILED when none could be removed.
template <class Action, class Key>
_NmsOperationStatus_t DeleteListRows(bool keyed, Key key) {
    Action act;
    int found;
    if (keyed) {
        act.SetSearchKey(key);
        found = act.FetchForUpdate();
    } else {
        found = act.FetchAllForUpdate();
    }
    _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS;
    if (found <= 0)
        status = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    else if (act.DeleteSelected() <= 0)
        status = NMS_OPERATION_STATUS_DB_FAILED;
    Nos::instance().CommitOrReport();
    return status;
}

// GET-ALL: every row in table order in a reply of its own (send(hdr, rec)) with every mask
// bit set, the row count as the total and the more flag clear on the last; one reply of
// status NO_SUCH_INSTANCE with no record counted, more flag 0 and an empty record with
// every mask bit set when there are none.  A failed send ends the walk.
template <class Action, class Rec, class Send>
int SendListRows(_nms_message_header_t& hdr, Send send) {
    Action act;
    int n = act.FetchAll();
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.pm_ErrorDescr = nullptr;
    hdr.m_TotalRecords = n > 0 ? static_cast<uint32_t>(n) : 0;
    Rec rec{};
    rec.m_FieldMask = ~uint64_t{0};
    int r = 0;
    if (n <= 0) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_MoreFlag = 0;
        hdr.m_NumOfRecords = 0;
        r = send(hdr, rec);
    } else {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        hdr.m_NumOfRecords = 1;
        int sent = 0;
        for (auto* row = act.GetFirst(); row != nullptr && r == 0; row = act.GetNext()) {
            rec = Rec{};
            row->CopyTo(rec);
            rec.m_FieldMask = ~uint64_t{0};
            hdr.m_MoreFlag = ++sent < n ? 1 : 0;
            r = send(hdr, rec);
        }
    }
    Nos::instance().EndRead();
    return r;
}

}  // namespace Quor

#endif
