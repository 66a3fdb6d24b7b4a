// The rogue list: classification, the audit, the rogue alarms and the list for the agent.
#include "RapRogueMgr.h"

#include <stdio.h>

#include <algorithm>

#include "NmsGenAlarmApi.h"
#include "RapBssListMgr.h"
#include "RapIf80211Mgr.h"
#include "RapLogMgr.h"
#include "RapVarsMgr.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_enum_texts.h"

namespace Quor {

namespace {

// The maker's OUI.
const uint8_t kMakerOui[3] = {0x02, 0x4b, 0x9d};
// The alarm handler and the state manager are addressed as instance 1 of this node.
constexpr int16_t kAgentInstance = 1;

}  // namespace

RapRogueMgr* GetRapRogueMgr() {
    static RapRogueMgr mgr;
    return &mgr;
}

// --- RapRogueObj ---

RapRogueObj::RapRogueObj(const RapReportObj& report, UcommMailBox* mailbox, uint16_t uniqueId)
    : m_Report(report), m_UniqueId(uniqueId), m_pMailBox(mailbox) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueObj::%s - ENTER ", "RapRogueObj");
    RaiseAlarm();
    uint16_t ifIndex = 0;
    if (GetRapIf80211Mgr()->GetScanningInterfaceAndMode(report.rec.m_NmsAtsNodeId,
                                                        report.rec.m_Channel, &ifIndex))
        m_Aps.push_back({report.rec.m_NmsAtsNodeId, report.rec.m_CurrentRssi,
                         report.rec.m_LastActivity, RapNow(), ifIndex});
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueObj::%s - EXIT ", "RapRogueObj");
}

RapRogueObj::~RapRogueObj() {
    ClearAlarm();
}

std::string RapRogueObj::TypeText() const {
    return ToString(m_Report.rec.m_ApDeviceType);
}

void RapRogueObj::SendAlarm(AlarmSeverityType_t severity, const char* description,
                            const char* content) {
    _mib_alarm_entry_t alarm;
    memset(&alarm, 0, sizeof alarm);
    alarm.m_AlarmType = ALARM_ROGUE_AP_DETECTED;
    alarm.m_Severity = severity;
    alarm.m_Description = description;
    alarm.m_Content = content;
    _nms_naming_type_t name;
    name.m_PlatformType = 1;
    name.m_PlatformNumber = 1;
    name.m_ClassType = NMS_CLASS_TYPE_NO_ENTRY;
    name.m_InstanceId = m_UniqueId;
    NmsGenAlarmApi::SendAlarmEntry(alarm, name, m_pMailBox, nullptr);
}

void RapRogueObj::RaiseAlarm() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueObj::%s - ENTER ", "RaiseAlarm");
    const _mib_ap_discovered_t& r = m_Report.rec;
    std::string mac = RapMac(r.m_ApMac), bss = RapMac(r.m_Bssid), type = TypeText();
    std::string reporter = m_Report.name.empty() ? "Unknown" : PrintableText(m_Report.name.c_str());
    char content[256];
    if (!m_Report.essid.empty()) {
        snprintf(content, sizeof content, "%.*s mac=%s bss=%s cch=%2d ess=%s by AP %s (%d)", 2,
                 type.c_str(), mac.c_str(), bss.c_str(), r.m_ConfirmedChannel,
                 PrintableText(m_Report.essid.c_str()).c_str(), reporter.c_str(), r.m_NmsAtsNodeId);
        RAP_TRACE(RAP_TR_IDS_IPS, "essid not null, RapRogueObj::%s - wired rogue = %d ",
                  "RaiseAlarm", r.m_WiredRogue);
    } else {
        snprintf(content, sizeof content, "%s mac=%s bss=%s by AP %s (%d)", type.c_str(),
                 mac.c_str(), bss.c_str(), reporter.c_str(), r.m_NmsAtsNodeId);
        RAP_TRACE(RAP_TR_IDS_IPS, "essid  null, RapRogueObj::%s - wired rogue = %d ", "RaiseAlarm",
                  r.m_WiredRogue);
    }
    const char* description = r.m_WiredRogue == NMS_ON && r.m_ApDeviceType == AP_STATION
                                  ? "WIRED ROGUE STATION DETECTED"
                                  : "ROGUE AP DETECTED";
    GetRapLogMgr()->Write(std::string("Raise ROGUE AP alarm - ") + content);
    SendAlarm(ALARM_SEV_MAJOR, description, content);
    RAP_TRACE(RAP_TR_IDS_IPS, "RapRogueObj::%s - RAISE ALARM for %s uniqueID = %d ", "RaiseAlarm",
              mac.c_str(), m_UniqueId);
}

void RapRogueObj::ClearAlarm() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueObj::%s - ENTER ", "ClearAlarm");
    const _mib_ap_discovered_t& r = m_Report.rec;
    std::string mac = RapMac(r.m_ApMac), bss = RapMac(r.m_Bssid), type = TypeText();
    char content[256];
    if (!m_Report.essid.empty())
        snprintf(content, sizeof content, "%s mac=%s bss=%s cch=%2d ess=%s", type.c_str(),
                 mac.c_str(), bss.c_str(), r.m_ConfirmedChannel,
                 PrintableText(m_Report.essid.c_str()).c_str());
    else
        snprintf(content, sizeof content, "%s mac=%s bss=%s cch=%2d", type.c_str(), mac.c_str(),
                 bss.c_str(), r.m_ConfirmedChannel);
    GetRapLogMgr()->Write(std::string("Clear ROGUE AP alarm - ") + content);
    SendAlarm(ALARM_SEV_CLEAR, "ROGUE AP DETECTED", content);
    RAP_TRACE(RAP_TR_IDS_IPS, "RapRogueObj::%s - CLEAR ALARM for %s ", "ClearAlarm", mac.c_str());
}

void RapRogueObj::Update(const RapReportObj& report) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueObj::%s - ENTER ", "Update");
    if (report.kind != DISCOVERED_AP)
        return;
    _mib_ap_discovered_t& held = m_Report.rec;
    const _mib_ap_discovered_t& r = report.rec;
    const uint32_t oldChannel = held.m_Channel, oldCc = held.m_ConfirmedChannel;
    bool changed = false;
    if (r.m_ApDeviceType == AP_ACCESS_POINT) {
        if (r.m_ConfirmedChannel != held.m_ConfirmedChannel) {
            held.m_ConfirmedChannel = r.m_ConfirmedChannel;
            changed = true;
        }
    } else if (r.m_Channel != held.m_Channel) {
        held.m_Channel = r.m_Channel;
    }
    static const NmsMacAddress_t kZero{};
    if (!SameMac(r.m_Bssid, kZero) && !SameMac(r.m_Bssid, held.m_Bssid)) {
        held.m_Bssid = r.m_Bssid;
        changed = true;
    }
    if (report.essid != m_Report.essid) {
        m_Report.essid = report.essid;
        changed = true;
    }
    if (changed) {
        // The alarm keeps naming the first reporter.
        RAP_TRACE(RAP_TR_PROCESSING,
                  "RapRogueObj::%s ->Ap %d[%s] Channel has changed from %d -> %d, or cc changed "
                  "from %d -> %d",
                  "Update", held.m_NmsAtsNodeId, m_Report.name.c_str(), oldChannel, held.m_Channel,
                  oldCc, held.m_ConfirmedChannel);
        ClearAlarm();
        RaiseAlarm();
    }
    const uint16_t node = r.m_NmsAtsNodeId;
    uint16_t ifIndex = 0;
    bool found = GetRapIf80211Mgr()->GetScanningInterfaceAndMode(node, r.m_Channel, &ifIndex);
    for (auto it = m_Aps.begin(); it != m_Aps.end(); ++it) {
        RAP_TRACE(RAP_TR_MITIGATION,
                  "RapRogueObj::%s -> Reporting Node Id = %d, mitigating AP = %d", "Update", node,
                  it->node);
        if (it->node != node)
            continue;
        if (found) {
            it->rssi = r.m_CurrentRssi;
            it->lastActivity = r.m_LastActivity;
            it->updated = RapNow();
        } else {
            m_Aps.erase(it);
        }
        return;
    }
    if (found)
        m_Aps.push_back({node, r.m_CurrentRssi, r.m_LastActivity, RapNow(), ifIndex});
    else
        RAP_TRACE(RAP_TR_MITIGATION, "RapRogueObj::%s -> Rogue channel %d is not in scanning list",
                  "Update", r.m_Channel);
}

bool RapRogueObj::AgeMitigatingAps() {
    const uint32_t now = RapNow();
    const uint32_t aging = GetRapVarsMgr()->GetAging();
    m_Aps.erase(std::remove_if(m_Aps.begin(), m_Aps.end(),
                               [&](const MitigatingApEntry& e) { return now - e.updated > aging; }),
                m_Aps.end());
    return m_Aps.empty();
}

void RapRogueObj::FinalizeTopAssignMitigateAp() {
    std::stable_sort(
        m_Aps.begin(), m_Aps.end(),
        [](const MitigatingApEntry& a, const MitigatingApEntry& b) { return a.rssi > b.rssi; });
    RAP_TRACE(RAP_TR_MITIGATION, "RapRogueObj::%s -> Number of Mitigating APs for MAC %s = %d",
              "FinalizeTopAssignMitigateAp", RapMac(m_Report.rec.m_ApMac).c_str(),
              static_cast<int>(m_Aps.size()));
}

// --- RapRogueMgr ---

int RapRogueMgr::Init(UcommMailBox* mailbox) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - BEGIN", "Init");
    if (mailbox == nullptr) {
        RAP_ERROR("Invalid Parameter localMailBox = NULL in RapRogueMgr::%s", "Init");
        return QRET_FAILED;
    }
    m_pMailBox = mailbox;
    SendFlushRogueAlarmMessageToWnc();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - END", "Init");
    return 0;
}

uint16_t RapRogueMgr::NextUniqueId() {
    // Ids run 1 to 65,534, then 0, and wrap; ids of live rogues are skipped.
    for (;;) {
        ++m_IdCounter;
        uint16_t id = m_IdCounter;
        if (m_IdCounter == 65535) {
            id = 0;
            m_IdCounter = 0;
        }
        if (m_LiveIds.count(id) == 0)
            return id;
    }
}

bool RapRogueMgr::HasMakerOui(const NmsMacAddress_t& bssid) {
    return memcmp(bssid.data, kMakerOui, 3) == 0;
}

bool RapRogueMgr::IsRogueReport(const RapReportObj& report) {
    const NmsMacAddress_t& b = report.rec.m_Bssid;
    static const NmsMacAddress_t kZero{};
    static const NmsMacAddress_t kAll{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
    if (SameMac(b, kZero) || SameMac(b, kAll))
        return false;
    if (b.data[0] & 0x02)
        return false;
    if (GetRapAclMgr()->IsListed(b))
        return false;
    if (HasMakerOui(b)) {
        RAP_TRACE(RAP_TR_IDS_IPS, "Brand OUI= %x:%x:%x:%x:%x:%x", b.data[0], b.data[1], b.data[2],
                  b.data[3], b.data[4], b.data[5]);
        return false;
    }
    return true;
}

int RapRogueMgr::Add(const RapReportObj& report) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - ENTER", "Add");
    auto it = m_Rogues.find(report.rec.m_ApMac);
    if (it != m_Rogues.end()) {
        RAP_TRACE(RAP_TR_PROCESSING,
                  "RapRogueMgr::%s - Report already exist, update values. Node Id %d, Mac = %s",
                  "Add", report.rec.m_NmsAtsNodeId, RapMac(report.rec.m_ApMac).c_str());
        it->second->Update(report);
        return 0;
    }
    uint16_t id = NextUniqueId();
    std::unique_ptr<RapRogueObj> rogue(new (std::nothrow) RapRogueObj(report, m_pMailBox, id));
    if (!rogue) {
        RAP_ERROR("RapRogueMgr::%s -> Can't alloc memory for RapRogueObj.", "Add");
        return QRET_FAILED;
    }
    rogue->Report().Dump("- In Rogueap %s DISCOVERED AP/STATION ");
    m_LiveIds.insert(id);
    m_Rogues.emplace(report.rec.m_ApMac, std::move(rogue));
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - EXIT", "Add");
    return 0;
}

void RapRogueMgr::Remove(Rogues::iterator it) {
    m_LiveIds.erase(it->second->UniqueId());
    m_Rogues.erase(it);  // the object's end clears its alarm
}

void RapRogueMgr::Audit() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - ENTER ", "Audit");
    int count = 0;
    for (auto& node : GetRapReportMgr()->Reports()) {
        for (auto& entry : node.second) {
            const RapReportObj& report = entry.second;
            if (!IsRogueReport(report))
                continue;
            RAP_TRACE(RAP_TR_IDS_IPS, "RapRogueMgr::%s - client %s rogue (bss=%s, ch=%d)", "Audit",
                      RapMac(report.rec.m_ApMac).c_str(), RapMac(report.rec.m_Bssid).c_str(),
                      report.rec.m_Channel);
            Add(report);
            ++count;
        }
    }
    RAP_TRACE(RAP_TR_AUDIT, "RapRogueMgr::%s RogueCount = %d", "Audit", count);
    for (auto it = m_Rogues.begin(); it != m_Rogues.end();) {
        auto next = std::next(it);
        if (it->second->AgeMitigatingAps()) {
            RAP_TRACE(RAP_TR_AUDIT, "RapRogueMgr::%s -      %s : expired, remove entry", "Audit",
                      RapMac(it->first).c_str());
            Remove(it);
        } else {
            it->second->FinalizeTopAssignMitigateAp();
        }
        it = next;
    }
    RAP_TRACE(RAP_TR_AUDIT, "RapRogueMgr::%s - Rogue AP List contains %d entries:", "Audit",
              static_cast<int>(m_Rogues.size()));
    if (GetRapVarsMgr()->IsMitigationOn()) {
        RAP_TRACE(RAP_TR_MITIGATION, "RapRogueMgr::%s beginning mitigation processing", "Audit");
        Mitigate();
        RAP_TRACE(RAP_TR_MITIGATION, "RapRogueMgr::%s sending mitigate list to ats", "Audit");
    }
    RAP_TRACE(RAP_TR_AUDIT, "RapRogueMgr::%s sending rogue list to wnc", "Audit");
    SendRogueListToWnc();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - EXIT", "Audit");
}

void RapRogueMgr::AuditAddedBss(const NmsMacAddress_t& bssid) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - ENTER ", "AuditAddedBss");
    bool removed = false;
    for (auto it = m_Rogues.begin(); it != m_Rogues.end();) {
        auto next = std::next(it);
        if (SameMac(it->second->Rec().m_Bssid, bssid)) {
            RAP_TRACE(RAP_TR_AUDIT,
                      "RapRogueMgr::%s -      %s : remove entry due to bss=%s added to ACL",
                      "AuditAddedBss", RapMac(it->first).c_str(), RapMac(bssid).c_str());
            Remove(it);
            removed = true;
        }
        it = next;
    }
    if (removed)
        SendRogueListToWnc();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - EXIT", "AuditAddedBss");
}

void RapRogueMgr::AuditDeletedBss(const NmsMacAddress_t& bssid) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - ENTER ", "AuditDeletedBss");
    bool added = false;
    for (auto& node : GetRapReportMgr()->Reports()) {
        for (auto& entry : node.second) {
            const RapReportObj& report = entry.second;
            if (!SameMac(report.rec.m_Bssid, bssid))
                continue;
            if (IsRogueReport(report)) {
                RAP_TRACE(RAP_TR_AUDIT, "RapRogueMgr::%s - %s is a rogue due deletion of bss=%s",
                          "AuditDeletedBss", RapMac(report.rec.m_ApMac).c_str(),
                          RapMac(bssid).c_str());
                Add(report);
                added = true;
            } else {
                RAP_TRACE(RAP_TR_AUDIT, "RapRogueMgr::%s - %s is not a rogue; skip it",
                          "AuditDeletedBss", RapMac(report.rec.m_ApMac).c_str());
            }
        }
    }
    if (added)
        SendRogueListToWnc();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - EXIT", "AuditDeletedBss");
}

void RapRogueMgr::Flush() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogue::%s - ENTER", "Flush");
    while (!m_Rogues.empty())
        Remove(m_Rogues.begin());
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogue::%s - EXIT", "Flush");
}

int RapRogueMgr::SendRogueListToWnc() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - ENTER ", "SendRogueListToWnc");
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = NMS_OPERATION_TYPE_CREATE;
    hdr.m_MoreFlag = 1;
    hdr.m_Version = NMS_MSG_HDR_VERSION;
    hdr.m_Id.m_ClassType = NMS_CLASS_TYPE_ROGUE_AP_LIST;
    hdr.m_NumOfRecords = 1;
    int rc = 0, sent = 0;
    _nms_buffer_t out;
    if (m_Rogues.empty()) {
        hdr.m_NumOfRecords = 0;
        RapWriteHeader(out, hdr);
        rc = SendMsg(0, kAgentInstance, COMM_MBXID_NMS_STATE_MANAGER_COMMAND, NmsBufGetData(&out),
                     NmsBufSize(&out));
    }
    for (auto& entry : m_Rogues) {
        const RapRogueObj& rogue = *entry.second;
        const _mib_ap_discovered_t& r = rogue.Rec();
        auto ap = m_Rogues.find(r.m_Bssid);
        _mib_rogue_ap_list_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_Mac = r.m_ApMac;
        rec.m_DeviceType = r.m_ApDeviceType;
        rec.m_Channel = ap != m_Rogues.end() ? ap->second->Rec().m_ConfirmedChannel : r.m_Channel;
        rec.m_Essid = rogue.Report().essid.c_str();
        rec.m_Bssid = r.m_Bssid;
        // The three loudest hearing APs.
        const auto& aps = rogue.MitigatingAps();
        auto ap_of = [&](size_t i, uint16_t& id, NmsTime_t& last, int8_t& rssi) {
            if (i >= aps.size())
                return;
            id = aps[i].node;
            last = aps[i].lastActivity;
            rssi = static_cast<int8_t>(aps[i].rssi);
        };
        uint16_t id[3] = {0, 0, 0};
        NmsTime_t last[3] = {0, 0, 0};
        int8_t rssi[3] = {0, 0, 0};
        for (size_t i = 0; i < 3; ++i)
            ap_of(i, id[i], last[i], rssi[i]);
        rec.m_QuorAp1Id = id[0];
        rec.m_QuorAp1LastActivity = last[0];
        rec.m_QuorAp1Rssi = rssi[0];
        rec.m_QuorAp2Id = id[1];
        rec.m_QuorAp2LastActivity = last[1];
        rec.m_QuorAp2Rssi = rssi[1];
        rec.m_QuorAp3Id = id[2];
        rec.m_QuorAp3LastActivity = last[2];
        rec.m_QuorAp3Rssi = rssi[2];
        rec.m_WiredRogue = r.m_WiredRogue;
        RAP_TRACE(RAP_TR_PROCESSING, "RapRogueMgr::%s - attempting to send message",
                  "SendRogueListToWnc");
        RapWriteHeader(out, hdr);
        nms_msg_rogue_ap_list_write(&out, &rec);
        int one = SendMsg(0, kAgentInstance, COMM_MBXID_NMS_STATE_MANAGER_COMMAND,
                          NmsBufGetData(&out), NmsBufSize(&out));
        if (one != 0)
            rc = one;
        else
            ++sent;
        // The agent replaces its list on the first message and adds the others to it.
        hdr.m_MoreFlag = 0;
    }
    RAP_TRACE(RAP_TR_PROCESSING, "RapRogueMgr::%s - send %d records", "SendRogueListToWnc", sent);
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - EXIT returning %d", "SendRogueListToWnc", rc);
    return rc;
}

int RapRogueMgr::SendFlushRogueAlarmMessageToWnc() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - ENTER ", "SendFlushRogueAlarmMessageToWnc");
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = NMS_OPERATION_TYPE_FLUSH;
    hdr.m_Version = NMS_MSG_HDR_VERSION;
    hdr.m_Id.m_ClassType = NMS_CLASS_TYPE_NO_ENTRY;
    _nms_buffer_t out;
    RapWriteHeader(out, hdr);
    int rc = SendMsg(0, kAgentInstance, COMM_MBXID_NMS_ALARM_HANDLER, NmsBufGetData(&out),
                     NmsBufSize(&out));
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapRogueMgr::%s - EXIT ", "SendFlushRogueAlarmMessageToWnc");
    return rc;
}

}  // namespace Quor
