// The radio interfaces of the APs.
#include "WncIf802Mgr.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "WncChannelMgr.h"
#include "WncConfigMgr.h"
#include "WncDfsMgr.h"
#include "WncIf802Cap.h"
#include "agent_common.h"
#include "modules/wlan/WncCmRogueApVars.h"
#include "nodes/ap_hw_types.h"
#include "nodes/ap_manager.h"
#include "nodes/ap_radios.h"
#include "pending_ap_requests.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

constexpr int32_t kEntryExists = static_cast<int32_t>(0xFFF50015);
constexpr int32_t kRemoveFailed = static_cast<int32_t>(0xFFF5000E);

// What an AP's own answer may change of its radio rows: what it measures and runs, never
// the keys or the configuration the controller gives it.
constexpr uint64_t kReportedBits =
    M_IF_802_11_ENTRY_IF_DESCR | M_IF_802_11_ENTRY_IF_OPER_STATUS | M_IF_802_11_ENTRY_IF_TYPE |
    M_IF_802_11_ENTRY_IF_MTU | M_IF_802_11_ENTRY_IF_SPEED_MBPS | M_IF_802_11_ENTRY_IF_PHYS_ADDRESS |
    M_IF_802_11_ENTRY_IF_OPER_CHANNEL | M_IF_802_11_ENTRY_IF_BAND_SUPPORT |
    M_IF_802_11_ENTRY_ATS_MAC_ADDRESS;

NmsTime_t Now() {
    return static_cast<NmsTime_t>(time(nullptr));
}

// Radio rows by physical address, searched in the database rather than walked here.
class RadioByAddressAction : public NosIf80211Action {
  public:
    NOS_TL int64_t m_Phys{};
    inline static NosQuery physQuery{&NosRowTraits<NosIf80211>::Table};
    int FetchByAddress(const uint8_t* mac) {
        static std::once_flag compiled;
        std::call_once(compiled, [] { physQuery.Compile("m_IfPhysAddress=", NOS_KEY(m_Phys)); });
        m_Phys = NosMacKey(mac);
        return Run(physQuery, dbCursorViewOnly);
    }
};

}  // namespace

WncIf802Mgr* WncIf802Mgr::Instance() {
    static WncIf802Mgr instance;
    return &instance;
}

WncIf802Mgr::WncIf802Mgr() = default;
WncIf802Mgr::~WncIf802Mgr() = default;

int WncIf802Mgr::Init(UcommMailBox* localMailbox) {
    int r = WncIfBaseMgr::Init(localMailbox);
    if (r != 0) {
        CFG_ERROR("WncIf802Mgr::%s -> Unable to Init WncIf802Mgr", "Init");
        return r;
    }
    // No AP is reachable before discovery reports it again.
    NosIf80211Action all;
    if (all.FetchAllForUpdate() > 0) {
        for (NosIf80211* row = all.GetFirst(); row != nullptr; row = all.GetNext()) {
            if (row->m_IfOperStatus != OPERATIONAL_STATE_DISABLED) {
                row->m_IfOperStatus = OPERATIONAL_STATE_DISABLED;
                row->m_IfLastChange = static_cast<int32_t>(Now());
                all.UpdateCurrentRow();
            }
        }
    }
    Nos::instance().CommitOrReport();
    return 0;
}

int WncIf802Mgr::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    if (!Initialised()) {
        CFG_ERROR("WncIf802Mgr::%s -> WncIf802Mgr has not been initialized.", "ProcessMsg");
        return QRET_NOT_INIT;
    }
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_GET_RESPONSE)
        return ProcessResponseFromRemoteNode(hdr, msg, buf);
    return WncCmBase::ProcessMsg(msg, hdr, buf);
}

// The AP's answer to the GET-ALL that PopulateRemoteNodeInterfaces sent: its radios' own
// values go into their rows.  Only the AP the request went to may answer it.
int WncIf802Mgr::ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                               _nms_buffer_t& buf) {
    static const char* kFn = "ProcessResponseFromRemoteNode";
    uint16_t nodeId = 0;
    if (!PendingAp::RequestedAp(m_OutStdRequests, m_OutStdRequestsMutex, hdr.m_TransactionId,
                                nodeId)) {
        CFG_TRACE(NMS_TRFLG, "WncIf802Mgr::%s -> No outstanding request in the queue", kFn);
        return QRET_NO_ENTRY;
    }
    if (!PendingAp::FromRequestedAp(msg, nodeId, "WncIf802Mgr", kFn))
        return QRET_INVALID_PARAM;
    if (hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS) {
        NmsMutexGuard lock(&m_Lock);
        for (uint32_t i = 0; i < hdr.m_NumOfRecords && buf.m_OutPos < buf.m_Size; ++i) {
            _mib_if_802_11_entry_t rec;
            memset(&rec, 0, sizeof rec);
            nms_msg_if_802_11_entry_read(&buf, &rec);
            if (NmsBufOverrun(buf))
                break;
            rec.m_IfNodeId = nodeId;
            rec.m_FieldMask &= kReportedBits;
            InsertIfEntryToDb(&rec, false);
        }
    }
    if (hdr.m_MoreFlag == 0) {
        ForgetPending(hdr.m_TransactionId);
        // The AP's own values, its radios' states among them, reach the rogue-AP manager.
        NotifyRogueManager(nodeId);
    }
    return 0;
}

int WncIf802Mgr::InsertIfEntryToDb(void* record, bool create) {
    static const char* kFn = "InsertIfEntryToDb";
    auto& rec = *static_cast<_mib_if_802_11_entry_t*>(record);
    NosIf80211Action act;
    act.SetSearchKey(static_cast<short>(rec.m_IfIndex), static_cast<int>(rec.m_IfNodeId));
    if (act.FetchForUpdate() <= 0) {
        if (!create) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("WncIf802Mgr::%s -> Radio %d of AP %d doesn't exist, can't change attributes",
                      kFn, rec.m_IfIndex, rec.m_IfNodeId);
            return QRET_NO_ENTRY;
        }
        act.Reset();
        if (act.InsertUnique(&rec) < 1) {
            Nos::instance().CommitOrReport();
            CFG_ERROR("WncIf802Mgr::%s -> Unable to insert radio %d of AP %d", kFn, rec.m_IfIndex,
                      rec.m_IfNodeId);
            return QRET_INSERT_FAILED;
        }
        Nos::instance().CommitOrReport();
        ReparentBelow(rec);
        return 0;
    }
    NosIf80211* row = act.GetFirst();
    if ((rec.m_FieldMask & M_IF_802_11_ENTRY_IF_OPER_STATUS) &&
        static_cast<int32_t>(rec.m_IfOperStatus) != row->m_IfOperStatus) {
        rec.m_IfLastChange = static_cast<NmsAbsTime_t>(Now());
        rec.m_FieldMask |= M_IF_802_11_ENTRY_IF_LAST_CHANGE;
    }
    row->SetSomeFieldsUsing(rec);
    // The power levels have a setter of their own (a level of 0 keeps the stored one).
    if (rec.m_FieldMask & M_IF_802_11_ENTRY_IF_TX_POWER)
        row->SetConfiguredTxPower(rec.m_IfTxPower, 3);
    act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    ReparentBelow(rec);
    return 0;
}

void WncIf802Mgr::ReparentBelow(const _mib_if_802_11_entry_t& rec) {
    // A radio's address now known: wireless APs that named its backhaul as their parent's
    // before it was find their parent.
    if (rec.m_FieldMask & M_IF_802_11_ENTRY_IF_PHYS_ADDRESS)
        WncAtsMgr::Instance()->UpdateChildNodes(rec);
}

int WncIf802Mgr::CreateDefaultIfEntry(uint16_t nodeId, const uint8_t* mac, const char* essName,
                                      uint16_t commNodeId, NmsAtsRfType_t rfType, uint16_t ifIndex,
                                      int numAntennas, AtsSwap* swap, NmsAtsHwType_t hwType) {
    (void)essName;  // the radio rows keep no ESS; bindings are the AP manager's
    if (nodeId == 0 || ifIndex == 0)
        return QRET_INVALID_PARAM;
    NosIf80211Action act;
    act.SetSearchKey(static_cast<short>(ifIndex), nodeId);
    if (act.Fetch() > 0) {
        Nos::instance().EndRead();
        return kEntryExists;
    }
    Nos::instance().EndRead();
    WncChannelMgr* channels = WncChannelMgr::Instance();
    char descr[16];
    snprintf(descr, sizeof descr, "wlan%d", ifIndex - 1);
    _mib_if_802_11_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = ~uint64_t{0};
    rec.m_IfNodeId = nodeId;
    rec.m_IfIndex = ifIndex;
    rec.m_ApHwType = hwType;
    rec.m_IfDescr = descr;
    rec.m_IfAdminStatus = ADMIN_STATE_UP;
    rec.m_IfOperStatus = OPERATIONAL_STATE_DISABLED;
    rec.m_IfLastChange = static_cast<NmsAbsTime_t>(Now());
    rec.m_IfType = rfType;
    rec.m_IfMtu = 1500;
    rec.m_IfSpeedMbps = 54;
    if (mac != nullptr) {
        memcpy(rec.m_IfPhysAddress.data, mac, 6);
        memcpy(rec.m_AtsMacAddress.data, mac, 6);
    }
    rec.m_IfMode = channels->GetDefaultMode(hwType, rfType, ifIndex);
    rec.m_IfBandSupport = channels->GetBandSupport(rfType, ifIndex);
    rec.m_IfChannel = channels->GetDefaultChannel(rec.m_IfMode);
    rec.m_IfApMode = AP_MODE_NORMAL;
    rec.m_IfFixedChannel = NMS_OFF;
    rec.m_IfShortPreambleFlag = NMS_ON;
    rec.m_IfNumAntennas = static_cast<uint16_t>(numAntennas < 0 ? 0 : numAntennas);
    rec.m_AtsCommNodeId = commNodeId;
    if (swap != nullptr)
        swap->SwapAtCreate(rec, ifIndex);
    rec.m_IfOperChannel = WncDfsMgr::Instance()->GetOperationalChannel(rec.m_IfChannel);
    NmsMutexGuard lock(&m_Lock);
    return InsertIfEntryToDb(&rec, true);
}

int WncIf802Mgr::UpdatePhysAddress(const uint8_t* mac, const char* essName, uint16_t nodeId,
                                   uint16_t commNodeId, NmsAtsRfType_t rfType, uint16_t ifIndex,
                                   int numAntennas, int numRadios, AtsSwap* swap,
                                   NmsAtsHwType_t hwType, bool renewMode) {
    (void)essName;
    (void)numRadios;
    _mib_if_802_11_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_IfNodeId = nodeId;
    rec.m_IfIndex = ifIndex;
    rec.m_IfType = rfType;
    rec.m_ApHwType = hwType;
    rec.m_IfNumAntennas = static_cast<uint16_t>(numAntennas < 0 ? 0 : numAntennas);
    rec.m_AtsCommNodeId = commNodeId;
    rec.m_FieldMask = M_IF_802_11_ENTRY_IF_TYPE | M_IF_802_11_ENTRY_AP_HW_TYPE |
                      M_IF_802_11_ENTRY_IF_NUM_ANTENNAS | M_IF_802_11_ENTRY_ATS_COMM_NODE_ID;
    if (mac != nullptr) {
        memcpy(rec.m_IfPhysAddress.data, mac, 6);
        memcpy(rec.m_AtsMacAddress.data, mac, 6);
        rec.m_FieldMask |= M_IF_802_11_ENTRY_IF_PHYS_ADDRESS | M_IF_802_11_ENTRY_ATS_MAC_ADDRESS;
    }
    WncChannelMgr* channels = WncChannelMgr::Instance();
    if (renewMode) {
        // The radio's kind changed: it starts again in the default mode of its new kind.
        rec.m_IfMode = channels->GetDefaultMode(hwType, rfType, ifIndex);
        rec.m_IfBandSupport = channels->GetBandSupport(rfType, ifIndex);
        rec.m_IfChannel = channels->GetDefaultChannel(rec.m_IfMode);
        rec.m_FieldMask |= M_IF_802_11_ENTRY_IF_MODE | M_IF_802_11_ENTRY_IF_BAND_SUPPORT |
                           M_IF_802_11_ENTRY_IF_CHANNEL;
    }
    if (swap != nullptr)
        swap->SwapAtUpdate(rec, ifIndex);
    if (rec.m_FieldMask & M_IF_802_11_ENTRY_IF_CHANNEL) {
        rec.m_IfOperChannel = WncDfsMgr::Instance()->GetOperationalChannel(rec.m_IfChannel);
        rec.m_FieldMask |= M_IF_802_11_ENTRY_IF_OPER_CHANNEL;
    }
    NmsMutexGuard lock(&m_Lock);
    return InsertIfEntryToDb(&rec, false);
}

int WncIf802Mgr::RemoveInterfaceFromDb(uint16_t nodeId) {
    static const char* kFn = "RemoveInterfaceFromDb";
    NmsMutexGuard lock(&m_Lock);
    NosIf80211Action act;
    act.SetNodeSearchKey(nodeId);
    if (act.FetchNodeKeyForUpdate() <= 0) {
        Nos::instance().CommitOrReport();
        CFG_TRACE(NMS_TRFLG, "WncIf802Mgr::%s -> No radio of AP %d in db", kFn, nodeId);
        return QRET_NO_ENTRY;
    }
    act.Reset();
    if (act.DeleteNodeSelected() <= 0) {
        Nos::instance().CommitOrReport();
        CFG_ERROR("WncIf802Mgr::%s -> Radios of AP %d not able to remove from db", kFn, nodeId);
        return kRemoveFailed;
    }
    Nos::instance().CommitOrReport();
    return 0;
}

int WncIf802Mgr::RemoveInterfaceFromDb(uint16_t nodeId, int keep) {
    // The radios above keep, up to the first missing one.
    std::vector<uint16_t> removed;
    for (int i = keep < 0 ? 1 : keep + 1; i <= 0xFFFF; ++i) {
        NosIf80211Action act;
        act.SetSearchKey(static_cast<short>(i), nodeId);
        int n = act.Fetch();
        Nos::instance().EndRead();
        if (n <= 0)
            break;
        removed.push_back(static_cast<uint16_t>(i));
    }
    // Each leaves its ESS bindings first: their services are withdrawn while the radio row
    // still says what they were.
    for (uint16_t radio : removed)
        WncAtsMgr::Instance()->LeaveEss(nodeId, radio);
    NmsMutexGuard lock(&m_Lock);
    for (uint16_t radio : removed) {
        NosIf80211Action act;
        act.SetSearchKey(static_cast<short>(radio), nodeId);
        if (act.FetchForUpdate() > 0)
            act.DeleteSelected();
        Nos::instance().CommitOrReport();
    }
    return 0;
}

int WncIf802Mgr::PopulateRemoteNodeInterfaces(uint16_t nodeId, uint16_t commNodeId,
                                              int16_t mailbox) {
    return WncIfBaseMgr::PopulateRemoteNodeInterfaces(nodeId, commNodeId, NMS_NODE_TYPE_AP, mailbox,
                                                      NMS_CLASS_TYPE_IF_802_11_ENTRY);
}

void WncIf802Mgr::ReportRadioCardFailure(_mib_if_802_11_entry_t& record) {
    static const char* kFn = "ReportRadioCardFailure";
    uint16_t id = static_cast<uint16_t>(record.m_IfNodeId);
    uint16_t comm = WncAtsMgr::Instance()->FindCommNodeId(id);
    if (comm == 0) {
        CFG_ERROR("WncIf802Mgr::%s -> Cannot locate the ats %d", kFn, id);
        return;
    }
    if (PopulateRemoteNodeInterfaces(id, comm, MBX_AP_AGENT) != 0)
        CFG_ERROR("WncIf802Mgr::%s -> Unable to ask AP %d for its radios", kFn, id);
}

uint16_t WncIf802Mgr::GetNumOfIfEntries(uint16_t nodeId) {
    NosIf80211Action act;
    act.SetNodeSearchKey(nodeId);
    int n = act.FetchNodeKey();
    Nos::instance().EndRead();
    return static_cast<uint16_t>(n < 0 ? 0 : n);
}

namespace {

// Runs f on the radio's row (view only); false when the row is missing.
template <class F>
bool WithRadio(uint16_t nodeId, uint16_t ifIndex, F f) {
    NosIf80211Action act;
    act.SetSearchKey(static_cast<short>(ifIndex), nodeId);
    bool found = act.Fetch() > 0;
    if (found)
        f(*act.GetFirst());
    Nos::instance().EndRead();
    return found;
}

// Runs f on every radio row of the AP (for update), updating each row f returns true for.
template <class F>
int ForEachRadioOfAp(uint16_t nodeId, F f) {
    NosIf80211Action act;
    act.SetNodeSearchKey(nodeId);
    int n = act.FetchNodeKeyForUpdate();
    for (NosIf80211* row = n > 0 ? act.GetFirst() : nullptr; row != nullptr; row = act.GetNext())
        if (f(*row))
            act.UpdateCurrentRow();
    Nos::instance().CommitOrReport();
    return n < 0 ? 0 : n;
}

}  // namespace

NmsAtsIfConfigModeType_t WncIf802Mgr::GetIfMode(uint16_t nodeId, uint16_t ifIndex) {
    NmsAtsIfConfigModeType_t mode = ATS_CONFIG_MODE_UNKNOWN;
    WithRadio(nodeId, ifIndex,
              [&](NosIf80211& r) { mode = static_cast<NmsAtsIfConfigModeType_t>(r.m_IfRfMode); });
    return mode;
}

NmsApMode_t WncIf802Mgr::GetIfApMode(uint16_t nodeId, uint16_t ifIndex) {
    NmsApMode_t mode = AP_MODE_NORMAL;
    WithRadio(nodeId, ifIndex, [&](NosIf80211& r) {
        if (r.m_IfApMode != 0)
            mode = static_cast<NmsApMode_t>(r.m_IfApMode);
    });
    return mode;
}

uint8_t WncIf802Mgr::GetChannelNumber(uint16_t ifIndex, uint16_t nodeId) {
    uint8_t channel = 0;
    WithRadio(nodeId, ifIndex,
              [&](NosIf80211& r) { channel = static_cast<uint8_t>(r.m_IfChannel); });
    return channel;
}

// A binding of a radio that is administratively down is down, one of a scanning radio
// scans, any other serves.  The radio's operational state is not taken: a radio the AP has
// not reported yet still gets its bindings up, so that they come up with the AP.
NmsEssAtsAdminMode_t WncIf802Mgr::GetEssAtsAdminMode(uint16_t nodeId, uint16_t ifIndex) {
    NmsEssAtsAdminMode_t mode = ESS_ATS_ADMIN_MODE_DOWN;
    WithRadio(nodeId, ifIndex, [&](NosIf80211& r) {
        if (r.m_IfAdminStatus == ADMIN_STATE_DOWN)
            mode = ESS_ATS_ADMIN_MODE_DOWN;
        else if (r.m_IfApMode == AP_MODE_SCANNING)
            mode = ESS_ATS_ADMIN_MODE_SCAN;
        else
            mode = ESS_ATS_ADMIN_MODE_UP;
    });
    return mode;
}

int WncIf802Mgr::GetInterfaceEntry(uint16_t nodeId, uint16_t ifIndex, _mib_if_802_11_entry_t& out) {
    memset(&out, 0, sizeof out);
    bool copied = true;
    bool found = WithRadio(nodeId, ifIndex, [&](NosIf80211& r) {
        r.CopyTo(out);
        out.m_FieldMask = ~uint64_t{0};
        if (out.m_IfDescr != nullptr && (out.m_IfDescr = strdup(out.m_IfDescr)) == nullptr)
            copied = false;
        out.m_IfNodeName = nullptr;
    });
    if (!found)
        return QRET_NO_ENTRY;
    return copied ? 0 : QRET_NO_MEMORY;
}

void WncIf802Mgr::FreeEntryTexts(_mib_if_802_11_entry_t& entry) {
    free(const_cast<char*>(entry.m_IfDescr));
    free(const_cast<char*>(entry.m_IfNodeName));
    entry.m_IfDescr = nullptr;
    entry.m_IfNodeName = nullptr;
}

bool WncIf802Mgr::IfInterfacesDisabled(uint16_t nodeId) {
    uint32_t hwType = 0;
    {
        NosAtsAction ap;
        ap.SetSearchKey(nodeId);
        bool found = ap.Fetch() > 0;
        if (found)
            hwType = static_cast<uint32_t>(ap.GetFirst()->apHwType);
        Nos::instance().EndRead();
        if (!found)
            return false;
    }
    uint16_t n = AtsHwToNumIfs(hwType);
    for (uint16_t i = 1; i <= n; ++i) {
        bool enabled = false;
        WithRadio(nodeId, i,
                  [&](NosIf80211& r) { enabled = r.m_IfOperStatus == OPERATIONAL_STATE_ENABLED; });
        if (!enabled)
            return true;
    }
    return false;
}

int WncIf802Mgr::FillInAtsMacForServices(_mib_service_t& service) {
    uint16_t ifIndex = (service.m_FieldMask & M_SERVICE_IF_INDEX) ? service.m_IfIndex : 1;
    bool found = WithRadio(service.m_NmsNodeId, ifIndex, [&](NosIf80211& r) {
        Int8Mac2Mac(r.m_IfPhysAddress, service.m_AtsMac.data);
    });
    if (!found)
        return QRET_NO_ENTRY;
    service.m_FieldMask |= M_SERVICE_ATS_MAC;
    return 0;
}

void WncIf802Mgr::BackhaulBssId(const uint8_t* phys, uint8_t* out) {
    memcpy(out, phys, 6);
    out[5] = static_cast<uint8_t>(phys[5] + 3);
}

uint16_t WncIf802Mgr::FindNmsNodeId(const uint8_t* mac) {
    if (mac == nullptr)
        return 0;
    // The radio whose address, last byte increased by 3, is the MAC.
    uint8_t phys[6];
    memcpy(phys, mac, 6);
    phys[5] = static_cast<uint8_t>(mac[5] - 3);
    uint16_t node = 0;
    RadioByAddressAction act;
    if (act.FetchByAddress(phys) > 0)
        node = static_cast<uint16_t>(act.GetFirst()->m_IfNodeId);
    Nos::instance().EndRead();
    return node;
}

uint8_t WncIf802Mgr::GetWbsChannel(uint16_t nodeId) {
    uint8_t channel = 0;
    WithRadio(nodeId, 2, [&](NosIf80211& r) {
        if (r.m_IfRfMode == ATS_CONFIG_A_MODE)
            channel = static_cast<uint8_t>(r.m_IfChannel);
    });
    return channel;
}

int WncIf802Mgr::SetWbsChannel(uint8_t channel, uint16_t nodeId, char* text, size_t size,
                               bool flag) {
    (void)flag;
    if (!WncChannelMgr::Instance()->IsChannelValid(channel, ATS_CONFIG_A_MODE)) {
        if (text != nullptr && size > 0)
            snprintf(text, size, "Error: Channel %d is not a valid wireless backhaul channel.",
                     channel);
        return QRET_INVALID_PARAM;
    }
    std::vector<uint16_t> nodes;
    WncAtsMgr::Instance()->Tree().Subtree(nodeId, nodes);
    if (nodes.empty())
        nodes.push_back(nodeId);
    uint8_t oper = WncDfsMgr::Instance()->GetOperationalChannel(channel);
    NmsMutexGuard lock(&m_Lock);
    for (uint16_t n : nodes) {
        NosIf80211Action act;
        act.SetSearchKey(2, n);
        if (act.FetchForUpdate() > 0) {
            NosIf80211* r = act.GetFirst();
            r->m_IfChannel = channel;
            r->m_IfOperChannel = oper;
            act.UpdateCurrentRow();
        }
        Nos::instance().CommitOrReport();
    }
    return 0;
}

int WncIf802Mgr::GetParentMac(uint16_t parentId, uint8_t* mac) {
    if (mac == nullptr)
        return QRET_INVALID_PARAM;
    bool found = WithRadio(parentId, 2, [&](NosIf80211& r) {
        uint8_t phys[6];
        Int8Mac2Mac(r.m_IfPhysAddress, phys);
        BackhaulBssId(phys, mac);
    });
    return found ? 0 : QRET_NO_ENTRY;
}

int WncIf802Mgr::SetCommNodeId(uint16_t nodeId, uint16_t commNodeId) {
    NmsMutexGuard lock(&m_Lock);
    int n = ForEachRadioOfAp(nodeId, [&](NosIf80211& r) {
        r.m_AtsCommNodeId = static_cast<int16_t>(commNodeId);
        return true;
    });
    return n > 0 ? 0 : QRET_NO_ENTRY;
}

int WncIf802Mgr::SetMimoMode(uint16_t nodeId, NmsMimoMode_t mode) {
    NmsMutexGuard lock(&m_Lock);
    int n = ForEachRadioOfAp(nodeId, [&](NosIf80211& r) {
        r.m_MimoMode = static_cast<int16_t>(mode);
        return true;
    });
    return n > 0 ? 0 : QRET_NO_ENTRY;
}

void WncIf802Mgr::UpdateIfOperStatus(NmsOperationalState_t state, uint16_t nodeId) {
    {
        NmsMutexGuard lock(&m_Lock);
        int32_t now = static_cast<int32_t>(Now());
        ForEachRadioOfAp(nodeId, [&](NosIf80211& r) {
            r.m_IfOperStatus = state;
            r.m_IfLastChange = now;
            return true;
        });
    }
    WncIf802Cap::Instance()->UpdateOperStatus(nodeId, state);
    // The rogue-AP manager hears of every radio's state.
    NotifyRogueManager(nodeId);
}

NmsAtsRfType_t WncIf802Mgr::GetRfCardType(uint16_t apNodeId, uint16_t ifIndex) {
    NmsAtsRfType_t type = ATS_RF_UNKNOWN_MODEL;
    WithRadio(apNodeId, ifIndex,
              [&](NosIf80211& r) { type = static_cast<NmsAtsRfType_t>(r.m_IfType); });
    return type;
}

NmsOnOff_t WncIf802Mgr::GetIfRf6Rf7BzoneMode(uint16_t apNodeId, uint16_t ifIndex) {
    NmsOnOff_t mode = NMS_OFF;
    WithRadio(apNodeId, ifIndex, [&](NosIf80211& r) {
        if (r.m_IfType == ATS_RF_6 || r.m_IfType == ATS_RF_7)
            mode = static_cast<NmsOnOff_t>(r.m_Rf6Rf7BzoneMode);
    });
    return mode;
}

NmsIfAdministrativeState_t WncIf802Mgr::GetIfAdminStatus(uint16_t apNodeId, uint16_t ifIndex) {
    NmsIfAdministrativeState_t state = ADMIN_STATE_UP;
    WithRadio(apNodeId, ifIndex, [&](NosIf80211& r) {
        state = static_cast<NmsIfAdministrativeState_t>(r.m_IfAdminStatus);
    });
    return state;
}

void WncIf802Mgr::UpdateScanLists() {
    // Each radio scans the channels of its bands among the rogue-detection settings'
    // scanning channels.  No radio field carries a scan list: the APs learn the list from
    // the settings themselves, which the rogue-detection module sends every online AP.
    std::vector<std::pair<uint16_t, uint16_t>> radios;
    std::vector<NmsAtsIfModeType_t> bands;
    NosIf80211Action act;
    act.FetchAll();
    for (NosIf80211* r = act.GetFirst(); r != nullptr; r = act.GetNext()) {
        radios.emplace_back(static_cast<uint16_t>(r->m_IfNodeId),
                            static_cast<uint16_t>(r->m_IfIndex));
        bands.push_back(static_cast<NmsAtsIfModeType_t>(r->m_IfRfMode));
    }
    Nos::instance().EndRead();
    unsigned char list[256];
    for (size_t i = 0; i < radios.size(); ++i) {
        if (WncCmRogueApVars::Instance()->GetScanningChannelList(bands[i], list) != 0)
            continue;
        int n = 0;
        while (n < 256 && list[n] != 0)
            ++n;
        CFG_TRACE(NMS_TRFLG, "WncIf802Mgr::%s -> AP %d radio %d scans %d channels",
                  "UpdateScanLists", radios[i].first, radios[i].second, n);
    }
}

void WncIf802Mgr::GetRadioSummaries(uint16_t ifIndex, std::map<uint16_t, RadioSummary>& out) {
    NosIf80211Action act;
    int16_t key = static_cast<int16_t>(ifIndex);
    if (act.FetchByKey("m_IfIndex", &key) > 0) {
        for (NosIf80211* r = act.GetFirst(); r != nullptr; r = act.GetNext()) {
            RadioSummary s;
            Int8Mac2Mac(r->m_IfPhysAddress, s.mac);
            s.operChannel = static_cast<uint8_t>(r->m_IfOperChannel);
            out[static_cast<uint16_t>(r->m_IfNodeId)] = s;
        }
    }
    Nos::instance().EndRead();
}

void WncIf802Mgr::GetRadioStates(RadioStates& out) {
    NosIf80211Action act;
    if (act.FetchAll() > 0)
        for (NosIf80211* r = act.GetFirst(); r != nullptr; r = act.GetNext())
            out[{static_cast<uint16_t>(r->m_IfNodeId), static_cast<uint16_t>(r->m_IfIndex)}] = {
                static_cast<NmsIfAdministrativeState_t>(r->m_IfAdminStatus),
                static_cast<NmsAtsRfType_t>(r->m_IfType)};
    Nos::instance().EndRead();
}

}  // namespace Quor
