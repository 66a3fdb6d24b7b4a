// What the security modules share in answering their requests: a reply or notification of
// a header and, optionally, one record sent straight from the module's mailbox, and the
// audit line of a change built from copies of the records.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_MODULE_REPLIES_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_MODULE_REPLIES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <string>

#include "WncCmBase.h"
#include "agent_common.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

template <class Rec>
using RecordWriter = int (*)(_nms_buffer_t*, const Rec*);

// Sends the header as given and, when rec is not null, the record, from mailbox to
// (nodeType, instance, mbx), unreliably without resends.  0, QRET_NOT_INIT without a
// mailbox, else the send's result.
int SendBytes(UcommMailBox* mailbox, int16_t nodeType, int16_t instance, int16_t mbx,
              _nms_buffer_t& out);

template <class Rec>
int SendRecord(UcommMailBox* mailbox, int16_t nodeType, int16_t instance, int16_t mbx,
               _nms_message_header_t& hdr, const Rec* rec, RecordWriter<Rec> write) {
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    if (rec != nullptr)
        write(&out, rec);
    return SendBytes(mailbox, nodeType, instance, mbx, out);
}

// The answer to the sender of request.
template <class Rec>
int SendToRequester(UcommMailBox* mailbox, const NmsMailboxMsg& request, _nms_message_header_t& hdr,
                    const Rec* rec, RecordWriter<Rec> write) {
    AnswerCommitFailure(hdr);
    return SendRecord(mailbox, request.GetRemoteNodeType(), request.GetRemoteNodeInstance(),
                      request.GetRemoteMbxId(), hdr, rec, write);
}

// The AVC notification of a change a request made (its session, transaction and instance
// ids, the requester's node type and instance as platform) to the SNMP agent, unless the
// SNMP agent asked; the module's SendMsg sends it only while the agent is registered.
template <class Rec>
int SendChangeAvc(WncCmBase& module, const NmsMailboxMsg& request, const _nms_message_header_t& hdr,
                  NmsClassType_t cls, const Rec& rec, RecordWriter<Rec> write) {
    if (request.GetRemoteMbxId() == MBX_SNMP)
        return 0;
    _nms_message_header_t n = ObjectHeader(
        hdr.m_SessionId, hdr.m_TransactionId, NMS_OPERATION_TYPE_AVC_NOTIF,
        static_cast<CommNodeType_t>(request.GetRemoteNodeType()),
        static_cast<uint16_t>(request.GetRemoteNodeInstance()), cls, hdr.m_Id.m_InstanceId);
    n.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &n);
    write(&out, &rec);
    int r = module.SendMsg(0, 0, MBX_SNMP, reinterpret_cast<char*>(NmsBufGetData(&out)),
                           NmsBufSize(&out));
    if (r != 0)
        CFG_ERROR("%s - can't send the message to mbx=%s", "SendChangeAvc", MbxName(MBX_SNMP));
    return r;
}

// Turns a request's header into its answer's: the operation given, status SUCCESS, no
// more flag and no operator text.
inline void BeginAnswer(_nms_message_header_t& hdr, _NmsOperationType_t operation) {
    hdr.m_OperationType = operation;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    hdr.m_MoreFlag = 0;
    hdr.pm_ErrorDescr = nullptr;
}

// Appends the audit line of a change to the configuration manager's buffer.
void AuditRecord(NmsClassType_t cls, _NmsOperationType_t op, void* rec, const void* old);

// The same from records it copies first, as the line's builder may change the one it
// is given.
template <class Rec>
void AuditChange(NmsClassType_t cls, _NmsOperationType_t op, const Rec& rec, const Rec* old) {
    Rec copy = rec;
    AuditRecord(cls, op, &copy, old);
}

// Keeps copies of a record's texts and points the record at them, so that it outlives the
// database cursor or message it was read from.
template <class Rec, size_t N>
class OwnedTexts {
  public:
    OwnedTexts(Rec& rec, const std::array<const char * Rec::*, N>& fields) {
        // The records are packed: their pointers are copied, never loaded in place.
        for (size_t i = 0; i < N; ++i) {
            const char* text;
            memcpy(&text, &(rec.*fields[i]), sizeof text);
            if (text == nullptr)
                continue;
            texts_[i] = text;
            text = texts_[i].c_str();
            memcpy(&(rec.*fields[i]), &text, sizeof text);
        }
    }
    OwnedTexts(const OwnedTexts&) = delete;
    OwnedTexts& operator=(const OwnedTexts&) = delete;

  private:
    std::string texts_[N];
};

// A text shown in trace lines in place of a secret: "****" when set, else "(null)".
const char* Hidden(const char* secret);

}  // namespace Quor

#endif
