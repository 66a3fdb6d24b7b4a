// An AP's own attribute-change notifications, the AP-row notification to the SNMP agent,
// the availability and alarm-state setters, the AP records sent to discovery control, and
// the name map's lookups.
#include <string.h>

#include <string>

#include "WncConfigMgr.h"
#include "WncInterfaceMgr.h"
#include "agent_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "ap_radio_calls.h"
#include "ap_row_facts.h"
#include "modules/system/WncCmUpgradeReq.h"
#include "modules/system/WncCmUpgradeStatus.h"
#include "modules/system/WncCmWncVars.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int16_t kDiscoveryControlMbx = 37;

}  // namespace

int WncAtsMgr::ProcessAvcNotif(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessAvcNotif";
    uint16_t version = hdr.m_Version;
    char controllerVersion[256];
    if (WncCmWncVars::Instance()->GetSoftwareVersion(controllerVersion, sizeof controllerVersion) ==
        nullptr)
        controllerVersion[0] = '\0';
    _mib_ats_entry_t rec{};
    nms_msg_ats_entry_read(&buf, &rec);
    uint16_t id = static_cast<uint16_t>(rec.m_NodeId);
    if (id == 0)
        id = static_cast<uint16_t>(hdr.m_Id.m_InstanceId);
    rec.m_NodeId = id;
    ApRowFacts stored = ReadApRowFacts(id);
    if (!stored.found)
        CFG_ERROR("WncAtsMgr::%s -> GetEntry Failed", kFn);
    // Only the AP itself speaks for its row: the notification must come from its own
    // transport id.
    if (stored.commNodeId == 0 || msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
        static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != stored.commNodeId) {
        CFG_ERROR("WncAtsMgr::%s -> notification for AP %d from node %d:%d refused", kFn, id,
                  msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
        return 0;
    }
    // A transport id is one AP's address: one that another row holds stays that AP's.
    if ((rec.m_FieldMask & M_ATS_ENTRY_COMM_NODE_ID) && rec.m_CommNodeId != stored.commNodeId) {
        uint16_t holder = FindNmsNodeId(rec.m_CommNodeId);
        if (holder != 0 && holder != id) {
            CFG_ERROR("WncAtsMgr::%s -> AP %d may not take transport id %d of AP %d", kFn, id,
                      rec.m_CommNodeId, holder);
            rec.m_FieldMask &= ~static_cast<uint64_t>(M_ATS_ENTRY_COMM_NODE_ID);
        }
    }
    const uint64_t notified = rec.m_FieldMask;
    uint64_t mask = notified;
    uint64_t store = 0;
    bool treeChanged = false;
    bool enabled = (notified & M_ATS_ENTRY_OPERATIONAL_STATE) &&
                   rec.m_OperationalState == OPERATIONAL_STATE_ENABLED;
    if (notified & M_ATS_ENTRY_OPERATIONAL_STATE) {
        store |= M_ATS_ENTRY_OPERATIONAL_STATE;
        if (enabled) {
            WncInterfaceMgr::Instance()->PopulateRemoteNodeInterfaces(
                id, stored.commNodeId, NMS_NODE_TYPE_AP, MBX_AP_AGENT);
            ApRadio::PopulateRemoteNodeInterfaces(id, stored.commNodeId);
        }
    }
    store |= notified &
             (M_ATS_ENTRY_AVAILABILITY_STATUS | M_ATS_ENTRY_ALARM_STATE | M_ATS_ENTRY_BOOT_VERSION |
              M_ATS_ENTRY_F_P_G_A_VERSION | M_ATS_ENTRY_RUNTIME_VERSION | M_ATS_ENTRY_COMM_NODE_ID);
    if (notified & M_ATS_ENTRY_AP_ROLE) {
        treeChanged = true;
        rec.m_SerialNumber = stored.serial.c_str();
        if (rec.m_ApRole != AP_ROLE_WIRELESS) {
            // Only a wireless AP has a parent: the cleared parent is stored below.
            rec.m_ParentId = 0;
            memset(rec.m_ParentMac.data, 0, sizeof rec.m_ParentMac.data);
            mask |= M_ATS_ENTRY_PARENT_MAC | M_ATS_ENTRY_PARENT_ID;
        }
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP %d role stored %d, received %d", kFn, id,
                  stored.role, rec.m_ApRole);
        if (rec.m_ApRole != stored.role && rec.m_ApRole != AP_ROLE_ACCESS) {
            // Its A radio now carries the backhaul: that radio leaves its ESS bindings.
            uint16_t n = EssRadio::NumOfIfEntries(id);
            for (uint16_t radio = 1; radio <= n; ++radio)
                if (EssRadio::IfMode(id, radio) == ATS_CONFIG_A_MODE) {
                    LeaveEss(id, radio);
                    break;
                }
        }
        SendCreateNotification(rec);
        store |= M_ATS_ENTRY_AP_ROLE;
    }
    if (notified & M_ATS_ENTRY_ENCRYPTION) {
        rec.m_SerialNumber = stored.serial.c_str();
        SendCreateNotification(rec);
        store |= M_ATS_ENTRY_ENCRYPTION;
    }
    if (mask & M_ATS_ENTRY_PARENT_MAC) {
        treeChanged = true;
        uint16_t parent = ApRadio::FindNodeByBackhaulBssid(rec.m_ParentMac.data);
        rec.m_ParentId = parent;
        // The parent may be neither the AP itself nor any AP below it.
        AtsTree probe = m_Tree;
        if (parent == id || (parent != 0 && GetParentApId(parent) == id) ||
            (parent != 0 && !probe.Place(id, parent))) {
            CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s Invalid Parent Mac Received", kFn);
        } else {
            if (parent != 0)
                if (uint16_t channel = ApRadio::GetWbsChannel(parent))
                    ApRadio::SetWbsChannel(channel, id);
            store |= M_ATS_ENTRY_PARENT_MAC | M_ATS_ENTRY_PARENT_ID;
            BuildAtsTree(id, parent);
        }
    }
    rec.m_FieldMask = store;
    int set = SetEntry(rec);  // an AP that turns ENABLED is also asked for its addresses
    if (treeChanged)
        DumpTree();
    _mib_ats_entry_t fresh{};
    fresh.m_NodeId = id;
    fresh.m_FieldMask = M_ATS_ENTRY_NODE_ID;
    int read = GetEntry(fresh);
    AtsEntryTexts owned(fresh);
    if (read != 0)
        CFG_ERROR("WncAtsMgr::%s -> GetEntry failed. Unable to send to WNCREG and COORD", kFn);
    else if (enabled)
        SendAtsNotification(fresh, NMS_OPERATION_TYPE_AVC_NOTIF);
    if (set == 0 && ForwardAvcNotif(msg.GetRemoteMbxId(), msg.GetRemoteNodeType(),
                                    static_cast<uint16_t>(msg.GetRemoteNodeInstance()),
                                    hdr.m_SessionId, hdr.m_TransactionId, hdr.m_Id.m_InstanceId,
                                    NMS_OPERATION_TYPE_AVC_NOTIF, rec) != 0)
        CFG_ERROR("%s - can't forward AVC Notification to SNMP", kFn);
    if (notified & M_ATS_ENTRY_COMM_NODE_ID)
        ApRadio::SetCommNodeId(id, rec.m_CommNodeId);
    WncCmWncVars::Instance()->OptimizeAp(id);
    if (notified & M_ATS_ENTRY_OPERATIONAL_STATE) {
        if (enabled) {
            ApRadio::InformNewAtsNode(id, stored.commNodeId);
            int r = MakeAndSendServices(OPERATIONAL_STATE_ENABLED, fresh);
            if (r != 0)
                CFG_ERROR("WncAtsMgr::%s -> Cannot send services to coord. RetCode = %x", kFn,
                          static_cast<unsigned>(r));
            WncCmUpgradeReq::Instance()->SetAtsMsgVersion(id, version);
            if ((notified & M_ATS_ENTRY_RUNTIME_VERSION) && rec.m_RuntimeVersion != nullptr &&
                strcmp(rec.m_RuntimeVersion, controllerVersion) == 0)
                WncCmUpgradeStatus::Instance()->SetApUpgradeDone(id, true);
        } else {
            ApRadio::InformAtsNodeRemove(id);
            WncCmUpgradeReq::Instance()->RemoveAtsMsgVersion(id);
        }
    }
    return 0;
}

int WncAtsMgr::ForwardAvcNotif(int16_t origin, int16_t platformType, uint16_t platformNumber,
                               uint32_t sessionId, uint32_t transactionId, uint16_t instanceId,
                               _NmsOperationType_t operation, const _mib_ats_entry_t& record) {
    WncConfigMgr* cm = WncConfigMgr::Instance();
    // Only a registered SNMP agent is told, and never of its own change: without one the
    // row is not even read (a broadcast's answers come by the thousand).
    const bool told =
        origin != MBX_SNMP && cm != nullptr && cm->SnmpRegistered() && m_pLocalMbx != nullptr;
    if (!told && IfAtsEntryExists(static_cast<uint16_t>(record.m_NodeId)))
        return 0;
    _nms_message_header_t h = ObjectHeader(sessionId, transactionId, operation, platformType,
                                           platformNumber, NMS_CLASS_TYPE_ATS_ENTRY, instanceId);
    h.m_NumOfRecords = 1;
    uint16_t id = static_cast<uint16_t>(record.m_NodeId);
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    {
        NosAtsAction action;
        action.SetSearchKey(id);
        if (action.Fetch() == 0) {
            Nos::instance().CommitOrReport();
            return QRET_FAILED;
        }
        // The whole row; the record written points into it, so it is written before the
        // cursor goes.
        _mib_ats_entry_t rec{};
        action.GetFirst()->CopyTo(rec);
        rec.m_FieldMask = ~0ULL;
        rec.m_ApIpAddress = ApRadio::GetApIpAddress(id);
        rec.m_OperationalState = record.m_OperationalState;
        rec.m_BgRadioMode = m_BgRadioMode;
        nms_msg_ats_entry_write(&out, &rec);
        Nos::instance().CommitOrReport();
    }
    if (told) {
        uint32_t size = NmsBufSize(&out);
        UcommMailBoxMsg m(size);
        m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&out)), size);
        if (m_pLocalMbx->SendMsg(0, 0, MBX_SNMP, &m, UnreliableOptions(), false) != 0)
            CFG_ERROR("%s - can't send the message to mbx=%s", "ForwardAvcNotif",
                      MbxName(MBX_SNMP));
    }
    return 0;
}

void WncAtsMgr::MarkEntryAvail(uint16_t nodeId, NmsAvailabilityStatus_t availability) {
    static const char* kFn = "MarkEntryAvail";
    NmsOperationalState_t state = availability == AVAIL_STATUS_ONLINE ? OPERATIONAL_STATE_ENABLED
                                                                      : OPERATIONAL_STATE_DISABLED;
    bool changed = false;
    {
        NosAtsAction action;
        action.SetSearchKey(nodeId);
        if (action.FetchForUpdate() == 0) {
            CFG_ERROR("WncAtsMgr::%s -> Unable to retrieve the entry %d for update", kFn, nodeId);
        } else if (action.GetFirst()->operState != state) {
            NosAts* row = action.GetFirst();
            row->operState = static_cast<int16_t>(state);
            action.UpdateCurrentRow();
            NoteService(nodeId, row->operState, row->availStatus);
            changed = true;
        }
        Nos::instance().CommitOrReport();
    }
    if (!changed)
        return;
    _mib_ats_entry_t rec{};
    rec.m_NodeId = nodeId;
    rec.m_FieldMask = M_ATS_ENTRY_NODE_ID;
    if (GetEntry(rec) == 0) {
        AtsEntryTexts owned(rec);
        SendAtsNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF);
    }
}

void WncAtsMgr::UpdateAlarmState(uint16_t nodeId, NmsAlarmState_t state) {
    static const char* kFn = "UpdateAlarmState";
    _mib_ats_entry_t rec{};
    rec.m_NodeId = nodeId;
    rec.m_AlarmState = state;
    rec.m_FieldMask = M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_ALARM_STATE;
    {
        NosAtsAction action;
        action.SetSearchKey(nodeId);
        if (action.FetchForUpdate() == 0) {
            CFG_ERROR("WncAtsMgr::%s -> Unable to retrieve the entry %d for update", kFn, nodeId);
            Nos::instance().CommitOrReport();
            return;
        }
        action.GetFirst()->SetSomeFieldsUsing(rec);
        action.UpdateCurrentRow();
        Nos::instance().CommitOrReport();
    }
    // The record carries no operational state: the SNMP agent reads 0 (unknown) there.
    ForwardAvcNotif(MBX_CONFIG, NMS_NODE_TYPE_CONTROLLER, 1, 0, 0, nodeId,
                    NMS_OPERATION_TYPE_AVC_NOTIF, rec);
}

int WncAtsMgr::SendNotification(const _mib_ats_entry_t& record, _NmsOperationType_t operation) {
    static const char* kFn = "SendNotification";
    if (m_pLocalMbx == nullptr)
        return QRET_NOT_INIT;
    _nms_message_header_t h =
        ObjectHeader(0, 0, operation, NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_ATS_ENTRY, 1);
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    nms_msg_ats_entry_write(&out, &record);
    uint32_t size = NmsBufSize(&out);
    UcommMailBoxMsg m(size);
    m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&out)), size);
    int r = m_pLocalMbx->SendMsg(0, 0, kDiscoveryControlMbx, &m, UnreliableOptions(), false);
    if (r != 0)
        CFG_ERROR("WncAtsMgr::%s - FAILED TO SEND NOTIFICATION to DISCOVERY %d. retCode = %x", kFn,
                  kDiscoveryControlMbx, static_cast<unsigned>(r));
    return r;
}

int WncAtsMgr::SendCreateNotification(const _mib_ats_entry_t& record) {
    return SendNotification(record, NMS_OPERATION_TYPE_CREATE_NOTIF);
}

int WncAtsMgr::SendDeleteNotification(const _mib_ats_entry_t& record) {
    return SendNotification(record, NMS_OPERATION_TYPE_DELETE_NOTIF);
}

char* WncAtsMgr::GetNameDescr(uint16_t nodeId, char* buffer, int size) {
    if (buffer == nullptr || size < 2)
        return nullptr;
    buffer[0] = '\0';
    NmsMutexGuard guard(&m_Lock);
    auto it = m_Names.find(nodeId);
    if (it == m_Names.end())
        return nullptr;
    if (it->second.empty()) {
        CFG_ERROR("WncAtsMgr::%s -> Node Name (%x) not configured.", "GetNameDescr", nodeId);
        return nullptr;
    }
    size_t n = it->second.size() < static_cast<size_t>(size - 1) ? it->second.size()
                                                                 : static_cast<size_t>(size - 1);
    memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return buffer;
}

void WncAtsMgr::RemoveIdNameFromMap(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    m_Names.erase(nodeId);
}

std::string WncAtsMgr::AtsInputError(const _mib_ats_entry_t& r) {
    struct {
        uint64_t bit;
        const char* text;
        const char* label;
        size_t max;
    } texts[] = {
        {M_ATS_ENTRY_DESCR, r.m_Descr, "Descr", 127},
        {M_ATS_ENTRY_LOCATION, r.m_Location, "Location", 127},
        {M_ATS_ENTRY_CONTACT, r.m_Contact, "Contact", 127},
        {M_ATS_ENTRY_INIT_SCRIPT, r.m_InitScript, "InitScript", 255},
    };
    for (const auto& t : texts) {
        if ((r.m_FieldMask & t.bit) == 0)
            continue;
        if (t.text == nullptr)
            return std::string(t.label) + ": no text";
        if (strlen(t.text) > t.max)
            return std::string(t.label) + ": text longer than " + std::to_string(t.max) +
                   " characters";
    }
    return "";
}

}  // namespace Quor
