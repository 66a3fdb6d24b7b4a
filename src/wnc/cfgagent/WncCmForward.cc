// Forwarded requests and their answers, the clean-up of saved requests, update observers.
#include <string.h>

#include <memory>
#include <new>

#include "WncCmBase.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "agent_periods.h"

namespace Quor {

namespace {

// The 16-bit header fields at their places in the current and the old form alike.
constexpr uint32_t kSessionAt = 0;
constexpr uint32_t kTransactionAt = 2;
constexpr uint32_t kOperationAt = 4;
constexpr uint32_t kStatusAt = 8;
constexpr uint32_t kMoreAt = 12;
// The class follows the version (16) and the platform type and number (18, 20).
constexpr uint32_t kClassAt = 22;

uint16_t Get16(const char* p, uint32_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[at]) |
                                 (static_cast<uint8_t>(p[at + 1]) << 8));
}
void Put16(char* p, uint32_t at, uint16_t v) {
    p[at] = static_cast<char>(v & 0xff);
    p[at + 1] = static_cast<char>(v >> 8);
}
uint32_t Get32(const char* p, uint32_t at) {
    return Get16(p, at) | (static_cast<uint32_t>(Get16(p, at + 2)) << 16);
}
void Put32(char* p, uint32_t at, uint32_t v) {
    Put16(p, at, static_cast<uint16_t>(v & 0xffff));
    Put16(p, at + 2, static_cast<uint16_t>(v >> 16));
}

// Whether msg comes from the mailbox a request was forwarded to; node type 0 names this
// node.
bool IsFromDestination(const NmsMailboxMsg& msg, const WncCmBase::Destination& to,
                       WncConfigMgr* cm) {
    if (msg.GetRemoteMbxId() != to.mailbox)
        return false;
    if (to.node == 0)
        return cm != nullptr &&
               cm->IsLocalSender(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
    return msg.GetRemoteNodeType() == to.node && msg.GetRemoteNodeInstance() == to.instance;
}

// The node an own request of the agent (mailbox 29 of this node) went to, as the key of
// m_OwnRequestsByNode; false for a relayed request, which is kept for its answer.
bool OwnRequestNode(const NmsMailboxMsg* m, uint32_t& node) {
    _nms_buffer_t b;
    _nms_message_header_t h;
    if (m == nullptr || m->GetRemoteMbxId() != MBX_CONFIG || m->GetRemoteNodeType() != 0 ||
        !ReadMessageHeader(m->GetPayload(), m->GetPayloadLen(), b, h))
        return false;
    node = (static_cast<uint32_t>(static_cast<uint16_t>(h.m_Id.m_PlatformType)) << 16) |
           h.m_Id.m_PlatformNumber;
    return true;
}

uint32_t NodeKey(int16_t nodeType, uint16_t nodeId) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(nodeType)) << 16) | nodeId;
}

}  // namespace

void WncCmBase::FileOutStd(uint16_t txid, NmsMailboxMsg* saved) {
    m_OutStdRequests[txid] = saved;
    uint32_t node = 0;
    if (OwnRequestNode(saved, node))
        m_OwnRequestsByNode[node].insert(txid);
}

std::map<uint16_t, NmsMailboxMsg*>::iterator WncCmBase::EraseOutStd(
    std::map<uint16_t, NmsMailboxMsg*>::iterator at) {
    uint16_t txid = at->first;
    uint32_t node = 0;
    if (OwnRequestNode(at->second, node)) {
        auto held = m_OwnRequestsByNode.find(node);
        if (held != m_OwnRequestsByNode.end()) {
            held->second.erase(txid);
            if (held->second.empty())
                m_OwnRequestsByNode.erase(held);
        }
    }
    m_OutStdDestinations.erase(txid);
    return m_OutStdRequests.erase(at);
}

int WncCmBase::ForwardRequest(char* data, unsigned length, NmsMailboxMsg* request) {
    if (data == nullptr || length < NMS_MSG_OLD_HDR_SIZE) {
        CFG_ERROR("%s - Forgot to set the data!!!", "ForwardRequest");
        return NMS_OPERATION_STATUS_OTHER_ERROR;
    }
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr)
        return QRET_NOT_INIT;
    NmsMailboxMsg* copy = nullptr;
    if (request != nullptr) {
        copy = new (std::nothrow) NmsMailboxMsg(*request);
        if (copy == nullptr)
            return QRET_NOT_INIT;
        copy->SetTic(Periods().savedRequestPasses);
    } else {
        CFG_TRACE(NMS_TRFLG, "WncCmBase::%s - warning,  no message to save", "ForwardRequest");
    }
    // Take an id that no saved request still holds, and file the copy before the send so
    // that no answer can arrive before it is there.
    uint16_t txid = 0;
    {
        NmsMutexGuard guard(&m_OutStdRequestsMutex);
        bool found = false;
        for (int tries = 0; tries < 4096 && !found; ++tries) {
            txid = static_cast<uint16_t>(cm->GetNextAvailSeqNumber());
            found = m_OutStdRequests.count(txid) == 0;
        }
        if (!found) {
            CFG_ERROR("WncCmBase::%s -> Fail to insert", "ForwardRequest");
            delete copy;
            return QRET_NOT_INIT;
        }
        if (copy != nullptr) {
            FileOutStd(txid, copy);
            m_OutStdDestinations[txid] =
                Destination{m_RemoteNodeType, m_RemoteNodeInstance, m_RemoteMbxId};
            CFG_TRACE(NMS_TRFLG, "WncCmBase::%s A pair with TxId %d will wait for reply",
                      "ForwardRequest", txid);
        }
    }
    Put16(data, kTransactionAt, txid);
    int r = SendMsg(m_RemoteNodeType, m_RemoteNodeInstance, m_RemoteMbxId, data, length);
    if (r != 0) {
        if (copy != nullptr) {
            NmsMutexGuard guard(&m_OutStdRequestsMutex);
            auto at = m_OutStdRequests.find(txid);
            if (at != m_OutStdRequests.end())
                EraseOutStd(at);
            delete copy;
        }
        uint32_t cls = Get32(data, kClassAt);
        uint32_t op = Get32(data, kOperationAt);
        const char* clsText = ToString(static_cast<NmsClassType_t>(cls));
        const char* opText = ToString(static_cast<_NmsOperationType_t>(op));
        CFG_ERROR("%s - failed to forward request Class[%s] Op[%s] To[%d]", "ForwardRequest",
                  clsText ? clsText : "?", opText ? opText : "?", m_RemoteMbxId);
        return NMS_OPERATION_STATUS_SEND_ERROR;
    }
    return 0;
}

int WncCmBase::ForwardReply(NmsMailboxMsg& msg, _nms_buffer_t* buf) {
    if (buf == nullptr || NmsBufSize(buf) < NMS_MSG_OLD_HDR_SIZE)
        return QRET_NO_ENTRY;
    char* bytes = reinterpret_cast<char*>(NmsBufGetData(buf));
    uint32_t size = NmsBufSize(buf);
    uint16_t txid = Get16(bytes, kTransactionAt);
    WncConfigMgr* cm = WncConfigMgr::Instance();
    std::unique_ptr<NmsMailboxMsg> answered;
    bool ended = false;
    int16_t node, inst, mbx;
    uint16_t session, requesterTx;
    {
        NmsMutexGuard guard(&m_OutStdRequestsMutex);
        auto it = m_OutStdRequests.find(txid);
        if (it == m_OutStdRequests.end()) {
            CFG_TRACE(NMS_TRFLG, "WncCmBase::%s -> No outstanding request in the queue",
                      "ForwardReply");
            return QRET_NO_ENTRY;
        }
        NmsMailboxMsg* saved = it->second;
        if (saved == nullptr || saved->GetPayloadLen() < 4) {
            CFG_TRACE(NMS_TRFLG, "WncCmBase::%s - can't find saved message", "ForwardReply");
            return QRET_NOT_INIT;
        }
        // Only the mailbox the request went to may answer it.
        auto to = m_OutStdDestinations.find(txid);
        if (to != m_OutStdDestinations.end() && !IsFromDestination(msg, to->second, cm)) {
            CFG_ERROR("WncCmBase::%s -> answer %d from %d:%d:%d is not from mailbox %d",
                      "ForwardReply", txid, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                      msg.GetRemoteMbxId(), to->second.mailbox);
            return QRET_NO_ENTRY;
        }
        answered.reset(new (std::nothrow) NmsMailboxMsg(*saved));
        if (answered == nullptr)
            return QRET_NO_MEMORY;
        node = saved->GetRemoteNodeType();
        inst = saved->GetRemoteNodeInstance();
        mbx = saved->GetRemoteMbxId();
        session = Get16(saved->GetPayload(), kSessionAt);
        requesterTx = Get16(saved->GetPayload(), kTransactionAt);
        if (Get16(bytes, kMoreAt) == 0) {
            CFG_TRACE(NMS_TRFLG, "WncCmBase::%s -> removing msg from the queue: TxId %d",
                      "ForwardReply", txid);
            EraseOutStd(it);
            delete saved;
            ended = true;
        }
    }
    if (ended)
        ForwardEnded(txid);
    if (mbx == msg.GetLocalMbxId())
        return 0;
    Put16(bytes, kSessionAt, session);
    Put16(bytes, kTransactionAt, requesterTx);
    uint32_t status = Get32(bytes, kStatusAt);
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        _nms_buffer_t body;
        _nms_message_header_t hdr;
        if (ReadMessageHeader(bytes, size, body, hdr)) {
            // The change is applied now: its audit line is built with it, and the status
            // the table gave is the one the requester sees.
            WriteConfirmedAuditLine(*answered, [&] {
                int db = DbOperation(hdr, body);
                if (db != 0)
                    CFG_TRACE(NMS_TRFLG, "WncCmBase::%s - DbOperation returned %x", "ForwardReply",
                              db);
                // A change the peer took that this database could not store is answered so.
                AnswerCommitFailure(hdr);
                return db == 0 && hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS;
            });
            Put32(bytes, kStatusAt, static_cast<uint32_t>(hdr.m_OpStatus));
            status = hdr.m_OpStatus;
        }
    }
    int r = SendMsg(node, inst, mbx, bytes, size);
    uint32_t op = Get32(bytes, kOperationAt);
    if (status == NMS_OPERATION_STATUS_SUCCESS &&
        (op == NMS_OPERATION_TYPE_SET_RESPONSE || op == NMS_OPERATION_TYPE_CREATE_RESPONSE ||
         op == NMS_OPERATION_TYPE_DELETE_RESPONSE)) {
        Put32(bytes, kOperationAt, nms_operation_type_notif(op));
        if (mbx != MBX_SNMP)
            SendMsg(0, 0, MBX_SNMP, bytes, size);
    }
    if (r != 0) {
        CFG_ERROR("WncCmBase::%s - can't send the reply. RetCode = %d", "ForwardReply", r);
        CFG_ERROR("WncCmBase::%s - can't send a response", "ForwardReply");
    }
    return r;
}

void WncCmBase::CleanupOutStdRequests() {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    for (auto it = m_OutStdRequests.begin(); it != m_OutStdRequests.end();) {
        NmsMailboxMsg* saved = it->second;
        if (saved != nullptr)
            saved->Tic();
        if (saved == nullptr || saved->IsTimeout()) {
            if (saved != nullptr && saved->GetRemoteMbxId() == MBX_CONFIG &&
                saved->GetRemoteNodeType() == 0) {
                OwnRequestTimedOut();
            } else if (saved != nullptr) {
                SendTimeoutResponse(*saved);
            }
            uint16_t txid = it->first;
            it = EraseOutStd(it);
            delete saved;
            ForwardEnded(txid);
        } else {
            ++it;
        }
    }
}

void WncCmBase::OwnRequestTimedOut() {
    CFG_ERROR("WncCmBase::%s -> request initiated by WncAtsMgr timeout", "CleanupOutStdRequests");
}

int WncCmBase::FilePending(uint16_t txid, const NmsMailboxMsg& msg) {
    auto* copy = new (std::nothrow) NmsMailboxMsg(msg);
    if (copy == nullptr)
        return QRET_NO_MEMORY;
    copy->SetTic(Periods().savedRequestPasses);
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    if (m_OutStdRequests.count(txid) != 0) {
        delete copy;
        return QRET_NOT_INIT;
    }
    FileOutStd(txid, copy);
    return 0;
}

uint16_t WncCmBase::FreeTransactionId() {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    return WncConfigMgr::Instance()->GetNextFreeSeqNumber(
        m_OutStdRequests.size(), [&](uint16_t txid) { return m_OutStdRequests.count(txid) != 0; });
}

int WncCmBase::CopyPending(uint16_t txid, NmsMailboxMsg*& copy) {
    copy = nullptr;
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    auto it = m_OutStdRequests.find(txid);
    if (it == m_OutStdRequests.end() || it->second == nullptr)
        return QRET_NO_ENTRY;
    copy = new (std::nothrow) NmsMailboxMsg(*it->second);
    return copy == nullptr ? QRET_NO_MEMORY : 0;
}

void WncCmBase::ForgetPending(uint16_t txid) {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    auto it = m_OutStdRequests.find(txid);
    if (it != m_OutStdRequests.end()) {
        NmsMailboxMsg* saved = it->second;
        EraseOutStd(it);
        delete saved;
    }
    m_OutStdDestinations.erase(txid);
}

void WncCmBase::ForgetOwnRequestsTo(int16_t nodeType, uint16_t nodeId) {
    NmsMutexGuard guard(&m_OutStdRequestsMutex);
    uint32_t key = NodeKey(nodeType, nodeId);
    auto held = m_OwnRequestsByNode.find(key);
    if (held == m_OwnRequestsByNode.end())
        return;
    // The set is taken out first: EraseOutStd would change it under the walk.
    std::set<uint16_t> txids;
    txids.swap(held->second);
    m_OwnRequestsByNode.erase(held);
    for (uint16_t txid : txids) {
        auto it = m_OutStdRequests.find(txid);
        uint32_t node = 0;
        if (it == m_OutStdRequests.end() || !OwnRequestNode(it->second, node) || node != key)
            continue;
        NmsMailboxMsg* saved = it->second;
        EraseOutStd(it);
        delete saved;
    }
}

void WncCmBase::WriteConfirmedAuditLine(const NmsMailboxMsg& request,
                                        const std::function<bool()>& build) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr) {
        build();
        return;
    }
    cm->GetSyslogPtr()[0] = '\0';
    // The configuration manager writes the lines of the XML CLI's requests.
    if (build() && request.GetRemoteMbxId() == MBX_XSHELL)
        cm->CommitSyslogMsg();
    cm->GetSyslogPtr()[0] = '\0';
}

void WncCmBase::SendTimeoutResponse(const NmsMailboxMsg& request) {
    _nms_buffer_t in;
    _nms_message_header_t req;
    ReadMessageHeader(request.GetPayload(), request.GetPayloadLen(), in, req);
    _nms_message_header_t answer;
    memset(&answer, 0, sizeof answer);
    answer.m_SessionId = req.m_SessionId;
    answer.m_TransactionId = req.m_TransactionId;
    answer.m_OpStatus = NMS_OPERATION_STATUS_TIMEOUT;
    switch (req.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            answer.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
            break;
        case NMS_OPERATION_TYPE_SET_REQUEST:
            answer.m_OperationType = NMS_OPERATION_TYPE_SET_RESPONSE;
            break;
        default:
            answer.m_OperationType = NMS_OPERATION_TYPE_NO_OPERATION;
    }
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &answer);
    UcommMailBoxMsg msg(NmsBufSize(&out));
    msg.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    int32_t r =
        m_pLocalMailBox == nullptr
            ? QRET_NOT_INIT
            : m_pLocalMailBox->SendMsg(request.GetRemoteNodeType(), request.GetRemoteNodeInstance(),
                                       request.GetRemoteMbxId(), &msg, UnreliableOptions(), false);
    if (r != 0)
        CFG_ERROR("WncCmBase::%s - can't send response. Ucomm failed %x", "SendTimeoutResponse",
                  static_cast<unsigned>(r));
}

int WncCmBase::RegisterForUpdate(short nodeType, short nodeInstance, unsigned short mailbox,
                                 NmsClassType_t classType, _NmsOperationType_t operation,
                                 uint64_t fieldMask, bool flag) {
    for (auto* o : m_UpdateObservers) {
        if (o->m_NodeType == nodeType && o->m_NodeInstance == nodeInstance &&
            o->m_MbxId == mailbox && o->m_ClassType == classType && o->m_OperationType == operation)
            return QRET_FAILED;
    }
    auto* o = new _nms_update_observer_t{nodeType,  nodeInstance, mailbox, classType,
                                         operation, fieldMask,    flag};
    m_UpdateObservers.push_back(o);
    return 0;
}

int WncCmBase::BroadcastUpdate(_nms_buffer_t& buf, const _nms_message_header_t& hdr,
                               uint64_t fieldMask, bool flag) {
    for (auto* o : m_UpdateObservers) {
        if (o->m_ClassType != hdr.m_Id.m_ClassType || o->m_OperationType != hdr.m_OperationType ||
            o->m_Flag != flag || (o->m_FieldMask & fieldMask) == 0)
            continue;
        const char* cls = ToString(o->m_ClassType);
        const char* op = ToString(o->m_OperationType);
        CFG_TRACE(NMS_TRFLG, "WncCmBase::%s - Tx UpdMsg to [Mbx= %s, Class= %s, OpType= %s]",
                  "BroadcastUpdate", MbxName(static_cast<int16_t>(o->m_MbxId)), cls ? cls : "?",
                  op ? op : "?");
        SendMsg(o->m_NodeType, o->m_NodeInstance, static_cast<short>(o->m_MbxId),
                reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    }
    return 0;
}

}  // namespace Quor
