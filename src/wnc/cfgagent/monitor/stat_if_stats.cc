// Interface statistics (class 29): the rows of the controller's own interfaces, of the
// other controller nodes and of the APs; GET, GET-ALL, the nodes' replies and the
// counter reset.
#include <string.h>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "comm/NmsItSignal.h"
#include "modules/system/WncCmWncVars.h"
#include "quor_debug.h"
#include "stat_answers.h"
#include "util/host_interfaces.h"

namespace Quor {

namespace {

// The counters a reply adds to a row; m_IfOutQLen, a queue length, is taken as it comes.
uint64_t _mib_if_stats_t::*const kSummed[] = {
    &_mib_if_stats_t::m_IfInOctets,      &_mib_if_stats_t::m_IfInUcastPkts,
    &_mib_if_stats_t::m_IfInNUcastPkts,  &_mib_if_stats_t::m_IfInDiscards,
    &_mib_if_stats_t::m_IfInErrors,      &_mib_if_stats_t::m_IfInUnknownProtos,
    &_mib_if_stats_t::m_IfOutOctets,     &_mib_if_stats_t::m_IfOutUcastPkts,
    &_mib_if_stats_t::m_IfOutNUcastPkts, &_mib_if_stats_t::m_IfOutDiscards,
    &_mib_if_stats_t::m_IfOutErrors,
};

void FreeRow(_mib_if_stats_t* row) {
    free(const_cast<char*>(row->m_IfDescr));
    delete row;
}

// A copy of a row with the node's name, for an answer.
void FillAnswer(WncStatMgr& mgr, const _mib_if_stats_t& row, _mib_if_stats_t& out, char* name) {
    out = row;
    out.m_IfNodeName = mgr.LookupName(row.m_IfNodeType, row.m_IfNodeId, name);
}

}  // namespace

void WncStatMgr::IncrementIfStats(_mib_if_stats_t& row, const _mib_if_stats_t& sample) {
    for (auto field : kSummed)
        row.*field += sample.*field;
    row.m_IfOutQLen = sample.m_IfOutQLen;
}

void WncStatMgr::ResetIfStats(_mib_if_stats_t& row) {
    _mib_if_stats_t kept{};
    kept.m_IfIndex = row.m_IfIndex;
    kept.m_IfNodeId = row.m_IfNodeId;
    kept.m_IfNodeType = row.m_IfNodeType;
    kept.m_IfNodeName = row.m_IfNodeName;
    kept.m_IfDescr = row.m_IfDescr;
    row = kept;
}

uint32_t WncStatMgr::ProcessIfStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                       _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetIfStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
            return ProcessGetAllIfStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponseIfStats(m, h, b);
        case NMS_OPERATION_TYPE_DELETE:
            return ProcessResetIfStats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", "ProcessIfStatsMsg");
            SendStatusAnswer(m, h, NMS_OPERATION_STATUS_UNSUPPORTED);
            return static_cast<uint32_t>(QRET_UNSUPPORTED);
    }
}

uint32_t WncStatMgr::ProcessGetIfStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                       _nms_buffer_t& b) {
    _nms_message_header_t reply = h;
    _mib_if_stats_t rec{};
    nms_msg_if_stats_read(&b, &rec);
    WncCmWncVars* vars = WncCmWncVars::Instance();
    uint16_t index = 100;
    if (rec.m_FieldMask & M_IF_STATS_IF_INDEX)
        index = rec.m_IfIndex;
    else if (rec.m_IfNodeType == NMS_NODE_TYPE_CONTROLLER)
        index = static_cast<uint16_t>(NmsIfIo::GetIfIndex(vars->GetRealIfName()));
    if (rec.m_IfNodeType == NMS_NODE_TYPE_CONTROLLER && rec.m_IfNodeId == 2)
        index = static_cast<uint16_t>(NmsIfIo::GetIfIndex(vars->GetSecondRealIfName()));
    uint16_t nodeId = (rec.m_FieldMask & M_IF_STATS_IF_NODE_ID) ? rec.m_IfNodeId : 1;
    rec.m_IfIndex = index;
    rec.m_IfNodeId = nodeId;
    rec.m_FieldMask |= M_IF_STATS_IF_INDEX | M_IF_STATS_IF_NODE_ID;
    char name[kNameLength];
    _mib_if_stats_t out = rec;
    if (!(rec.m_FieldMask & M_IF_STATS_IF_NODE_TYPE)) {
        reply.m_OpStatus = NMS_OPERATION_STATUS_OTHER_ERROR;
    } else {
        auto it = m_ifStats.find(IfKey(nodeId, static_cast<uint16_t>(rec.m_IfNodeType), index));
        if (it == m_ifStats.end()) {
            reply.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        } else {
            FillAnswer(*this, *it->second, out, name);
            reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
        }
    }
    reply.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    int32_t rc = SendRecordAnswer(*this, m, reply, nms_msg_if_stats_write, out);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", "ProcessGetIfStats");
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessGetAllIfStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                          _nms_buffer_t& b) {
    _mib_if_stats_t rec{};
    nms_msg_if_stats_read(&b, &rec);
    const bool byType = (rec.m_FieldMask & M_IF_STATS_IF_NODE_TYPE) != 0;
    const NmsNodeType_t type = rec.m_IfNodeType;
    const _mib_if_stats_t empty{};
    return SendGetAllAnswers(
        *this, m, h, m_ifStats,
        [&](const _mib_if_stats_t& row) { return !byType || row.m_IfNodeType == type; },
        [&](const _mib_if_stats_t& row, _mib_if_stats_t& out, char* name) {
            FillAnswer(*this, row, out, name);
        },
        nms_msg_if_stats_write, empty, "ProcessGetAllIfStats");
}

uint32_t WncStatMgr::ProcessGetResponseIfStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                               _nms_buffer_t& b) {
    static const char* kFn = "ProcessGetResponseIfStats";
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
        return static_cast<uint32_t>(QRET_FAILED);
    _mib_if_stats_t rec{};
    nms_msg_if_stats_read(&b, &rec);
    const uint64_t key = M_IF_STATS_IF_NODE_ID | M_IF_STATS_IF_NODE_TYPE | M_IF_STATS_IF_INDEX;
    if ((rec.m_FieldMask & key) != key) {
        CFG_ERROR("WncStatMgr::%s - invalid response msg", kFn);
        return static_cast<uint32_t>(QRET_FAILED);
    }
    if (!FromNamedNode(m, rec.m_IfNodeType, rec.m_IfNodeId, kFn))
        return static_cast<uint32_t>(QRET_FAILED);
    IfKey k(rec.m_IfNodeId, static_cast<uint16_t>(rec.m_IfNodeType), rec.m_IfIndex);
    auto it = m_ifStats.find(k);
    if (it != m_ifStats.end()) {
        IncrementIfStats(*it->second, rec);
        return 0;
    }
    auto* row = new (std::nothrow) _mib_if_stats_t(rec);
    if (row == nullptr)
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    row->m_IfNodeName = nullptr;
    row->m_IfDescr = rec.m_IfDescr != nullptr ? strdup(rec.m_IfDescr) : nullptr;
    m_ifStats.emplace(k, row);
    return 0;
}

uint32_t WncStatMgr::ProcessResetIfStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                         _nms_buffer_t& b) {
    _nms_message_header_t reply = h;
    _mib_if_stats_t rec{};
    nms_msg_if_stats_read(&b, &rec);
    reply.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    const bool I = rec.m_FieldMask & M_IF_STATS_IF_INDEX;
    const bool N = rec.m_FieldMask & M_IF_STATS_IF_NODE_ID;
    const bool T = rec.m_FieldMask & M_IF_STATS_IF_NODE_TYPE;
    if (!I && !N && !T) {
        for (auto& [key, row] : m_ifStats)
            ResetIfStats(*row);
    } else if (T && !N) {
        for (auto& [key, row] : m_ifStats)
            if (row->m_IfNodeType == rec.m_IfNodeType)
                ResetIfStats(*row);
    } else if (T && N && !I) {
        for (auto& [key, row] : m_ifStats)
            if (row->m_IfNodeType == rec.m_IfNodeType && row->m_IfNodeId == rec.m_IfNodeId)
                ResetIfStats(*row);
    } else {
        auto it = m_ifStats.find(
            IfKey(rec.m_IfNodeId, static_cast<uint16_t>(rec.m_IfNodeType), rec.m_IfIndex));
        if (it == m_ifStats.end())
            reply.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        else
            ResetIfStats(*it->second);
    }
    reply.m_OperationType = NMS_OPERATION_TYPE_DELETE_RESPONSE;
    int32_t rc = SendRecordAnswer(*this, m, reply, nms_msg_if_stats_write, rec);
    if (rc != 0) {
        CFG_ERROR("WncStatMgr::%s - can't send set response", "ProcessResetIfStats");
        return static_cast<uint32_t>(rc);
    }
    if (reply.m_OpStatus != NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
        SendSysLog("nms", "info", "CONFIG",
                   "[DELETE:Ethernet Interface Statistics] <%d> Reset ethernet interface "
                   "statistic counts",
                   static_cast<int>(rec.m_IfNodeId));
    return 0;
}

int32_t WncStatMgr::CreateIfStatsEntry(uint16_t ifIndex, const char* descr, NmsNodeType_t nodeType,
                                       uint16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    IfKey key(nodeId, static_cast<uint16_t>(nodeType), ifIndex);
    if (m_ifStats.count(key) != 0)
        return static_cast<int32_t>(0xFFF50015);
    auto* row = new (std::nothrow) _mib_if_stats_t{};
    if (row == nullptr)
        return QRET_NO_MEMORY;
    row->m_IfIndex = ifIndex;
    row->m_IfNodeId = nodeId;
    row->m_IfNodeType = nodeType;
    row->m_IfDescr = descr != nullptr ? strdup(descr) : nullptr;
    m_ifStats.emplace(key, row);
    return 0;
}

void WncStatMgr::RemoveInterfaceStatsForNode(int16_t nodeType, int16_t nodeId) {
    NmsMutexGuard guard(&m_Lock);
    for (auto it = m_ifStats.begin(); it != m_ifStats.end();) {
        auto at = it++;
        if (at->first.GetNodeId() == static_cast<uint16_t>(nodeId) &&
            at->first.GetNodeType() == static_cast<uint16_t>(nodeType)) {
            FreeRow(at->second);
            m_ifStats.erase(at);
        }
    }
}

size_t WncStatMgr::IfStatsCount() {
    NmsMutexGuard guard(&m_Lock);
    return m_ifStats.size();
}

}  // namespace Quor
