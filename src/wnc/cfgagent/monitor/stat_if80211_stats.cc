// 802.11 interface statistics (class 31): one row per AP radio; GET, GET-ALL, the APs'
// replies folded into the rows (each field added or replaced) and the counter reset.
#include <string.h>

#include <string_view>
#include <vector>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "comm/NmsItSignal.h"
#include "nms/nms_registry.h"
#include "quor_debug.h"
#include "stat_answers.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// Fields of a reply that replace the row's value; every other counter is added, in its
// own width.  The key fields, the node name, the profile-beacon rate and m_TTL are the
// caller's.
const std::string_view kReplaced[] = {
    "m_WepUndecryptableCount",
    "m_AssignedStationCount",
    "m_AssociatedStationCount",
    "m_DiscoveredStationCount",
    "m_Throughput",
    "m_ChannelUtilization",
    "m_Rank",
    "m_NoiseLevel",
    "m_LossPercentage",
    "m_MgmtFrameOverheadInAirtime",
    "m_BeaconOverhead",
    "m_ProbeReqRespOverhead",
    "m_NeighborhoodCounter",
    "m_PotentialBeaconCollisionCounter",
    "m_RetryPercentage",
};
const std::string_view kNotFolded[] = {"m_IfIndex",  "m_NodeType", "m_NodeId",
                                       "m_NodeName", "m_TTL",      "m_ProfileBeaconDataRate"};

struct FoldStep {
    enum Kind : uint8_t { Add64, Add32, Copy } kind;
    uint32_t offset;
    uint32_t size;  // bytes of the step's fields, which lie side by side
};

// The fold of a reply into a row, made once from the record's field list; neighbouring
// fields of one kind make one step.
const std::vector<FoldStep>& FoldSteps() {
    static const std::vector<FoldStep> steps = [] {
        std::vector<FoldStep> out;
        const Nms::ClassInfo* cls = Nms::FindClass(NMS_CLASS_TYPE_IF_802_11_STATS);
        for (const Nms::FieldInfo& f : cls->Fields()) {
            std::string_view name = f.name;
            bool skip = false, replace = false;
            for (auto n : kNotFolded)
                skip = skip || n == name;
            for (auto n : kReplaced)
                replace = replace || n == name;
            if (skip)
                continue;
            FoldStep::Kind kind = replace                         ? FoldStep::Copy
                                  : f.kind == Nms::FieldKind::U64 ? FoldStep::Add64
                                  : f.kind == Nms::FieldKind::U32 ? FoldStep::Add32
                                                                  : FoldStep::Copy;
            if (!out.empty() && out.back().kind == kind &&
                out.back().offset + out.back().size == f.offset)
                out.back().size += f.size;
            else
                out.push_back({kind, f.offset, f.size});
        }
        return out;
    }();
    return steps;
}

// Sixteen bytes of counters, added lane by lane in the counters' own width.
typedef uint64_t Pack64 __attribute__((vector_size(16)));
typedef uint32_t Pack32 __attribute__((vector_size(16)));

// Adds a run of counters of width T, a Pack at a time while they last: the packed
// record's counters lie unaligned, and one at a time the fold cost as much as reading the
// whole reply.
template <class T, class Pack>
void AddRun(uint8_t* row, const uint8_t* sample, uint32_t offset, uint32_t size) {
    uint32_t at = offset;
    const uint32_t end = offset + size;
    for (; at + sizeof(Pack) <= end; at += sizeof(Pack)) {
        Pack a, b;
        memcpy(&a, row + at, sizeof a);
        memcpy(&b, sample + at, sizeof b);
        a += b;
        memcpy(row + at, &a, sizeof a);
    }
    for (; at < end; at += sizeof(T)) {
        T a, b;
        memcpy(&a, row + at, sizeof a);
        memcpy(&b, sample + at, sizeof b);
        a = static_cast<T>(a + b);
        memcpy(row + at, &a, sizeof a);
    }
}

// Copies a run of replaced fields, eight bytes at a time: the runs are short, shorter than
// the call a memcpy of a size known only here would make.
void CopyRun(uint8_t* row, const uint8_t* sample, uint32_t offset, uint32_t size) {
    uint32_t at = offset;
    const uint32_t end = offset + size;
    for (; at + sizeof(uint64_t) <= end; at += sizeof(uint64_t))
        memcpy(row + at, sample + at, sizeof(uint64_t));
    for (; at < end; ++at)
        row[at] = sample[at];
}

void FreeRow(_mib_if_802_11_stats_t* row) {
    free(const_cast<char*>(row->m_NodeName));
    free(const_cast<char*>(row->m_ProfileBeaconDataRate));
    delete row;
}

void FillAnswer(WncStatMgr& mgr, const _mib_if_802_11_stats_t& row, _mib_if_802_11_stats_t& out,
                char* name) {
    out = row;
    out.m_NodeType = static_cast<NmsNodeType_t>(NMS_NODE_TYPE_AP);
    out.m_NodeName = mgr.LookupName(NMS_NODE_TYPE_AP, static_cast<uint16_t>(row.m_NodeId), name);
}

char* CopyText(const char* text) {
    return text != nullptr ? strdup(text) : nullptr;
}

}  // namespace

void WncStatMgr::IncrementIf80211Stats(_mib_if_802_11_stats_t& row,
                                       const _mib_if_802_11_stats_t& sample) {
    auto* r = reinterpret_cast<uint8_t*>(&row);
    auto* s = reinterpret_cast<const uint8_t*>(&sample);
    for (const FoldStep& step : FoldSteps())
        switch (step.kind) {
            case FoldStep::Add64:
                AddRun<uint64_t, Pack64>(r, s, step.offset, step.size);
                break;
            case FoldStep::Add32:
                AddRun<uint32_t, Pack32>(r, s, step.offset, step.size);
                break;
            case FoldStep::Copy:
                CopyRun(r, s, step.offset, step.size);
                break;
        }
}

void WncStatMgr::ResetIf80211Stats(_mib_if_802_11_stats_t& row) {
    free(const_cast<char*>(row.m_ProfileBeaconDataRate));
    _mib_if_802_11_stats_t kept{};
    kept.m_IfIndex = row.m_IfIndex;
    kept.m_NodeId = row.m_NodeId;
    kept.m_NodeName = row.m_NodeName;
    kept.m_NodeType = static_cast<NmsNodeType_t>(NMS_NODE_TYPE_AP);
    row = kept;
}

uint32_t WncStatMgr::ProcessIf80211StatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetIf80211Stats(m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAllIf80211Stats(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponseIf80211Stats(m, h, b);
        case NMS_OPERATION_TYPE_DELETE:
            return ProcessResetIf80211Stats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", "ProcessIf80211StatsMsg");
            SendStatusAnswer(m, h, NMS_OPERATION_STATUS_UNSUPPORTED);
            return static_cast<uint32_t>(QRET_UNSUPPORTED);
    }
}

uint32_t WncStatMgr::ProcessGetIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    _nms_message_header_t reply = h;
    _mib_if_802_11_stats_t rec{};
    nms_msg_if_802_11_stats_read(&b, &rec);
    if (!(rec.m_FieldMask & M_IF_802_11_STATS_IF_INDEX))
        rec.m_IfIndex = 1;
    rec.m_NodeType = static_cast<NmsNodeType_t>(NMS_NODE_TYPE_AP);
    rec.m_FieldMask |= M_IF_802_11_STATS_IF_INDEX | M_IF_802_11_STATS_NODE_TYPE;
    _mib_if_802_11_stats_t out = rec;
    char name[kNameLength];
    auto it = m_if80211Stats.find(
        IfKey(static_cast<uint16_t>(rec.m_NodeId), NMS_NODE_TYPE_AP, rec.m_IfIndex));
    if (it == m_if80211Stats.end()) {
        reply.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else {
        FillAnswer(*this, *it->second, out, name);
        reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    }
    reply.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    int32_t rc = SendRecordAnswer(*this, m, reply, nms_msg_if_802_11_stats_write, out);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", "ProcessGetIf80211Stats");
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessGetAllIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                               _nms_buffer_t& b) {
    _mib_if_802_11_stats_t rec{};
    nms_msg_if_802_11_stats_read(&b, &rec);
    const bool byNode = (rec.m_FieldMask & M_IF_802_11_STATS_NODE_ID) != 0;
    const uint32_t node = rec.m_NodeId;
    return SendGetAllAnswers(
        *this, m, h, m_if80211Stats,
        [&](const _mib_if_802_11_stats_t& row) { return !byNode || row.m_NodeId == node; },
        [&](const _mib_if_802_11_stats_t& row, _mib_if_802_11_stats_t& out, char* name) {
            FillAnswer(*this, row, out, name);
        },
        nms_msg_if_802_11_stats_write, rec, "ProcessGetAllIf80211Stats");
}

uint32_t WncStatMgr::ProcessGetResponseIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                    _nms_buffer_t& b) {
    static const char* kFn = "ProcessGetResponseIf80211Stats";
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<uint32_t>(QRET_FAILED);
    if (h.m_NumOfRecords == 0)
        return 0;
    _mib_if_802_11_stats_t rec{};
    nms_msg_if_802_11_stats_read(&b, &rec);
    if (!FromNamedNode(m, NMS_NODE_TYPE_AP, rec.m_NodeId, kFn))
        return static_cast<uint32_t>(QRET_FAILED);
    return StoreIf80211Reply(rec);
}

uint32_t WncStatMgr::StoreIf80211Reply(const _mib_if_802_11_stats_t& rec) {
    IfKey key(static_cast<uint16_t>(rec.m_NodeId), NMS_NODE_TYPE_AP, rec.m_IfIndex);
    auto it = m_if80211Stats.find(key);
    if (it != m_if80211Stats.end()) {
        _mib_if_802_11_stats_t& row = *it->second;
        IncrementIf80211Stats(row, rec);
        const char* rate = rec.m_ProfileBeaconDataRate;
        if (row.m_ProfileBeaconDataRate == nullptr || rate == nullptr ||
            strcmp(row.m_ProfileBeaconDataRate, rate) != 0) {
            free(const_cast<char*>(row.m_ProfileBeaconDataRate));
            row.m_ProfileBeaconDataRate = CopyText(rate);
        }
        row.m_TTL = 1;
        return 0;
    }
    auto* row = new (std::nothrow) _mib_if_802_11_stats_t(rec);
    if (row == nullptr)
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    row->m_NodeName = CopyText(rec.m_NodeName);
    row->m_ProfileBeaconDataRate = CopyText(rec.m_ProfileBeaconDataRate);
    row->m_TTL = 1;
    m_if80211Stats.emplace(key, row);
    return 0;
}

uint32_t WncStatMgr::ProcessResetIf80211Stats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                              _nms_buffer_t& b) {
    _nms_message_header_t reply = h;
    _mib_if_802_11_stats_t rec{};
    nms_msg_if_802_11_stats_read(&b, &rec);
    reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    const bool T = rec.m_FieldMask & M_IF_802_11_STATS_NODE_TYPE;
    const bool I = rec.m_FieldMask & M_IF_802_11_STATS_IF_INDEX;
    const bool N = rec.m_FieldMask & M_IF_802_11_STATS_NODE_ID;
    if (T && N && !I) {
        // One AP named by node type and node id: that AP's radios only.
        for (auto& [key, row] : m_if80211Stats)
            if (row->m_NodeId == rec.m_NodeId)
                ResetIf80211Stats(*row);
    } else if (!T || !I) {
        for (auto& [key, row] : m_if80211Stats)
            ResetIf80211Stats(*row);
        for (auto& [key, row] : m_apStationStats)
            ResetApStationStats(*row);
    } else {
        auto it = m_if80211Stats.find(
            IfKey(static_cast<uint16_t>(rec.m_NodeId), NMS_NODE_TYPE_AP, rec.m_IfIndex));
        if (it == m_if80211Stats.end())
            reply.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        else
            ResetIf80211Stats(*it->second);
    }
    reply.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    int32_t rc = SendRecordAnswer(*this, m, reply, nms_msg_if_802_11_stats_write, rec);
    if (rc != 0) {
        CFG_ERROR("WncStatMgr::%s - can't send set response", "ProcessResetIf80211Stats");
        return static_cast<uint32_t>(rc);
    }
    if (reply.m_OpStatus != NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
        SendSysLog("nms", "info", "CONFIG",
                   "[DELETE:Wireless Statistics] <%d> Reset wireless interface statistic counts",
                   static_cast<int>(rec.m_NodeId));
    return 0;
}

int32_t WncStatMgr::CreateIf80211StatsEntry(uint16_t nodeId, uint16_t ifIndex, const char* name) {
    NmsMutexGuard guard(&m_Lock);
    IfKey key(nodeId, NMS_NODE_TYPE_AP, ifIndex);
    if (m_if80211Stats.count(key) != 0)
        return static_cast<int32_t>(0xFFF50015);
    auto* row = new (std::nothrow) _mib_if_802_11_stats_t{};
    if (row == nullptr)
        return QRET_NO_MEMORY;
    row->m_IfIndex = ifIndex;
    row->m_NodeId = nodeId;
    row->m_NodeType = static_cast<NmsNodeType_t>(NMS_NODE_TYPE_AP);
    row->m_NodeName = CopyText(name);
    m_if80211Stats.emplace(key, row);
    return 0;
}

void WncStatMgr::ClearInterfaceStatistics(uint16_t nodeId) {
    for (auto& [key, row] : m_if80211Stats)
        if (key.GetNodeId() == nodeId)
            ResetIf80211Stats(*row);
}

int32_t WncStatMgr::GetIf80211Status(_mib_if_802_11_entry_t& entry) {
    NosIf80211Action act;
    act.SetSearchKey(static_cast<short>(entry.m_IfIndex), entry.m_IfNodeId);
    int32_t rc = QRET_NO_ENTRY;
    if (act.Fetch() > 0) {
        NosIf80211* row = act.GetFirst();
        entry.m_IfAdminStatus = static_cast<NmsIfAdministrativeState_t>(row->m_IfAdminStatus);
        entry.m_IfOperStatus = static_cast<NmsOperationalState_t>(row->m_IfOperStatus);
        rc = 0;
    }
    Nos::instance().EndRead();
    return rc;
}

void WncStatMgr::RemoveIf802StatsForNode(int16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    for (auto it = m_if80211Stats.begin(); it != m_if80211Stats.end();) {
        auto at = it++;
        if (at->first.GetNodeId() == static_cast<uint16_t>(nodeId) &&
            at->first.GetNodeType() == NMS_NODE_TYPE_AP) {
            FreeRow(at->second);
            m_if80211Stats.erase(at);
        }
    }
}

size_t WncStatMgr::If80211StatsCount() {
    NmsMutexGuard guard(&m_Lock);
    return m_if80211Stats.size();
}

}  // namespace Quor
