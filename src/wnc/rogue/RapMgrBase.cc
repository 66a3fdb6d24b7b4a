// The managers' base: dispatch by operation, sending, forwarding and relaying.
#include "RapMgrBase.h"

#include <sched.h>

#include <new>

#include "comm/comm_mailbox_ids.h"

namespace Quor {

namespace {

void PutU16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetU16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
void PutU32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int RapSendBytes(UcommMailBox* mailbox, int16_t nodeType, int16_t nodeInstance, int16_t mbx,
                 const void* data, uint32_t length) {
    if (mailbox == nullptr)
        return QRET_FAILED;
    UcommMailBoxMsg msg(length);
    msg.SetMsgData(static_cast<const char*>(data), length);
    Options_t options = {UCOMM_UNRELIABLE, 0, false};
    return mailbox->SendMsg(nodeType, nodeInstance, mbx, &msg, &options, false);
}

void RapWriteHeader(_nms_buffer_t& out, _nms_message_header_t& hdr) {
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
}

RapMgrBase::~RapMgrBase() {
    for (auto& p : m_Pending)
        delete p.second;
}

int RapMgrBase::Init(UcommMailBox* mailbox) {
    if (mailbox == nullptr) {
        RAP_ERROR("Invalid Parameter localMailBox = NULL in RapMgrBase::%s", "Init");
        return QRET_FAILED;
    }
    m_pMailBox = mailbox;
    return 0;
}

void RapMgrBase::SetPeerToConfigManager() {
    m_PeerNodeType = 0;
    m_PeerNodeInstance = 0;
    m_PeerMbx = COMM_MBXID_NMS_CONFIG_MANAGER;
}

int RapMgrBase::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s START", "ProcessMsg");
    switch (hdr.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGet(msg, hdr, buf);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAll(msg, hdr, buf);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponse(msg, hdr, buf);
        case NMS_OPERATION_TYPE_SET_REQUEST:
            return ProcessSet(msg, hdr, buf);
        case NMS_OPERATION_TYPE_SET_RESPONSE:
            return ProcessSetResponse(msg, hdr, buf);
        case NMS_OPERATION_TYPE_CREATE:
            return ProcessCreate(msg, hdr, buf);
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
            return ProcessCreateResponse(msg, hdr, buf);
        case NMS_OPERATION_TYPE_DELETE:
            return ProcessDelete(msg, hdr, buf);
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
            return ProcessDeleteResponse(msg, hdr, buf);
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
            return ProcessDeleteNotif(msg, hdr, buf);
        case NMS_OPERATION_TYPE_FLUSH:
            return ProcessFlush(msg, hdr, buf);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessAvcNotif(msg, hdr, buf);
        default:
            return ProcessOtherEvent(msg, hdr, buf);
    }
}

int RapMgrBase::SendMsg(int16_t nodeType, int16_t nodeInstance, int16_t mbx, const void* data,
                        uint32_t length) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s - BEGIN boxId = %d", "SendMsg", mbx);
    int rc = 0;
    if (RapSendBytes(m_pMailBox, nodeType, nodeInstance, mbx, data, length) != 0) {
        RAP_ERROR("%s - can't send the message to mbx=%s", "SendMsg", comm_get_mbx_name(mbx));
        rc = kRapSendError;
    }
    sched_yield();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "%s - END", "SendMsg");
    return rc;
}

int RapMgrBase::ProcessRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s - BEGIN", "ProcessRequest");
    ModifyRequest(hdr, buf);
    int rc = ForwardRequest(NmsBufGetData(&buf), NmsBufSize(&buf), &msg);
    if (rc != 0) {
        // The requester gets its own message back as the answer: SEND_ERROR.
        uint32_t length = msg.GetPayloadLen();
        uint8_t* reply = new (std::nothrow) uint8_t[length];
        rc = kRapSendError;
        if (reply != nullptr && length >= NMS_MSG_HDR_SIZE) {
            memcpy(reply, msg.GetPayload(), length);
            PutU32(reply + 4, nms_swap_operation_type(hdr.m_OperationType));
            PutU32(reply + 8, NMS_OPERATION_STATUS_SEND_ERROR);
            rc = SendToSender(msg, reply, length);
        }
        delete[] reply;
    }
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s - END", "ProcessRequest");
    return rc;
}

uint16_t RapMgrBase::NextForwardId() {
    // Ids held by a pending request are skipped: its reply must find it.
    for (;;) {
        uint16_t id = static_cast<uint16_t>(m_TxCounter++);
        if (m_Pending.count(id) == 0)
            return id;
    }
}

int RapMgrBase::ForwardRequest(uint8_t* data, uint32_t length, const NmsMailboxMsg* msg) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s BEGIN", "ForwardRequest");
    if (data == nullptr || length < 4) {
        RAP_ERROR("%s - Forgot to set the data!!!", "ForwardRequest");
        return kRapOtherError;
    }
    uint16_t id;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        id = NextForwardId();
    }
    PutU16(data + 2, id);
    NmsMailboxMsg* copy = msg ? new (std::nothrow) NmsMailboxMsg(*msg) : nullptr;
    if (SendMsg(m_PeerNodeType, m_PeerNodeInstance, m_PeerMbx, data, length) != 0) {
        delete copy;
        return kRapSendError;
    }
    if (copy != nullptr) {
        std::lock_guard<std::mutex> lock(m_Lock);
        copy->SetTic(10);
        m_Pending[id] = copy;
        RAP_TRACE(RAP_TR_PROCESSING, "RapMgrBase::%s A pair with TxId %d will wait for reply",
                  "ForwardRequest", id);
    }
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s END", "ForwardRequest");
    return 0;
}

int RapMgrBase::ForwardReply(NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s - BEGIN ", "ForwardReply");
    uint8_t* data = NmsBufGetData(&buf);
    uint32_t length = NmsBufSize(&buf);
    if (length < NMS_MSG_HDR_SIZE)
        return 1;
    uint16_t id = GetU16(data + 2);
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Pending.find(id);
    if (it == m_Pending.end()) {
        RAP_TRACE(RAP_TR_PROCESSING, "RapMgrBase::%s -> No outstanding request in the queue",
                  "ForwardReply");
        return 1;
    }
    NmsMailboxMsg* saved = it->second;
    int rc = 0;
    if (saved->GetRemoteMbxId() != msg.GetRemoteMbxId() && saved->GetPayloadLen() >= 4) {
        const uint8_t* request = reinterpret_cast<const uint8_t*>(saved->GetPayload());
        memcpy(data, request, 4);  // session id and transaction id of the request
        RAP_TRACE(RAP_TR_PROCESSING,
                  "RapMgrBase::%s - DB Update and send reply for instId %d TxId %d", "ForwardReply",
                  0, GetU16(request + 2));
        rc = SendToSender(*saved, data, length);
        if (rc != 0)
            RAP_ERROR("RapMgrBase::%s - can't send the reply. RetCode = %d", "ForwardReply", rc);
    }
    // The more flag sits at bytes 12-13 of the header.
    if (GetU16(data + 12) == 0) {
        RAP_TRACE(RAP_TR_PROCESSING, "RapMgrBase::%s -> removing msg from the queue: TxId %d",
                  "ForwardReply", id);
        delete saved;
        m_Pending.erase(it);
    }
    if (rc != 0)
        RAP_ERROR("%s - can't send a response", "ForwardReply");
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s - END", "ForwardReply");
    return rc;
}

int RapMgrBase::ProcessResponse(NmsMailboxMsg& msg, _nms_message_header_t&, _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s - BEGIN", "ProcessResponse");
    int rc = ForwardReply(msg, buf);
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s - END", "ProcessResponse");
    return rc == 1 ? 0 : rc;
}

int RapMgrBase::ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    RAP_ERROR("RapMgrBase::%s -> Unsupported operation type %d", "ReplyUnsupported",
              hdr.m_OperationType);
    _nms_message_header_t reply = hdr;
    reply.m_OperationType =
        static_cast<_NmsOperationType_t>(nms_swap_operation_type(hdr.m_OperationType));
    reply.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
    reply.pm_ErrorDescr = nullptr;
    _nms_buffer_t out;
    RapWriteHeader(out, reply);
    return SendToSender(msg, NmsBufGetData(&out), NmsBufSize(&out));
}

void RapMgrBase::AgePending() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapMgrBase::%s -> START", "Audit");
    std::lock_guard<std::mutex> lock(m_Lock);
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        it->second->Tic();
        if (it->second->IsTimeout()) {
            RAP_ERROR("RapMgrBase::%s -> no reply came to the request forwarded as TxId %d",
                      "Audit", it->first);
            delete it->second;
            it = m_Pending.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace Quor
