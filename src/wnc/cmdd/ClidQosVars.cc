/* The qosvars group: the global QoS settings of the configuration manager (class 5). */
#include "ClidColumns.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_qos_vars_t;

constexpr ClidRow kRow{NMS_CLASS_TYPE_QOS_VARS, COMM_MBXID_NMS_CONFIG_MANAGER};

constexpr ClidWord kAdmission[] = {
    {"admitall", 0, "AdmitAll"}, {"pending", 1, "Pending"}, {"reject", 2, "Reject"}, {}};
constexpr ClidWord kDrop[] = {{"tail", 1, "tail"}, {"head", 0, "head"}, {}};
constexpr ClidWord kOnOff[] = {{"on", 1, "on"}, {"off", 0, "off"}, {}};

constexpr ClidField kAdmissionF =
    CLID_FIELD(Rec, m_QosAdmissionControl, 1, 0, 0, kAdmission,
               "Error: Invalid value; must be 'admitall', 'pending', or 'reject'.\n", "ERROR");
constexpr ClidField kTtl = CLID_FIELD(Rec, m_QosDefaultTimeToLive, 3, 0, 65535);
constexpr ClidField kUdpTtl = CLID_FIELD(Rec, m_QosUdpTimeToLive, 4, 0, 65535);
constexpr ClidField kTcpTtl = CLID_FIELD(Rec, m_QosTcpTimeToLive, 5, 0, 65535);
constexpr ClidField kScaling = CLID_FIELD(Rec, m_PercentBWScaling, 9, 1, 100);
constexpr ClidField kOnOffF = CLID_FIELD(Rec, m_QosOnOff, 0, 0, 0, kOnOff, nullptr, "off");
constexpr ClidField kDropF =
    CLID_FIELD(Rec, m_QosDropPolicy, 2, 0, 0, kDrop,
               "Error: Invalid value; must be 'tail' or 'head'.\n", "ERROR");

int PrintScaling(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%u%%", unsigned(ClidGetU(kScaling, row)));
    return 0;
}

cli_column_t kColumns[] = {
    {"admission", nullptr, "Admission Control",
     "Admission control:  'admitall', 'pending', or 'reject'.", "admitall", 2,
     ClidColChoice<kAdmissionF>, ClidColChoice<kAdmissionF>, 1, ClidShowChoice<kAdmissionF>},
    {"ttl", nullptr, "Time to Live (seconds)", "Default time to live, in seconds.", nullptr, 2,
     ClidColUInt<kTtl>, ClidColUInt<kTtl>, 1, ClidShowUInt<kTtl>},
    {"udpttl", nullptr, "UDP Time to Live (seconds)", "Default UDP time to live, in seconds.",
     nullptr, 2, ClidColUInt<kUdpTtl>, ClidColUInt<kUdpTtl>, 1, ClidShowUInt<kUdpTtl>},
    {"tcpttl", nullptr, "TCP Time to Live (seconds)", "Default TCP time to live, in seconds.",
     nullptr, 2, ClidColUInt<kTcpTtl>, ClidColUInt<kTcpTtl>, 1, ClidShowUInt<kTcpTtl>},
    {"percentbwscaling", "bwscaling", "Bandwidth Scaling (percent)",
     "Scale factor for Tspec bandwidth, in percent, from 1% to 100%.", nullptr, 2,
     ClidColUInt<kScaling>, ClidColUInt<kScaling>, 1, PrintScaling},
    {"onoff", nullptr, "QoS State", "QoS state: 'on' or 'off'.", "on", 3, ClidColOnOff<kOnOffF>,
     ClidColOnOff<kOnOffF>, 3, ClidShowChoice<kOnOffF>},
    {"droppolicy", "drop", "Drop Policy", "Drop policy: 'tail' or 'head'.", "tail", 2,
     ClidColChoice<kDropF>, ClidColChoice<kDropF>, 1, ClidShowChoice<kDropF>},
};

}  // namespace

cli_table_t gClidGroup_qosvars = {
    .name = "qosvars",
    .num_ids = 0,
    .short_help = "Manage QoS parameters.",
    .long_help =
        "These commands allow a user to manage Quality of Service (QoS) by setting global "
        "parameters.",
    .ids_auth = 0,
    .set_auth = 2,
    .set_prep = ClidRowNew<kRow>,
    .set_func = ClidRowSet<kRow>,
    .get_auth = 1,
    .get_func = ClidRowGet<kRow>,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
