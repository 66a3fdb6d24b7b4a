// Table steps of the named-profile modules, whose rows are keyed by m_Name: reading one
// row into a record, inserting, updating with a request's masked fields, and answering a
// GET-ALL with one reply per row of the header's record window.  Every step commits.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_NAMED_ROWS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_NAMED_ROWS_H

#include <stdint.h>
#include <string.h>

#include "agent_common.h"
#include "profile_messages.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

constexpr int32_t kRowExists = static_cast<int32_t>(0xFFF50014);

// The row of that name copied into rec, its name pointing at name and its mask low
// word all ones; false (rec untouched) when there is none.
template <class Action, class Rec>
bool ReadNamedRow(const char* name, Rec& rec) {
    if (name == nullptr)
        return false;
    Action act;
    act.SetSearchKey(name);
    bool found = act.Fetch() > 0 && act.GetFirst() != nullptr;
    if (found) {
        rec = Rec{};
        act.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = 0xFFFFFFFFull;
        rec.m_Name = name;
    }
    Nos::instance().EndRead();
    return found;
}

// Inserts rec: 0, kRowExists when a row of its name is stored, QRET_INSERT_FAILED, or
// QRET_COMMIT_FAILED when the database could not store it.
template <class Action, class Rec>
int InsertNamedRow(Rec& rec) {
    Action act;
    act.SetSearchKey(rec.m_Name);
    int r = 0;
    if (act.Fetch() > 0) {
        r = kRowExists;
    } else {
        act.Reset();
        if (!act.Insert(&rec)) {
            CFG_ERROR("%s - insert in DB failed", "CreateInDb");
            r = QRET_INSERT_FAILED;
        }
    }
    if (int c = CommitCode())
        r = c;
    return r;
}

// Updates the row of the request's name with the request's masked fields; false if none.
template <class Action, class Rec>
bool UpdateNamedRow(Rec& request) {
    Action act;
    act.SetSearchKey(request.m_Name);
    bool ok = act.FetchForUpdate() > 0 && act.GetFirst() != nullptr;
    if (ok) {
        act.GetFirst()->SetSomeFieldsUsing(request);
        act.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
    return ok;
}

// Removes the row of that name: the number removed, 0 when the removal could not be stored.
template <class Action>
int DeleteNamedRow(const char* name) {
    Action act;
    act.SetSearchKey(name);
    act.FetchForUpdate();
    int n = act.DeleteSelected();
    return Nos::instance().Commit() ? n : 0;
}

// True when pred holds for any row of the table.
template <class Action, class Pred>
bool AnyRow(Pred pred) {
    Action act;
    bool found = false;
    if (act.FetchAll() > 0)
        for (auto* row = act.GetFirst(); row != nullptr && !found; row = act.GetNext())
            found = pred(*row);
    Nos::instance().EndRead();
    return found;
}

// The text equals name (both set).
inline bool SameName(const char* text, const char* name) {
    return text != nullptr && name != nullptr && strcmp(text, name) == 0;
}

// GET-ALL: the rows of the header's start and end record numbers, each in a reply of its
// own with every mask bit set, the more flag clear on the last; one empty reply of status
// NO_SUCH_INSTANCE when there are none.  A failed send ends the walk.
template <class Action, class Rec>
int SendAllRows(WncCmBase& module, NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                RecordWriter<Rec> write) {
    Action act;
    int n = act.FetchAll();
    uint32_t first = 0, last = 0;
    hdr.pm_ErrorDescr = nullptr;
    int r = 0;
    if (!GetAllWindow(hdr, n > 0 ? static_cast<uint32_t>(n) : 0, first, last)) {
        Rec empty{};
        r = SendRecordReply(module, msg, hdr, empty, write, "ProcessGetAll");
    } else {
        uint32_t number = 1;
        for (auto* row = act.GetFirst(); row != nullptr && number <= last;
             row = act.GetNext(), ++number) {
            if (number < first)
                continue;
            Rec rec{};
            row->CopyTo(rec);
            rec.m_FieldMask = ~uint64_t{0};
            hdr.m_MoreFlag = number == last ? 0 : 1;
            r = SendRecordReply(module, msg, hdr, rec, write, "ProcessGetAll");
            if (r != 0)
                break;
        }
    }
    Nos::instance().EndRead();
    return r;
}

}  // namespace Quor

#endif
