// The replies of the SNMP access modules (communities, trap receivers, SNMPv3 users): the
// answer to the requester, carrying the record only for a successful GET, then, for an
// accepted change, its notification to the SNMP agent; and the GET-ALL of one reply per
// row.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_TABLE_REPLIES_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_TABLE_REPLIES_H

#include <sched.h>

#include "WncConfigMgr.h"
#include "module_replies.h"
#include "wnc/db/nos.h"

namespace Quor {

// How one module's replies differ.
struct TableReplyRules {
    const char* who;
    // A failed answer ends the step (else the notification step still runs).
    bool stopOnFailedAnswer;
    // CREATE-UPDATE-RESP 20 is notified (as CREATE-NOTIF).
    bool notifyCreateUpdate;
};

// The notification type of an accepted change's response type; 0 for none.
inline _NmsOperationType_t ChangeNotification(uint32_t responseType, const TableReplyRules& rules) {
    switch (responseType) {
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
            return NMS_OPERATION_TYPE_CREATE_NOTIF;
        case NMS_OPERATION_TYPE_CREATE_UPDATE_RESP:
            return rules.notifyCreateUpdate ? NMS_OPERATION_TYPE_CREATE_NOTIF
                                            : static_cast<_NmsOperationType_t>(0);
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
            return NMS_OPERATION_TYPE_DELETE_NOTIF;
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return NMS_OPERATION_TYPE_AVC_NOTIF;
        default:
            return static_cast<_NmsOperationType_t>(0);
    }
}

// The answer to request, then the change's notification to the SNMP agent (never back to
// the SNMP agent itself); dump traces the record after a sent answer when not null.
template <class Rec>
int SendTableReply(UcommMailBox* mailbox, const NmsMailboxMsg& request, _nms_message_header_t& hdr,
                   const Rec& rec, RecordWriter<Rec> write, const TableReplyRules& rules,
                   void (*dump)(const Rec&) = nullptr) {
    if (mailbox == nullptr)
        return QRET_NOT_INIT;
    AnswerCommitFailure(hdr);
    bool ok = hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS;
    bool withRecord = ok && hdr.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE;
    int r = SendToRequester(mailbox, request, hdr, withRecord ? &rec : nullptr, write);
    if (r != 0) {
        CFG_ERROR("%s::%s -> Failed to send response to originator. RetCode = %x", rules.who,
                  "SendReply", static_cast<unsigned>(r));
        if (rules.stopOnFailedAnswer)
            return r;
    } else {
        sched_yield();
        if (dump != nullptr)
            dump(rec);
    }
    _NmsOperationType_t notif = ChangeNotification(hdr.m_OperationType, rules);
    if (!ok || notif == 0)
        return r;
    _nms_message_header_t n = hdr;
    n.m_Id.m_PlatformType = static_cast<CommNodeType_t>(request.GetRemoteNodeType());
    n.m_Id.m_PlatformNumber = static_cast<uint16_t>(request.GetRemoteNodeInstance());
    n.m_OperationType = notif;
    if (request.GetRemoteMbxId() == MBX_SNMP || !WncConfigMgr::Instance()->SnmpRegistered())
        return r;
    r = SendRecord(mailbox, 0, 0, MBX_SNMP, n, &rec, write);
    if (r != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", "SendReply", MbxName(MBX_SNMP));
    return r;
}

// GET-ALL: one answer per row of the header's start and end record numbers (rows count
// from 1; 0 for no start or no end), with the row count in the total-records field, the
// more flag on all but the last; a failed send stops.  An empty table, or a window that
// selects no row, gets one answer of status NO_SUCH_INSTANCE.  load copies a row into the
// record.
template <class Action, class Rec>
int SendAllRows(UcommMailBox* mailbox, const NmsMailboxMsg& request, _nms_message_header_t& hdr,
                RecordWriter<Rec> write, const TableReplyRules& rules,
                void (*load)(const typename Action::Row&, Rec&)) {
    hdr.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_MoreFlag = 0;
    Action act;
    int rows = act.FetchAll();
    Rec rec{};
    uint32_t count = rows > 0 ? static_cast<uint32_t>(rows) : 0;
    uint32_t start = hdr.m_StartRecord, end = hdr.m_EndRecord;
    if (count == 0 || start > count || (end != 0 && end < start)) {
        Nos::instance().EndRead();
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        if (count != 0)
            hdr.m_TotalRecords = count;
        return SendTableReply(mailbox, request, hdr, rec, write, rules);
    }
    uint32_t first = start == 0 ? 1 : start;
    uint32_t last = end == 0 || end > count ? count : end;
    hdr.m_TotalRecords = count;
    uint32_t number = 0;
    for (auto* row = act.GetFirst(); row != nullptr && number < last; row = act.GetNext()) {
        if (++number < first)
            continue;
        rec = Rec{};
        load(*row, rec);
        hdr.m_MoreFlag = number < last ? 1 : 0;
        hdr.m_NumOfRecords = 1;
        int r = SendTableReply(mailbox, request, hdr, rec, write, rules);
        if (r != 0) {
            Nos::instance().EndRead();
            CFG_ERROR("%s::%s -> Faled to send reply. RetCode = %d", rules.who, "ProcessGetAll", r);
            return r;
        }
    }
    Nos::instance().EndRead();
    return 0;
}

}  // namespace Quor

#endif
