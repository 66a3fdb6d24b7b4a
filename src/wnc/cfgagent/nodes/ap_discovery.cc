// Discovery updates of APs: creation and update of AP rows, availability and
// operational state, and the re-fetch of an AP's own record.
#include <arpa/inet.h>
#include <string.h>
#include <time.h>

#include <mutex>
#include <string>
#include <vector>

#include "WncAscMgr.h"
#include "WncConfigMgr.h"
#include "WncInterfaceMgr.h"
#include "agent_common.h"
#include "ap_hw_types.h"
#include "ap_manager.h"
#include "ap_radios.h"
#include "modules/system/WncCmUpgradeReq.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncStatMgr.h"
#include "radio/WncApReportMgr.h"
#include "radio/WncCmApConnectivity.h"
#include "radio/WncCmTopo.h"
#include "radio/WncIf802Mgr.h"
#include "remote_texts.h"
#include "util/MacAddr.h"
#include "util/inet_utils.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char* Value(kvm* list, const char* key) {
    kvm_entry_t* e = list ? kvm_find(list, key) : nullptr;
    return e ? e->value : nullptr;
}

// MAC text "aa:bb:cc:dd:ee:ff" into bytes; bytes before a fault stay converted.
void MacFromText(const char* text, uint8_t out[6]) {
    if (text == nullptr)
        return;
    for (int i = 0; i < 6 && *text; ++i) {
        char* end = nullptr;
        unsigned long v = strtoul(text, &end, 16);
        if (end == text || v > 255)
            return;
        out[i] = static_cast<uint8_t>(v);
        text = *end == ':' ? end + 1 : end;
        if (*end != ':' && i < 5)
            return;
    }
}

}  // namespace

void WncAtsMgr::StateChange(int16_t commId, int16_t boundCommId, int state, int kind, kvm* list) {
    static const char* kFn = "StateChange";
    // No transaction of this thread is open while it waits for the audit's check of an AP.
    Nos::instance().EndRead();
    std::lock_guard<std::mutex> discovering(m_DiscoveryLock);
    uint16_t apComm = static_cast<uint16_t>(commId);
    const char* serial = Value(list, "SERIAL_NUMBER");
    if (serial == nullptr) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> SERIAL_NUMBER is not set in the discovery message",
                  kFn);
        return;
    }
    // Counts past what any AP has would make rows without end: the announcement is refused.
    std::string fault = AnnouncedCountFault(list);
    if (!fault.empty()) {
        CFG_ERROR("WncAtsMgr::%s -> Announcement of AP %.64s refused: %.200s", kFn, serial,
                  fault.c_str());
        return;
    }
    Nos::instance().Attach();
    _mib_ats_entry_t rec{};
    rec.m_SerialNumber = serial;
    rec.m_CommNodeId = apComm;
    rec.m_ApHwType = ATS_RN02;
    rec.m_ApInternalLabel = "ATS1";
    // The identity MAC is the one the AP reports, six zero bytes when it reports none: a new
    // AP's row takes it as a known AP's update does, not the controller's own.
    rec.m_FieldMask = M_ATS_ENTRY_COMM_NODE_ID | M_ATS_ENTRY_SERIAL_NUMBER |
                      M_ATS_ENTRY_AP_HW_TYPE | M_ATS_ENTRY_AP_INTERNAL_LABEL |
                      M_ATS_ENTRY_ONE_QUOR_MAC;
    MacFromText(Value(list, "QUOR_MAC"), rec.m_OneQuorMac.data);
    if (const char* ip = Value(list, "ATS_IP")) {
        in_addr a{};
        if (inet_pton(AF_INET, ip, &a) == 1)
            rec.m_ApIpAddress = ntohl(a.s_addr);
    }
    std::string swv, hwrev, f1, f2;
    if (const char* v = Value(list, "SWVERSION")) {
        if (strlen(v) >= 128) {
            CFG_ERROR("WncAtsMgr::%s -> SWVERSION from AP is greater than 128!!", kFn);
        } else {
            swv = v;
            ReplaceControls(swv);
            rec.m_RuntimeVersion = swv.c_str();
            rec.m_FieldMask |= M_ATS_ENTRY_RUNTIME_VERSION;
        }
    }
    auto cut32 = [&](const char* key, std::string& keep, uint64_t bit) -> const char* {
        const char* v = Value(list, key);
        if (v == nullptr)
            return nullptr;
        keep.assign(v, strnlen(v, 32));
        ReplaceControls(keep);
        rec.m_FieldMask |= bit;
        return keep.c_str();
    };
    rec.m_ApHwRev = cut32("HWREV", hwrev, M_ATS_ENTRY_AP_HW_REV);
    rec.m_Fpga1VersionString = cut32("FPGA1_VERSTRING", f1, M_ATS_ENTRY_FPGA1_VERSION_STRING);
    rec.m_Fpga2VersionString = cut32("FPGA2_VERSTRING", f2, M_ATS_ENTRY_FPGA2_VERSION_STRING);
    uint16_t numIf = BoundedNumIf(Value(list, "NUMIF"));
    const char* aphw = Value(list, "APHW");
    bool enabled = state == OPERATIONAL_STATE_ENABLED;

    uint16_t nodeId = FindNodeIdFromSerialNumber(serial);
    bool created = false;
    // A new AP that an operator entered as the replacement of a stored one takes it over.
    AtsSwap swap;
    bool swapped = false;
    NmsOperationalState_t oldState = OPERATIONAL_STATE_DISABLED;
    if (nodeId == 0) {
        std::string oldSerial;
        uint16_t oldId = 0;
        if (CheckAndFindApSwap(serial, oldSerial, oldId) == 0) {
            CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP-SWAP detected Ap= %d opStatus= %d", kFn,
                      oldId, state);
            swap.Init(this, oldId, list);
            nodeId = oldId;
            swapped = true;
        }
    }
    if (nodeId == 0) {
        if (!enabled) {
            CFG_TRACE(NMS_TRFLG,
                      "WncAtsMgr::%s -> No need to create an ATS entry for serialnum = %s since "
                      "the opStatus sent from discovery = %d",
                      kFn, serial, state);
            return;
        }
        if (aphw == nullptr) {
            CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> No HW Type specified in kvlist", kFn);
            return;
        }
        rec.m_AvailabilityStatus = AVAIL_STATUS_ONLINE;
        rec.m_OperationalState = OPERATIONAL_STATE_DISABLED;
        rec.m_AdministrativeState = ADMIN_STATE_UNLOCKED;
        rec.m_AlarmState = ALARM_STATE_NO_ALARM;
        rec.m_UpTime = static_cast<NmsTime_t>(time(nullptr));
        rec.m_FieldMask |= M_ATS_ENTRY_AVAILABILITY_STATUS;
        bool sk1 = strcmp(aphw, "SK02-AP1") == 0, sk2 = strcmp(aphw, "SK02-AP2") == 0;
        if (const char* label = AtsLabelForAphw(aphw))
            rec.m_ApInternalLabel = label;
        if (strcmp(aphw, "ATS5") == 0)
            rec.m_ApHwType = ATS_RN06;
        if (sk1 || sk2) {
            // A two-radio unit: both rows are made now and the pair is recorded.
            _mib_ats_entry_t sib = rec;
            sib.m_AvailabilityStatus = AVAIL_STATUS_OFFLINE;
            sib.m_CommNodeId = 0;
            sib.m_UpTime = 0;
            sib.m_ApHwType = sk1 ? SK02_AP2 : SK02_AP1;
            sib.m_SerialNumber = Value(list, "SIBLING") ? Value(list, "SIBLING") : "";
            rec.m_ApHwType = sk1 ? SK02_AP1 : SK02_AP2;
            if (sk2 && CreateSK2SiblingEntry(sib) != 0)
                CFG_ERROR(
                    "WncAtsMgr::%s -> Can't create a new SK02-AP1 ats record for commNode "
                    "%d, Serial Number = %s",
                    kFn, apComm, sib.m_SerialNumber);
            if (CreateAtsEntry(rec) != 0) {
                CFG_ERROR(
                    "WncAtsMgr::%s -> Can't create a new %s ats record for commNode %d, "
                    "Serial Number = %s",
                    kFn, aphw, apComm, serial);
                return;
            }
            if (sk1 && CreateSK2SiblingEntry(sib) != 0)
                CFG_ERROR(
                    "WncAtsMgr::%s -> Can't create a new SK02-AP2 ats record for commNode "
                    "%d, Serial Number = %s",
                    kFn, apComm, sib.m_SerialNumber);
        } else if (CreateAtsEntry(rec) != 0) {
            CFG_ERROR(
                "WncAtsMgr::%s -> Can't create a new ats record for commNode %d, Serial "
                "Number = %s",
                kFn, apComm, serial);
            return;
        }
        nodeId = static_cast<uint16_t>(rec.m_NodeId);
        created = true;
    } else {
        NosAtsAction action;
        action.SetSearchKey(nodeId);
        if (action.FetchForUpdate() == 0) {
            CFG_ERROR("WncAtsMgr::%s -> Can't locate existing AP", kFn);
            Nos::instance().CommitOrReport();
            return;
        }
        NosAts* row = action.GetFirst();
        oldState = static_cast<NmsOperationalState_t>(row->operState);
        bool inService = row->operState == OPERATIONAL_STATE_ENABLED ||
                         (row->operState == OPERATIONAL_STATE_DISABLED &&
                          row->availStatus == AVAIL_STATUS_ONLINE);
        if (kind == 4 && inService) {
            CFG_TRACE(NMS_TRFLG,
                      "WncAtsMgr::%s -> Receive CSDS_UPDATE_SYNC[%d] while ats entry exist", kFn,
                      kind);
            Nos::instance().CommitOrReport();
            return;
        }
        if (!enabled && row->availStatus == AVAIL_STATUS_OFFLINE &&
            row->operState == OPERATIONAL_STATE_DISABLED) {
            CFG_ERROR("WncAtsMgr::%s -> Receive CSDS_UPDATE_DELETE while AP offline", kFn);
            Nos::instance().CommitOrReport();
            return;
        }
        rec.m_NodeId = nodeId;
        // The bound controller node counts only when it is known and on line.
        rec.m_BoundAscName =
            WncAscMgr::Instance()->FindNmsNodeId(static_cast<uint16_t>(boundCommId), false);
        rec.m_FieldMask |= M_ATS_ENTRY_BOUND_ASC_NAME;
        rec.m_AscBoundCommNodeId = static_cast<uint16_t>(boundCommId);
        rec.m_AlarmState = ALARM_STATE_NO_ALARM;
        rec.m_AdministrativeState = ADMIN_STATE_UNLOCKED;
        rec.m_FieldMask = (rec.m_FieldMask & ~(static_cast<uint64_t>(M_ATS_ENTRY_AP_HW_TYPE) |
                                               M_ATS_ENTRY_AP_INTERNAL_LABEL)) |
                          M_ATS_ENTRY_ASC_BOUND_COMM_NODE_ID | M_ATS_ENTRY_ALARM_STATE |
                          M_ATS_ENTRY_ONE_QUOR_MAC | M_ATS_ENTRY_AP_IP_ADDRESS |
                          M_ATS_ENTRY_UP_TIME | M_ATS_ENTRY_ADMINISTRATIVE_STATE |
                          M_ATS_ENTRY_AVAILABILITY_STATUS | M_ATS_ENTRY_COMM_NODE_ID;
        if (enabled) {
            rec.m_UpTime = static_cast<NmsTime_t>(time(nullptr));
            rec.m_AvailabilityStatus = AVAIL_STATUS_ONLINE;
            rec.m_CommNodeId = apComm;
        } else {
            rec.m_UpTime = 0;
            rec.m_CommNodeId = 0;
            rec.m_OperationalState = OPERATIONAL_STATE_DISABLED;
            rec.m_AvailabilityStatus = AVAIL_STATUS_OFFLINE;
            rec.m_FieldMask |= M_ATS_ENTRY_OPERATIONAL_STATE;
        }
        uint16_t parent = static_cast<uint16_t>(row->parentId);
        std::string name = row->descr ? row->descr : "",
                    location = row->location ? row->location : "";
        row->SetSomeFieldsUsing(rec);
        action.UpdateCurrentRow();
        NoteService(nodeId, row->operState, row->availStatus);
        Nos::instance().CommitOrReport();
        if (!enabled) {
            RemoveOutStdRequests(nodeId);
            WncAlarmHandler::Instance()->RaiseAtsDown(nodeId, location.c_str(), name.c_str());
            WncStatMgr* stats = WncStatMgr::Instance();
            stats->RemoveInterfaceStatsForNode(NMS_NODE_TYPE_AP, nodeId);
            stats->RemoveIf802StatsForNode(nodeId);
            stats->RemoveRf6DiagStatsForNode(nodeId);
            stats->RemoveRN30DiagStatsForNode(nodeId);
        } else {
            WncAlarmHandler::Instance()->ClearAtsDown(nodeId, name.c_str());
        }
        BuildAtsTree(nodeId, parent);
    }

    _mib_ats_entry_t fresh{};
    fresh.m_NodeId = nodeId;
    fresh.m_FieldMask = M_ATS_ENTRY_NODE_ID;
    if (GetEntry(fresh) != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Failed to retrieve ats entry", kFn);
        return;
    }
    AtsEntryTexts owned(fresh);
    bool renewRadios = false;
    UpdateHwTypeFromDiscovery(fresh, list, !created, renewRadios);
    CheckDiscoveredApSoftware(fresh, list, enabled);
    // The AP's default interface carries the serial number read as a MAC text.
    uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    MacFromText(serial, mac);
    if (created) {
        WncInterfaceMgr::Instance()->CreateDefaultIfEntry(NMS_NODE_TYPE_AP, nodeId, mac, apComm);
        WncCmApConnectivity::Instance()->CreateDefaultConnectivity(nodeId, apComm);
    } else {
        WncInterfaceMgr::Instance()->UpdatePhysAddress(mac, NMS_NODE_TYPE_AP, nodeId, apComm);
    }
    // A loss report that says nothing of the radios leaves them as they are (read as "no
    // radios" it would turn radio 1 of any AP into a first-generation radio).
    if (enabled || Value(list, "NUMIF") != nullptr)
        PopulateInterfacePerRf(list, numIf, nodeId, mac, Value(list, "ESSID"), apComm, !created,
                               renewRadios, swapped ? &swap : nullptr);
    // A new or swapped AP's radios join the ESS profiles that take APs on discovery; the A
    // radio of a gateway or wireless AP carries the backhaul and joins none.
    if (created || swapped) {
        WncIf802Mgr* radios = WncIf802Mgr::Instance();
        int role = GetApRole(nodeId);
        for (uint16_t i = 1; i <= numIf; ++i) {
            NmsAtsIfConfigModeType_t mode = radios->GetIfMode(nodeId, i);
            if ((mode == ATS_CONFIG_A_MODE && role != AP_ROLE_ACCESS) ||
                mode == ATS_CONFIG_MODE_UNKNOWN) {
                CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP %d radio %d (mode %d) joins no ESS", kFn,
                          nodeId, i, mode);
                continue;
            }
            JoinAllEssIds(nodeId, radios->GetChannelNumber(i, nodeId), i, mode, swapped);
        }
    }
    if (rec.m_BoundAscName != 0) {
        _mib_topo_ascats_t topo{};
        topo.m_AscId = rec.m_BoundAscName;
        topo.m_AtsId = nodeId;
        topo.m_Relationship = enabled ? NodeRelationshipBound : NodeRelationshipNone;
        WncCmTopo::Instance()->InformAscAtsTopoChange(topo);
    }
    if (!enabled) {
        WncInterfaceMgr::Instance()->UpdateIfOperStatus(OPERATIONAL_STATE_DISABLED,
                                                        NMS_NODE_TYPE_AP, nodeId);
        WncIf802Mgr::Instance()->UpdateIfOperStatus(OPERATIONAL_STATE_DISABLED, nodeId);
        WncApReportMgr::Instance()->InformAtsNodeRemove(nodeId);
    }
    if (enabled) {
        Upload(fresh);
    } else if (oldState == OPERATIONAL_STATE_ENABLED) {
        // An AP that served its bindings stops: its services go and the daemons hear of it.
        WncCmUpgradeReq* upgrades = WncCmUpgradeReq::Instance();
        if (upgrades->GetAtsMsgVersion(nodeId) == NMS_MSG_HDR_VERSION)
            upgrades->RemoveAtsMsgVersion(nodeId);
        int r = MakeAndSendServices(OPERATIONAL_STATE_DISABLED, fresh);
        if (r != 0)
            CFG_ERROR("WncAtsMgr::%s -> Fail to send services to coord. RetCode = %x", kFn,
                      static_cast<unsigned>(r));
        SendAtsNotification(fresh, NMS_OPERATION_TYPE_AVC_NOTIF);
    }
    ForwardAvcNotif(MBX_CONFIG, NMS_NODE_TYPE_CONTROLLER, 1, 0, 0, nodeId,
                    NMS_OPERATION_TYPE_AVC_NOTIF, fresh);
    DumpTree();
}

void WncAtsMgr::ReportAtsInitFailure(_mib_ats_entry_t& record) {
    static const char* kFn = "ReportAtsInitFailure";
    uint16_t id = static_cast<uint16_t>(record.m_NodeId);
    {
        NosAtsAction action;
        action.SetSearchKey(id);
        if (action.FetchForUpdate() == 0) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("WncAtsMgr::%s -> Cannot locate the ats %d", kFn, id);
            return;
        }
        record.m_CommNodeId = static_cast<uint16_t>(action.GetFirst()->commNodeId);
        Nos::instance().CommitOrReport();
    }
    if (SendGetRequestToAts(id, record.m_CommNodeId) != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Unable to send get request to ATS %d. CommNodeId = %d", kFn, id,
                  record.m_CommNodeId);
        MarkEntryAvail(id, AVAIL_STATUS_OFFLINE);
    }
}

void WncAtsMgr::GetApStateAfterUpgrade() {
    std::vector<_mib_ats_entry_t> rows;
    {
        NosAtsAction action;
        action.FetchAll();
        for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext()) {
            _mib_ats_entry_t r{};
            r.m_NodeId = static_cast<uint16_t>(row->id);
            r.m_CommNodeId = static_cast<uint16_t>(row->commNodeId);
            rows.push_back(r);
        }
        Nos::instance().EndRead();
    }
    if (rows.empty())
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> No ats entry need to sent",
                  "GetApStateAfterUpgrade");
    for (const _mib_ats_entry_t& r : rows)
        Upload(r);
}

int WncAtsMgr::Upload(const _mib_ats_entry_t& record) {
    int r = SendGetRequestToAts(static_cast<uint16_t>(record.m_NodeId), record.m_CommNodeId);
    if (r != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Unable to send get request to ATS %d. CommNodeId = %d",
                  "Upload", record.m_NodeId, record.m_CommNodeId);
        MarkEntryAvail(static_cast<uint16_t>(record.m_NodeId), AVAIL_STATUS_OFFLINE);
        return r;
    }
    r = WncInterfaceMgr::Instance()->PopulateRemoteNodeInterfaces(
        static_cast<uint16_t>(record.m_NodeId), record.m_CommNodeId, NMS_NODE_TYPE_AP,
        MBX_AP_AGENT);
    if (r != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Unable to populate ATS interfaces for node %d. CommNodeId = %d",
                  "Upload", record.m_NodeId, record.m_CommNodeId);
        MarkEntryAvail(static_cast<uint16_t>(record.m_NodeId), AVAIL_STATUS_OFFLINE);
        return r;
    }
    r = WncIf802Mgr::Instance()->PopulateRemoteNodeInterfaces(
        static_cast<uint16_t>(record.m_NodeId), record.m_CommNodeId, MBX_AP_AGENT);
    if (r != 0) {
        CFG_ERROR("WncAtsMgr::%s -> Unable to populate ATS %d of 802.11. CommNodeId = %d", "Upload",
                  record.m_NodeId, record.m_CommNodeId);
        MarkEntryAvail(static_cast<uint16_t>(record.m_NodeId), AVAIL_STATUS_OFFLINE);
    }
    return r;
}

bool WncAtsMgr::CheckForSoftwareVersionMismatch(kvm* list, const char* controllerVersion) {
    const char* ap = Value(list, "SWVERSION");
    if (ap == nullptr)
        return false;
    return strcmp(ap, controllerVersion ? controllerVersion : "") != 0;
}

void WncAtsMgr::NotifyApplnsOfAllAtsState() {
    if (m_ResyncFlag) {
        m_ResyncFlag = 0;
        return;
    }
    Nos::instance().Attach();
    std::vector<_mib_ats_entry_t> offline;
    {
        NosAtsAction action;
        action.FetchAll();
        for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext()) {
            if (row->availStatus != AVAIL_STATUS_OFFLINE)
                continue;
            _mib_ats_entry_t rec{};
            rec.m_NodeId = static_cast<uint16_t>(row->id);
            rec.m_FieldMask = M_ATS_ENTRY_NODE_ID;
            offline.push_back(rec);
        }
        Nos::instance().EndRead();
    }
    for (auto& rec : offline)
        if (GetEntry(rec) == 0) {
            AtsEntryTexts owned(rec);
            SendAtsNotification(rec, NMS_OPERATION_TYPE_AVC_NOTIF);
        }
}

}  // namespace Quor
