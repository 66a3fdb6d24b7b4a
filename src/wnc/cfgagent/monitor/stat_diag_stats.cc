// Radio diagnostic statistics: the RF6 radios (class 108) and the radios of RN30-family
// APs (class 123), one family of handlers on two tables.  A row holds the counters of the
// last reply for its radio.
#include <string.h>

#include <inttypes.h>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "comm/NmsItSignal.h"
#include "nms/nms_registry.h"
#include "stat_answers.h"

namespace Quor {

namespace {

// What differs between the two classes.
struct Rf6Family {
    typedef _mib_rf6_diag_stats_t Rec;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_RF6_DIAG_STATS;
    static constexpr uint64_t kNodeIdBit = M_RF6_DIAG_STATS_NODE_ID;
    static constexpr const char* kEntry = "ProcessRf6DiagStatsMsg";
    static constexpr const char* kGet = "ProcessGetRf6DiagStats";
    static constexpr const char* kGetAll = "ProcessGetAllRf6DiagStats";
    static constexpr const char* kResponse = "ProcessGetResponseRf6DiagStats";
    static constexpr const char* kBanner = "RF6 diagnostic statistics";
    static auto& Table(WncStatMgr& m) { return m.Rf6DiagTable(); }
    static void Read(_nms_buffer_t* b, Rec* r) { nms_msg_rf6_diag_stats_read(b, r); }
    static int Write(_nms_buffer_t* b, const Rec* r) { return nms_msg_rf6_diag_stats_write(b, r); }
};
struct RN30Family {
    typedef _mib_rn30_diag_stats_t Rec;
    static constexpr NmsClassType_t kClass = NMS_CLASS_TYPE_RN30_DIAG_STATS;
    static constexpr uint64_t kNodeIdBit = M_RN30_DIAG_STATS_NODE_ID;
    static constexpr const char* kEntry = "ProcessRN30DiagStatsMsg";
    static constexpr const char* kGet = "ProcessGetRN30DiagStats";
    static constexpr const char* kGetAll = "ProcessGetAllRN30DiagStats";
    static constexpr const char* kResponse = "ProcessGetResponseRN30DiagStats";
    static constexpr const char* kBanner = "RN30 diagnostic statistics";
    static auto& Table(WncStatMgr& m) { return m.RN30DiagTable(); }
    static void Read(_nms_buffer_t* b, Rec* r) { nms_msg_rn30_diag_stats_read(b, r); }
    static int Write(_nms_buffer_t* b, const Rec* r) { return nms_msg_rn30_diag_stats_write(b, r); }
};

char* CopyText(const char* text) {
    return text != nullptr ? strdup(text) : nullptr;
}

template <class F>
void FreeRow(typename F::Rec* row) {
    free(const_cast<char*>(row->m_NodeName));
    delete row;
}

template <class F>
void Dump(const typename F::Rec& rec) {
    if (!mtrflag(&NMS_STATMGR_TRFLG, 0))
        return;
    CFG_TRACE(NMS_STATMGR_TRFLG, "=== %s ===", F::kBanner);
    CFG_TRACE(NMS_STATMGR_TRFLG, "AP %u interface %u", static_cast<unsigned>(rec.m_NodeId),
              static_cast<unsigned>(rec.m_IfIndex));
    const Nms::ClassInfo* cls = Nms::FindClass(F::kClass);
    for (const Nms::FieldInfo& f : cls->Fields())
        if (f.kind == Nms::FieldKind::U64)
            CFG_TRACE(NMS_STATMGR_TRFLG, "%s = %" PRIu64, f.shortName,
                      static_cast<uint64_t>(Nms::GetInteger(f, &rec)));
}

template <class F>
uint32_t Get(WncStatMgr& mgr, NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    _nms_message_header_t reply = h;
    typename F::Rec rec{};
    F::Read(&b, &rec);
    typename F::Rec out = rec;
    char name[WncStatMgr::kNameLength];
    auto& table = F::Table(mgr);
    auto it = table.find(AtsIfIndexIdKey(static_cast<uint16_t>(rec.m_NodeId), rec.m_IfIndex));
    if (it == table.end()) {
        reply.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
    } else {
        out = *it->second;
        out.m_NodeName =
            mgr.LookupName(NMS_NODE_TYPE_AP, static_cast<uint16_t>(out.m_NodeId), name);
        reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    }
    reply.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    int32_t rc = SendRecordAnswer(mgr, m, reply, F::Write, out);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", F::kGet);
    return static_cast<uint32_t>(rc);
}

template <class F>
uint32_t GetAll(WncStatMgr& mgr, NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    typedef typename F::Rec Rec;
    Rec rec{};
    F::Read(&b, &rec);
    const bool byNode = (rec.m_FieldMask & F::kNodeIdBit) != 0;
    const uint32_t node = rec.m_NodeId;
    return SendGetAllAnswers(
        mgr, m, h, F::Table(mgr), [&](const Rec& row) { return !byNode || row.m_NodeId == node; },
        [&](const Rec& row, Rec& out, char* name) {
            out = row;
            out.m_NodeName =
                mgr.LookupName(NMS_NODE_TYPE_AP, static_cast<uint16_t>(row.m_NodeId), name);
        },
        F::Write, rec, F::kGetAll);
}

template <class F>
uint32_t Response(WncStatMgr& mgr, NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<uint32_t>(QRET_FAILED);
    auto& table = F::Table(mgr);
    for (uint32_t i = 0; i < h.m_NumOfRecords; ++i) {
        typename F::Rec rec{};
        F::Read(&b, &rec);
        Dump<F>(rec);
        if (!mgr.FromNamedNode(m, NMS_NODE_TYPE_AP, rec.m_NodeId, F::kResponse))
            continue;
        AtsIfIndexIdKey key(static_cast<uint16_t>(rec.m_NodeId), rec.m_IfIndex);
        auto it = table.find(key);
        if (it != table.end()) {
            const char* own = it->second->m_NodeName;
            *it->second = rec;
            it->second->m_NodeName = own;
            continue;
        }
        auto* row = new (std::nothrow) typename F::Rec(rec);
        if (row == nullptr)
            return static_cast<uint32_t>(QRET_NO_MEMORY);
        row->m_NodeName = CopyText(rec.m_NodeName);
        table.emplace(key, row);
    }
    return 0;
}

template <class F>
uint32_t Entry(WncStatMgr& mgr, NmsMailboxMsg& m, _nms_message_header_t& h, _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return Get<F>(mgr, m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return GetAll<F>(mgr, m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return Response<F>(mgr, m, h, b);
        case NMS_OPERATION_TYPE_DELETE:
            // The diagnostic counters are the AP's own: they are not reset here.
            mgr.SendStatusAnswer(m, h, NMS_OPERATION_STATUS_UNSUPPORTED);
            return 0;
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", F::kEntry);
            mgr.SendStatusAnswer(m, h, NMS_OPERATION_STATUS_UNSUPPORTED);
            return static_cast<uint32_t>(QRET_UNSUPPORTED);
    }
}

template <class F>
void RemoveForNode(WncStatMgr& mgr, int16_t nodeId) {
    auto& table = F::Table(mgr);
    for (auto it = table.begin(); it != table.end();) {
        auto at = it++;
        if (at->first.GetNodeId() == static_cast<uint16_t>(nodeId)) {
            FreeRow<F>(at->second);
            table.erase(at);
        }
    }
}

}  // namespace

uint32_t WncStatMgr::ProcessRf6DiagStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                            _nms_buffer_t& b) {
    return Entry<Rf6Family>(*this, m, h, b);
}

uint32_t WncStatMgr::ProcessRN30DiagStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                             _nms_buffer_t& b) {
    return Entry<RN30Family>(*this, m, h, b);
}

void WncStatMgr::DumpRf6DiagStats(const _mib_rf6_diag_stats_t& rec) {
    Dump<Rf6Family>(rec);
}

void WncStatMgr::DumpRN30DiagStats(const _mib_rn30_diag_stats_t& rec) {
    Dump<RN30Family>(rec);
}

void WncStatMgr::RemoveRf6DiagStatsForNode(int16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    RemoveForNode<Rf6Family>(*this, nodeId);
}

void WncStatMgr::RemoveRN30DiagStatsForNode(int16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    RemoveForNode<RN30Family>(*this, nodeId);
}

}  // namespace Quor
