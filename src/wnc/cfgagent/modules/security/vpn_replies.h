// What the VPN modules (IKE policy, IPsec profiles, connection templates, client web pages)
// share in answering: the reply to the requester, carrying the record only for a
// successful GET; the header of an accepted change's notification; and the notification
// to the SNMP agent, never back to it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_VPN_REPLIES_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_VPN_REPLIES_H

#include <sched.h>
#include <string.h>

#include "WncConfigMgr.h"
#include "module_replies.h"
#include "wnc/db/nos.h"

namespace Quor {

// Names longer than this are refused (the tables' name keys hold this many characters).
constexpr size_t kVpnNameLimit = 64;

// True when name is set and longer than the name keys hold.
inline bool VpnNameTooLong(const char* name) {
    return name != nullptr && strnlen(name, kVpnNameLimit + 1) > kVpnNameLimit;
}

// The answer: the header, and the record for a successful GET. 0, QRET_NOT_INIT without a
// mailbox ("<who>::SendReply -> <who> handler not initialized, no mailbox assigned"), or the
// send's failure ("<who>::SendReply -> Failed to send response to originator...").
template <class Rec>
int SendVpnAnswer(UcommMailBox* mailbox, const char* who, const NmsMailboxMsg& msg,
                  _nms_message_header_t& hdr, const Rec& rec, RecordWriter<Rec> write) {
    if (mailbox == nullptr) {
        CFG_ERROR("%s::%s -> %s handler not initialized, no mailbox assigned", who, "SendReply",
                  who);
        return QRET_NOT_INIT;
    }
    bool withRecord = hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS &&
                      hdr.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE;
    int r = SendToRequester(mailbox, msg, hdr, withRecord ? &rec : nullptr, write);
    if (r != 0) {
        CFG_ERROR("%s::%s -> Failed to send response to originator. RetCode = %x", who, "SendReply",
                  static_cast<unsigned>(r));
        return r;
    }
    sched_yield();
    return 0;
}

// The notification of a successful answer hdr (0 when it has none): AVC-NOTIF after a SET,
// and, when creates counts, CREATE-NOTIF after a CREATE and DELETE-NOTIF after a DELETE.
// A CREATE-UPDATE is never notified.
inline _NmsOperationType_t VpnNotification(const _nms_message_header_t& hdr, bool creates) {
    if (hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<_NmsOperationType_t>(0);
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return NMS_OPERATION_TYPE_AVC_NOTIF;
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
            return creates ? NMS_OPERATION_TYPE_CREATE_NOTIF : static_cast<_NmsOperationType_t>(0);
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
            return creates ? NMS_OPERATION_TYPE_DELETE_NOTIF : static_cast<_NmsOperationType_t>(0);
        default:
            return static_cast<_NmsOperationType_t>(0);
    }
}

// Re-types an answer's header in place as its notification: the requester's node type and
// instance as platform, the notification operation and no operator text.
inline void RetypeAsNotification(_nms_message_header_t& hdr, const NmsMailboxMsg& msg,
                                 _NmsOperationType_t notif) {
    hdr.m_Id.m_PlatformType = static_cast<CommNodeType_t>(msg.GetRemoteNodeType());
    hdr.m_Id.m_PlatformNumber = static_cast<uint16_t>(msg.GetRemoteNodeInstance());
    hdr.m_OperationType = notif;
    hdr.pm_ErrorDescr = nullptr;
}

// The default row of a table that holds none: rec filled by reset and stored, made set.
// 0 (also when rows are stored), or QRET_INSERT_FAILED with failText logged.
template <class Action, class Rec>
int MakeDefaultRow(Rec& rec, void (*reset)(Rec&), const char* failText, bool& made) {
    made = false;
    {
        Action stored;
        bool any = stored.FetchAll() > 0;
        Nos::instance().EndRead();
        if (any)
            return 0;
    }
    reset(rec);
    Action a;
    bool inserted = a.Insert(&rec);
    Nos::instance().CommitOrReport();
    if (!inserted) {
        CFG_ERROR(failText, "Init");
        return QRET_INSERT_FAILED;
    }
    made = true;
    return 0;
}

// The header of an announcement the agent makes of itself at start.
inline _nms_message_header_t VpnStartHeader(_NmsOperationType_t op, NmsClassType_t cls) {
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, op, cls, 0);
    h.m_NumOfRecords = 1;
    return h;
}

// The change to the SNMP agent (this node, mailbox 27) unless it asked for it itself,
// while it is registered.
template <class Rec>
void NotifySnmp(UcommMailBox* mailbox, int16_t requesterMbx, const _nms_message_header_t& hdr,
                const Rec& rec, RecordWriter<Rec> write) {
    static const char* kFn = "InformVpnChangesToAppln";
    if (requesterMbx == MBX_SNMP)
        return;
    bool running = WncConfigMgr::Instance()->SnmpRegistered();
    CFG_TRACE(NMS_INOUT_TRFLG, "%s - Send MSG to SNMP: SNMP running= %s", kFn,
              running ? "Yes" : "No");
    if (!running)
        return;
    _nms_message_header_t h = hdr;
    h.pm_ErrorDescr = nullptr;
    h.m_NumOfRecords = 1;
    if (SendRecord(mailbox, 0, 0, MBX_SNMP, h, &rec, write) != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", kFn, MbxName(MBX_SNMP));
}

}  // namespace Quor

#endif
