// QoS session statistics (class 4) and authentication statistics (class 0): two
// controller-wide records that the daemons' answers and notifications keep; a GET answers
// the stored record.  Each QoS daemon owns its own counts; the totals are recomputed after
// every change.
#include <stddef.h>

#include "WncStatMgr.h"
#include "agent_common.h"
#include "stat_answers.h"
#include "stat_control.h"

namespace Quor {

namespace {

struct QosCount {
    int16_t mailbox;  // the daemon that counts it
    uint64_t mask;
    size_t at;      // offset of the u64 count
    bool rejected;  // rejected counts only add or replace
};
const QosCount kQosCounts[] = {
    {16, M_QOS_STATS_H323_SESSION_COUNT, offsetof(_mib_qos_stats_t, m_H323SessionCount), false},
    {16, M_QOS_STATS_REJECTED_H323_SESSION_COUNT,
     offsetof(_mib_qos_stats_t, m_RejectedH323SessionCount), true},
    {16, M_QOS_STATS_H323_PENDING_SESSION_COUNT,
     offsetof(_mib_qos_stats_t, m_H323PendingSessionCount), false},
    {17, M_QOS_STATS_SIP_SESSION_COUNT, offsetof(_mib_qos_stats_t, m_SipSessionCount), false},
    {17, M_QOS_STATS_REJECTED_SIP_SESSION_COUNT,
     offsetof(_mib_qos_stats_t, m_RejectedSipSessionCount), true},
    {17, M_QOS_STATS_SIP_PENDING_SESSION_COUNT,
     offsetof(_mib_qos_stats_t, m_SipPendingSessionCount), false},
    {82, M_QOS_STATS_SCCP_SESSION_COUNT, offsetof(_mib_qos_stats_t, m_SccpSessionCount), false},
    {82, M_QOS_STATS_REJECTED_SCCP_SESSION_COUNT,
     offsetof(_mib_qos_stats_t, m_RejectedSccpSessionCount), true},
    {82, M_QOS_STATS_SCCP_PENDING_SESSION_COUNT,
     offsetof(_mib_qos_stats_t, m_SccpPendingSessionCount), false},
    {15, M_QOS_STATS_QOS_ACTIVE_FLOW_COUNT, offsetof(_mib_qos_stats_t, m_QosActiveFlowCount),
     false},
    {15, M_QOS_STATS_QOS_PENDING_FLOW_COUNT, offsetof(_mib_qos_stats_t, m_QosPendingFlowCount),
     false},
};

// The counts of mailbox (every daemon's when it is 0) that the record marks.
void ApplyQos(_mib_qos_stats_t& stored, const _mib_qos_stats_t& rec, int16_t mailbox) {
    for (const QosCount& c : kQosCounts) {
        if ((mailbox != 0 && c.mailbox != mailbox) || !(rec.m_FieldMask & c.mask))
            continue;
        uint32_t flag = c.rejected ? rec.m_ControlFlag & ~kStatSubtract : rec.m_ControlFlag;
        ApplyControlFlagAt<uint64_t>(&stored, &rec, c.at, flag);
    }
}

void QosTotals(_mib_qos_stats_t& q) {
    q.m_SessionCount =
        q.m_HttpSessionCount + q.m_H323SessionCount + q.m_SipSessionCount + q.m_SccpSessionCount;
    q.m_RejectedSessionCount = q.m_RejectedHttpSessionCount + q.m_RejectedH323SessionCount +
                               q.m_RejectedSipSessionCount + q.m_RejectedSccpSessionCount;
    q.m_PendingSessionCount = q.m_HttpPendingSessionCount + q.m_H323PendingSessionCount +
                              q.m_SipPendingSessionCount + q.m_SccpPendingSessionCount;
}

bool IsQosDaemon(int16_t mailbox) {
    for (const QosCount& c : kQosCounts)
        if (c.mailbox == mailbox)
            return true;
    return false;
}

}  // namespace

uint32_t WncStatMgr::ProcessQosStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetQosStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponseQosStats(m, h, b);
        case NMS_OPERATION_TYPE_AVC_NOTIF:
            return ProcessNotifQosStats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation %d", "ProcessQosStatsMsg",
                      static_cast<int>(h.m_OperationType));
            return 0;
    }
}

uint32_t WncStatMgr::ProcessAuthStatsMsg(NmsMailboxMsg& m, _nms_message_header_t& h,
                                         _nms_buffer_t& b) {
    switch (h.m_OperationType) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
            return ProcessGetAuthStats(m, h, b);
        case NMS_OPERATION_TYPE_GET_RESPONSE:
            return ProcessGetResponseAuthStats(m, h, b);
        default:
            CFG_ERROR("WncStatMgr::%s - invalid operation", "ProcessAuthStatsMsg");
            return 0;
    }
}

uint32_t WncStatMgr::ProcessGetResponseQosStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                                _nms_buffer_t& b) {
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        CFG_TRACE(NMS_STATMGR_TRFLG, "WncStatMgr::%s - failed answer (status %d) ignored",
                  "ProcessGetResponseQosStats", static_cast<int>(h.m_OpStatus));
        return static_cast<uint32_t>(QRET_FAILED);
    }
    _mib_qos_stats_t rec{};
    nms_msg_qos_stats_read(&b, &rec);
    const int16_t from = m.GetRemoteMbxId();
    if (IsQosDaemon(from)) {
        ApplyQos(m_qosStats, rec, from);
    } else {
        const char* name = MbxToString(from);
        CFG_ERROR("WncStatMgr::%s - incorrect mailbox id (%s)", "ProcessGetResponseQosStats",
                  name != nullptr ? name : "?");
    }
    QosTotals(m_qosStats);
    return 0;
}

uint32_t WncStatMgr::ProcessNotifQosStats(NmsMailboxMsg&, _nms_message_header_t&,
                                          _nms_buffer_t& b) {
    _mib_qos_stats_t rec{};
    nms_msg_qos_stats_read(&b, &rec);
    ApplyQos(m_qosStats, rec, 0);
    QosTotals(m_qosStats);
    return 0;
}

uint32_t WncStatMgr::ProcessGetResponseAuthStats(NmsMailboxMsg&, _nms_message_header_t& h,
                                                 _nms_buffer_t& b) {
    if (h.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
        CFG_ERROR("WncStatMgr::%s -> Fail response retrieved from remote node. OpStatus = %d",
                  "ProcessGetResponseAuthStats", static_cast<int>(h.m_OpStatus));
        return static_cast<uint32_t>(QRET_FAILED);
    }
    _mib_auth_stats_t rec{};
    nms_msg_auth_stats_read(&b, &rec);
    m_authStats = rec;
    return 0;
}

uint32_t WncStatMgr::ProcessGetQosStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                        _nms_buffer_t&) {
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_NumOfRecords = 1;  // the request may carry no record: the answer carries one
    int32_t rc = SendRecordAnswer(*this, m, h, nms_msg_qos_stats_write, m_qosStats);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", "ProcessGetQosStats");
    return static_cast<uint32_t>(rc);
}

uint32_t WncStatMgr::ProcessGetAuthStats(NmsMailboxMsg& m, _nms_message_header_t& h,
                                         _nms_buffer_t&) {
    h.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
    h.m_NumOfRecords = 1;  // the request may carry no record: the answer carries one
    int32_t rc = SendRecordAnswer(*this, m, h, nms_msg_auth_stats_write, m_authStats);
    if (rc != 0)
        CFG_ERROR("%s - can't send set response", "ProcessGetAuthStats");
    return static_cast<uint32_t>(rc);
}

_mib_qos_stats_t WncStatMgr::QosStats() {
    LockStats();
    _mib_qos_stats_t q = m_qosStats;
    UnlockStats();
    return q;
}

}  // namespace Quor
