#include "local_senders.h"

#include "WncCmBase.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "comm/kpost.h"
#include "quor_debug.h"
#include "sender_lines.h"

namespace Quor {

// Whether the operation answers a request.
bool IsAnswerOperation(uint32_t operation) {
    switch (operation) {
        case NMS_OPERATION_TYPE_GET_RESPONSE:
        case NMS_OPERATION_TYPE_SET_RESPONSE:
        case NMS_OPERATION_TYPE_ACTION_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_RESP:
            return true;
        default:
            return false;
    }
}

bool PrivilegedMailboxId(int16_t id) {
    return (id >= 1 && id <= KPOST_LAST_SYSTEM_MAILBOX) || id >= KPOST_FIRST_DYNAMIC_MAILBOX;
}

bool RefusedFromThisNode(UcommMailBox* box, const NmsMailboxMsg& m, const char* who) {
    int16_t node = m.GetRemoteNodeType(), instance = m.GetRemoteNodeInstance();
    bool here =
        (node == 0 && instance == 0) || (box != nullptr && box->IsLocalSender(node, instance));
    if (!here || PrivilegedMailboxId(m.GetRemoteMbxId()))
        return false;
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    bool haveHeader =
        m.GetPayload() != nullptr && ReadMessageHeader(m.GetPayload(), m.GetPayloadLen(), buf, hdr);
    if (haveHeader && IsAnswerOperation(static_cast<uint32_t>(hdr.m_OperationType)))
        return false;
    if (haveHeader && AnswerOperation(hdr.m_OperationType) >= 0) {
        _nms_message_header_t h = hdr;
        h.pm_ErrorDescr = "Error: Not accepted from an unprivileged process.";
        SendHeaderAnswer(box, m, h, NMS_OPERATION_STATUS_ACCESS_DENIED, who);
    }
    static SenderLines lines(10000);
    uint64_t events = 0;
    if (!lines.Due(static_cast<uint16_t>(m.GetRemoteMbxId()), MonotonicMs(), &events))
        return true;
    const char* op =
        haveHeader ? ToString(static_cast<_NmsOperationType_t>(hdr.m_OperationType)) : nullptr;
    const char* cls =
        haveHeader ? ToString(static_cast<NmsClassType_t>(hdr.m_Id.m_ClassType)) : nullptr;
    SendSysLog("security", "warning", "SEC",
               "%s refused %s of class %d (%s) from mailbox %d of this node, which a process "
               "without privilege may hold; %llu refused from it since the last line",
               who, op ? op : "a message", haveHeader ? static_cast<int>(hdr.m_Id.m_ClassType) : -1,
               cls ? cls : "no header", m.GetRemoteMbxId(),
               static_cast<unsigned long long>(events));
    return true;
}

}  // namespace Quor
