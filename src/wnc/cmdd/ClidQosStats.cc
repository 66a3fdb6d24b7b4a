/* The qosstats group: the global QoS counters of the statistics manager (class 4). */
#include <stddef.h>
#include <string.h>

#include "CliCommonUtils.h"
#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"

namespace {

struct Line {
    const char* text;
    size_t offset; /* of the 64-bit counter in the record */
};

const Line kLines[] = {
    {"Session Count (H.323)          : %llu\n", offsetof(_mib_qos_stats_t, m_H323SessionCount)},
    {"Session Count (SIP)            : %llu\n", offsetof(_mib_qos_stats_t, m_SipSessionCount)},
    {"Session Count (Total)          : %llu\n", offsetof(_mib_qos_stats_t, m_SessionCount)},
    {"Rejected Session Count (H.323) : %llu\n",
     offsetof(_mib_qos_stats_t, m_RejectedH323SessionCount)},
    {"Rejected Session Count (SIP)   : %llu\n",
     offsetof(_mib_qos_stats_t, m_RejectedSipSessionCount)},
    {"Rejected Session Count (Total) : %llu\n", offsetof(_mib_qos_stats_t, m_RejectedSessionCount)},
    {"Pending Session Count (H.323)  : %llu\n",
     offsetof(_mib_qos_stats_t, m_H323PendingSessionCount)},
    {"Pending Session Count (SIP)    : %llu\n",
     offsetof(_mib_qos_stats_t, m_SipPendingSessionCount)},
    {"Pending Session Count (Total)  : %llu\n", offsetof(_mib_qos_stats_t, m_PendingSessionCount)},
    {"QoS Active Flow Count          : %llu\n", offsetof(_mib_qos_stats_t, m_QosActiveFlowCount)},
    {"QoS Pending Flow Count         : %llu\n", offsetof(_mib_qos_stats_t, m_QosPendingFlowCount)},
};

int QosStatsHandler(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    _mib_qos_stats_t stats;
    memset(&stats, 0, sizeof stats);
    stats.m_FieldMask = 0xffffffffULL;
    if (ClidRequestOne(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                       NMS_CLASS_TYPE_QOS_STATS, &stats) != 0)
        return QRET_FAILED;
    for (const Line& l : kLines) {
        uint64_t v;
        memcpy(&v, reinterpret_cast<const char*>(&stats) + l.offset, sizeof v);
        cli_printf(ctx, l.text, (unsigned long long)v);
    }
    return 0;
}

}  // namespace

cli_category_t gClidGroup_qosstats = {
    .name = "qosstats",
    .auth = 1,
    .handler = QosStatsHandler,
    .short_help = "Display QoS global statistics.",
    .long_help =
        "Display the following QoS global statistics:\tH.323, SIP, and total session "
        "counts.\tH.323, SIP, and total rejected counts.\tH.323, SIP, and total pending "
        "counts.\tQoS active flow count.\tQos pending flow count.",
};
