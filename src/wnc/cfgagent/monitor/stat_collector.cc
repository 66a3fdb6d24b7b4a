// The statistics collector: once per polling period it refreshes the controller's own
// interface rows from the devices, writes the throughput line, and asks the 802.1X
// authenticator, the coordinator, the other controller nodes and every online AP (paced
// over the period) for their statistics, whose answers come back to mailbox 30.
#include <string.h>
#include <unistd.h>

#include <vector>

#include "CfgAgent.h"
#include "WncConfigMgr.h"
#include "WncStatMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "modules/system/WncCmWncVars.h"
#include "nodes/WncIfBaseMgr.h"
#include "radio/WncIf802Mgr.h"
#include "stat_ap_polling.h"
#include "util/host_interfaces.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// The shortest period the collector runs: its two fixed one-second steps and the AP step
// need at least that much.
const uint32_t kShortestPeriod = 5;

char* CopyText(const char* text) {
    return text != nullptr ? strdup(text) : nullptr;
}

// The requests of the AP round, as their error lines name them.
const char* ApRequestName(NmsClassType_t classType) {
    switch (classType) {
        case NMS_CLASS_TYPE_IF_STATS:
            return "IF_STATS GET";
        case NMS_CLASS_TYPE_AP_STATION_STATS:
            return "AP_STATION_STATS GET_ALL";
        case NMS_CLASS_TYPE_IF_802_11_STATS:
            return "IF_802_11_STATS GET";
        case NMS_CLASS_TYPE_RF6_DIAG_STATS:
            return "RF6_DIAG_STATS GET_ALL";
        default:
            return "RN30_DIAG_STATS GET_ALL";
    }
}

bool IsRadioRequest(NmsClassType_t classType) {
    return classType == NMS_CLASS_TYPE_IF_802_11_STATS ||
           classType == NMS_CLASS_TYPE_RF6_DIAG_STATS ||
           classType == NMS_CLASS_TYPE_RN30_DIAG_STATS;
}

}  // namespace

uint32_t WncStatMgr::WaitOnPollingTimeoutSig(uint32_t seconds) {
    uint32_t ms = seconds == 0 ? UINT32_MAX : seconds * Periods().tickMs;
    return m_PollingSignal.Wait(ms) == 0 ? 0 : static_cast<uint32_t>(QRET_TIMEOUT);
}

void WncStatMgr::ReleasePollingSigWait() {
    m_SamplePeriod = kPeriodUnread;
    if (m_PollingSignal.Notify() != 0)
        CFG_ERROR("WncStatMgr::%s -> Notify polling signal timeout failed",
                  "ReleasePollingSigWait");
}

void WncStatMgr::SleepTicks(uint32_t ticks) {
    if (ticks == 0 || m_Stop)
        return;
    uint64_t until = MonotonicMs() + uint64_t{ticks} * Periods().tickMs;
    for (uint64_t now = MonotonicMs(); now < until && !m_Stop; now = MonotonicMs())
        m_StopSignal.Wait(static_cast<uint32_t>(until - now));
}

uint32_t WncStatMgr::GetStatPollingPeriod() {
    return WncConfigMgr::Instance()->GetStatsPollingPeriod();
}

uint32_t WncStatMgr::SamplePollingPeriod() {
    uint32_t period = m_SamplePeriod;
    if (period == kPeriodUnread) {
        period = GetStatPollingPeriod();
        m_SamplePeriod = period;
    }
    return period;
}

_nms_message_header_t WncStatMgr::RequestHeader(int16_t nodeType, int16_t nodeId,
                                                NmsClassType_t classType, uint32_t instance,
                                                _NmsOperationType_t operation) {
    _nms_message_header_t h;
    memset(&h, 0, sizeof h);
    h.m_SessionId = 1;
    h.m_TransactionId = m_TransactionId++;
    h.m_OperationType = operation;
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_Id.m_PlatformType = static_cast<CommNodeType_t>(nodeType);
    h.m_Id.m_PlatformNumber = static_cast<uint16_t>(nodeId);
    h.m_Id.m_ClassType = classType;
    h.m_Id.m_InstanceId = static_cast<uint16_t>(instance);
    return h;
}

uint32_t WncStatMgr::SendRequest(int16_t nodeType, int16_t nodeId, int16_t mailbox,
                                 NmsClassType_t classType, uint32_t instance,
                                 _NmsOperationType_t operation) {
    static const char* kFn = "SendRequest";
    _nms_message_header_t h = RequestHeader(nodeType, nodeId, classType, instance, operation);
    h.m_NumOfRecords = 1;  // every class below writes its record after the header
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    const uint16_t index = static_cast<uint16_t>(instance);
    switch (classType) {
        case NMS_CLASS_TYPE_IF_STATS: {
            _mib_if_stats_t r{};
            r.m_FieldMask = M_IF_STATS_IF_DESCR;
            r.m_IfIndex = index;
            nms_msg_if_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_IF_802_11_STATS: {
            _mib_if_802_11_stats_t r{};
            r.m_FieldMask = M_IF_802_11_STATS_IF_INDEX;
            r.m_IfIndex = index;
            nms_msg_if_802_11_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_RF6_DIAG_STATS: {
            _mib_rf6_diag_stats_t r{};
            r.m_FieldMask = M_RF6_DIAG_STATS_IF_INDEX;
            r.m_IfIndex = index;
            nms_msg_rf6_diag_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_RN30_DIAG_STATS: {
            _mib_rn30_diag_stats_t r{};
            r.m_FieldMask = M_RN30_DIAG_STATS_IF_INDEX;
            r.m_IfIndex = index;
            nms_msg_rn30_diag_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_AP_STATION_STATS: {
            _mib_ap_station_stats_t r{};
            r.m_FieldMask = M_AP_STATION_STATS_NMS_AP_NODE_ID;
            r.m_NmsApNodeId = index;
            nms_msg_ap_station_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_AUTH_STATS: {
            _mib_auth_stats_t r{};
            nms_msg_auth_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_QOS_STATS: {
            _mib_qos_stats_t r{};
            nms_msg_qos_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_PHONE_ENTRY: {
            _mib_phone_entry_t r{};
            nms_msg_phone_entry_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_PHONE_CALL_ENTRY: {
            _mib_phone_call_entry_t r{};
            nms_msg_phone_call_entry_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_CAC_AP_STATS: {
            _mib_cac_ap_stats_t r{};
            nms_msg_cac_ap_stats_write(&buf, &r);
            break;
        }
        case NMS_CLASS_TYPE_CAC_BSS_STATS: {
            _mib_cac_bss_stats_t r{};
            nms_msg_cac_bss_stats_write(&buf, &r);
            break;
        }
        default:
            CFG_ERROR("WncStatMgr::%s - Invalid class type", kFn);
            return static_cast<uint32_t>(QRET_FAILED);
    }
    if (SendNmsBuffer(m_pLocalMbx, nodeType, nodeId, mailbox, buf, false) != 0) {
        CFG_ERROR("WncStatMgr%s - can't send get response", kFn);
        return static_cast<uint32_t>(QRET_FAILED);
    }
    return 0;
}

void* WncStatMgr::ThreadCollectorMain(void* arg) {
    auto* self = static_cast<WncStatMgr*>(arg);
    int slot = RegisterChildThread(pthread_self(), CFGAGENT_STAT_COLLECTOR);
    SetChildSignalsBlocking();
    AgentLogAppend("CfgAgent Statistics Collector PID : " + std::to_string(getpid()) + "\n");
    Nos::instance().Attach();
    self->PollQosStats();
    self->PollPhoneStats();
    self->PollActiveVoiceStats();
    const uint32_t wait = Periods().queueWaitTicks;
    while (!self->StopIt()) {
        uint32_t period = self->GetStatPollingPeriod();
        self->m_SamplePeriod = period;
        if (WncConfigMgr::Instance()->IsAuditPostponed() || period == 0) {
            self->WaitOnPollingTimeoutSig(wait);
            continue;
        }
        if (period < kShortestPeriod)
            period = kShortestPeriod;
        self->SetStatsMGRRunning(0);
        self->LockStats();
        self->PollInterfaceStats();
        self->PollNetworkThroughput();
        self->UnlockStats();
        self->PollStationStats();
        self->PollAuthStats();
        uint32_t remaining = period - 1;
        self->SleepTicks(1);
        self->PollVoiceAccumulativeStats();
        self->PollCoordStats();
        remaining -= 1;
        self->SleepTicks(1);
        self->PollAllApRelatedStats(remaining);
        self->SleepTicks(remaining);
    }
    DeregisterChildThread(slot);
    return nullptr;
}

bool WncStatMgr::IsRedundantIfConfigured() {
    NosIpAction act;
    bool found = false;
    if (act.FetchAll() > 0)
        for (NosIp* row = act.GetFirst(); row != nullptr && !found; row = act.GetNext())
            found = row->m_PlatformType == NMS_NODE_TYPE_CONTROLLER &&
                    row->m_InterfaceType == IF_TYPE_REDUNDANT;
    Nos::instance().EndRead();
    return found;
}

void WncStatMgr::PollInterfaceStats() {
    static const char* kFn = "PollInterfaceStats";
    const char* second = nullptr;
    if (IsRedundantIfConfigured())
        second = WncCmWncVars::Instance()->GetSecondRealIfName();
    NosIfAction ifs;
    int n = ifs.FetchAll();
    for (NosIf* row = n > 0 ? ifs.GetFirst() : nullptr; row != nullptr; row = ifs.GetNext()) {
        if (row->m_PlatformType != NMS_NODE_TYPE_CONTROLLER)
            continue;
        const uint16_t nodeId = static_cast<uint16_t>(row->m_PlatformNumber);
        const uint16_t index = static_cast<uint16_t>(row->m_IfIndex);
        IfKey key(nodeId, NMS_NODE_TYPE_CONTROLLER, index);
        auto it = m_ifStats.find(key);
        _mib_if_stats_t* stats = it != m_ifStats.end() ? it->second : nullptr;
        if (stats == nullptr) {
            auto* fresh = new _mib_if_stats_t{};
            fresh->m_IfNodeId = nodeId;
            fresh->m_IfNodeType = static_cast<NmsNodeType_t>(NMS_NODE_TYPE_CONTROLLER);
            fresh->m_IfIndex = index;
            fresh->m_IfDescr = CopyText(row->m_IfDescr);
            if (fresh->m_IfDescr == nullptr ||
                NmsIfIo::GetInterfaceStatsFromDevice(fresh->m_IfDescr, *fresh) != 0) {
                CFG_ERROR("WncStatMgr::%s - Failed to refresh interface statistics", kFn);
                free(const_cast<char*>(fresh->m_IfDescr));
                delete fresh;
                continue;
            }
            stats = m_ifStats.emplace(key, fresh).first->second;
        } else if (stats->m_IfDescr == nullptr ||
                   NmsIfIo::GetInterfaceStatsFromDevice(stats->m_IfDescr, *stats) != 0) {
            CFG_ERROR("WncStatMgr::%s - Failed to refresh interface statistics", kFn);
        }
        if (second != nullptr) {
            _mib_if_stats_t extra{};
            if (NmsIfIo::GetInterfaceStatsFromDevice(second, extra) == 0)
                IncrementIfStats(*stats, extra);
            else
                CFG_ERROR("WncStatMgr::%s - Failed to refresh redundant interface statistics", kFn);
        }
    }
    Nos::instance().EndRead();
    if (n <= 0)
        return;
    NosAscAction ascs;
    if (ascs.FetchAll() > 0)
        for (NosAsc* row = ascs.GetFirst(); row != nullptr; row = ascs.GetNext()) {
            if (row->availStatus != AVAIL_STATUS_ONLINE || row->commNodeId == 0)
                continue;
            uint32_t rc =
                SendRequest(NMS_NODE_TYPE_ASC, row->commNodeId, 30, NMS_CLASS_TYPE_IF_STATS,
                            static_cast<uint16_t>(row->id), NMS_OPERATION_TYPE_GET_ALL_REQUEST);
            if (rc != 0)
                CFG_ERROR(
                    "WncStatMgr::%s - SendGetAllRequest for ifStats node %d failed. "
                    "RetCode = %d",
                    kFn, static_cast<int>(row->id), static_cast<int>(rc));
        }
    Nos::instance().EndRead();
}

void WncStatMgr::PollAuthStats() {
    if (SendRequest(0, 0, MBX_8021X, NMS_CLASS_TYPE_AUTH_STATS, 1,
                    NMS_OPERATION_TYPE_GET_REQUEST) != 0)
        CFG_ERROR("WncStatMgr::%s - Failed to send GET-REQUEST to Authenticator", "PollAuthStats");
}

void WncStatMgr::PollQosStats() {
    static const struct {
        int16_t nodeType, nodeId, mailbox;
        const char* who;
    } kDetectors[] = {{0, 0, 16, "H323 flow detector"},
                      {0, 0, 17, "SIP flow detector"},
                      {0, 0, 15, "Resource Manager"},
                      {1, 1, 82, "SCCP flow detector"}};
    for (const auto& d : kDetectors)
        if (SendRequest(d.nodeType, d.nodeId, d.mailbox, NMS_CLASS_TYPE_QOS_STATS, 1,
                        NMS_OPERATION_TYPE_GET_REQUEST) != 0)
            CFG_ERROR("WncStatMgr::%s - Failed to send GET-REQUEST to %s", "PollQosStats", d.who);
}

void WncStatMgr::PollCoordStats() {
    static const char* kFn = "PollCoordStats";
    // The first answer to these requests replaces the tables.  The flags are raised before
    // the requests go: an answer may be read on the message thread before the second
    // request is sent, and a flag raised after it would empty the table at the next page.
    pthread_mutex_lock(&m_CACAPLock);
    m_clearCacApStats = true;
    pthread_mutex_unlock(&m_CACAPLock);
    pthread_mutex_lock(&m_CACBSSLock);
    m_clearCacBssStats = true;
    pthread_mutex_unlock(&m_CACBSSLock);
    if (SendRequest(1, 1, MBX_COORD, NMS_CLASS_TYPE_CAC_AP_STATS, 1,
                    NMS_OPERATION_TYPE_GET_ALL_REQUEST) != 0)
        CFG_ERROR("WncStatMgr::%s - Failed to send GET_ALL CAC_AP_STATS to COORD", kFn);
    if (SendRequest(1, 1, MBX_COORD, NMS_CLASS_TYPE_CAC_BSS_STATS, 1,
                    NMS_OPERATION_TYPE_GET_ALL_REQUEST) != 0)
        CFG_ERROR("WncStatMgr::%s - Failed to send GET_ALL CAC_BSS_STATS to COORD", kFn);
}

void WncStatMgr::PollAllApRelatedStats(uint32_t& remaining) {
    static const char* kFn = "PollAllApRelatedStats";
    // One read of the AP table and one of the radio table for the whole round.
    std::vector<PolledAp> aps;
    NosAtsAction act;
    if (act.FetchAllUsingNodeIdQuery() > 0)
        for (NosAts* row = act.GetFirst(); row != nullptr; row = act.GetNext())
            aps.push_back({static_cast<uint16_t>(row->id), static_cast<uint16_t>(row->commNodeId),
                           static_cast<NmsOperationalState_t>(row->operState),
                           static_cast<uint32_t>(row->apHwType)});
    Nos::instance().EndRead();
    if (aps.empty())
        return;
    WncIf802Mgr::RadioStates radios;
    WncIf802Mgr::Instance()->GetRadioStates(radios);
    for (const ApStatRequest& r : PlanApStatRequests(aps, radios, remaining)) {
        if (SendRequest(NMS_NODE_TYPE_AP, static_cast<int16_t>(r.commNodeId), MBX_AP_AGENT,
                        r.classType, r.instance, r.operation) != 0) {
            if (IsRadioRequest(r.classType))
                CFG_ERROR("WncStatMgr::%s - Failed to send %s to AP %u radio %u", kFn,
                          ApRequestName(r.classType), r.nodeId, r.instance);
            else
                CFG_ERROR("WncStatMgr::%s - Failed to send %s to AP %u", kFn,
                          ApRequestName(r.classType), r.nodeId);
        }
        if (r.tickAfter)
            SleepTicks(1);
    }
}

}  // namespace Quor
