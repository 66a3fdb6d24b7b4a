// The answers of the system-services modules: the header, then the record when there is
// one, sent through the module's SendMsg to the requester's node type, node instance and
// mailbox.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_RECORD_REPLY_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_RECORD_REPLY_H

#include <string.h>

#include "WncCmBase.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "nms/nms_mib.h"

namespace Quor {

// The request's operation turned into its response.
inline void SwapToResponse(_nms_message_header_t& hdr) {
    hdr.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
}

// Sends hdr and, when rec is given, rec written by write; fn names the caller in the error
// line of a failed send ("<fn> - <failText> (error=<code>)"). The send's result.
template <class R>
int SendRecordAnswer(WncCmBase& module, NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                     int (*write)(_nms_buffer_t*, const R*), const R* rec, const char* fn,
                     const char* failText = "failed to send message") {
    AnswerCommitFailure(hdr);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    if (!nms_msg_hdr_write(&out, &hdr) || (rec != nullptr && !write(&out, rec))) {
        CFG_ERROR("%s - the answer does not fit in one message", fn);
        return QRET_FAILED;
    }
    int r =
        module.SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                       reinterpret_cast<char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("%s - %s (error=%d)", fn, failText, r);
    return r;
}

// Reads the request's record into rec (cleared first; left cleared when the request
// carries none); false, rec cleared, when the record runs past the message.
template <class R>
bool ReadRequestRecord(_nms_buffer_t& buf, const _nms_message_header_t& hdr,
                       void (*read)(_nms_buffer_t*, R*), R& rec) {
    memset(&rec, 0, sizeof rec);
    if (hdr.m_NumOfRecords == 0)
        return true;
    read(&buf, &rec);
    if (!NmsBufOverrun(buf))
        return true;
    memset(&rec, 0, sizeof rec);
    return false;
}

// Appends the audit text of a change to the configuration manager's audit line.
void AuditChange(NmsClassType_t classType, uint32_t operation, void* record, const void* oldRecord);

}  // namespace Quor

#endif
