// What the named-profile modules (VLAN interfaces, GRE tunnels, RADIUS profiles) share in
// answering their requests: the owner rule, the reply that always carries the record, the
// notification to the module's observers, and a GET-ALL of one reply per row.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_PROFILE_MESSAGES_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_PROFILE_MESSAGES_H

#include <stdint.h>

#include "WncCmBase.h"
#include "agent_common.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

// The mailboxes whose replies carry a profile's secrets (shared secrets, keys, pass
// phrases): the 802.1X authenticator, the SNMP agent, the CLI, the XML CLI and the web
// server.  Replies to any other mailbox go without them.
inline bool ReceivesSecrets(int mailbox) {
    return mailbox == MBX_8021X || mailbox == MBX_SNMP || mailbox == MBX_CLID ||
           mailbox == MBX_XSHELL || mailbox == 123;
}

// "controller" for PROFILE_OWNER_CONTROLLER, "nms-server" otherwise.
const char* ProfileOwnerText(uint32_t owner);

// The owner rule of a request naming a stored profile.  Equal owners pass; different ones
// pass while the RF-management link is down; while it is up the request is refused: false,
// with the modification or deletion text in text and "<who>::ValidateOwner -> Owner cannot
// be different" logged.
bool OwnerRuleAllows(uint32_t requestOwner, uint32_t storedOwner, bool deletion, const char* who,
                     char* text, size_t size);

// The owner rule on a request record: an allowed request takes the stored owner, so that
// a stored owner never changes.
template <class Rec>
bool ApplyOwnerRule(Rec& rec, uint32_t storedOwner, bool deletion, const char* who, char* text,
                    size_t size) {
    if (!OwnerRuleAllows(rec.m_Owner, storedOwner, deletion, who, text, size))
        return false;
    rec.m_Owner = static_cast<NmsProfileOwner_t>(storedOwner);
    return true;
}

template <class Rec>
using RecordWriter = int (*)(_nms_buffer_t*, const Rec*);

// Writes the header and the record (whatever the status) and sends them to the sender of
// msg from the module's mailbox; the header's operation becomes the response type first.
// A failed send is logged "<fn> - failed to send message (error=%d)" and returned.
template <class Rec>
int SendRecordReply(WncCmBase& module, const NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                    const Rec& rec, RecordWriter<Rec> write, const char* fn) {
    AnswerCommitFailure(hdr);
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    write(&out, &rec);
    int r =
        module.SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                       reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("%s - failed to send message (error=%d)", fn, r);
    return r;
}

// The answer of a named-profile module: one record whatever the status, no error text on
// success, and the record without its secrets (strip) to a mailbox not given them.
template <class Rec>
int SendProfileReply(WncCmBase& module, const NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                     Rec rec, RecordWriter<Rec> write, void (*strip)(Rec&)) {
    hdr.m_NumOfRecords = 1;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS)
        hdr.pm_ErrorDescr = nullptr;
    if (!ReceivesSecrets(msg.GetRemoteMbxId()))
        strip(rec);
    return SendRecordReply(module, msg, hdr, rec, write, "SendReply");
}

// Answers a request whose record could not be read: the bare header, CORRUPTED_DATA.
inline int AnswerCorrupted(WncCmBase& module, const NmsMailboxMsg& msg,
                           const _nms_message_header_t& hdr, const char* who) {
    return SendHeaderAnswer(module.GetLocalMailBox(), msg, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA,
                            who);
}

// Sets the header to a refusal (status and, when text is not empty, the error text).
inline void SetRefusal(_nms_message_header_t& hdr, _NmsOperationStatus_t status, const char* text) {
    hdr.m_OpStatus = status;
    hdr.pm_ErrorDescr = text != nullptr && text[0] != '\0' ? text : nullptr;
}

// The notification of one record to the module's observers: operation op, status 0, this
// controller (1, 1), the class, instance 1, one record; through BroadcastUpdate with the
// record's field mask and the flag (observers registered with another flag are passed over).
template <class Rec>
int SendRecordNotification(WncCmBase& module, NmsClassType_t cls, _NmsOperationType_t op,
                           const Rec& rec, RecordWriter<Rec> write, const char* who,
                           bool flag = false) {
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, op, cls, 1);
    hdr.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    write(&out, &rec);
    int r = module.BroadcastUpdate(out, hdr, rec.m_FieldMask, flag);
    if (r != 0)
        CFG_ERROR("%s::%s - FAILED TO SEND MESSAGE", who, "SendNotification");
    return r;
}

// An observer of a module's notifications: its mailbox on this node and the field masks it
// asks for with CREATE-NOTIF, DELETE-NOTIF and AVC-NOTIF (0: not registered for that one).
struct ObserverMasks {
    uint16_t mailbox;
    uint64_t create, del, avc;
};
// Registers each observer of the list for the class (node type 0, instance 0, flag 0).
void RegisterObservers(WncCmBase& module, NmsClassType_t cls, const ObserverMasks* observers,
                       size_t count);

// The rows a GET-ALL answers from the header's start and end record numbers (rows count
// from 1): false, with the header set to one empty reply of status NO_SUCH_INSTANCE and
// the row count, when there are no rows or the window selects none; else first and last
// (inclusive).
bool GetAllWindow(_nms_message_header_t& hdr, uint32_t rows, uint32_t& first, uint32_t& last);

}  // namespace Quor

#endif
