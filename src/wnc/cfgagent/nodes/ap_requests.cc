// Requests to APs, their answers and time-outs, operators' changes of AP rows, the AP
// notifications to the daemons and broadcasts to every online AP.
#include <sched.h>
#include <string.h>

#include <new>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_manager.h"
#include "ap_radios.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr uint32_t kPendingPasses = 50;
// The daemons that get every AP-record notification.
const int16_t kAtsObservers[] = {6, 26, 95, 41, 73, 113};

const Options_t* ReliableOptions() {
    static const Options_t options = {UCOMM_RELIABLE, 20, false};
    return &options;
}

void SetApNaming(_nms_message_header_t& h, uint16_t nodeId, uint32_t cls) {
    h.m_Id.m_PlatformType = NMS_NODE_TYPE_AP;
    h.m_Id.m_PlatformNumber = nodeId;
    h.m_Id.m_InstanceId = nodeId;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(cls);
}

// The header and record of a saved request.
bool ReadSaved(const NmsMailboxMsg& m, _nms_buffer_t& buf, _nms_message_header_t& h,
               _mib_ats_entry_t* rec) {
    if (m.GetPayload() == nullptr || !ReadMessageHeader(m.GetPayload(), m.GetPayloadLen(), buf, h))
        return false;
    if (rec != nullptr)
        nms_msg_ats_entry_read(&buf, rec);
    return true;
}

}  // namespace

size_t WncAtsMgr::PendingCount() {
    NmsMutexGuard guard(&m_Lock);
    return m_Pending.size();
}

bool WncAtsMgr::FilePending(uint16_t txid, const Pending& entry) {
    NmsMutexGuard guard(&m_Lock);
    if (m_Pending.count(txid) != 0)
        return false;
    entry.msg->SetTic(kPendingPasses);
    m_Pending[txid] = entry;
    return true;
}

int WncAtsMgr::SendToAp(int16_t commNodeId, _nms_buffer_t& buf, bool reliable) {
    uint32_t size = NmsBufSize(&buf);
    auto* m = new (std::nothrow) UcommMailBoxMsg(size);
    if (m == nullptr)
        return QRET_NO_MEMORY;
    m->SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), size);
    int32_t r;
    if (reliable) {
        uint32_t sent = 0;
        r = m_pLocalMbx->SendReliableMsg(NMS_NODE_TYPE_AP, commNodeId, MBX_AP_AGENT, m,
                                         ReliableOptions(), &sent);
    } else {
        r = m_pLocalMbx->SendMsg(NMS_NODE_TYPE_AP, commNodeId, MBX_AP_AGENT, m, UnreliableOptions(),
                                 false);
    }
    delete m;
    return r == 0 ? 0 : QRET_SEND_FAILED;
}

int WncAtsMgr::SendSetRequest(int16_t commNodeId, _nms_message_header_t& hdr,
                              const _mib_ats_entry_t& record, bool keepPending) {
    static const char* kFn = "SendSetRequest";
    _nms_message_header_t h = hdr;
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_MoreFlag = 0;
    h.m_Version = 4101;
    h.m_OperationType = NMS_OPERATION_TYPE_SET_REQUEST;
    SetApNaming(h, static_cast<uint16_t>(record.m_NodeId), NMS_CLASS_TYPE_ATS_ENTRY);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_ats_entry_write(&buf, &record);
    if (keepPending) {
        auto* payload = new (std::nothrow) UcommMailBoxMsg(NmsBufSize(&buf));
        if (payload == nullptr) {
            CFG_ERROR("WncAtsMgr::%s -> Unable to allocate memory UcommMailBoxMsg", kFn);
            return QRET_NO_MEMORY;
        }
        payload->SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
        auto* own = new (std::nothrow) NmsMailboxMsg(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
        if (own == nullptr) {
            delete payload;
            return QRET_NO_MEMORY;
        }
        if (!FilePending(h.m_TransactionId,
                         {own, true, h.m_TransactionId, static_cast<uint16_t>(record.m_NodeId),
                          static_cast<uint16_t>(commNodeId)})) {
            CFG_ERROR("WncAtsMgr::%s -> Fail to insert", kFn);
            delete own;
            SendToAp(commNodeId, buf, true);
            return QRET_NOT_INIT;
        }
    }
    int r = SendToAp(commNodeId, buf, true);
    if (r != 0) {
        CFG_ERROR("WncAtsMgr::%s -> can't send set request to AP %d: %x", kFn, record.m_NodeId, r);
        if (keepPending) {
            NmsMutexGuard guard(&m_Lock);
            auto it = m_Pending.find(h.m_TransactionId);
            if (it != m_Pending.end()) {
                delete it->second.msg;
                m_Pending.erase(it);
            }
        }
    }
    return r;
}

int WncAtsMgr::SendGetRequestToAts(uint16_t nodeId, uint16_t commNodeId) {
    static const char* kFn = "SendGetRequestToAts";
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> m_pLocalMbx == NULL", kFn);
        return QRET_NOT_INIT;
    }
    _nms_message_header_t h{};
    h.m_TransactionId = static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
    h.m_OperationType = NMS_OPERATION_TYPE_GET_REQUEST;
    h.m_Version = 4101;
    SetApNaming(h, nodeId, NMS_CLASS_TYPE_ATS_ENTRY);
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    auto* payload = new (std::nothrow) UcommMailBoxMsg(NmsBufSize(&buf));
    if (payload == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> Unable to allocate memory for UcommMailBoxMsg", kFn);
        return QRET_NO_MEMORY;
    }
    payload->SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    auto* own = new (std::nothrow) NmsMailboxMsg(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
    if (own == nullptr) {
        delete payload;
        CFG_ERROR("WncAtsMgr::%s -> Unable to allocate memory for NmsMailboxMsg", kFn);
        return QRET_NO_MEMORY;
    }
    if (!FilePending(h.m_TransactionId, {own, true, h.m_TransactionId, nodeId, commNodeId})) {
        CFG_ERROR("WncAtsMgr::%s -> Fail to insert", kFn);
        delete own;
        return QRET_NOT_INIT;
    }
    int r = SendToAp(static_cast<int16_t>(commNodeId), buf, true);
    if (r != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Unable to send get request to ATS %d", kFn, nodeId);
        NmsMutexGuard guard(&m_Lock);
        auto it = m_Pending.find(h.m_TransactionId);
        if (it != m_Pending.end()) {
            delete it->second.msg;
            m_Pending.erase(it);
        }
    }
    return r;
}

int WncAtsMgr::SendGetResponse(const NmsMailboxMsg& requester, const _nms_message_header_t& hdr,
                               _mib_ats_entry_t* record, _NmsOperationStatus_t status, uint8_t more,
                               _NmsOperationType_t operation) {
    _nms_message_header_t h = hdr;
    h.m_MoreFlag = more;
    h.m_OpStatus = status;
    h.m_OperationType = operation;
    h.m_NumOfRecords = status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE || record == nullptr ? 0 : 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    if (record != nullptr) {
        record->m_FieldMask = ~0ULL;
        nms_msg_ats_entry_write(&buf, record);
    }
    uint32_t size = NmsBufSize(&buf);
    UcommMailBoxMsg m(size);
    m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), size);
    UcommMailBox* mbx = m_pLocalMbx ? m_pLocalMbx : WncConfigMgr::Instance()->GetMailbox();
    if (mbx == nullptr)
        return QRET_NOT_INIT;
    int32_t r;
    if (requester.GetRemoteNodeType() == NMS_NODE_TYPE_AP) {
        uint32_t sent = 0;
        r = mbx->SendReliableMsg(requester.GetRemoteNodeType(), requester.GetRemoteNodeInstance(),
                                 requester.GetRemoteMbxId(), &m, ReliableOptions(), &sent);
    } else {
        r = mbx->SendMsg(requester.GetRemoteNodeType(), requester.GetRemoteNodeInstance(),
                         requester.GetRemoteMbxId(), &m, UnreliableOptions(), false);
    }
    if (r != 0) {
        CFG_ERROR("%s - can't send get response", "SendGetResponse");
        return r;
    }
    sched_yield();
    return 0;
}

int WncAtsMgr::SendAtsNotification(const _mib_ats_entry_t& record, _NmsOperationType_t op,
                                   int16_t onlyMailbox) {
    if (m_pLocalMbx == nullptr)
        return QRET_NOT_INIT;
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_ATS_ENTRY, static_cast<uint16_t>(record.m_NodeId));
    SetApNaming(h, static_cast<uint16_t>(record.m_NodeId), NMS_CLASS_TYPE_ATS_ENTRY);
    h.m_NumOfRecords = 1;
    _mib_ats_entry_t rec = record;
    rec.m_FieldMask = ~0ULL;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_ats_entry_write(&buf, &rec);
    uint32_t size = NmsBufSize(&buf);
    UcommMailBoxMsg m(size);
    m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), size);
    if (onlyMailbox != 0) {
        m_pLocalMbx->SendMsg(0, 0, onlyMailbox, &m, UnreliableOptions(), false);
        return 0;
    }
    for (int16_t mbx : kAtsObservers)
        m_pLocalMbx->SendMsg(0, 0, mbx, &m, UnreliableOptions(), false);
    return 0;
}

int WncAtsMgr::ResyncEntryWithWncreg(_nms_buffer_t& buf) {
    _mib_ats_entry_t req{};
    nms_msg_ats_entry_read(&buf, &req);
    uint16_t id = FindNmsNodeId(req.m_CommNodeId);
    _mib_ats_entry_t rec{};
    rec.m_NodeId = id;
    rec.m_FieldMask = M_ATS_ENTRY_NODE_ID;
    if (id == 0 || GetEntry(rec) != 0)
        return QRET_NO_ENTRY;
    if (rec.m_OperationalState == OPERATIONAL_STATE_ENABLED &&
        rec.m_AvailabilityStatus == AVAIL_STATUS_ONLINE)
        SendAtsNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF, MBX_WNCREG);
    return 0;
}

int WncAtsMgr::CreateUpdateEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 _nms_buffer_t& buf) {
    static const char* kFn = "CreateUpdateEntry";
    _NmsOperationType_t answerOp = hdr.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST
                                       ? NMS_OPERATION_TYPE_SET_RESPONSE
                                       : NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> WncAtsMgr has not been initialized.", kFn);
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_OTHER_ERROR, 0, answerOp);
    }
    _mib_ats_entry_t req{};
    nms_msg_ats_entry_read(&buf, &req);
    const uint64_t keys =
        M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_COMM_NODE_ID | M_ATS_ENTRY_SERIAL_NUMBER;
    // Shutting down with no key at all is the reboot of every AP; a request that names
    // one AP, by any key, reboots that AP alone.
    if ((req.m_FieldMask & keys) == 0 && (req.m_FieldMask & M_ATS_ENTRY_ADMINISTRATIVE_STATE) &&
        req.m_AdministrativeState == ADMIN_STATE_SHUTTING_DOWN) {
        RebootAll();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_SUCCESS, 0, answerOp);
    }
    uint16_t id = 0;
    if (req.m_FieldMask & M_ATS_ENTRY_NODE_ID)
        id = static_cast<uint16_t>(req.m_NodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_COMM_NODE_ID)
        id = FindNmsNodeId(req.m_CommNodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)
        id = FindNodeIdFromSerialNumber(req.m_SerialNumber);
    // Everything is checked before anything is applied or sent.
    NosAtsAction action;
    action.SetSearchKey(id);
    if (id == 0 || action.Fetch() == 0) {
        Nos::instance().Commit();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0,
                               answerOp);
    }
    NosAts* row = action.GetFirst();
    uint16_t comm = static_cast<uint16_t>(row->commNodeId);
    bool online = row->availStatus == AVAIL_STATUS_ONLINE && comm != 0;
    Nos::instance().Commit();
    if (req.m_FieldMask & M_ATS_ENTRY_PARENT_ID) {
        uint16_t parent = static_cast<uint16_t>(req.m_ParentId);
        AtsTree probe = m_Tree;
        if (parent != 0 && !probe.Place(id, parent)) {
            CFG_ERROR("WncAtsMgr::%s -> AP %d can't hang below AP %d", kFn, id, parent);
            return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0,
                                   answerOp);
        }
    }
    req.m_NodeId = id;
    req.m_FieldMask |= M_ATS_ENTRY_NODE_ID;
    if (!online) {
        // An AP that is not reachable takes the change in its row alone.
        int r = SetEntry(req);
        if (r == 0 && (req.m_FieldMask & M_ATS_ENTRY_PARENT_ID))
            BuildAtsTree(id, static_cast<uint16_t>(req.m_ParentId));
        return SendGetResponse(msg, hdr, nullptr,
                               r == 0 ? NMS_OPERATION_STATUS_SUCCESS : MapqretToOpStatus(r), 0,
                               answerOp);
    }
    // Passed on to the AP under a fresh id of the agent's own; the requester's id is kept
    // in the entry so that requesters never collide with each other or with our own ids.
    auto* copy = new (std::nothrow) NmsMailboxMsg(msg);
    if (copy == nullptr)
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_RESOURCE_ERROR, 0, answerOp);
    uint16_t txid = 0;
    bool filed = false;
    for (int tries = 0; tries < 4096 && !filed; ++tries) {
        txid = static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
        filed = FilePending(txid, {copy, false, hdr.m_TransactionId, id, comm});
    }
    if (!filed) {
        delete copy;
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_RESOURCE_ERROR, 0, answerOp);
    }
    _nms_message_header_t out{};
    out.m_SessionId = hdr.m_SessionId;
    out.m_TransactionId = txid;
    int r = SendSetRequest(static_cast<int16_t>(comm), out, req, false);
    if (r != 0) {
        {
            NmsMutexGuard guard(&m_Lock);
            auto it = m_Pending.find(txid);
            if (it != m_Pending.end()) {
                delete it->second.msg;
                m_Pending.erase(it);
            }
        }
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_SEND_ERROR, 0, answerOp);
    }
    return 0;  // handled; the answer follows the AP's
}

int WncAtsMgr::DeleteEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    _mib_ats_entry_t req{};
    nms_msg_ats_entry_read(&buf, &req);
    uint16_t id = 0;
    if (req.m_FieldMask & M_ATS_ENTRY_NODE_ID)
        id = static_cast<uint16_t>(req.m_NodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)
        id = FindNodeIdFromSerialNumber(req.m_SerialNumber);
    NosAtsAction action;
    action.SetSearchKey(id);
    if (id == 0 || action.FetchForUpdate() == 0) {
        Nos::instance().Commit();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, 0,
                               NMS_OPERATION_TYPE_DELETE_RESPONSE);
    }
    if (action.GetFirst()->availStatus == AVAIL_STATUS_ONLINE) {
        Nos::instance().Commit();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_NODE_IN_SERVICE, 0,
                               NMS_OPERATION_TYPE_DELETE_RESPONSE);
    }
    action.DeleteSelected();
    Nos::instance().Commit();
    RemoveApRadioRows(id);
    {
        NmsMutexGuard guard(&m_Lock);
        m_Names.erase(id);
        m_InService.erase(id);
        auto s = m_Siblings.find(id);
        if (s != m_Siblings.end()) {
            m_Siblings.erase(s->second);
            m_Siblings.erase(s);
        }
    }
    DeleteAtsFromTree(id);
    return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_SUCCESS, 0,
                           NMS_OPERATION_TYPE_DELETE_RESPONSE);
}

int WncAtsMgr::ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessAvcNotif";
    _mib_ats_entry_t rec{};
    nms_msg_ats_entry_read(&buf, &rec);
    uint16_t id = static_cast<uint16_t>(hdr.m_Id.m_InstanceId);
    if (id == 0)
        id = static_cast<uint16_t>(rec.m_NodeId);
    uint16_t comm = FindCommNodeId(id);
    // Only the AP itself speaks for its row.
    if (comm == 0 || msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
        static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != comm) {
        CFG_ERROR("WncAtsMgr::%s -> notification for AP %d from node %d:%d refused", kFn, id,
                  msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
        return QRET_INVALID_PARAM;
    }
    bool wasEnabled = IsNodeOperated(id);
    if (rec.m_FieldMask & M_ATS_ENTRY_OPERATIONAL_STATE) {
        _mib_ats_entry_t change{};
        change.m_NodeId = id;
        change.m_OperationalState = rec.m_OperationalState;
        change.m_FieldMask = M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_OPERATIONAL_STATE;
        SetEntry(change);
    }
    NoteRadioState(id, comm, rec);
    if (!wasEnabled && rec.m_OperationalState == OPERATIONAL_STATE_ENABLED) {
        _mib_ats_entry_t fresh{};
        fresh.m_NodeId = id;
        fresh.m_FieldMask = M_ATS_ENTRY_NODE_ID;
        if (GetEntry(fresh) == 0)
            SendAtsNotification(fresh, NMS_OPERATION_TYPE_AVC_NOTIF);
        DumpTree();
    }
    return 0;
}

int WncAtsMgr::ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                             _nms_buffer_t& buf) {
    static const char* kFn = "ProcessResponseFromRemoteNode";
    Pending entry{};
    NmsMailboxMsg* saved = nullptr;
    {
        NmsMutexGuard guard(&m_Lock);
        auto it = m_Pending.find(hdr.m_TransactionId);
        if (it == m_Pending.end()) {
            CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> No outstanding request in the queue", kFn);
            return QRET_NO_ENTRY;
        }
        entry = it->second;
        // Answers count only from the AP the request went to.
        if (msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != entry.commNodeId) {
            CFG_ERROR("WncAtsMgr::%s -> answer %d from node %d:%d is not from AP %d", kFn,
                      hdr.m_TransactionId, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                      entry.commNodeId);
            return QRET_NO_ENTRY;
        }
        if (hdr.m_MoreFlag == 0)
            m_Pending.erase(it);
        saved = hdr.m_MoreFlag == 0 ? entry.msg : new NmsMailboxMsg(*entry.msg);
    }
    _nms_buffer_t sbuf;
    _nms_message_header_t sh{};
    _mib_ats_entry_t asked{};
    ReadSaved(*saved, sbuf, sh, &asked);
    _mib_ats_entry_t answered{};
    nms_msg_ats_entry_read(&buf, &answered);
    _NmsOperationStatus_t status = hdr.m_OpStatus;
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        uint32_t op = sh.m_OperationType;
        if (op == NMS_OPERATION_TYPE_SET_REQUEST || op == NMS_OPERATION_TYPE_CREATE_UPDATE_REQ) {
            asked.m_NodeId = entry.nodeId;
            asked.m_FieldMask |= M_ATS_ENTRY_NODE_ID;
            uint64_t mask = asked.m_FieldMask;
            if (SetEntry(asked) != 0) {
                status = NMS_OPERATION_STATUS_DB_FAILED;
                CFG_ERROR("WncAtsMgr::%s -> Failed to SetEntry. RetCode = %d", kFn, -1);
            } else {
                if (mask & M_ATS_ENTRY_DESCR)
                    AddIdNameToMap(entry.nodeId, asked.m_Descr);
                if (mask & M_ATS_ENTRY_PARENT_ID) {
                    BuildAtsTree(entry.nodeId, static_cast<uint16_t>(asked.m_ParentId));
                    DumpTree();
                }
            }
        } else if ((op == NMS_OPERATION_TYPE_GET_REQUEST ||
                    op == NMS_OPERATION_TYPE_GET_ALL_REQUEST) &&
                   entry.own) {
            bool wasEnabled = IsNodeOperated(entry.nodeId);
            _mib_ats_entry_t rec = answered;
            rec.m_NodeId = entry.nodeId;
            // The AP never renames itself, and its row's keys and transport id are ours.
            rec.m_FieldMask &=
                ~static_cast<uint64_t>(M_ATS_ENTRY_DESCR | M_ATS_ENTRY_UP_TIME |
                                       M_ATS_ENTRY_SERIAL_NUMBER | M_ATS_ENTRY_COMM_NODE_ID);
            rec.m_FieldMask |= M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_OPERATIONAL_STATE |
                               M_ATS_ENTRY_AVAILABILITY_STATUS;
            rec.m_AvailabilityStatus = AVAIL_STATUS_ONLINE;
            if (SetEntry(rec) != 0)
                status = NMS_OPERATION_STATUS_DB_FAILED;
            else if (!wasEnabled && rec.m_OperationalState == OPERATIONAL_STATE_ENABLED) {
                _mib_ats_entry_t fresh{};
                fresh.m_NodeId = entry.nodeId;
                fresh.m_FieldMask = M_ATS_ENTRY_NODE_ID;
                if (GetEntry(fresh) == 0)
                    SendAtsNotification(fresh, NMS_OPERATION_TYPE_AVC_NOTIF);
                DumpTree();
            }
            NoteApReportState(entry.nodeId, entry.commNodeId,
                              rec.m_OperationalState == OPERATIONAL_STATE_ENABLED);
        } else if (!(op == NMS_OPERATION_TYPE_GET_REQUEST ||
                     op == NMS_OPERATION_TYPE_GET_ALL_REQUEST)) {
            status = NMS_OPERATION_STATUS_UNSUPPORTED;
            CFG_ERROR("WncAtsMgr::%s ->Unsupported reponse for op = %d", kFn, op);
        }
    }
    int r = 0;
    if (!entry.own) {
        // Relayed: the requester gets the answer under its own transaction id.
        _nms_message_header_t h = hdr;
        h.m_TransactionId = entry.requesterTxId;
        h.m_SessionId = sh.m_SessionId;
        h.m_OpStatus = status;
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &h);
        nms_msg_ats_entry_write(&out, &answered);
        uint32_t size = NmsBufSize(&out);
        UcommMailBoxMsg m(size);
        m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&out)), size);
        if (m_pLocalMbx->SendMsg(saved->GetRemoteNodeType(), saved->GetRemoteNodeInstance(),
                                 saved->GetRemoteMbxId(), &m, UnreliableOptions(), false) != 0) {
            CFG_ERROR(
                "WncAtsMgr::%s - Unable to send mailbox message to the remote requestor. "
                "RetCode = %d",
                kFn, -1);
            r = QRET_SEND_FAILED;
        }
    }
    delete saved;
    return r;
}

void WncAtsMgr::CleanupOutStdRequests() {
    std::vector<NmsMailboxMsg*> expired;
    {
        NmsMutexGuard guard(&m_Lock);
        for (auto it = m_Pending.begin(); it != m_Pending.end();) {
            it->second.msg->Tic();
            if (it->second.msg->IsTimeout()) {
                if (it->second.own) {
                    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> own request %d to AP %d timed out",
                              "CleanupOutStdRequests", it->first, it->second.nodeId);
                    delete it->second.msg;
                } else {
                    expired.push_back(it->second.msg);
                }
                it = m_Pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (NmsMailboxMsg* m : expired) {
        SendTimeoutResponse(*m);
        delete m;
    }
}

void WncAtsMgr::SendTimeoutResponse(const NmsMailboxMsg& request) {
    _nms_buffer_t buf;
    _nms_message_header_t h{};
    if (!ReadSaved(request, buf, h, nullptr))
        return;
    _NmsOperationType_t op = h.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST
                                 ? NMS_OPERATION_TYPE_SET_RESPONSE
                                 : NMS_OPERATION_TYPE_CREATE_UPDATE_RESP;
    SendGetResponse(request, h, nullptr, NMS_OPERATION_STATUS_TIMEOUT, 0, op);
}

void WncAtsMgr::RemoveOutStdRequests(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    for (auto it = m_Pending.begin(); it != m_Pending.end();) {
        if (it->second.own && it->second.nodeId == nodeId) {
            delete it->second.msg;
            it = m_Pending.erase(it);
        } else {
            ++it;
        }
    }
}

int WncAtsMgr::RebootAp(const _mib_ats_entry_t& record) {
    _mib_ats_entry_t r{};
    r.m_NodeId = record.m_NodeId;
    r.m_CommNodeId = record.m_CommNodeId;
    r.m_AdministrativeState = ADMIN_STATE_SHUTTING_DOWN;
    r.m_FieldMask =
        M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_COMM_NODE_ID | M_ATS_ENTRY_ADMINISTRATIVE_STATE;
    _nms_message_header_t h{};
    h.m_TransactionId = static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
    int rc = SendSetRequest(static_cast<int16_t>(record.m_CommNodeId), h, r, true);
    if (rc != 0)
        CFG_ERROR("WncAtsMgr::%s -> can't reboot AP %d: %x", "RebootAp", record.m_NodeId, rc);
    return 0;
}

int WncAtsMgr::RebootAll() {
    std::vector<_mib_ats_entry_t> online;
    {
        NosAtsAction action;
        action.FetchAll();
        for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext()) {
            if (row->availStatus != AVAIL_STATUS_ONLINE || row->commNodeId == 0)
                continue;
            _mib_ats_entry_t r{};
            r.m_NodeId = static_cast<uint16_t>(row->id);
            r.m_CommNodeId = static_cast<uint16_t>(row->commNodeId);
            online.push_back(r);
        }
        Nos::instance().Commit();
    }
    for (auto& r : online)
        RebootAp(r);
    return 0;
}

int WncAtsMgr::BroadcastDifferentClassUpdates(uint32_t classType, _NmsOperationType_t op) {
    if (m_pLocalMbx == nullptr)
        return 0;
    std::vector<std::pair<uint16_t, uint16_t>> targets;
    {
        NosAtsAction action;
        action.FetchAll();
        for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
            if (row->availStatus == AVAIL_STATUS_ONLINE && row->commNodeId != 0)
                targets.emplace_back(static_cast<uint16_t>(row->id),
                                     static_cast<uint16_t>(row->commNodeId));
        Nos::instance().Commit();
    }
    int sent = 0;
    for (auto& [id, comm] : targets) {
        _nms_message_header_t h{};
        h.m_TransactionId =
            static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
        h.m_OperationType = op;
        h.m_Version = 4101;
        SetApNaming(h, id, classType);
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        if (SendToAp(static_cast<int16_t>(comm), buf, true) == 0)
            ++sent;
        else
            CFG_ERROR("%s - can't send %d update to ap", "BroadcastDifferentClassUpdates",
                      classType);
    }
    return sent;
}

}  // namespace Quor
