// AP-station statistics (class 61): one row per station, summed over the APs' samples as the
// station roams, every sample passed on to the station database; GET, GET-ALL with the
// per-ESS and per-AP station counts, the counter reset and the removal of a station's row
// when the station database deletes the station.
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "WncStatMgr.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "nodes/ap_manager.h"
#include "remote_admission.h"
#include "stat_answers.h"

namespace Quor {

namespace {

char* CopyEss(const char* ess) {
    return ess != nullptr ? strdup(ess) : nullptr;
}

// ESS names are short: compared in line rather than by a library call.
bool SameEss(const char* a, const char* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != '\0' && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Missing ESS names sort as the empty name.
const char* EssOf(const _mib_ap_station_stats_t* row) {
    return row->m_EssId != nullptr ? row->m_EssId : "";
}

struct comp_essid {
    bool operator()(const _mib_ap_station_stats_t* a, const _mib_ap_station_stats_t* b) const {
        return strcmp(EssOf(a), EssOf(b)) < 0;
    }
};
struct comp_ap_id {
    bool operator()(const _mib_ap_station_stats_t* a, const _mib_ap_station_stats_t* b) const {
        return a->m_NmsApNodeId < b->m_NmsApNodeId;
    }
};

// Sorts rows by less and gives each row the length of its run of equal rows.
template <class Less, class Set>
void CountRuns(std::vector<_mib_ap_station_stats_t*>& rows, Less less, Set set) {
    std::sort(rows.begin(), rows.end(), less);
    for (size_t at = 0; at < rows.size();) {
        size_t end = at + 1;
        while (end < rows.size() && !less(rows[at], rows[end]))
            ++end;
        for (size_t i = at; i < end; ++i)
            set(*rows[i], static_cast<uint32_t>(end - at));
        at = end;
    }
}

}  // namespace

void WncStatMgr::FreeApStationRow(_mib_ap_station_stats_t* row) {
    free(const_cast<char*>(row->m_EssId));
    delete row;
}

void WncStatMgr::ReportStationSample(const _mib_ap_station_stats_t& s,
                                     const _mib_ap_station_stats_t& t, uint32_t period) {
    // The sample's differences and the row's running totals, in the station database's order.
    const uint64_t v[20] = {s.m_TxByteCount,
                            s.m_RxByteCount,
                            s.m_TxPacketCount,
                            s.m_TxAckMissCount,
                            s.m_ChannelUtilization,
                            t.m_TxPacketCount,
                            t.m_RxPacketCount,
                            t.m_TxByteCount,
                            t.m_RxByteCount,
                            t.m_TxAckMissCount,
                            t.m_WepErrors,
                            t.m_PSPollFramesRxCount,
                            t.m_SWEncryptionFramesCount,
                            t.m_SWDecryptionFramesCount,
                            t.m_LRUSwapCounter,
                            s.m_RxDataRate,
                            s.m_TxDataRate,
                            s.m_TxFailedHwRetryExceeded,
                            t.m_TxFailedHwRetryExceeded,
                            t.m_TotalPowerSaveTransitions};
    WncStationMain::Instance()->UpdateStaStatsData(period, s.m_StationMacAddress, s.m_IfIndex, v);
}

void WncStatMgr::IncrementApStationStats(_mib_ap_station_stats_t& row,
                                         const _mib_ap_station_stats_t& s, uint32_t period) {
    row.m_RxByteCount += s.m_RxByteCount;
    row.m_TxByteCount += s.m_TxByteCount;
    row.m_RxPacketCount += s.m_RxPacketCount;
    row.m_TxPacketCount += s.m_TxPacketCount;
    row.m_TxAckMissCount += s.m_TxAckMissCount;
    row.m_WepErrors += s.m_WepErrors;
    row.m_PSPollFramesRxCount += s.m_PSPollFramesRxCount;
    row.m_SWEncryptionFramesCount += s.m_SWEncryptionFramesCount;
    row.m_SWDecryptionFramesCount += s.m_SWDecryptionFramesCount;
    row.m_LRUSwapCounter += s.m_LRUSwapCounter;
    row.m_TxFailedHwRetryExceeded += s.m_TxFailedHwRetryExceeded;
    row.m_TotalPowerSaveTransitions += s.m_TotalPowerSaveTransitions;
    ReportStationSample(s, row, period);
    row.m_RxDuplicateCount += s.m_RxDuplicateCount;
    row.m_RxRetriedFrameCount += s.m_RxRetriedFrameCount;
    row.m_RxFcsErrorCount += s.m_RxFcsErrorCount;
    row.m_DhcpRequestCount += s.m_DhcpRequestCount;
    row.m_DhcpErrorCount += s.m_DhcpErrorCount;
    row.m_FieldMask = s.m_FieldMask;
    row.m_NmsApNodeId = s.m_NmsApNodeId;
    row.m_IfIndex = s.m_IfIndex;
    row.m_BssId = s.m_BssId;
    row.m_StationIPAddress = s.m_StationIPAddress;
    row.m_RxDataRate = s.m_RxDataRate;
    row.m_TxDataRate = s.m_TxDataRate;
    row.m_Rank = s.m_Rank;
    row.m_TTL = s.m_TTL;
    row.m_ChannelUtilization = s.m_ChannelUtilization;
    row.m_RxAverageAggrLength = s.m_RxAverageAggrLength;
    row.m_TxAverageAggrLength = s.m_TxAverageAggrLength;
    row.m_StationQueueOverflow += s.m_StationQueueOverflow;
    row.m_PowerSaveQueueOverflow += s.m_PowerSaveQueueOverflow;
}

void WncStatMgr::ResetApStationStats(_mib_ap_station_stats_t& row) {
    _mib_ap_station_stats_t kept{};
    kept.m_NmsApNodeId = row.m_NmsApNodeId;
    kept.m_ApName = row.m_ApName;
    kept.m_StationMacAddress = row.m_StationMacAddress;
    kept.m_StationIPAddress = row.m_StationIPAddress;
    kept.m_EssId = row.m_EssId;
    kept.m_BssId = row.m_BssId;
    row = kept;
}

uint32_t WncStatMgr::StoreApStationSample(const _mib_ap_station_stats_t& s, uint32_t period) {
    auto it = m_apStationStats.find(ApStationKey(s.m_StationMacAddress));
    if (it != m_apStationStats.end()) {
        _mib_ap_station_stats_t& row = *it->second;
        IncrementApStationStats(row, s, period);
        // A station mostly stays on its ESS: its name is copied only when it changes.
        if (!SameEss(row.m_EssId, s.m_EssId)) {
            free(const_cast<char*>(row.m_EssId));
            row.m_EssId = CopyEss(s.m_EssId);
        }
        row.m_TTL = 1;
        return 0;
    }
    auto* row = new (std::nothrow) _mib_ap_station_stats_t(s);
    if (row == nullptr) {
        CFG_ERROR("WncStatMgr::%s -> Can't allocate memory", "ProcessGetResponseApStationStats");
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    }
    ReportStationSample(s, s, period);
    row->m_ApName = nullptr;  // not kept: every answer names the AP afresh
    row->m_EssId = CopyEss(s.m_EssId);
    row->m_TTL = 1;
    m_apStationStats.emplace(ApStationKey(s.m_StationMacAddress), row);
    return 0;
}

uint32_t WncStatMgr::ProcessApStationStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                              _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetApStationStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAllApStationStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponseApStationStats(m, h, b);
        case NMS_OPERATION_TYPE_DELETE:
            return ProcessResetApStationStats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", "ProcessApStationStatsMsg");
            return 0;
    }
}

uint32_t WncStatMgr::ProcessGetResponseApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                      _nms_buffer_t& b) {
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<uint32_t>(QRET_FAILED);
    const uint32_t period = SamplePollingPeriod();
    // An AP reports the stations of its own row only.
    const bool remote = !FromThisNode(m);
    for (uint32_t i = 0; i < h.m_NumOfRecords; ++i) {
        _mib_ap_station_stats_t s;  // every field read (zero past the message's end)
        nms_msg_ap_station_stats_read(&b, &s);
        if (remote && !FromNamedNode(m, NMS_NODE_TYPE_AP, s.m_NmsApNodeId,
                                     "ProcessGetResponseApStationStats"))
            continue;
        uint32_t rc = StoreApStationSample(s, period);
        if (rc != 0)
            return rc;
    }
    return 0;
}

void WncStatMgr::FillApStationAnswer(const _mib_ap_station_stats_t& row,
                                     _mib_ap_station_stats_t& out, char* name) {
    out = row;
    const char* ap = WncAtsMgr::Instance()->GetNameDescr(row.m_NmsApNodeId, name, kNameLength);
    out.m_ApName = ap != nullptr ? ap : "";
    out.m_StationIPAddress = WncStationMain::Instance()->GetIpAddress(row.m_StationMacAddress);
}

uint32_t WncStatMgr::ProcessGetApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                              _nms_buffer_t& b) {
    _mib_ap_station_stats_t rec{};
    nms_msg_ap_station_stats_read(&b, &rec);
    _mib_ap_station_stats_t out = rec;
    char name[kNameLength];
    auto it = m_apStationStats.find(ApStationKey(rec.m_StationMacAddress));
    if (it != m_apStationStats.end() && WncStationMain::Instance()->StationExists(
                                            rec.m_StationMacAddress, it->second->m_NmsApNodeId)) {
        FillApStationAnswer(*it->second, out, name);
        h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    } else {
        h.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    }
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    int32_t rc = SendRecordAnswer(*this, m, h, nms_msg_ap_station_stats_write, out);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", "ProcessGetApStationStats");
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessGetAllApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                 _nms_buffer_t& b) {
    static const char* kFn = "ProcessGetAllApStationStats";
    WncStationMain* stations = WncStationMain::Instance();
    std::vector<_mib_ap_station_stats_t*> rows;
    rows.reserve(m_apStationStats.size());
    for (const auto& [key, row] : m_apStationStats)
        if (stations->StationExists(row->m_StationMacAddress, row->m_NmsApNodeId))
            rows.push_back(row);
    const uint32_t n = static_cast<uint32_t>(rows.size());
    if (n == 1) {
        rows[0]->m_EssC = 1;
        rows[0]->m_APC = 1;
    } else if (n > 1) {
        CountRuns(rows, comp_essid(), [](_mib_ap_station_stats_t& r, uint32_t n) { r.m_EssC = n; });
        CountRuns(rows, comp_ap_id(), [](_mib_ap_station_stats_t& r, uint32_t n) { r.m_APC = n; });
    }
    if (n == 0 || (h.m_StartRecord != 0 && h.m_StartRecord > n) || h.m_EndRecord < h.m_StartRecord)
        return SendNullResponseMessage(m, h, b);
    h.m_TotalRecords = n;
    if (h.m_EndRecord == 0 || h.m_EndRecord > n)
        h.m_EndRecord = n;
    if (h.m_StartRecord == 0)
        h.m_StartRecord = 1;
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_NumOfRecords = 1;
    char name[kNameLength];
    for (uint32_t i = h.m_StartRecord; i <= h.m_EndRecord; ++i) {
        _mib_ap_station_stats_t out;
        FillApStationAnswer(*rows[i - 1], out, name);
        h.m_MoreFlag = (n == 1 || i == h.m_EndRecord) ? 0 : 1;
        int32_t rc = SendRecordAnswer(*this, m, h, nms_msg_ap_station_stats_write, out);
        if (rc != 0) {
            CFG_ERROR("%s - can't send set response", kFn);
            return static_cast<uint32_t>(rc);
        }
        sched_yield();
    }
    return 0;
}

uint32_t WncStatMgr::ProcessResetApStationStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                _nms_buffer_t& b) {
    _nms_message_header_t reply = h;
    _mib_ap_station_stats_t rec{};
    nms_msg_ap_station_stats_read(&b, &rec);
    reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    const bool ap = rec.m_FieldMask & M_AP_STATION_STATS_NMS_AP_NODE_ID;
    const bool sta = rec.m_FieldMask & M_AP_STATION_STATS_STATION_MAC_ADDRESS;
    if (ap && sta) {
        auto it = m_apStationStats.find(ApStationKey(rec.m_StationMacAddress));
        if (it == m_apStationStats.end())
            reply.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        else
            ResetApStationStats(*it->second);
    } else if (ap) {
        for (auto& [key, row] : m_apStationStats)
            if (row->m_NmsApNodeId == rec.m_NmsApNodeId)
                ResetApStationStats(*row);
    } else {
        for (auto& [key, row] : m_apStationStats)
            if (memcmp(row->m_StationMacAddress.data, rec.m_StationMacAddress.data, 6) == 0)
                ResetApStationStats(*row);
    }
    reply.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    int32_t rc = SendRecordAnswer(*this, m, reply, nms_msg_ap_station_stats_write, rec);
    if (rc != 0)
        CFG_ERROR("WncStatMgr::%s - can't send set response", "ProcessResetApStationStats");
    return static_cast<uint32_t>(rc);
}

void WncStatMgr::RemoveApStationRow(const NmsMacAddress_t& mac) {
    auto it = m_apStationStats.find(ApStationKey(mac));
    if (it == m_apStationStats.end())
        return;
    FreeApStationRow(it->second);
    m_apStationStats.erase(it);
}

int WncStatMgr::RemoveStationStats(NmsMacAddress_t mac) {
    // Called with the station database's lock held, which the message thread takes while it
    // holds m_Lock: the removal goes to the message thread rather than waiting for m_Lock.
    PostInternal(kInternalRemoveStation, mac, 0);
    return 0;
}

_mib_ap_station_stats_t WncStatMgr::ApStationRow(const NmsMacAddress_t& mac) {
    _mib_ap_station_stats_t out{};
    LockStats();
    auto it = m_apStationStats.find(ApStationKey(mac));
    if (it != m_apStationStats.end()) {
        out = *it->second;
        out.m_EssId = CopyEss(it->second->m_EssId);
    }
    UnlockStats();
    return out;
}

size_t WncStatMgr::ApStationStatsCount() {
    LockStats();
    size_t n = m_apStationStats.size();
    UnlockStats();
    return n;
}

}  // namespace Quor
