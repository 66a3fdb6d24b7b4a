/* The ifstats group: the interface counters of the statistics manager (class 29). */
#include "ClidColumnTexts.h"
#include "ClidIfEntry.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_if_stats_t;

const ClidIfKey kKey = {
    NMS_CLASS_TYPE_IF_STATS,
    COMM_MBXID_NMS_STAT_MANAGER,
    CLID_FIELD(Rec, m_IfNodeType),
    CLID_FIELD(Rec, m_IfNodeId),
    CLID_FIELD(Rec, m_IfIndex),
    -1,
    (1ULL << 0) | (1ULL << 1) | (1ULL << 3),
    1ULL << 4,
    "Error: Device type '%s' invalid. Please enter ap or ctlr.\n",
    "%s %u %u\n",
};

constexpr ClidField kType = CLID_FIELD(Rec, m_IfNodeType);
constexpr ClidField kNodeId = CLID_FIELD(Rec, m_IfNodeId);
constexpr ClidField kIndex = CLID_FIELD(Rec, m_IfIndex);
constexpr ClidField kDescr = CLID_FIELD(Rec, m_IfDescr);

/* The twelve counters: one column each, printed in full. */
#define IFSTATS_COUNTERS(X)                                                                     \
    X(m_IfInOctets, "in_octets", "In Octets",                                                   \
      "Number of bytes received by the interface, including framing bytes.")                    \
    X(m_IfInUcastPkts, "in_ucast_pkts", "In Unicast Packets",                                   \
      "Number of unicast packets received by the interface and delivered to a higher-layer "    \
      "protocol.")                                                                              \
    X(m_IfInNUcastPkts, "in_nucast_pkts", "In Non Unicast Packets",                             \
      "Number of non unicast packets received by the interface and delivered to a "             \
      "higher-layer protocol.")                                                                 \
    X(m_IfInDiscards, "in_discards", "In Discard Packets",                                      \
      "Number of non-errored packets received and discarded by the interface (e.g. buffer "     \
      "overflow prevents delivery to higher-layer protocol).")                                  \
    X(m_IfInErrors, "in_errors", "In Error Packets",                                            \
      "Number of errored packets received by the interface.")                                   \
    X(m_IfInUnknownProtos, "in_unknown_protos", "In Unknown Protocols",                         \
      "Number of packets received and discarded because they were of unknown or unsupported "   \
      "protocols.")                                                                             \
    X(m_IfOutOctets, "out_octets", "Out Octets",                                                \
      "Number of bytes sent by the interface, including framing bytes.")                        \
    X(m_IfOutUcastPkts, "out_ucast_pkts", "Out Unicast Packets",                                \
      "Number of unicast packets that higher-layer protocols requested to be sent by the "      \
      "interface.")                                                                             \
    X(m_IfOutNUcastPkts, "out_nucast_pkts", "Out Non Unicast Packets",                          \
      "Number of non unicast packets that higher-layer protocols requested to be sent by the "  \
      "interface.")                                                                             \
    X(m_IfOutDiscards, "out_discards", "Out Discard Packets",                                   \
      "Number of non-errored outbound packets discarded by the interface due to problems such " \
      "as buffer overflows.")                                                                   \
    X(m_IfOutErrors, "out_errors", "Out Error Packets",                                         \
      "Number of outbound packets that could not be sent because of errors.")                   \
    X(m_IfOutQLen, "out_qlen", "Out Queue Packet Length",                                       \
      "Length of the output queue for the interface, in packets.")

#define IFSTATS_FIELD(member, name, title, descr) \
    constexpr ClidField k_##member = CLID_FIELD(Rec, member);
IFSTATS_COUNTERS(IFSTATS_FIELD)
#undef IFSTATS_FIELD

int GetStats(_cli_context_t* ctx, void** row, char** ids) {
    return ClidGetIf(ctx, row, ids, kKey);
}

int IdsStats(_cli_context_t* ctx, void**, char**) {
    return ClidListIf(ctx, kKey, false);
}

int AllStats(_cli_context_t* ctx, void**, char**) {
    return ClidListIf(ctx, kKey, true);
}

int Reset(_cli_context_t* ctx, int argc, char**) {
    if (argc > 1)
        cli_printf(ctx, "Warning: Extra command line arguments ignored.\n");
    Rec rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = 1ULL << 4;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_OPERATION_TYPE_SET_REQUEST,
                        NMS_CLASS_TYPE_IF_STATS, &rec) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    int status = ClidReplyStatus(ctx, reply);
    if (status == 0)
        cli_printf(ctx, "Interface statistics have been reset.\n");
    ClidDropReply(ctx);
    return status;
}

cli_command_t kCommands[] = {
    {"reset", nullptr, nullptr, "Reset statistics to 0", "Reset statistics to 0", Reset, 2},
};

cli_column_t kColumns[] = {
    ClidColumn(kClidTextDeviceType, nullptr, 0, nullptr, nullptr, 1,
               ClidShowEnum<kType, NmsNodeType_t>),
    ClidColumn(kClidTextDeviceId, nullptr, 0, nullptr, nullptr, 1, ClidShowUInt<kNodeId>),
    {"index", nullptr, "Index",
     "The unique numeric index of the ethernet interface in the interface statistics table.",
     nullptr, 0, nullptr, nullptr, 1, ClidShowUInt<kIndex>},
    ClidColumn(kClidTextIfDescr, nullptr, 0, nullptr, nullptr, 1, ClidShowText<kDescr>),
#define IFSTATS_COLUMN(member, name, title, descr) \
    {name, nullptr, title, descr, nullptr, 0, nullptr, nullptr, 1, ClidShowUInt<k_##member>},
    IFSTATS_COUNTERS(IFSTATS_COLUMN)
#undef IFSTATS_COLUMN
};

}  // namespace

cli_table_t gClidGroup_ifstats = {
    .name = "ifstats",
    .num_ids = 3,
    .short_help = "Display statistics on system interfaces.",
    .long_help =
        "The interface commands allow a user to display the statistics on the system's "
        "Ethernet interfaces. To display statistics on a single interface, the user "
        "must enter the device type ('ctlr', 'controller', or 'ap'), the device ID, and "
        "the interface number on that device. The definitions of these fields may be "
        "found in IETF RFC 1213.",
    .ids_auth = 1,
    .ids_func = IdsStats,
    .get_auth = 1,
    .get_func = GetStats,
    .all_func = AllStats,
    .release = ClidRowRelease,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
