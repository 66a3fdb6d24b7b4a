// The top-10 lists: the busiest stations (63) and the stations with most WEP errors (64),
// ranked from the AP-station rows, and the busiest AP radios (65) and the radios with the
// highest loss (66), ranked from the 802.11 rows.  Each list ranks pointers to the rows (no
// copies), writes the rank into them, and answers one record per message, best first.
#include <algorithm>
#include <vector>

#include "WncStatMgr.h"
#include "WncStationMain.h"
#include "agent_common.h"
#include "nodes/ap_manager.h"
#include "stat_answers.h"

namespace Quor {

namespace {

constexpr size_t kListLength = 10;
constexpr uint32_t kLeastWepErrors = 10;
constexpr uint32_t kLeastLoss = 20;

uint32_t Low32(uint64_t v) {
    return static_cast<uint32_t>(v);
}

bool AllOnes(const NmsMacAddress_t& mac) {
    for (uint8_t byte : mac.data)
        if (byte != 0xff)
            return false;
    return true;
}

struct comp_rank_ap_station_stats {
    bool operator()(const _mib_ap_station_stats_t* a, const _mib_ap_station_stats_t* b) const {
        return b->m_Rank < a->m_Rank;
    }
};
struct comp_rank_if_802_11_stats {
    bool operator()(const _mib_if_802_11_stats_t* a, const _mib_if_802_11_stats_t* b) const {
        return b->m_Rank < a->m_Rank;
    }
};

// Moves the at most ten best rows by less, best first, of those whose rank reaches least
// and that keep accepts, to the front of rows; their number.  The rows are ranked first and
// only the best are offered to keep, in rank order, until ten are taken: keep may be a
// look-up elsewhere, made for a few rows rather than for every row.
template <class Row, class Less, class Keep>
size_t TopRows(std::vector<Row*>& rows, Less less, uint32_t least, Keep keep) {
    auto end = std::remove_if(rows.begin(), rows.end(), [least](const Row* r) {
        return r->m_Rank < least || r->m_Rank == 0;
    });
    // A heap with the best row on top.
    auto worse = [less](const Row* a, const Row* b) { return less(b, a); };
    std::make_heap(rows.begin(), end, worse);
    Row* top[kListLength];
    size_t n = 0;
    for (; n < kListLength && end != rows.begin(); --end) {
        std::pop_heap(rows.begin(), end, worse);
        if (keep(end[-1]))
            top[n++] = end[-1];
    }
    std::copy(top, top + n, rows.begin());
    return n;
}

template <class Row, class Less>
size_t TopRows(std::vector<Row*>& rows, Less less, uint32_t least) {
    return TopRows(rows, less, least, [](const Row*) { return true; });
}

}  // namespace

template <class Row, class Rec, class Fill>
uint32_t WncStatMgr::SendTopList(NmsMailboxMsg& m, _nms_message_header_t& h,
                                 const std::vector<Row*>& rows, size_t n, bool countDown, Fill fill,
                                 int (*write)(_nms_buffer_t*, const Rec*), const char* fn) {
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_NumOfRecords = 1;
    char name[kNameLength];
    for (size_t i = 0; i < n; ++i) {
        Rec out{};
        fill(*rows[i], out, name);
        h.m_TotalRecords = static_cast<uint32_t>(countDown ? n - i : n);
        h.m_MoreFlag = i + 1 < n ? 1 : 0;
        int32_t rc = SendRecordAnswer(*this, m, h, write, out);
        if (rc != 0) {
            CFG_ERROR("%s - can't send set response", fn);
            return static_cast<uint32_t>(rc);
        }
        sched_yield();
    }
    return 0;
}

uint32_t WncStatMgr::ProcessGetTop10ApStationRxtxStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                       _nms_buffer_t& b) {
    if (m_apStationStats.empty())
        return SendNullResponseMessage(m, h, b);
    WncStationMain* stations = WncStationMain::Instance();
    std::vector<_mib_ap_station_stats_t*> rows;
    rows.reserve(m_apStationStats.size());
    for (const auto& [key, row] : m_apStationStats) {
        if (AllOnes(row->m_BssId))
            continue;
        row->m_Rank = Low32(row->m_RxPacketCount) + Low32(row->m_TxPacketCount);
        rows.push_back(row);
    }
    size_t n = TopRows(
        rows, comp_rank_ap_station_stats(), 1, [stations](const _mib_ap_station_stats_t* row) {
            return stations->StationExists(row->m_StationMacAddress, row->m_NmsApNodeId);
        });
    if (n == 0)
        return SendNullResponseMessage(m, h, b);
    return SendTopList(
        m, h, rows, n, true,
        [&](const _mib_ap_station_stats_t& row, _mib_top10_ap_station_rxtx_t& out, char* name) {
            out.m_FieldMask = row.m_FieldMask;
            out.m_NmsApNodeId = row.m_NmsApNodeId;
            const char* ap =
                WncAtsMgr::Instance()->GetNameDescr(row.m_NmsApNodeId, name, kNameLength);
            out.m_ApName = ap != nullptr ? ap : "";
            out.m_IfIndex = row.m_IfIndex;
            out.m_StationMacAddress = row.m_StationMacAddress;
            out.m_StationIPAddress = stations->GetIpAddress(row.m_StationMacAddress);
            out.m_RxPacketCount = Low32(row.m_RxPacketCount);
            out.m_TxPacketCount = Low32(row.m_TxPacketCount);
        },
        nms_msg_top10_ap_station_rxtx_write, "ProcessGetTop10ApStationRxtxStats");
}

uint32_t WncStatMgr::ProcessGetTop10ApStationProblemStats(NmsMailboxMsg& m,
                                                          _nms_message_header_t& h,
                                                          _nms_buffer_t& b) {
    h.m_TotalRecords = static_cast<uint32_t>(m_apStationStats.size());
    if (m_apStationStats.empty())
        return SendNullResponseMessage(m, h, b);
    WncStationMain* stations = WncStationMain::Instance();
    std::vector<_mib_ap_station_stats_t*> rows;
    rows.reserve(m_apStationStats.size());
    for (const auto& [key, row] : m_apStationStats) {
        row->m_StationIPAddress = stations->GetIpAddress(row->m_StationMacAddress);
        row->m_Rank = Low32(row->m_WepErrors);
        rows.push_back(row);
    }
    size_t n = TopRows(rows, comp_rank_ap_station_stats(), kLeastWepErrors);
    if (n == 0)
        return SendNullResponseMessage(m, h, b);
    return SendTopList(
        m, h, rows, n, false,
        [&](const _mib_ap_station_stats_t& row, _mib_top10_ap_station_problem_t& out, char* name) {
            out.m_FieldMask = row.m_FieldMask;
            out.m_NmsApNodeId = row.m_NmsApNodeId;
            const char* ap =
                WncAtsMgr::Instance()->GetNameDescr(row.m_NmsApNodeId, name, kNameLength);
            out.m_ApName = ap != nullptr ? ap : "";
            out.m_IfIndex = row.m_IfIndex;
            out.m_StationMacAddress = row.m_StationMacAddress;
            out.m_StationIPAddress = row.m_StationIPAddress;
            out.m_WepErrors = Low32(row.m_WepErrors);
        },
        nms_msg_top10_ap_station_problem_write, "ProcessGetTop10ApStationProblemStats");
}

uint32_t WncStatMgr::ProcessGetTop10ApRxtxStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                _nms_buffer_t& b) {
    if (m_if80211Stats.empty())
        return SendNullResponseMessage(m, h, b);
    WncAtsMgr* aps = WncAtsMgr::Instance();
    std::vector<_mib_if_802_11_stats_t*> rows;
    rows.reserve(m_if80211Stats.size());
    for (const auto& [key, row] : m_if80211Stats) {
        if (!aps->IsNodeInService(static_cast<uint16_t>(row->m_NodeId)))
            continue;
        row->m_Rank = Low32(row->m_TxFrameCount) + Low32(row->m_RxUnicastFrameCount);
        rows.push_back(row);
    }
    size_t n = TopRows(rows, comp_rank_if_802_11_stats(), 1);
    if (n == 0)
        return SendNullResponseMessage(m, h, b);
    return SendTopList(
        m, h, rows, n, false,
        [&](const _mib_if_802_11_stats_t& row, _mib_top10_ap_rxtx_t& out, char* name) {
            out.m_FieldMask = row.m_FieldMask;
            out.m_NmsApNodeId = static_cast<uint16_t>(row.m_NodeId);
            const char* ap = aps->GetNameDescr(out.m_NmsApNodeId, name, kNameLength);
            out.m_ApName = ap != nullptr ? ap : "";
            out.m_IfIndex = row.m_IfIndex;
            out.m_RxUnicastFrameCount = Low32(row.m_RxUnicastFrameCount);
            out.m_TxFrameCount = Low32(row.m_TxFrameCount);
        },
        nms_msg_top10_ap_rxtx_write, "ProcessGetTop10ApRxtxStats");
}

uint32_t WncStatMgr::ProcessGetTop10ApProblemStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                   _nms_buffer_t& b) {
    if (m_if80211Stats.empty())
        return SendNullResponseMessage(m, h, b);
    WncAtsMgr* aps = WncAtsMgr::Instance();
    std::vector<_mib_if_802_11_stats_t*> rows;
    rows.reserve(m_if80211Stats.size());
    for (const auto& [key, row] : m_if80211Stats) {
        row->m_Rank = row->m_LossPercentage;
        rows.push_back(row);
    }
    size_t n = TopRows(rows, comp_rank_if_802_11_stats(), kLeastLoss);
    if (n == 0)
        return SendNullResponseMessage(m, h, b);
    return SendTopList(
        m, h, rows, n, false,
        [&](const _mib_if_802_11_stats_t& row, _mib_top10_ap_problem_t& out, char* name) {
            out.m_FieldMask = row.m_FieldMask;
            out.m_NmsApNodeId = static_cast<uint16_t>(row.m_NodeId);
            const char* ap = aps->GetNameDescr(out.m_NmsApNodeId, name, kNameLength);
            out.m_ApName = ap != nullptr ? ap : "";
            out.m_IfIndex = row.m_IfIndex;
            out.m_RxLoss = 0;  // no statistic counts the receive loss
            out.m_TxLoss = row.m_LossPercentage;
        },
        nms_msg_top10_ap_problem_write, "ProcessGetTop10ApProblemStats");
}

}  // namespace Quor
