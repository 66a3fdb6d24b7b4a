// AP reports: the stations assigned to each AP in service, as the APs report them.
#include "WncApReportMgr.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "WncStateMgr.h"
#include "agent_common.h"
#include "modules/security/WncCmRogueApMgr.h"
#include "modules/wlan/WncCmRogueApBlockEntry.h"
#include "nodes/WncIfBaseMgr.h"
#include "nodes/ap_manager.h"
#include "state_reports.h"

namespace Quor {

namespace {
const uint8_t kZeroMac[6] = {0, 0, 0, 0, 0, 0};
// An SSID is at most 32 bytes.
constexpr size_t kSsidBytes = 32;
}  // namespace

WncApReportMgr* WncApReportMgr::Instance() {
    static WncApReportMgr instance;
    return &instance;
}

WncApReportMgr::WncApReportMgr() {
    pthread_mutex_init(&m_Lock, nullptr);
}

WncApReportMgr::~WncApReportMgr() {
    pthread_mutex_destroy(&m_Lock);
}

// The state manager's thread sets the mailbox while the configuration manager's may
// already tell of an AP (InformNewAtsNode): both under the lock.
int WncApReportMgr::Init(UcommMailBox* localMailbox) {
    NmsMutexGuard guard(&m_Lock);
    m_Ats.clear();
    m_Assigned.Clear();
    m_Discovered.Clear();
    return WncCmBase::Init(localMailbox);
}

int WncApReportMgr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    if (!StateReports::IsReport(hdr.m_OperationType))
        return WncCmBase::ProcessMsg(msg, hdr, buf);
    if (hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_AP_ASSIGNED &&
        hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_AP_DISCOVERED)
        return 0;  // the other reports are not kept
    uint16_t nodeId = hdr.m_Id.m_PlatformNumber;
    NmsMutexGuard guard(&m_Lock);
    auto ats = m_Ats.find(nodeId);
    // Reports count only from an AP being collected, over its own transport id.
    if (ats == m_Ats.end() || msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
        static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != ats->second.commNodeId)
        return QRET_INVALID_PARAM;
    if (hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_AP_DISCOVERED)
        return NoteDiscoveredAps(nodeId, hdr, buf);
    bool remove = hdr.m_OperationType == NMS_OPERATION_TYPE_DELETE_NOTIF;
    for (uint32_t i = 0; i < hdr.m_NumOfRecords && buf.m_OutPos < buf.m_Size; ++i) {
        _mib_ap_assigned_t rec;
        memset(&rec, 0, sizeof rec);
        nms_msg_ap_assigned_read(&buf, &rec);
        if (NmsBufOverrun(buf))
            return QRET_CORRUPTED;
        rec.m_Essid = nullptr;
        rec.m_NmsAtsNodeName = nullptr;
        MacBssKey key(rec.m_ApMac.data, rec.m_Bssid.data);
        if (remove)
            m_Assigned.Erase(nodeId, key);
        else
            m_Assigned.Put(nodeId, key, rec);
        StateReports::RecordRead(hdr.m_NumOfRecords);
    }
    return 0;
}

// The foreign APs and stations an AP reports: each blocked BSSID among them was seen now,
// and the report is kept (by the heard device's MAC, one per device) for the rogue-AP
// manager, under the node id of the AP that sent it.  Under m_Lock.
int WncApReportMgr::NoteDiscoveredAps(uint16_t nodeId, const _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    bool remove = hdr.m_OperationType == NMS_OPERATION_TYPE_DELETE_NOTIF;
    for (uint32_t i = 0; i < hdr.m_NumOfRecords && buf.m_OutPos < buf.m_Size; ++i) {
        _mib_ap_discovered_t rec;
        memset(&rec, 0, sizeof rec);
        nms_msg_ap_discovered_read(&buf, &rec);
        if (NmsBufOverrun(buf))
            return QRET_CORRUPTED;
        StateReports::RecordRead(hdr.m_NumOfRecords);
        MacAddress key(rec.m_ApMac.data);
        if (remove) {
            m_DiscoveredChanged = m_Discovered.Erase(nodeId, key) || m_DiscoveredChanged;
            continue;
        }
        WncCmRogueApBlockEntry::Instance()->UpdateLastReported(rec.m_Bssid.data);
        Discovered d;
        if (rec.m_Essid != nullptr)
            d.essid.assign(rec.m_Essid, strnlen(rec.m_Essid, kSsidBytes));
        rec.m_Essid = nullptr;
        rec.m_NmsAtsNodeName = nullptr;
        rec.m_NmsAtsNodeId = nodeId;
        rec.m_FieldMask |= M_AP_DISCOVERED_NMS_ATS_NODE_ID | M_AP_DISCOVERED_NMS_ATS_NODE_NAME;
        d.rec = rec;
        m_Discovered.Put(nodeId, key, d);
        m_DiscoveredChanged = true;
    }
    return 0;
}

int WncApReportMgr::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                  _nms_buffer_t& buf) {
    if (hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_AP_DISCOVERED)
        return WncCmBase::ProcessGetAll(hdr, msg, buf);
    constexpr uint32_t kPerMessage = 17;
    // The reports with their AP's name, copied out under the lock.
    struct Out {
        Discovered d;
        std::string name;
    };
    std::vector<Out> all;
    std::map<uint16_t, std::string> names;
    {
        NmsMutexGuard guard(&m_Lock);
        m_Discovered.ForEach([&](uint16_t, const Discovered& d) { all.push_back({d, ""}); });
    }
    for (Out& o : all) {
        uint16_t node = o.d.rec.m_NmsAtsNodeId;
        auto n = names.find(node);
        if (n == names.end()) {
            char name[128] = "";
            WncAtsMgr::Instance()->GetNameDescr(node, name, sizeof name);
            n = names.emplace(node, name).first;
        }
        o.name = n->second;
    }
    _nms_message_header_t h = hdr;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.pm_ErrorDescr = nullptr;
    h.m_TotalRecords = static_cast<uint32_t>(all.size());
    // Up to 17 records a message, as many as fit: the rest go into the next one.
    _nms_buffer_t out;
    auto start = [&] {
        h.m_NumOfRecords = 0;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &h);
    };
    auto send = [&](uint16_t more) {
        h.m_MoreFlag = more;
        nms_msg_hdr_rewrite(&out, &h);
        return SendNmsBuffer(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                             msg.GetRemoteMbxId(), out, false);
    };
    int rc = 0;
    start();
    for (size_t i = 0; i < all.size() && rc == 0; ++i) {
        _mib_ap_discovered_t rec = all[i].d.rec;
        rec.m_Essid = all[i].d.essid.c_str();
        rec.m_NmsAtsNodeName = all[i].name.c_str();
        if (h.m_NumOfRecords == kPerMessage || !nms_msg_ap_discovered_write(&out, &rec)) {
            if ((rc = send(1)) != 0)
                break;
            start();
            nms_msg_ap_discovered_write(&out, &rec);
        }
        ++h.m_NumOfRecords;
    }
    if (rc == 0)
        rc = send(0);
    return rc;
}

void WncApReportMgr::Audit() {
    bool changed;
    {
        // The rogue-AP list ages with the reports' audit; this manager's lock comes first.
        NmsMutexGuard guard(&m_Lock);
        WncCmRogueApMgr::Instance()->ProcessAging();
        // The reports age as the rogue-AP list does.
        size_t aged = m_Discovered.Age(kRogueAgingAudits);
        size_t agedAssigned = m_Assigned.Age(kRogueAgingAudits);
        size_t dropped = m_Discovered.TakeDropped(), droppedAssigned = m_Assigned.TakeDropped();
        changed = m_DiscoveredChanged || aged != 0;
        m_DiscoveredChanged = false;
        if (dropped + droppedAssigned + aged + agedAssigned != 0)
            CFG_ERROR(
                "WncApReportMgr::%s -> reports kept: %zu discovered, %zu assigned; since the "
                "last audit %zu discovered and %zu assigned dropped past the bounds, %zu and "
                "%zu aged out",
                "Audit", m_Discovered.Size(), m_Assigned.Size(), dropped, droppedAssigned, aged,
                agedAssigned);
    }
    // Reports changed since the last audit: the rogue-AP manager starts its next cycle.
    if (changed && m_pLocalMailBox != nullptr) {
        _nms_message_header_t h;
        nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_FLUSH, NMS_CLASS_TYPE_AP_DISCOVERED, 0);
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &h);
        if (SendNmsBuffer(m_pLocalMailBox, 0, 0, MBX_ROGUEAP, out, false) != 0)
            CFG_TRACE(NMS_TRFLG, "WncApReportMgr::%s -> the rogue-AP manager was not told",
                      "Audit");
    }
}

// Starts collecting the AP's reports: its stations are asked for at once (reliable, like
// every request to an AP), and its answers and notifications are kept from then on.
void WncApReportMgr::InformNewAtsNode(uint16_t nodeId, uint16_t commNodeId) {
    UcommMailBox* mailbox;
    {
        NmsMutexGuard guard(&m_Lock);
        PerAts& a = m_Ats[nodeId];
        a.commNodeId = commNodeId;
        m_Assigned.EraseNode(nodeId);
        mailbox = m_pLocalMailBox;
    }
    if (mailbox == nullptr || commNodeId == 0)
        return;
    _nms_message_header_t h;
    _nms_buffer_t buf;
    delete WriteHeaderRequest(
        h, buf, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_NODE_TYPE_AP, nodeId,
        NMS_CLASS_TYPE_AP_ASSIGNED,
        static_cast<uint16_t>(WncStateMgr::Instance()->GetNextAvailSeqNumber()));
    if (SendNmsBuffer(mailbox, NMS_NODE_TYPE_AP, static_cast<int16_t>(commNodeId), MBX_AP_AGENT,
                      buf, true) != 0)
        CFG_ERROR("WncApReportMgr::%s -> Unable to ask AP %d for its reports", "InformNewAtsNode",
                  nodeId);
}

void WncApReportMgr::InformAtsNodeRemove(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    auto ats = m_Ats.find(nodeId);
    if (ats == m_Ats.end())
        return;
    // The AP's reports go with it: the rogue-AP manager is to hear of it.
    m_DiscoveredChanged = m_Discovered.EraseNode(nodeId) || m_DiscoveredChanged;
    m_Assigned.EraseNode(nodeId);
    m_Ats.erase(ats);
}

bool WncApReportMgr::IsCollecting(uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    return m_Ats.count(nodeId) != 0;
}

// Under m_Lock.  The assigned-station record keeps the station's MAC in m_ApMac.
const _mib_ap_assigned_t* WncApReportMgr::FindAssigned(const uint8_t* station, uint16_t nodeId,
                                                       const uint8_t* bssid) {
    if (station == nullptr || m_Ats.count(nodeId) == 0)
        return nullptr;
    return m_Assigned.Find(nodeId, MacBssKey(station, bssid ? bssid : kZeroMac));
}

template <class T, class F>
T WncApReportMgr::AssignedField(const uint8_t* station, uint16_t nodeId, const uint8_t* bssid,
                                T none, F field) {
    NmsMutexGuard guard(&m_Lock);
    const _mib_ap_assigned_t* r = FindAssigned(station, nodeId, bssid);
    return r ? field(*r) : none;
}

NmsAtsIfModeType_t WncApReportMgr::GetAssignedStationRadioType(const uint8_t* station,
                                                               uint16_t nodeId,
                                                               const uint8_t* bssid) {
    return AssignedField(station, nodeId, bssid, ATS_MODE_UNKNOWN,
                         [](const _mib_ap_assigned_t& r) { return r.m_RadioType; });
}

int8_t WncApReportMgr::GetAssignedStationCurrentRssi(const uint8_t* station, uint16_t nodeId,
                                                     const uint8_t* bssid) {
    return AssignedField(station, nodeId, bssid, int8_t{0},
                         [](const _mib_ap_assigned_t& r) { return r.m_CurrentRssi; });
}

NmsEncryptionAlgorithm_t WncApReportMgr::GetAssignedStationAuthKeyType(const uint8_t* station,
                                                                       uint16_t nodeId,
                                                                       const uint8_t* bssid) {
    return AssignedField(station, nodeId, bssid, ENCRYPTION_UNKNOWN,
                         [](const _mib_ap_assigned_t& r) { return r.m_AuthKeyType; });
}

uint32_t WncApReportMgr::GetAssignedStationCapability(const uint8_t* station, uint16_t nodeId,
                                                      const uint8_t* bssid) {
    return AssignedField(station, nodeId, bssid, uint32_t{0}, [](const _mib_ap_assigned_t& r) {
        return static_cast<uint32_t>(r.m_Capabilities);
    });
}

const uint8_t* WncApReportMgr::GetAssignedStationSoleLane(const uint8_t* station, uint16_t nodeId,
                                                          const uint8_t* bssid, uint8_t* buffer) {
    if (buffer == nullptr)
        return nullptr;
    return AssignedField(station, nodeId, bssid, static_cast<const uint8_t*>(nullptr),
                         [buffer](const _mib_ap_assigned_t& r) -> const uint8_t* {
                             memcpy(buffer, r.m_SoleLane.data, 6);
                             return buffer;
                         });
}

}  // namespace Quor
