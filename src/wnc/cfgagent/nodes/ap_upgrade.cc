// The AP software audit and the automatic upgrade of APs whose software differs from the
// controller's, with the version-mismatch alarm.
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_manager.h"
#include "ap_radio_calls.h"
#include "modules/system/WncCmUpgradeReq.h"
#include "modules/system/WncCmUpgradeStatus.h"
#include "modules/system/WncCmWncVars.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncLogMgr.h"
#include "util/inet_utils.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

const char* KvValue(kvm* list, const char* key) {
    kvm_entry_t* e = list ? kvm_find(list, key) : nullptr;
    return e ? e->value : nullptr;
}

// The controller's software version, whole (a cut text would never match the AP's).
std::string ControllerVersion() {
    char buf[256];
    const char* v = WncCmWncVars::Instance()->GetSoftwareVersion(buf, sizeof buf);
    return v ? v : "";
}

bool AutoUpgradeAllowed() {
    return WncCmWncVars::Instance()->IsAutoApUpgradeEnabled() &&
           !WncCmUpgradeStatus::Instance()->IsSystemUpgradeInProgress();
}

void PostUpgradeLog(uint32_t nodeId, const char* from, const std::string& to) {
    std::string text = "Software version of AP " + std::to_string(nodeId) +
                       " is being changed from " + (from ? from : "") + " to " + to;
    WncLogMgr::PostLog(LOG_SW_UPGRADE, 29, LOG_SEV_INFO, text.c_str());
}

// The node ids of every stored AP, read in one transaction.
std::vector<uint16_t> AllApIds() {
    std::vector<uint16_t> ids;
    NosAtsAction action;
    action.FetchAll();
    for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
        ids.push_back(static_cast<uint16_t>(row->id));
    Nos::instance().EndRead();
    return ids;
}

}  // namespace

// An AP record with the texts the software checks read, owned by the holder.
struct WncAtsMgr::SoftwareRecord {
    _mib_ats_entry_t rec{};
    std::string runtime, label, hwRev, descr, fpga1, fpga2;

    // From the row (the cursor must still be open); texts the row lacks become "".
    void From(NosAts* row) {
        row->CopyTo(rec);
        auto keep = [](std::string& s, const char* v, size_t max) {
            s.assign(v ? v : "", v ? strnlen(v, max) : 0);
        };
        keep(runtime, rec.m_RuntimeVersion, 1024);
        keep(label, rec.m_ApInternalLabel, 63);
        keep(hwRev, rec.m_ApHwRev, 31);
        keep(descr, rec.m_Descr, 127);
        rec.m_RuntimeVersion = runtime.c_str();
        rec.m_ApInternalLabel = label.c_str();
        rec.m_ApHwRev = hwRev.c_str();
        rec.m_Descr = descr.c_str();
        // FPGA texts the row lacks stay null: they count as "UNKNOWN".
        fpga1 = rec.m_Fpga1VersionString ? rec.m_Fpga1VersionString : "";
        fpga2 = rec.m_Fpga2VersionString ? rec.m_Fpga2VersionString : "";
        rec.m_Fpga1VersionString = rec.m_Fpga1VersionString ? fpga1.c_str() : nullptr;
        rec.m_Fpga2VersionString = rec.m_Fpga2VersionString ? fpga2.c_str() : nullptr;
        rec.m_Location = rec.m_Building = rec.m_Floor = rec.m_Contact = rec.m_InitScript =
            rec.m_BootVersion = rec.m_FPGAVersion = rec.m_Fpga3VersionString = rec.m_SerialNumber =
                nullptr;
    }
};

bool WncAtsMgr::ReadSoftwareRecord(uint16_t nodeId, SoftwareRecord& out) {
    NosAtsAction action;
    action.SetSearchKey(nodeId);
    bool found = action.Fetch() > 0;
    if (found)
        out.From(action.GetFirst());
    Nos::instance().EndRead();
    return found;
}

void WncAtsMgr::Audit() {
    static const char* kFn = "Audit";
    Nos::instance().Attach();
    std::string version = ControllerVersion();
    std::vector<uint16_t> ids = AllApIds();
    if (ids.empty()) {
        CFG_TRACE(NMS_TRFLG,
                  "WncAtsMgr::%s -> No ATS are online. No polling for AP connectivity is needed",
                  kFn);
        return;
    }
    size_t deferred = 0;
    for (uint16_t id : ids) {
        // While a broadcast goes, the pass leaves the APs to the next one. Their answers would
        // come in between the broadcast's, and before each the manager writes and commits the
        // rows of the broadcast's answers set aside: a durable commit per AP of the pass, on
        // the thread that sends the broadcast's next SETs, so that the broadcast went at the
        // pace of the pass (a thousand APs a second) for as long as the pass lasted.
        if (BroadcastGoing()) {
            ++deferred;
            continue;
        }
        SoftwareRecord sw;
        // No transaction of this thread stays open while it waits for a discovery update.
        Nos::instance().EndRead();
        std::unique_lock<std::mutex> discovering(m_DiscoveryLock);
        if (!ReadSoftwareRecord(id, sw))
            continue;  // gone since the ids were collected
        const _mib_ats_entry_t& r = sw.rec;
        if (r.m_AvailabilityStatus != AVAIL_STATUS_ONLINE)
            continue;
        if (IsUpgradeNeeded(version.c_str(), r) && AutoUpgradeAllowed())
            AuditApSoftware(r, version.c_str());
        discovering.unlock();
        if (r.m_OperationalState == OPERATIONAL_STATE_DISABLED)
            Upload(r);
        else if (r.m_OperationalState == OPERATIONAL_STATE_ENABLED) {
            // Radios recorded as disabled are read again, and the addresses always.
            if (ApRadio::IfInterfacesDisabled(id))
                ApRadio::PopulateRemoteNodeInterfaces(id, r.m_CommNodeId);
            ApRadio::PopulateRemoteNodeIp(id, r.m_CommNodeId);
        }
    }
    if (deferred != 0)
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> %zu APs left to the next audit: a broadcast goes",
                  kFn, deferred);
    m_ResyncFlag = 1;
    if (WncConfigMgr* cm = WncConfigMgr::Instance())
        cm->SendUpdateRequestToDiscovery();
}

int WncAtsMgr::AuditApSoftware() {
    static const char* kFn = "AuditApSoftware";
    if (!AutoUpgradeAllowed()) {
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> Auto AP upgrade feature off, or system upgrade = %d",
                  kFn, WncCmUpgradeStatus::Instance()->IsSystemUpgradeInProgress() ? 1 : 0);
        return 0;
    }
    std::string version = ControllerVersion();
    std::vector<uint16_t> ids = AllApIds();
    for (uint16_t id : ids) {
        SoftwareRecord sw;
        if (ReadSoftwareRecord(id, sw))
            AuditApSoftware(sw.rec, version.c_str());
    }
    return 0;
}

void WncAtsMgr::AuditApSoftware(const _mib_ats_entry_t& record, const char* version) {
    static const char* kFn = "AuditApSoftware";
    if (version == nullptr) {
        CFG_ERROR("WncAtsMgr::%s -> Controller version not specified", kFn);
        return;
    }
    uint16_t id = static_cast<uint16_t>(record.m_NodeId);
    // Without a version of its own the controller has nothing to upgrade the AP to.
    if (*version == '\0')
        return;
    if (record.m_AvailabilityStatus != AVAIL_STATUS_ONLINE || !IsUpgradeNeeded(version, record) ||
        WncCmUpgradeStatus::Instance()->IsApUpgradeInProgress(id))
        return;
    char name[64];
    const char* apName = GetNameDescr(id, name, sizeof name);
    std::string text = std::string("AP version is ") +
                       (record.m_RuntimeVersion ? record.m_RuntimeVersion : "") +
                       " and Controller version is " + version;
    WncAlarmHandler::Instance()->RaiseApSoftwareVersionMismatch(id, apName, text.c_str());
    if (WncCmUpgradeReq::Instance()->AutomaticApUpgrade(record.m_CommNodeId, id, version,
                                                        record.m_ApInternalLabel) == 0)
        PostUpgradeLog(id, record.m_RuntimeVersion, version);
}

bool WncAtsMgr::CheckForSoftwareVersionMismatch(kvm* list) {
    return CheckForSoftwareVersionMismatch(list, ControllerVersion().c_str());
}

int WncAtsMgr::CheckForAutomaticUpgrade(const _mib_ats_entry_t* record, kvm* list) {
    static const char* kFn = "CheckForAutomaticUpgrade";
    if (!AutoUpgradeAllowed()) {
        CFG_TRACE(NMS_TRFLG, "Auto AP upgrade = off, or system upgrade flag = %d",
                  WncCmUpgradeStatus::Instance()->IsSystemUpgradeInProgress() ? 1 : 0);
        return 0;
    }
    if (list == nullptr || record == nullptr)
        return 0;
    const char* apVersion = KvValue(list, "SWVERSION");
    const char* boot = KvValue(list, "BOOTVERSION");
    if (apVersion == nullptr)
        apVersion = "UNKNOWN";
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP version %s, boot version %s", kFn, apVersion,
              boot ? boot : "UNKNOWN");
    std::string version = ControllerVersion();
    uint16_t id = static_cast<uint16_t>(record->m_NodeId);
    if (version.empty())
        return 0;  // nothing to upgrade the AP to
    if (IsUpgradeNeeded(version.c_str(), *record, list)) {
        std::string text =
            std::string("AP version is ") + apVersion + " and Controller version is " + version;
        WncAlarmHandler::Instance()->RaiseApSoftwareVersionMismatch(id, record->m_Descr,
                                                                    text.c_str());
        if (WncCmUpgradeReq::Instance()->AutomaticApUpgrade(
                record->m_CommNodeId, id, version.c_str(), record->m_ApInternalLabel) != 0)
            return 0;
        CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> Automatic AP upgrade requested for AP %d (%s)", kFn,
                  id, record->m_Descr ? record->m_Descr : "");
        PostUpgradeLog(id, record->m_RuntimeVersion, version);
    } else {
        WncAlarmHandler::Instance()->ClearApSoftwareVersionMismatch(id);
    }
    return 0;
}

void WncAtsMgr::CheckDiscoveredApSoftware(const _mib_ats_entry_t& record, kvm* list, bool enabled) {
    uint16_t id = static_cast<uint16_t>(record.m_NodeId);
    if (!enabled) {
        WncCmUpgradeStatus::Instance()->InformAtsRebooting(id, "Rebooting");
        // Its protocol version is recorded again from its answers when it comes back.
        WncCmUpgradeReq* req = WncCmUpgradeReq::Instance();
        if (req->GetAtsMsgVersion(id) == NMS_MSG_HDR_VERSION)
            req->RemoveAtsMsgVersion(id);
        return;
    }
    WncCmUpgradeStatus::Instance()->InformAtsRebooting(id, "Success: Rebooted");
    SoftwareRecord sw;
    if (!ReadSoftwareRecord(id, sw))
        return;
    if (CheckForSoftwareVersionMismatch(list)) {
        std::string version = ControllerVersion();
        const char* apVersion = KvValue(list, "SWVERSION");
        if (!version.empty() && apVersion != nullptr) {
            char text[300];
            snprintf(text, sizeof text, "AP version is %.*s and Controller version is %.*s", 120,
                     apVersion, 120, version.c_str());
            WncAlarmHandler::Instance()->RaiseApSoftwareVersionMismatch(id, sw.rec.m_Descr, text);
        }
    }
    if (!m_ResyncFlag)
        CheckForAutomaticUpgrade(&sw.rec, list);
}

void WncAtsMgr::SetAscAtsTopo(int16_t ascId, int16_t ascCommNodeId) {
    uint16_t apId = 0;
    {
        NosAtsAction action;
        int16_t key = ascCommNodeId;
        if (action.FetchByKey("ascCommNodeId", &key) > 0)
            for (NosAts* row = action.GetFirst(); row != nullptr; row = action.GetNext())
                if (row->availStatus == AVAIL_STATUS_ONLINE) {
                    apId = static_cast<uint16_t>(row->id);
                    break;
                }
        Nos::instance().EndRead();
    }
    if (apId == 0)
        return;
    _mib_topo_ascats_t topo{};
    topo.m_AscId = static_cast<uint16_t>(ascId);
    topo.m_AtsId = apId;
    topo.m_Relationship = NodeRelationshipBound;
    ApRadio::InformAscAtsTopoChange(topo);
}

}  // namespace Quor
