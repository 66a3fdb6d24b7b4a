#include "WncIfBaseMgr.h"

#include <sched.h>
#include <stdlib.h>
#include <string.h>

#include "WncAscMgr.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_manager.h"

namespace Quor {

const Options_t* ReliableOptions() {
    static const Options_t options = {UCOMM_RELIABLE, 20, false};
    return &options;
}

int32_t SendNmsBuffer(UcommMailBox* box, int16_t node, int16_t instance, int16_t mailbox,
                      _nms_buffer_t& buf, bool reliable) {
    if (box == nullptr)
        return QRET_NOT_INIT;
    UcommMailBoxMsg msg(NmsBufSize(&buf));
    msg.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    return box->SendMsg(node, instance, mailbox, &msg,
                        reliable ? ReliableOptions() : UnreliableOptions(), false);
}

bool RemoteAgentMailbox(int platformType, int16_t& mailbox) {
    if (platformType == NMS_NODE_TYPE_AP)
        mailbox = MBX_AP_AGENT;
    else if (platformType == NMS_NODE_TYPE_ASC)
        mailbox = MBX_CONFIG;
    else
        return false;
    return true;
}

int32_t RelayAnswer(UcommMailBox* box, const NmsMailboxMsg& saved,
                    const _nms_message_header_t& answer, uint16_t requesterTx,
                    const std::function<void(_nms_buffer_t*)>& writeRecord) {
    _nms_message_header_t out = answer;
    out.m_TransactionId = requesterTx;
    _nms_buffer_t ob;
    NmsBufInitForWriting(&ob);
    AnswerCommitFailure(out);
    nms_msg_hdr_write(&ob, &out);
    writeRecord(&ob);
    return SendNmsBuffer(box, saved.GetRemoteNodeType(), saved.GetRemoteNodeInstance(),
                         saved.GetRemoteMbxId(), ob, false);
}

WncIfBaseMgr::WncIfBaseMgr() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Lock, &attr);
    pthread_mutexattr_destroy(&attr);
}

WncIfBaseMgr::~WncIfBaseMgr() {
    pthread_mutex_destroy(&m_Lock);
}

int WncIfBaseMgr::Init(UcommMailBox* localMailbox) {
    if (localMailbox == nullptr) {
        CFG_ERROR("Invalid Parameter localMailBox = NULL in WncIfBaseMgr::%s", "Init");
        return QRET_INVALID_PARAM;
    }
    m_pLocalMailBox = localMailbox;
    return 0;
}

int WncIfBaseMgr::SendGetResponse(NmsMailboxMsg& request, _nms_message_header_t& hdr,
                                  _mib_generic_if_entry_t* record, _NmsOperationStatus_t status,
                                  uint8_t more) {
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = status;
    h.m_MoreFlag = more;
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    if (record != nullptr) {
        if (record->m_ClassType != NMS_CLASS_TYPE_IF_ENTRY) {
            CFG_ERROR("WncIfBaseMgr::%s -> Un-supported class type %d", "SendGetResponse",
                      record->m_ClassType);
            return QRET_NOT_INIT;
        }
        record->m_IfEntry.m_FieldMask = ~uint64_t{0};
        nms_msg_if_entry_write(&buf, &record->m_IfEntry);
    }
    int32_t r =
        SendNmsBuffer(m_pLocalMailBox, request.GetRemoteNodeType(), request.GetRemoteNodeInstance(),
                      request.GetRemoteMbxId(), buf, false);
    sched_yield();
    if (r != 0)
        CFG_ERROR("%s - can't send get response", "SendGetResponse");
    return r;
}

int WncIfBaseMgr::PopulateRemoteNodeInterfaces(uint16_t nodeNumber, uint16_t commNodeId,
                                               int16_t nodeType, int16_t mailbox,
                                               NmsClassType_t classType) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || !Initialised())
        return QRET_NOT_INIT;
    _nms_message_header_t h;
    _nms_buffer_t buf;
    UcommMailBoxMsg* payload =
        WriteHeaderRequest(h, buf, NMS_OPERATION_TYPE_GET_ALL_REQUEST, nodeType, nodeNumber,
                           classType, FreeTransactionId());
    if (payload == nullptr)
        return QRET_NO_MEMORY;
    NmsMailboxMsg own(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
    // Filed before the send, so that a quick answer finds it.
    int r = FilePending(h.m_TransactionId, own);
    if (r != 0)
        return r == QRET_NO_MEMORY ? r : QRET_NOT_INIT;
    r = SendNmsBuffer(m_pLocalMailBox, nodeType, static_cast<int16_t>(commNodeId), mailbox, buf,
                      true);
    if (r != 0) {
        CFG_ERROR(
            "WncIfBaseMgr::%s -> Unable to send request to remote node type = %d, node id = %d",
            "PopulateRemoteNodeInterfaces", nodeType, commNodeId);
        ForgetPending(h.m_TransactionId);
    }
    return r;
}

int WncIfBaseMgr::ForwardReqToRemoteNode(const NmsMailboxMsg& request,
                                         const _mib_generic_if_entry_t& record,
                                         const _nms_naming_type_t& name) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || !Initialised())
        return QRET_NOT_INIT;
    if (record.m_ClassType != NMS_CLASS_TYPE_IF_ENTRY)
        return QRET_NOT_INIT;
    int16_t mailbox;
    if (!RemoteAgentMailbox(name.m_PlatformType, mailbox))
        return QRET_NOT_INIT;
    _nms_buffer_t in;
    _nms_message_header_t h;
    if (!ReadMessageHeader(request.GetPayload(), request.GetPayloadLen(), in, h))
        return QRET_NOT_INIT;
    h.m_Id = name;
    // Kept under an id that no unanswered request holds.
    h.m_TransactionId = FreeTransactionId();
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_if_entry_write(&buf, &record.m_IfEntry);
    int r = FilePending(h.m_TransactionId, request);
    if (r != 0)
        return r == QRET_NOT_INIT ? QRET_NO_RESOURCE : r;
    if (SendNmsBuffer(m_pLocalMailBox, name.m_PlatformType,
                      static_cast<int16_t>(record.m_IfEntry.m_CommNodeId), mailbox, buf,
                      true) != 0) {
        CFG_ERROR("WncIfBaseMgr::%s - can't forward message to remote node",
                  "ForwardReqToRemoteNode");
        ForgetPending(h.m_TransactionId);
        return QRET_SEND_FAILED;
    }
    return QRET_FORWARDED;
}

int WncIfBaseMgr::DecodeReplyAndPopulateDb(const _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_if_entry_t rec;
    memset(&rec, 0, sizeof rec);
    nms_msg_if_entry_read(&buf, &rec);
    rec.m_IfPlatformType = static_cast<NmsNodeType_t>(hdr.m_Id.m_PlatformType);
    rec.m_IfPlatformNumber = hdr.m_Id.m_PlatformNumber;
    rec.m_FieldMask = M_IF_ENTRY_IF_SPEED_MBPS | M_IF_ENTRY_IF_OPER_STATUS;
    if (hdr.m_Id.m_PlatformType == NMS_NODE_TYPE_ASC) {
        rec.m_CommNodeId = WncAscMgr::Instance()->FindCommNodeId(hdr.m_Id.m_PlatformNumber);
        rec.m_FieldMask |= M_IF_ENTRY_COMM_NODE_ID;
    } else if (hdr.m_Id.m_PlatformType == NMS_NODE_TYPE_AP) {
        rec.m_CommNodeId = WncAtsMgr::Instance()->FindCommNodeId(hdr.m_Id.m_PlatformNumber);
        rec.m_FieldMask |= M_IF_ENTRY_COMM_NODE_ID;
    }
    return InsertIfEntryToDb(&rec, false);
}

int WncIfBaseMgr::ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                                _nms_buffer_t& buf) {
    static const char* kFn = "ProcessResponseFromRemoteNode";
    NmsMailboxMsg* saved = nullptr;
    if (int r = CopyPending(hdr.m_TransactionId, saved); r != 0) {
        if (r == QRET_NO_ENTRY)
            CFG_TRACE(NMS_TRFLG, "WncIfBaseMgr::%s -> No outstanding request in the queue", kFn);
        return r;
    }
    // Only the node the request went to may answer it.
    if (hdr.m_Id.m_PlatformType == NMS_NODE_TYPE_ASC &&
        WncAscMgr::Instance()->FindCommNodeId(hdr.m_Id.m_PlatformNumber) !=
            static_cast<uint16_t>(msg.GetRemoteNodeInstance())) {
        delete saved;
        return QRET_INVALID_PARAM;
    }
    _nms_buffer_t sbuf;
    _nms_message_header_t sh;
    ReadMessageHeader(saved->GetPayload(), saved->GetPayloadLen(), sbuf, sh);
    bool own = saved->GetRemoteMbxId() == MBX_CONFIG && saved->GetRemoteNodeType() == 0 &&
               saved->GetRemoteNodeInstance() == 0;
    _mib_if_entry_t answerRec;
    memset(&answerRec, 0, sizeof answerRec);
    _nms_buffer_t answerBuf = buf;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
        if (sh.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST) {
            _mib_if_entry_t rec;
            memset(&rec, 0, sizeof rec);
            nms_msg_if_entry_read(&sbuf, &rec);
            int r = InsertIfEntryToDb(&rec, false);
            if (r == QRET_NOT_INIT)
                hdr.m_OpStatus = NMS_OPERATION_STATUS_OTHER_ERROR;
            else if (r != 0)
                hdr.m_OpStatus = NMS_OPERATION_STATUS_DB_FAILED;
        } else if ((sh.m_OperationType == NMS_OPERATION_TYPE_GET_REQUEST ||
                    sh.m_OperationType == NMS_OPERATION_TYPE_GET_ALL_REQUEST) &&
                   own && msg.GetLocalMbxId() == saved->GetLocalMbxId()) {
            _nms_buffer_t rb = buf;
            for (uint32_t i = 0; i < (hdr.m_NumOfRecords ? hdr.m_NumOfRecords : 1); ++i) {
                if (NmsBufOverrun(rb) || rb.m_OutPos >= rb.m_Size)
                    break;
                DecodeReplyAndPopulateDb(hdr, rb);
            }
        } else if (!(sh.m_OperationType == NMS_OPERATION_TYPE_GET_REQUEST ||
                     sh.m_OperationType == NMS_OPERATION_TYPE_GET_ALL_REQUEST)) {
            hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
        }
    }
    nms_msg_if_entry_read(&answerBuf, &answerRec);
    // Every requester gets the node's answer, the XML CLI too: nothing else answers it.
    if (!own) {
        RelayAnswer(m_pLocalMailBox, *saved, hdr, sh.m_TransactionId, [&](_nms_buffer_t* ob) {
            if (hdr.m_NumOfRecords > 0)
                nms_msg_if_entry_write(ob, &answerRec);
        });
    }
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS && saved->GetRemoteMbxId() != MBX_SNMP) {
        _nms_message_header_t out = hdr;
        out.m_OperationType = NMS_OPERATION_TYPE_AVC_NOTIF;
        _nms_buffer_t ob;
        NmsBufInitForWriting(&ob);
        nms_msg_hdr_write(&ob, &out);
        nms_msg_if_entry_write(&ob, &answerRec);
        SendMsg(0, 0, MBX_SNMP, reinterpret_cast<char*>(NmsBufGetData(&ob)), NmsBufSize(&ob));
    }
    if (hdr.m_MoreFlag == 0) {
        ForgetPending(hdr.m_TransactionId);
    }
    delete saved;
    return 0;
}

void WncIfBaseMgr::RemoveOutStdRequests(int16_t nodeType, uint16_t nodeId) {
    NmsMutexGuard lock(&m_Lock);
    ForgetOwnRequestsTo(nodeType, nodeId);
}

int WncIfBaseMgr::MakeCopy(_mib_if_entry_t& e) {
    if (e.m_IfNodeName != nullptr && (e.m_IfNodeName = strdup(e.m_IfNodeName)) == nullptr)
        return QRET_NO_MEMORY;
    if (e.m_IfDescr != nullptr && (e.m_IfDescr = strdup(e.m_IfDescr)) == nullptr)
        return QRET_NO_MEMORY;
    return 0;
}

void WncIfBaseMgr::DeallocateEntry(_mib_generic_if_entry_t& e) {
    free(const_cast<char*>(e.m_IfEntry.m_IfNodeName));
    free(const_cast<char*>(e.m_IfEntry.m_IfDescr));
    e.m_IfEntry.m_IfNodeName = nullptr;
    e.m_IfEntry.m_IfDescr = nullptr;
}

void WncIfBaseMgr::CleanupIfEntryList(std::list<_mib_generic_if_entry_t*>& list) {
    for (auto* e : list) {
        DeallocateEntry(*e);
        delete e;
    }
    list.clear();
}

}  // namespace Quor
