// AP connectivity: the row of each AP and its in-memory copy, the discovery order, and the
// runtime addresses the AP reports.
#include "WncCmApConnectivity.h"

#include <string.h>

#include <new>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "commit_effects.h"
#include "nodes/WncIfBaseMgr.h"
#include "nodes/ap_manager.h"
#include "pending_ap_requests.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kEntryExists = static_cast<int32_t>(0xFFF50015);
// The AP's connectivity row is that of its first interface.
constexpr uint16_t kIfIndex = 1;

}  // namespace

WncCmApConnectivity* WncCmApConnectivity::Instance() {
    static WncCmApConnectivity instance;
    return &instance;
}

WncCmApConnectivity::WncCmApConnectivity() {
    pthread_mutex_init(&m_Lock, nullptr);
}

WncCmApConnectivity::~WncCmApConnectivity() {
    pthread_mutex_destroy(&m_Lock);
}

int WncCmApConnectivity::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    // The in-memory copies of the stored rows.
    std::map<uint16_t, _mib_ap_connectivity_t> records;
    NosApConnectivityAction all;
    if (all.FetchAll() > 0) {
        for (NosApConnectivity* row = all.GetFirst(); row != nullptr; row = all.GetNext()) {
            _mib_ap_connectivity_t rec;
            memset(&rec, 0, sizeof rec);
            row->CopyTo(rec);
            rec.m_NodeName = nullptr;
            records[rec.m_NodeId] = rec;
        }
    }
    Nos::instance().EndRead();
    NmsMutexGuard guard(&m_Lock);
    m_Records.swap(records);
    return 0;
}

int WncCmApConnectivity::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                    _nms_buffer_t& buf) {
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE ||
        hdr.m_OperationType == NMS_OPERATION_TYPE_SET_RESPONSE)
        return ProcessGetResponse(hdr, msg, buf);
    return WncCmBase::ProcessMsg(msg, hdr, buf);
}

// The AP's answer to a request of this module: only from the AP the request went to; a GET
// answer's runtime addresses go into the in-memory record.
int WncCmApConnectivity::ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                            _nms_buffer_t& buf) {
    static const char* kFn = "ProcessGetResponse";
    uint16_t nodeId = 0;
    if (!PendingAp::RequestedAp(m_OutStdRequests, m_OutStdRequestsMutex, hdr.m_TransactionId,
                                nodeId))
        return QRET_NO_ENTRY;
    if (!PendingAp::FromRequestedAp(msg, nodeId, "WncCmApConnectivity", kFn))
        return QRET_INVALID_PARAM;
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE &&
        hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS && hdr.m_NumOfRecords > 0) {
        _mib_ap_connectivity_t rec;
        memset(&rec, 0, sizeof rec);
        nms_msg_ap_connectivity_read(&buf, &rec);
        if (!NmsBufOverrun(buf)) {
            NmsMutexGuard guard(&m_Lock);
            auto r = m_Records.find(nodeId);
            if (r != m_Records.end()) {
                uint64_t m = rec.m_FieldMask;
                if (m & M_AP_CONNECTIVITY_RUNTIME_IP_ADDR)
                    r->second.m_RuntimeIpAddr = rec.m_RuntimeIpAddr;
                if (m & M_AP_CONNECTIVITY_RUNTIME_NET_MASK)
                    r->second.m_RuntimeNetMask = rec.m_RuntimeNetMask;
                if (m & M_AP_CONNECTIVITY_RUNTIME_GATEWAY_ADDR)
                    r->second.m_RuntimeGatewayAddr = rec.m_RuntimeGatewayAddr;
                if (m & M_AP_CONNECTIVITY_RUNTIME_DISCOVERY_STATE)
                    r->second.m_RuntimeDiscoveryState = rec.m_RuntimeDiscoveryState;
            }
        }
    }
    if (hdr.m_MoreFlag == 0)
        ForgetPending(hdr.m_TransactionId);
    return 0;
}

int WncCmApConnectivity::CreateDefaultConnectivity(uint16_t nodeId, uint16_t commNodeId) {
    {
        NmsMutexGuard guard(&m_Lock);
        if (m_Records.count(nodeId) != 0)
            return kEntryExists;
    }
    _mib_ap_connectivity_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = ~uint64_t{0};
    rec.m_NodeId = nodeId;
    rec.m_IfIndex = kIfIndex;
    rec.m_CommNodeId = commNodeId;
    rec.m_ConfiguredDiscoveryOrder = DISCOVERY_FROM_L2_FIRST;
    NosApConnectivityAction act;
    act.SetSearchKey(static_cast<short>(nodeId), kIfIndex);
    int r = act.InsertUnique(&rec);
    if (r == 1) {
        // The record comes with its row, and goes when the row's change is undone: the AP's
        // creation stores its rows by one commit after this, which may fail.
        NmsMutexGuard guard(&m_Lock);
        m_Records[nodeId] = rec;
        OnUndo([this, nodeId] {
            NmsMutexGuard undoGuard(&m_Lock);
            m_Records.erase(nodeId);
        });
    }
    Nos::instance().CommitOrReport();
    if (r == 0) {
        // A row left from before: take it as it is.
        NosApConnectivityAction stored;
        stored.SetSearchKey(static_cast<short>(nodeId), kIfIndex);
        if (stored.Fetch() > 0)
            stored.GetFirst()->CopyTo(rec);
        Nos::instance().EndRead();
        rec.m_NodeName = nullptr;
        NmsMutexGuard guard(&m_Lock);
        m_Records[nodeId] = rec;
        return kEntryExists;
    }
    if (r != 1) {
        CFG_ERROR("WncCmApConnectivity::%s -> Unable to insert the connectivity of AP %d",
                  "CreateDefaultConnectivity", nodeId);
        return QRET_INSERT_FAILED;
    }
    return 0;
}

int WncCmApConnectivity::SetDiscoveryOrder(uint16_t nodeId, NmsDiscoveryOrder_t order, bool flag) {
    if (!HasConnectivity(nodeId)) {
        uint16_t comm = WncAtsMgr::Instance()->FindCommNodeId(nodeId);
        int r = CreateDefaultConnectivity(nodeId, comm);
        if (r != 0 && r != kEntryExists)
            return r;
    }
    NosApConnectivityAction act;
    act.SetSearchKey(static_cast<short>(nodeId), kIfIndex);
    if (act.FetchForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        return QRET_NO_ENTRY;
    }
    act.GetFirst()->m_DiscoveryOrder = static_cast<int16_t>(order);
    act.UpdateCurrentRow();
    // The record takes the order once its row has it.
    if (int c = CommitCode())
        return c;
    _mib_ap_connectivity_t rec;
    {
        NmsMutexGuard guard(&m_Lock);
        _mib_ap_connectivity_t& mem = m_Records[nodeId];
        mem.m_ConfiguredDiscoveryOrder = order;
        rec = mem;
    }
    if (flag)
        return 0;
    WncAtsMgr* ats = WncAtsMgr::Instance();
    if (!ats->IsNodeOperated(nodeId))
        return 0;
    rec.m_FieldMask = M_AP_CONNECTIVITY_NODE_ID | M_AP_CONNECTIVITY_IF_INDEX |
                      M_AP_CONNECTIVITY_CONFIGURED_DISCOVERY_ORDER;
    return SendToAp(nodeId, ats->FindCommNodeId(nodeId), rec, NMS_OPERATION_TYPE_SET_REQUEST, true);
}

int WncCmApConnectivity::GetDiscoveryOrder(uint16_t nodeId, NmsDiscoveryOrder_t& order,
                                           NmsApDiscoveryState_t& state) {
    NmsMutexGuard guard(&m_Lock);
    auto it = m_Records.find(nodeId);
    if (it == m_Records.end())
        return QRET_NO_ENTRY;
    order = it->second.m_ConfiguredDiscoveryOrder;
    state = it->second.m_RuntimeDiscoveryState;
    return 0;
}

uint32_t WncCmApConnectivity::GetApIpAddress(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    auto it = m_Records.find(nodeId);
    if (it == m_Records.end())
        return 0;
    return it->second.m_RuntimeIpAddr != 0 ? it->second.m_RuntimeIpAddr
                                           : it->second.m_ConfigureIpAddr;
}

bool WncCmApConnectivity::HasConnectivity(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    return m_Records.count(nodeId) != 0;
}

int WncCmApConnectivity::SendToAp(uint16_t nodeId, uint16_t commNodeId,
                                  const _mib_ap_connectivity_t& rec, _NmsOperationType_t op,
                                  bool keepPending) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr || m_pLocalMailBox == nullptr)
        return QRET_NOT_INIT;
    // A request kept for its answer goes under an id no other kept request holds.
    uint16_t txid =
        keepPending ? FreeTransactionId() : static_cast<uint16_t>(cm->GetNextAvailSeqNumber());
    _nms_message_header_t h =
        ObjectHeader(0, txid, op, NMS_NODE_TYPE_AP, nodeId, NMS_CLASS_TYPE_AP_CONNECTIVITY, nodeId);
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_ap_connectivity_write(&buf, &rec);
    if (keepPending) {
        auto* payload = new (std::nothrow) UcommMailBoxMsg(NmsBufSize(&buf));
        if (payload == nullptr)
            return QRET_NO_MEMORY;
        payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
        NmsMailboxMsg own(MBX_CONFIG, 0, 0, MBX_CONFIG, payload);
        int filed = FilePending(txid, own);
        // The id is still held only when every id is.
        if (filed != 0)
            return filed == QRET_NOT_INIT ? QRET_NO_RESOURCE : filed;
    }
    int r = SendNmsBuffer(m_pLocalMailBox, NMS_NODE_TYPE_AP, static_cast<int16_t>(commNodeId),
                          MBX_AP_AGENT, buf, true);
    if (r != 0 && keepPending)
        ForgetPending(txid);
    return r;
}

int WncCmApConnectivity::PopulateRemoteNodeIp(uint16_t nodeId, uint16_t commNodeId) {
    _mib_ap_connectivity_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_NodeId = nodeId;
    rec.m_IfIndex = kIfIndex;
    rec.m_FieldMask = M_AP_CONNECTIVITY_NODE_ID | M_AP_CONNECTIVITY_IF_INDEX;
    return SendToAp(nodeId, commNodeId, rec, NMS_OPERATION_TYPE_GET_REQUEST, true);
}

int WncCmApConnectivity::RemoveConnectivityFromDb(uint16_t nodeId) {
    NosApConnectivityAction act;
    act.SetSearchKey(static_cast<short>(nodeId), kIfIndex);
    int n = act.FetchForUpdate();
    if (n > 0)
        act.DeleteSelected();
    // The record goes with its row: a removal the database could not store keeps both.
    if (Nos::instance().Commit()) {
        NmsMutexGuard guard(&m_Lock);
        m_Records.erase(nodeId);
    }
    return n > 0 ? 0 : QRET_NO_ENTRY;
}

}  // namespace Quor
