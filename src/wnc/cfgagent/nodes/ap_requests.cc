// Requests to APs, their answers and time-outs, operators' changes of AP rows, the AP
// notifications to the daemons and broadcasts to every online AP.
#include <sched.h>
#include <string.h>

#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "WncConfigMgr.h"
#include "WncIf802Mgr.h"
#include "WncInterfaceMgr.h"
#include "WncIpAddrMgr.h"
#include "agent_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "ap_radio_calls.h"
#include "ap_radios.h"
#include "ap_row_facts.h"
#include "audit/audit_line.h"
#include "modules/system/WncCmPacketCapture.h"
#include "modules/system/WncCmUpgradeReq.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncStatMgr.h"
#include "nms/nms_registry.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr uint32_t kPendingPasses = 50;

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

uint16_t WncAtsMgr::FreeTransactionId() {
    NmsMutexGuard guard(&m_Lock);
    return WncConfigMgr::Instance()->GetNextFreeSeqNumber(
        m_Pending.size(), [&](uint16_t txid) { return m_Pending.count(txid) != 0; });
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
    h.m_NumOfRecords = 1;  // the AP record follows the header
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
                ErasePending(it);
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
    h.m_TransactionId = FreeTransactionId();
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
            ErasePending(it);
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
    AnswerCommitFailure(h);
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
    static const char* kFn = "SendAtsNotification";
    if (m_pLocalMbx == nullptr)
        return QRET_NOT_INIT;
    // The header names the controller's AP table, not the AP: the record says which.
    _nms_message_header_t h{};
    h.m_OperationType = op;
    h.m_Id.m_PlatformType = NMS_NODE_TYPE_CONTROLLER;
    h.m_Id.m_PlatformNumber = 1;
    h.m_Id.m_ClassType = NMS_CLASS_TYPE_ATS_ENTRY;
    h.m_Id.m_InstanceId = 1;
    h.m_NumOfRecords = 1;
    _mib_ats_entry_t rec = record;
    rec.m_FieldMask |= M_ATS_ENTRY_COMM_NODE_ID | M_ATS_ENTRY_SERIAL_NUMBER |
                       M_ATS_ENTRY_OPERATIONAL_STATE | M_ATS_ENTRY_BEACON_COORDINATION_MODE |
                       M_ATS_ENTRY_AP_IP_ADDRESS;
    // The registrar's resync carries the record as it is; the daemons' notification also
    // the controller-wide b/g radio mode.
    if (onlyMailbox == 0) {
        rec.m_BgRadioMode = m_BgRadioMode;
        rec.m_FieldMask |= M_ATS_ENTRY_BG_RADIO_MODE;
    }
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_ats_entry_write(&buf, &rec);
    uint32_t size = NmsBufSize(&buf);
    UcommMailBoxMsg m(size);
    m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), size);
    if (onlyMailbox != 0) {
        int r = m_pLocalMbx->SendMsg(0, 0, onlyMailbox, &m, UnreliableOptions(), false);
        if (r != 0)
            CFG_ERROR("WncAtsMgr::%s - FAILED TO SEND NOTIFICATION to WNCREG %d. retCode = %x",
                      "SendAtsResyncWncReg", onlyMailbox, r);
        return r;
    }
    static const struct {
        int16_t mailbox;
        const char* error;
    } kObservers[] = {
        {6, "WncAtsMgr::%s - FAILED TO SEND NOTIFICATION to WNCREG %d. retCode = %x"},
        {26, "WncAtsMgr::%s -> Fail to send message to COORD mailbox %d. retCode = %x"},
        {95, "WncAtsMgr::%s -> Fail to send message to Aeroscout agent mailbox %d. retCode = %x"},
        {41, "WncAtsMgr::%s -> Fail to send message to Hostapd mailbox %d. retCode = %x"},
        {73, "WncAtsMgr::%s -> Fail to send message to SMM mailbox %d. retCode = %x"},
        {113, "WncAtsMgr::%s -> Fail to send message to diagd mailbox %d. retCode = %x"},
    };
    int r = 0;
    for (const auto& o : kObservers) {
        r = m_pLocalMbx->SendMsg(0, 0, o.mailbox, &m, UnreliableOptions(), false);
        if (r != 0)
            CFG_ERROR(o.error, kFn, o.mailbox, r);
    }
    return r;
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
    AtsEntryTexts owned(rec);
    if (rec.m_OperationalState == OPERATIONAL_STATE_ENABLED &&
        rec.m_AvailabilityStatus == AVAIL_STATUS_ONLINE)
        SendAtsNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF, MBX_WNCREG);
    return 0;
}

namespace {

// Appends the audit line of a change of the AP's row (old values from the row as it
// stands) to the configuration manager's audit-line buffer.
void AppendAuditLine(uint16_t id, _NmsOperationType_t op, const _mib_ats_entry_t& asked,
                     bool withOld) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm == nullptr)
        return;
    NosAtsAction action;
    action.SetSearchKey(id);
    _mib_ats_entry_t old{};
    bool found = withOld && action.Fetch() > 0;
    if (found)
        action.GetFirst()->CopyTo(old);
    _mib_ats_entry_t written = asked;
    nms_build_syslog(cm->GetSyslogPtr(), NMS_CLASS_TYPE_ATS_ENTRY, op, &written,
                     found ? &old : nullptr);
    Nos::instance().EndRead();
}

bool IsMimo2x2OnAf(uint32_t hw) {
    return hw == RN_22 || hw == RN_24 || hw == RN_25 || hw == RN_25i || hw == RN_22i || hw == SK01x;
}

}  // namespace

_NmsOperationStatus_t WncAtsMgr::CheckAtsChange(const _mib_ats_entry_t& req,
                                                const _mib_ats_entry_t& stored, std::string& text,
                                                bool& setResponse) {
    static const char* kFn = "CreateUpdateEntry";
    uint16_t id = static_cast<uint16_t>(stored.m_NodeId);
    uint64_t m = req.m_FieldMask;
    if ((m & M_ATS_ENTRY_SERIAL_NUMBER) && req.m_SerialNumber != nullptr &&
        stored.m_SerialNumber != nullptr &&
        strcmp(req.m_SerialNumber, stored.m_SerialNumber) != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Serial Number not the same = %s", kFn, req.m_SerialNumber);
        text = "Error: Mac Address of an AP cannot be modified.";
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    if ((m & M_ATS_ENTRY_AP_HW_TYPE) && stored.m_AvailabilityStatus == AVAIL_STATUS_ONLINE) {
        text = "Error: HW model of an AP is not allowed to be modified for on-lie AP.";
        setResponse = true;
        return NMS_OPERATION_STATUS_NODE_IN_SERVICE;
    }
    if ((m & M_ATS_ENTRY_PARENT_ID) && req.m_ParentId != 0) {
        uint16_t parent = static_cast<uint16_t>(req.m_ParentId);
        AtsTree probe = m_Tree;
        if (parent == id) {
            text = "Error: Parent AP ID cannot be same as AP ID.";
            return NMS_OPERATION_STATUS_INVALID_PARAMETER;
        }
        // Neither its child nor any AP further below it.
        if (GetParentApId(parent) == id || !probe.Place(id, parent)) {
            text = "Error: Configure the correct parent AP for the Parent AP ID entered.";
            return NMS_OPERATION_STATUS_INVALID_PARAMETER;
        }
        if (GetApRole(parent) == AP_ROLE_ACCESS) {
            text = "Error: Parent AP chosen is an Access AP.";
            return NMS_OPERATION_STATUS_INVALID_PARAMETER;
        }
    }
    if ((m & M_ATS_ENTRY_POWER_SUPPLY_TYPE) &&
        (stored.m_ApHwType == RN_31 || stored.m_ApHwType == RN_32) &&
        req.m_PowerSupplyType != POWER_SUPPLY_802_3_AF) {
        CFG_ERROR("WncAtsMgr::%s -> PowerSupply of an RN30[%d] is not allowed to be modified.", kFn,
                  id);
        text = "Error: PowerSupply of an RN30 is not allowed to be modified.";
        setResponse = true;
        return NMS_OPERATION_STATUS_INVALID_PARAMETER;
    }
    return NMS_OPERATION_STATUS_SUCCESS;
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
    std::string refusal = AtsInputError(req);
    if (!refusal.empty()) {
        hdr.pm_ErrorDescr = refusal.c_str();
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0,
                               answerOp);
    }
    if ((req.m_FieldMask & keys) == 0) {
        CFG_ERROR("WncAtsMgr::%s -> Invalid field mask %llx, no key fields specified", kFn,
                  static_cast<unsigned long long>(req.m_FieldMask));
        return SendGetResponse(msg, hdr, nullptr, NMS_OPERATION_STATUS_INVALID_PARAMETER, 0,
                               answerOp);
    }
    // The alarm state alone is a report, not a change: stored and passed to SNMP only.
    if (req.m_FieldMask == (M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_ALARM_STATE)) {
        UpdateAlarmState(static_cast<uint16_t>(req.m_NodeId), req.m_AlarmState);
        return 0;
    }
    uint16_t id = 0;
    if (req.m_FieldMask & M_ATS_ENTRY_NODE_ID)
        id = static_cast<uint16_t>(req.m_NodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_COMM_NODE_ID)
        id = FindNmsNodeId(req.m_CommNodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)
        id = FindNodeIdFromSerialNumber(req.m_SerialNumber);
    ApRowFacts facts = ReadApRowFacts(id);
    if (!facts.found) {
        // An AP not known yet is created from the request (it needs its serial number).
        if (!(req.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)) {
            CFG_ERROR("WncAtsMgr::%s -> No serial number specified in Pre-configured ATS", kFn);
            return SendGetResponse(msg, hdr, nullptr, MapqretToOpStatus(QRET_INVALID_PARAM), 0,
                                   answerOp);
        }
        return CreatePreconfiguredAp(msg, hdr, req, answerOp, false);
    }
    // Everything is checked before anything is applied or sent.
    _mib_ats_entry_t stored{};
    stored.m_NodeId = id;
    stored.m_SerialNumber = facts.serial.c_str();
    stored.m_ApHwType = static_cast<NmsAtsHwType_t>(facts.hwType);
    stored.m_AvailabilityStatus = static_cast<NmsAvailabilityStatus_t>(facts.availStatus);
    req.m_NodeId = id;
    req.m_FieldMask |= M_ATS_ENTRY_NODE_ID;
    bool roleChanged = (req.m_FieldMask & M_ATS_ENTRY_AP_ROLE) && req.m_ApRole != facts.role;
    if (roleChanged && req.m_ApRole != AP_ROLE_WIRELESS) {
        // Only a wireless AP has a parent.
        req.m_ParentId = 0;
        memset(req.m_ParentMac.data, 0, sizeof req.m_ParentMac.data);
        req.m_FieldMask |= M_ATS_ENTRY_PARENT_MAC | M_ATS_ENTRY_PARENT_ID;
    }
    std::string text;
    bool setResponse = false;
    _NmsOperationStatus_t refused = CheckAtsChange(req, stored, text, setResponse);
    if (refused != NMS_OPERATION_STATUS_SUCCESS) {
        _nms_message_header_t h = hdr;
        h.pm_ErrorDescr = text.empty() ? nullptr : text.c_str();
        return SendGetResponse(msg, h, nullptr, refused, 0,
                               setResponse ? NMS_OPERATION_TYPE_SET_RESPONSE : answerOp);
    }
    uint16_t comm = facts.commNodeId;
    if (req.m_FieldMask & M_ATS_ENTRY_CONFIGURED_DISCOVERY_ORDER) {
        int r = ApRadio::SetDiscoveryOrder(id, req.m_ConfiguredDiscoveryOrder, false);
        if (r != 0)
            return SendGetResponse(msg, hdr, nullptr, MapqretToOpStatus(r), 0, answerOp);
    }
    if ((req.m_FieldMask & M_ATS_ENTRY_ENCRYPTION) && req.m_Encryption != facts.encryption) {
        _mib_ats_entry_t n = req;
        n.m_SerialNumber = facts.serial.c_str();
        SendCreateNotification(n);
    }
    bool treeChanged = false;
    if (roleChanged) {
        treeChanged = true;
        if (req.m_ApRole != AP_ROLE_ACCESS) {
            // Its A radio now carries the backhaul: that radio leaves its ESS bindings.
            uint16_t n = EssRadio::NumOfIfEntries(id);
            for (uint16_t radio = 1; radio <= n; ++radio)
                if (EssRadio::IfMode(id, radio) == ATS_CONFIG_A_MODE) {
                    LeaveEss(id, radio);
                    break;
                }
        }
        _mib_ats_entry_t n = req;
        n.m_SerialNumber = facts.serial.c_str();
        SendCreateNotification(n);
    }
    if ((req.m_FieldMask & M_ATS_ENTRY_PARENT_ID) && req.m_ParentId != 0) {
        treeChanged = true;
        uint16_t parent = static_cast<uint16_t>(req.m_ParentId);
        if (uint16_t channel = ApRadio::GetWbsChannel(parent))
            ApRadio::SetWbsChannel(channel, id);
        ApRadio::GetParentMac(parent, req.m_ParentMac.data);
        req.m_FieldMask |= M_ATS_ENTRY_PARENT_MAC;
    }
    if ((req.m_FieldMask & M_ATS_ENTRY_POWER_SUPPLY_TYPE) &&
        req.m_PowerSupplyType == POWER_SUPPLY_802_3_AF && IsMimo2x2OnAf(facts.hwType))
        ApRadio::SetMimoMode(id, NMS_MIMO_MODE_2X2);
    req.m_FieldMask &= ~static_cast<uint64_t>(M_ATS_ENTRY_SERIAL_NUMBER);

    if (comm != 0 && facts.operState == OPERATIONAL_STATE_ENABLED) {
        // Passed on to the AP under a fresh id of the agent's own; the requester's id is
        // kept in the entry so that requesters never collide with each other or with our
        // own ids.  The entry keeps the change as sent, to be stored when the AP confirms.
        _nms_buffer_t saved;
        NmsBufInitForWriting(&saved);
        _nms_message_header_t sh = hdr;
        sh.pm_ErrorDescr = nullptr;
        nms_msg_hdr_write(&saved, &sh);
        nms_msg_ats_entry_write(&saved, &req);
        auto* payload = new (std::nothrow) UcommMailBoxMsg(NmsBufSize(&saved));
        NmsMailboxMsg* copy = nullptr;
        if (payload != nullptr) {
            payload->SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&saved)), NmsBufSize(&saved));
            copy = new (std::nothrow)
                NmsMailboxMsg(msg.GetLocalMbxId(), msg.GetRemoteNodeType(),
                              msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(), payload);
            if (copy == nullptr)
                delete payload;
        }
        if (copy == nullptr) {
            CFG_ERROR("WncAtsMgr::%s -> Unable to allocate memory", kFn);
            return SendGetResponse(msg, hdr, &req, NMS_OPERATION_STATUS_RESOURCE_ERROR, 0,
                                   answerOp);
        }
        uint16_t txid = 0;
        bool filed = false;
        for (int tries = 0; tries < WncConfigMgr::kTransactionIds && !filed; ++tries) {
            txid = static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
            filed = FilePending(txid, {copy, false, hdr.m_TransactionId, id, comm});
        }
        if (!filed) {
            CFG_ERROR("WncAtsMgr::%s -> Fail to insert", kFn);
            delete copy;
            return SendGetResponse(msg, hdr, &req, NMS_OPERATION_STATUS_RESOURCE_ERROR, 0,
                                   answerOp);
        }
        _nms_message_header_t out{};
        out.m_SessionId = hdr.m_SessionId;
        out.m_TransactionId = txid;
        if (SendSetRequest(static_cast<int16_t>(comm), out, req, false) == 0)
            return 0;  // handled; the change is stored and answered with the AP's answer
        NmsMutexGuard guard(&m_Lock);
        auto it = m_Pending.find(txid);
        if (it != m_Pending.end()) {
            delete it->second.msg;
            ErasePending(it);
        }
    }
    CFG_TRACE(NMS_TRFLG,
              "WncAtsMgr::%s -> Can't forward set to remote ATS NMS Node = %d (CommNode = %d)", kFn,
              id, comm);
    AppendAuditLine(id, NMS_OPERATION_TYPE_SET_REQUEST, req, true);
    int r = SetEntry(req);
    if (r == 0) {
        if (req.m_FieldMask & M_ATS_ENTRY_DESCR)
            AddIdNameToMap(id, req.m_Descr);
        if (req.m_FieldMask & M_ATS_ENTRY_PARENT_ID) {
            BuildAtsTree(id, static_cast<uint16_t>(req.m_ParentId));
            treeChanged = true;
        }
        if (treeChanged)
            DumpTree();
        if (ForwardAvcNotif(msg.GetRemoteMbxId(), msg.GetRemoteNodeType(),
                            static_cast<uint16_t>(msg.GetRemoteNodeInstance()), hdr.m_SessionId,
                            hdr.m_TransactionId, hdr.m_Id.m_InstanceId,
                            NMS_OPERATION_TYPE_AVC_NOTIF, req) != 0)
            CFG_ERROR("%s - can't forward AVC Notification to SNMP", kFn);
    } else if (WncConfigMgr* cm = WncConfigMgr::Instance()) {
        cm->GetSyslogPtr()[0] = '\0';  // nothing changed: no audit line
    }
    return SendGetResponse(
        msg, hdr, &req, r == 0 ? NMS_OPERATION_STATUS_SUCCESS : MapqretToOpStatus(r), 0, answerOp);
}

void WncAtsMgr::WriteConfirmedAuditLine(const NmsMailboxMsg& request, const _mib_ats_entry_t& asked,
                                        const std::function<bool()>& store) {
    if (WncConfigMgr::Instance() == nullptr) {
        store();
        return;
    }
    WncCmBase::WriteConfirmedAuditLine(request, [&] {
        AppendAuditLine(static_cast<uint16_t>(asked.m_NodeId), NMS_OPERATION_TYPE_SET_REQUEST,
                        asked, true);
        return store();
    });
}

int WncAtsMgr::RemoveApParts(uint16_t id, const char* name) {
    LeaveEss(id);
    WncStatMgr* stats = WncStatMgr::Instance();
    stats->RemoveInterfaceStatsForNode(NMS_NODE_TYPE_AP, id);
    stats->RemoveIf802StatsForNode(id);
    stats->RemoveRf6DiagStatsForNode(id);
    stats->RemoveRN30DiagStatsForNode(id);
    // The AP's standing alarms are cleared (logged and forwarded) before the rest of its
    // alarms go without a word.
    WncAlarmHandler* alarms = WncAlarmHandler::Instance();
    alarms->ClearApSoftwareVersionMismatch(id);
    alarms->ClearAtsDown(id, name);
    alarms->RemoveAlarmsForNode(NMS_NODE_TYPE_AP, id);
    int wired = WncInterfaceMgr::Instance()->RemoveInterfaceFromDb(NMS_NODE_TYPE_AP, id);
    int radios = WncIf802Mgr::Instance()->RemoveInterfaceFromDb(id);
    RemoveApRadioRows(id);  // antenna capabilities, connectivity, topology
    int ips = WncIpAddrMgr::Instance()->RemoveIpAddrFromDb(NMS_NODE_TYPE_AP, id);
    for (int r : {wired, radios, ips})
        if (r != 0 && r != QRET_NO_ENTRY)
            return r;
    return 0;
}

int WncAtsMgr::DeleteEntry(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "DeleteEntry";
    const _NmsOperationType_t answerOp = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    auto refuse = [&](_NmsOperationStatus_t status, const char* text) {
        _nms_message_header_t h = hdr;
        h.pm_ErrorDescr = text;
        return SendGetResponse(msg, h, nullptr, status, 0, answerOp);
    };
    if (m_pLocalMbx == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> WncAtsMgr has not been initialized.", kFn);
        return refuse(NMS_OPERATION_STATUS_OTHER_ERROR, nullptr);
    }
    _mib_ats_entry_t req{};
    nms_msg_ats_entry_read(&buf, &req);
    if (!(req.m_FieldMask &
          (M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_COMM_NODE_ID | M_ATS_ENTRY_SERIAL_NUMBER))) {
        CFG_ERROR("Field Mask %llx in WncAtsMgr::%s does not set",
                  static_cast<unsigned long long>(req.m_FieldMask), kFn);
        return refuse(NMS_OPERATION_STATUS_INVALID_PARAMETER, nullptr);
    }
    uint16_t id = static_cast<uint16_t>(req.m_NodeId);
    if (req.m_FieldMask & M_ATS_ENTRY_COMM_NODE_ID)
        id = FindNmsNodeId(req.m_CommNodeId);
    else if (req.m_FieldMask & M_ATS_ENTRY_SERIAL_NUMBER)
        id = FindNodeIdFromSerialNumber(req.m_SerialNumber);
    if (id == 0 || !IfAtsEntryExists(id))
        return refuse(NMS_OPERATION_STATUS_NO_SUCH_INSTANCE, nullptr);
    if (IsNodeInService(id))
        return refuse(NMS_OPERATION_STATUS_NODE_IN_SERVICE, nullptr);
    if (WncCmPacketCapture::GetTotalProfilesForAp(id, nullptr) > 0)
        return refuse(NMS_OPERATION_STATUS_NODE_IN_SERVICE,
                      "Ap is being configured for packet capture.");
    // The other half of a two-radio unit goes first.
    if (uint16_t sibling = SiblingOf(id)) {
        if (IsNodeInService(sibling))
            return refuse(NMS_OPERATION_STATUS_NODE_IN_SERVICE, "SK02 AP sibling is online.");
        if (DeleteSK2SiblingEntry(sibling) != 0)
            return refuse(NMS_OPERATION_STATUS_DEL_DB_FAILED, "Failed to delete SK02 AP sibling");
    }
    if (RemoveApParts(id, req.m_Descr) != 0)
        return refuse(NMS_OPERATION_STATUS_DEL_DB_FAILED, nullptr);
    // The SNMP agent gets the row as it was, before it goes.
    req.m_NodeId = id;
    ForwardAvcNotif(msg.GetRemoteMbxId(), msg.GetRemoteNodeType(),
                    static_cast<uint16_t>(msg.GetRemoteNodeInstance()), hdr.m_SessionId,
                    hdr.m_TransactionId, hdr.m_Id.m_InstanceId, NMS_OPERATION_TYPE_DELETE_NOTIF,
                    req);
    int r = DeleteAtsEntry(id);
    if (r != 0)
        return refuse(MapqretToOpStatus(r), nullptr);
    SendDeleteNotification(req);
    WncCmUpgradeReq::Instance()->RemoveAtsMsgVersion(id);
    AppendAuditLine(id, hdr.m_OperationType, req, false);
    return SendGetResponse(msg, hdr, &req, NMS_OPERATION_STATUS_SUCCESS, 0, answerOp);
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
        // A class update's id answered as an AP record is no answer to it.
        if (entry.classType != NMS_CLASS_TYPE_ATS_ENTRY) {
            CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> No outstanding request in the queue", kFn);
            return QRET_NO_ENTRY;
        }
        // Answers count only from the AP the request went to.
        if (msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
            static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != entry.commNodeId) {
            CFG_ERROR("WncAtsMgr::%s -> answer %d from node %d:%d is not from AP %d", kFn,
                      hdr.m_TransactionId, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                      entry.commNodeId);
            return QRET_NO_ENTRY;
        }
        if (hdr.m_MoreFlag == 0)
            ErasePending(it);
        saved = hdr.m_MoreFlag == 0 ? entry.msg : new NmsMailboxMsg(*entry.msg);
    }
    if (entry.paced && hdr.m_MoreFlag == 0 &&
        hdr.m_OperationType == NMS_OPERATION_TYPE_SET_RESPONSE) {
        // Its id is free: the next waiting SET goes out before this row is written.
        SetAnswerAside(entry, saved, hdr);
        return 0;
    }
    // Any other answer comes after the rows of those set aside.
    FinishAnsweredPaced();
    _mib_ats_entry_t answered{};
    nms_msg_ats_entry_read(&buf, &answered);
    int r = FinishAnswer(entry, saved, hdr, answered);
    // The answer may have freed an id for a broadcast's SET still waiting.
    SendPacedSets();
    return r;
}

int WncAtsMgr::FinishAnswer(const Pending& entry, NmsMailboxMsg* saved, _nms_message_header_t& hdr,
                            _mib_ats_entry_t& answered) {
    static const char* kFn = "ProcessResponseFromRemoteNode";
    // A broadcast's answers come in runs: their rows are committed once per run (see
    // CommitHeldAnswers).
    if (entry.paced)
        Nos::instance().HoldCommits(true);
    _nms_buffer_t sbuf;
    _nms_message_header_t sh{};
    _mib_ats_entry_t asked{};
    ReadSaved(*saved, sbuf, sh, &asked);
    _NmsOperationStatus_t status = hdr.m_OpStatus;
    if (status == NMS_OPERATION_STATUS_SUCCESS) {
        uint32_t op = sh.m_OperationType;
        if (op == NMS_OPERATION_TYPE_SET_REQUEST || op == NMS_OPERATION_TYPE_CREATE_UPDATE_REQ) {
            asked.m_NodeId = entry.nodeId;
            asked.m_FieldMask |= M_ATS_ENTRY_NODE_ID;
            uint64_t mask = asked.m_FieldMask;
            if (mask & M_ATS_ENTRY_CONFIGURED_DISCOVERY_ORDER)
                ApRadio::SetDiscoveryOrder(entry.nodeId, asked.m_ConfiguredDiscoveryOrder, true);
            // The change is now the AP's: its audit line is written with it, once stored.
            bool stored = false;
            auto store = [&] { return stored = SetEntry(asked) == 0; };
            if (!entry.own)
                WriteConfirmedAuditLine(*saved, asked, store);
            else
                store();
            if (!stored) {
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
            else if (rec.m_OperationalState == OPERATIONAL_STATE_ENABLED) {
                if (!wasEnabled) {
                    _mib_ats_entry_t fresh{};
                    fresh.m_NodeId = entry.nodeId;
                    fresh.m_FieldMask = M_ATS_ENTRY_NODE_ID;
                    if (GetEntry(fresh) == 0) {
                        AtsEntryTexts owned(fresh);
                        SendAtsNotification(fresh, NMS_OPERATION_TYPE_AVC_NOTIF);
                        MakeAndSendServices(OPERATIONAL_STATE_ENABLED, fresh);
                    }
                    DumpTree();
                }
                WncCmUpgradeReq::Instance()->SetAtsMsgVersion(entry.nodeId, hdr.m_Version);
            } else {
                WncCmUpgradeReq::Instance()->RemoveAtsMsgVersion(entry.nodeId);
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
        AnswerCommitFailure(h);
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
    if (r == 0 && status == NMS_OPERATION_STATUS_SUCCESS) {
        bool ownSet = entry.own && (sh.m_OperationType == NMS_OPERATION_TYPE_SET_REQUEST ||
                                    sh.m_OperationType == NMS_OPERATION_TYPE_CREATE_UPDATE_REQ);
        _mib_ats_entry_t& told = ownSet ? asked : answered;
        told.m_NodeId = entry.nodeId;
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> Send AVC NOTIF for node %d", kFn, entry.nodeId);
        ForwardAvcNotif(saved->GetRemoteMbxId(), saved->GetRemoteNodeType(),
                        static_cast<uint16_t>(saved->GetRemoteNodeInstance()), hdr.m_SessionId,
                        hdr.m_TransactionId, hdr.m_Id.m_InstanceId, NMS_OPERATION_TYPE_AVC_NOTIF,
                        told);
    }
    delete saved;
    if (entry.paced) {
        Nos::instance().HoldCommits(false);
        ++m_HeldAnswers;
    }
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
                it = ErasePending(it);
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
    {
        NmsMutexGuard guard(&m_Lock);
        for (auto it = m_Pending.begin(); it != m_Pending.end();) {
            if (it->second.own && it->second.nodeId == nodeId) {
                delete it->second.msg;
                it = ErasePending(it);
            } else {
                ++it;
            }
        }
        // A broadcast's SET that has not gone yet goes the way of those sent.
        for (auto it = m_Paced.begin(); it != m_Paced.end();)
            it = it->record.m_NodeId == nodeId ? m_Paced.erase(it) : it + 1;
    }
    DropNoticesTo(nodeId);
    // So do the requests the interface, radio and connectivity modules made of the AP, each
    // under its module's own lock.
    WncInterfaceMgr::Instance()->RemoveOutStdRequests(NMS_NODE_TYPE_AP, nodeId);
    ApRadio::RemoveOutStdRequests(nodeId);
}

int WncAtsMgr::RebootAp(const _mib_ats_entry_t& record, const char* reason) {
    if (WncConfigMgr::Instance() == nullptr) {
        CFG_ERROR("WncAtsMgr::%s - Unable to locate WncConfigMgr", "RebootAp");
        return static_cast<int>(0xFFF50009);
    }
    _mib_ats_entry_t r{};
    r.m_NodeId = record.m_NodeId;
    r.m_CommNodeId = record.m_CommNodeId;
    r.m_AdministrativeState = ADMIN_STATE_SHUTTING_DOWN;
    r.m_FieldMask =
        M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_COMM_NODE_ID | M_ATS_ENTRY_ADMINISTRATIVE_STATE;
    // The log line of the reboot, posted once the SET has gone.
    char text[512];
    snprintf(text, sizeof text, "%s (%d) - %s", record.m_Descr ? record.m_Descr : "",
             static_cast<int>(record.m_NodeId), reason ? reason : "is rebooting");
    // At once while a transaction id is free, else as answers free one.
    QueuePacedSet(r, static_cast<uint16_t>(record.m_CommNodeId), "RebootAp", text);
    SendPacedSets();
    return 0;
}

int WncAtsMgr::RebootAll() {
    // Every AP, whatever its state: the rows are read first, the SETs sent after.
    std::vector<std::pair<_mib_ats_entry_t, std::string>> aps;
    {
        NosAtsAction action;
        action.FetchAll();
        for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext()) {
            _mib_ats_entry_t r{};
            r.m_NodeId = static_cast<uint16_t>(row->id);
            r.m_CommNodeId = static_cast<uint16_t>(row->commNodeId);
            aps.emplace_back(r, row->descr ? row->descr : "");
        }
        Nos::instance().EndRead();
    }
    for (auto& [r, descr] : aps) {
        r.m_Descr = descr.c_str();
        RebootAp(r, "Administrative reboot requested");
    }
    return 0;
}

namespace {

// The node and transport ids of the ONLINE APs (orEnabled: and of those that are
// operationally enabled).
std::vector<std::pair<uint16_t, uint16_t>> OnlineAps(bool orEnabled = false) {
    std::vector<std::pair<uint16_t, uint16_t>> targets;
    NosAtsAction action;
    action.FetchAll();
    for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
        if ((row->availStatus == AVAIL_STATUS_ONLINE ||
             (orEnabled && row->operState == OPERATIONAL_STATE_ENABLED)) &&
            row->commNodeId != 0)
            targets.emplace_back(static_cast<uint16_t>(row->id),
                                 static_cast<uint16_t>(row->commNodeId));
    Nos::instance().EndRead();
    return targets;
}

// The header of a message of class cls about AP nodeId, under a fresh transaction id.
_nms_message_header_t ApUpdateHeader(uint16_t nodeId, uint32_t cls, _NmsOperationType_t op) {
    _nms_message_header_t h{};
    h.m_TransactionId = static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
    h.m_OperationType = op;
    h.m_Version = 4101;
    SetApNaming(h, nodeId, cls);
    return h;
}

// The record of one of the rogue-detection and air classes; false for another class.
bool WriteRogueRecord(_nms_buffer_t& buf, uint32_t cls, const void* rec) {
    switch (cls) {
        case NMS_CLASS_TYPE_ROGUEAP_VARS:
            return nms_msg_rogueap_vars_write(&buf, static_cast<const _mib_rogueap_vars_t*>(rec));
        case NMS_CLASS_TYPE_ROGUEAP_ACL_ENTRY:
            return nms_msg_rogueap_acl_entry_write(
                &buf, static_cast<const _mib_rogueap_acl_entry_t*>(rec));
        case NMS_CLASS_TYPE_ROGUEAP_BLOCK_ENTRY:
            return nms_msg_rogueap_block_entry_write(
                &buf, static_cast<const _mib_rogueap_block_entry_t*>(rec));
        case NMS_CLASS_TYPE_AIR_FIREWALL:
            return nms_msg_air_firewall_write(&buf, static_cast<const _mib_air_firewall_t*>(rec));
        case NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS:
            return nms_msg_thrd_party_ids_ips_write(
                &buf, static_cast<const _mib_thrd_party_ids_ips_t*>(rec));
        default:
            return false;
    }
}

// The bytes a record was written into, to go behind each AP's own header.
std::shared_ptr<const std::string> RecordBytes(_nms_buffer_t& buf) {
    return std::make_shared<const std::string>(reinterpret_cast<const char*>(NmsBufGetData(&buf)),
                                               NmsBufSize(&buf));
}

// The record's bytes as its class's writer gives them; null (logged for fn) when the class
// is unknown or the record does not fit.
std::shared_ptr<const std::string> ClassRecordBytes(const void* record, uint32_t classType,
                                                    const char* fn) {
    const Nms::ClassInfo* cls = Nms::FindClass(classType);
    if (record == nullptr || cls == nullptr)
        return nullptr;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (!cls->write(&buf, record)) {
        CFG_ERROR("WncAtsMgr::%s -> can't write the class %d record", fn,
                  static_cast<int>(classType));
        return nullptr;
    }
    return RecordBytes(buf);
}

}  // namespace

int WncAtsMgr::BroadcastDifferentClassUpdates(const void* record, uint32_t classType,
                                              _NmsOperationType_t op) {
    static const char* kFn = "BroadcastDifferentClassUpdates";
    auto body = m_pLocalMbx != nullptr ? ClassRecordBytes(record, classType, kFn) : nullptr;
    if (body == nullptr)
        return 0;
    // Paced with the other broadcasts: the APs' answers never outgrow the agent's queue.
    for (auto& [id, comm] : OnlineAps())
        QueueClassUpdate(id, comm, classType, op, body, kFn);
    SendPacedSets();
    return 0;
}

int WncAtsMgr::SendClassUpdateToAp(const void* record, uint32_t classType, _NmsOperationType_t op,
                                   uint16_t nodeId, uint16_t commNodeId) {
    static const char* kFn = "SendClassUpdateToAp";
    auto body = m_pLocalMbx != nullptr ? ClassRecordBytes(record, classType, kFn) : nullptr;
    if (body == nullptr || nodeId == 0 || commNodeId == 0)
        return QRET_SEND_FAILED;
    QueueClassUpdate(nodeId, commNodeId, classType, op, body, kFn);
    SendPacedSets();
    return 0;
}

int WncAtsMgr::BroadcastPacketCaptureUpdate(const _mib_packet_capture_profile_t& profile,
                                            _NmsOperationType_t op) {
    static const char* kFn = "BroadcastPacketCaptureUpdate";
    if (m_pLocalMbx == nullptr)
        return 0;
    std::string list = profile.m_ApList != nullptr
                           ? std::string(profile.m_ApList, strnlen(profile.m_ApList, 255))
                           : std::string();
    // The AP table read once: node id -> transport id of the APs that may be told.
    std::vector<uint16_t> order;
    std::map<uint16_t, uint16_t> reachable;
    NosAtsAction action;
    if (action.FetchAll() <= 0)
        CFG_TRACE(NMS_DEBUG_TRFLG, "WncAtsMgr::%s - No entry found for AtsTable", kFn);
    for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext()) {
        uint16_t id = static_cast<uint16_t>(row->id);
        order.push_back(id);
        if ((row->operState == OPERATIONAL_STATE_ENABLED ||
             row->availStatus == AVAIL_STATUS_ONLINE) &&
            row->commNodeId != 0)
            reachable[id] = static_cast<uint16_t>(row->commNodeId);
    }
    Nos::instance().EndRead();
    std::vector<int32_t> ids;
    if (list.find("all") != std::string::npos) {
        ids.assign(order.begin(), order.end());
    } else {
        tokenize(list.c_str(), ",");
        ids = m_SelectedAps;
    }
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    if (!nms_msg_packet_capture_profile_write(&buf, &profile)) {
        CFG_ERROR("%s - can't write the packet capture profile", kFn);
        return 0;
    }
    auto body = RecordBytes(buf);
    const uint16_t txid = static_cast<uint16_t>(WncConfigMgr::Instance()->GetNextAvailSeqNumber());
    // Nothing answers them to pace them: they go at a bounded rate (see SendPacedNotices).
    for (int32_t id : ids) {
        auto it = reachable.find(static_cast<uint16_t>(id));
        if (id <= 0 || id > 0xFFFF || it == reachable.end())
            continue;
        QueueNotice(it->first, it->second, txid, NMS_CLASS_TYPE_PACKET_CAPTURE_PROFILE, op, body,
                    kFn);
    }
    SendPacedNotices();
    return 0;
}

int WncAtsMgr::SendSetRequestToAllAps(_mib_wnc_vars_t vars) {
    for (auto& [id, comm] : OnlineAps()) {
        _mib_ats_entry_t r{};
        r.m_FieldMask = M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_COMM_NODE_ID;
        r.m_NodeId = id;
        r.m_CommNodeId = comm;
        if (vars.m_FieldMask & M_WNC_VARS_BG_RADIO_MODE) {
            r.m_FieldMask |= M_ATS_ENTRY_BG_RADIO_MODE;
            r.m_BgRadioMode = vars.m_BgRadioMode;
        }
        if (vars.m_FieldMask & M_WNC_VARS_ATH_SIFS) {
            r.m_FieldMask |= M_ATS_ENTRY_ATH_SIFS;
            r.m_AthSifs = vars.m_AthSifs;
        }
        if (vars.m_FieldMask & M_WNC_VARS_D_F_S) {
            r.m_FieldMask |= M_ATS_ENTRY_D_F_S;
            r.m_DFS = vars.m_DFS;
        }
        QueuePacedSet(r, comm, "SendSetRequestToAllAps");
    }
    SendPacedSets();
    return 0;
}

int WncAtsMgr::BroadcastSslIpChanges(const _mib_ssl_vars_t& ssl) {
    if (WncConfigMgr::Instance() == nullptr)
        return QRET_NOT_INIT;
    for (auto& [id, comm] : OnlineAps(true)) {
        _mib_ats_entry_t r{};
        r.m_FieldMask = M_ATS_ENTRY_NODE_ID;
        r.m_NodeId = id;
        if (ssl.m_FieldMask & M_SSL_VARS_WNC_IP_ADDR) {
            r.m_FieldMask |= M_ATS_ENTRY_WNC_IP_ADDR;
            r.m_WncIpAddr = ssl.m_WncIpAddr;
        }
        QueuePacedSet(r, comm, "BroadcastSslIpChanges");
    }
    SendPacedSets();
    return 0;
}

bool WncAtsMgr::IsSelectedAp(uint16_t nodeId) const {
    for (int32_t id : m_SelectedAps)
        if (id == nodeId)
            return true;
    return false;
}

int WncAtsMgr::SendRogueApUpdate(const void* record, NmsClassType_t classType,
                                 _NmsOperationType_t op, uint16_t nodeId, uint16_t commNodeId) {
    static const char* kFn = "SendRogueApUpdate";
    if (m_pLocalMbx == nullptr || record == nullptr)
        return QRET_SEND_FAILED;
    _nms_message_header_t h = ApUpdateHeader(nodeId, classType, op);
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    bool written;
    if (classType == NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS) {
        // Each AP learns only whether it is one of the selected APs.
        _mib_thrd_party_ids_ips_t own = *static_cast<const _mib_thrd_party_ids_ips_t*>(record);
        own.m_ap_sel = IsSelectedAp(nodeId) ? "1" : "0";
        written = WriteRogueRecord(buf, classType, &own);
    } else {
        written = WriteRogueRecord(buf, classType, record);
    }
    if (!written || SendToAp(static_cast<int16_t>(commNodeId), buf, true) != 0) {
        CFG_ERROR("%s - can't send rogue ap update to ap", kFn);
        return QRET_SEND_FAILED;
    }
    return 0;
}

int WncAtsMgr::BroadcastRogueApUpdate(const void* record, NmsClassType_t classType,
                                      _NmsOperationType_t op) {
    static const char* kFn = "BroadcastRogueApUpdate";
    if (WncConfigMgr::Instance() == nullptr)
        return QRET_NOT_INIT;
    if (m_pLocalMbx == nullptr || record == nullptr)
        return 0;
    // The record's bytes; an IDS/IPS record has two, for the selected APs ("1") and the
    // others ("0").
    std::shared_ptr<const std::string> bodies[2];
    for (int selected = 0; selected < 2; ++selected) {
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        bool written;
        if (classType == NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS) {
            _mib_thrd_party_ids_ips_t own = *static_cast<const _mib_thrd_party_ids_ips_t*>(record);
            own.m_ap_sel = selected ? "1" : "0";
            written = WriteRogueRecord(buf, classType, &own);
        } else {
            written = WriteRogueRecord(buf, classType, record);
        }
        if (!written) {
            CFG_ERROR("%s - can't send rogue ap update to ap", kFn);
            return 0;
        }
        bodies[selected] = RecordBytes(buf);
    }
    const bool perAp = classType == NMS_CLASS_TYPE_THRD_PARTY_IDS_IPS;
    for (auto& [id, comm] : OnlineAps())
        QueueClassUpdate(id, comm, classType, op, bodies[perAp && IsSelectedAp(id) ? 1 : 0], kFn);
    SendPacedSets();
    return 0;
}

}  // namespace Quor
