/* The qosrule group: the QoS flow rules of the configuration manager (class 35). */
#include <arpa/inet.h>
#include <string.h>
#include <strings.h>

#include "ClidColumns.h"
#include "ClidQosNames.h"
#include "comm/comm_mailbox_ids.h"

const char kClidQosProtocolName[kClidQosProtocols][8] = {"",     "sip",  "h323",   "sccp",
                                                         "http", "none", "unknown"};

namespace {

using Rec = _mib_qos_rule_t;

constexpr ClidWord kNetProtocols[] = {{"tcp", 6, "TCP"}, {"udp", 17, "UDP"}, {}};
constexpr ClidWord kActions[] = {
    {"forward", 0, "FORWARD"}, {"capture", 1, "CAPTURE"}, {"drop", 2, "DROP"}, {}};
constexpr ClidWord kDropPolicies[] = {{"tail", 1, "TAIL"}, {"head", 0, "HEAD"}, {}};

constexpr ClidField kId = CLID_FIELD(Rec, m_Id);
constexpr ClidField kDstIp = CLID_FIELD(Rec, m_DstIp, 4);
constexpr ClidField kDstPort = CLID_FIELD(Rec, m_DstPort, 8, 0, 65535);
constexpr ClidField kDstMask = CLID_FIELD(Rec, m_DstMask, 7);
constexpr ClidField kSrcIp = CLID_FIELD(Rec, m_SrcIp, 11);
constexpr ClidField kSrcPort = CLID_FIELD(Rec, m_SrcPort, 15, 0, 65535);
constexpr ClidField kSrcMask = CLID_FIELD(Rec, m_SrcMask, 14);
constexpr ClidField kNetProtocol =
    CLID_FIELD(Rec, m_L4Protocol, 18, 0, 0, kNetProtocols,
               "Error: Protocol '%s' is not supported. Use 'tcp' or 'udp'.\n", "INVALID VALUE");
constexpr ClidField kQosProtocol = CLID_FIELD(Rec, m_Protocol, 28);
constexpr ClidField kAction = CLID_FIELD(
    Rec, m_Action, 31, 0, 0, kActions,
    "Error: Action '%s' is not supported. Use 'forward', 'capture', or 'drop'.\n", "INVALID VALUE");
constexpr ClidField kDropPolicy =
    CLID_FIELD(Rec, m_DropPolicy, 32, 0, 0, kDropPolicies,
               "Error: Policy '%s' is not supported. Use 'tail' or 'head'.\n", "INVALID VALUE");
constexpr ClidField kPriority = CLID_FIELD(Rec, m_Priority, 34, 0, 8);
constexpr ClidField kAvgRate = CLID_FIELD(Rec, m_AvgPacketRate, 30, 0, 200);
constexpr ClidField kBucketRate = CLID_FIELD(Rec, m_TokenBucketRate, 33, 0, 1000000);
constexpr ClidField kTrafficControl = CLID_FIELD(Rec, m_TrafficControl, 35);

/* Addresses are in network order while the parsers fill the row. */
template <const ClidField& F>
int ShowNetAddr(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", ClidIpToString(ntohl(uint32_t(ClidGetU(F, row)))));
    return 0;
}

int ParseQosProtocol(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, kQosProtocol.bit);
    for (int i = 1; i < kClidQosProtocols; i++)
        if (!strcasecmp(kClidQosProtocolName[i], value)) {
            static_cast<Rec*>(row)->m_Protocol = MibQosProtocol_t(i);
            return 0;
        }
    cli_printf(ctx, "Error: Protocol %s is not supported.\n", value);
    return QRET_FAILED;
}

int ShowQosProtocol(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s",
                    ClidQosProtocol(uint32_t(static_cast<Rec*>(row)->m_Protocol), "UNKNOWN"));
    return 0;
}

int ParseTrafficControl(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, kTrafficControl.bit);
    if (value[0] != '0' && value[0] != 'p' && value[0] != 'P') {
        cli_printf(ctx, "Error: Invalid value '%s'. Use 'p' or '0'.\n", value);
        return QRET_FAILED;
    }
    static_cast<Rec*>(row)->m_TrafficControl = NmsOnOff_t(!strcasecmp(value, "p") ? 1 : 0);
    return 0;
}

int ShowTrafficControl(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", static_cast<Rec*>(row)->m_TrafficControl ? "P" : "");
    return 0;
}

/* The id of a rule from its command argument; CLID_CAUGHT after the parser's message. */
int RuleId(_cli_context_t* ctx, Rec* r, char** ids) {
    r->m_FieldMask = 1;
    uint32_t id;
    if (!ids || ClidParseUInt32(ctx, &id, ids[0], 0, 0xffffffffu, true) != 0)
        return CLID_CAUGHT;
    r->m_Id = id;
    return 0;
}

int PrepareRule(_cli_context_t* ctx, void** row, char** ids) {
    *row = calloc(1, sizeof(Rec));
    return RuleId(ctx, static_cast<Rec*>(*row), ids);
}

/* Sends a request of one rule and waits; the status (CLID_CAUGHT when not OK). */
int RuleRequest(_cli_context_t* ctx, uint32_t op, Rec* r) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op, NMS_CLASS_TYPE_QOS_RULE, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, r);
    return ClidReplyStatus(ctx, reply);
}

/* The classifier matches on the fields whose flag is set: an address with a non-zero
 * mask, a non-zero port and the network protocol, each when the command gave it.  A rule
 * without any flag would match nothing, and the agent refuses it. */
void SetMatchFlags(Rec* r) {
    struct Match {
        bool given;
        ClidField flag;
    };
    const Match kMatches[] = {
        {ClidHasBit(r, kDstIp.bit) && r->m_DstMask != 0, CLID_FIELD(Rec, m_DstIpFlag, 5)},
        {ClidHasBit(r, kDstPort.bit) && r->m_DstPort != 0, CLID_FIELD(Rec, m_DstPortFlag, 9)},
        {ClidHasBit(r, kSrcIp.bit) && r->m_SrcMask != 0, CLID_FIELD(Rec, m_SrcIpFlag, 12)},
        {ClidHasBit(r, kSrcPort.bit) && r->m_SrcPort != 0, CLID_FIELD(Rec, m_SrcPortFlag, 16)},
        {ClidHasBit(r, kNetProtocol.bit), CLID_FIELD(Rec, m_L4ProtocolFlag, 19)},
    };
    for (const Match& m : kMatches)
        if (m.given) {
            ClidSetU(m.flag, r, 1);
            ClidSetBit(r, m.flag.bit);
        }
}

int NewRule(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    if (r->m_TokenBucketRate || r->m_AvgPacketRate) {
        if (!r->m_TokenBucketRate || !r->m_AvgPacketRate) {
            cli_printf(ctx,
                       "Error: If TSpec token bucket rate or average packet rate is "
                       "non-zero, then both must be non-zero.\n");
            return CLID_CAUGHT;
        }
        if (r->m_Priority) {
            cli_printf(ctx,
                       "Error: Priority may not be set if the TSpec token bucket rate and "
                       "average packet rate are set.\n");
            return CLID_CAUGHT;
        }
    }
    if (r->m_Id < 1 || r->m_Id > 2147483647u) {
        cli_printf(ctx, "Error: Id has to be in the range 1 - 2147483647.\n");
        return CLID_CAUGHT;
    }
    r->m_DstIp = ntohl(r->m_DstIp);
    r->m_DstMask = ntohl(r->m_DstMask);
    r->m_SrcIp = ntohl(r->m_SrcIp);
    r->m_SrcMask = ntohl(r->m_SrcMask);
    SetMatchFlags(r);
    int status = RuleRequest(ctx, NMS_OPERATION_TYPE_CREATE, r);
    if (status == 0)
        cli_printf(ctx, "Created QoS rule with ID %d.\n", int(r->m_Id));
    return status;
}

int DelRule(_cli_context_t* ctx, void**, char** ids) {
    Rec r;
    memset(&r, 0, sizeof r);
    if (RuleId(ctx, &r, ids) != 0)
        return CLID_CAUGHT;
    int status = RuleRequest(ctx, NMS_OPERATION_TYPE_DELETE, &r);
    if (status == 0)
        cli_printf(ctx, "Deleted QoS rule with ID %d.\n", int(r.m_Id));
    ClidDropReply(ctx);
    return status;
}

int GetRule(_cli_context_t* ctx, void** row, char** ids) {
    if (PrepareRule(ctx, row, ids) != 0)
        return CLID_CAUGHT;
    Rec* r = static_cast<Rec*>(*row);
    int status = RuleRequest(ctx, NMS_OPERATION_TYPE_GET_REQUEST, r);
    /* Replies hold host order; the printers show network order. */
    r->m_DstIp = htonl(r->m_DstIp);
    r->m_DstMask = htonl(r->m_DstMask);
    r->m_SrcIp = htonl(r->m_SrcIp);
    r->m_SrcMask = htonl(r->m_SrcMask);
    return status;
}

const char* Word(const ClidField& f, uint32_t v) {
    for (const ClidWord* w = f.words; w->word; w++)
        if (w->value == v)
            return w->shown;
    return f.other;
}

int AllRules(_cli_context_t* ctx, void**, char**) {
    Rec r;
    memset(&r, 0, sizeof r);
    r.m_FieldMask = 1;
    return ClidListAll(
        ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_CLASS_TYPE_QOS_RULE, &r,
        " Id - DestIpAddr      |DstPort |Dest.Mask       |Src.IpAddr      |SrcPort |Src.Mask      "
        "  |TCP/UDP |QoSPrtcl |VlanId |AvgPktRte |Action  |DropPlcy |TknBktRate|Priority|TC \n",
        [&](ClidReplyMsg*) {
            cli_printf(ctx, "%3u - ", unsigned(r.m_Id));
            cli_printf(ctx, "%15s |", ClidIpToString(r.m_DstIp));
            cli_printf(ctx, "%7u |", unsigned(r.m_DstPort));
            cli_printf(ctx, "%15s |", ClidIpToString(r.m_DstMask));
            cli_printf(ctx, "%15s |", ClidIpToString(r.m_SrcIp));
            cli_printf(ctx, "%7u |", unsigned(r.m_SrcPort));
            cli_printf(ctx, "%15s |", ClidIpToString(r.m_SrcMask));
            cli_printf(ctx, "%7s |", Word(kNetProtocol, r.m_L4Protocol));
            cli_printf(ctx, "%8s |", ClidQosProtocol(uint32_t(r.m_Protocol), "UNKNOWN"));
            cli_printf(ctx, "%6u |", unsigned(r.m_VlanId));
            cli_printf(ctx, "%9u |", unsigned(r.m_AvgPacketRate));
            cli_printf(ctx, "%7s |", Word(kAction, r.m_Action));
            cli_printf(ctx, "%8s |", Word(kDropPolicy, r.m_DropPolicy));
            cli_printf(ctx, "%9u |", unsigned(r.m_TokenBucketRate));
            cli_printf(ctx, "%7u |", unsigned(r.m_Priority));
            cli_printf(ctx, "%s\n", r.m_TrafficControl ? "P" : "");
        });
}

cli_column_t kColumns[] = {
    {"rule_id", nullptr, "Rule ID", "The unique numeric ID of the QoS rule.", nullptr, 2, nullptr,
     nullptr, 1, ClidShowInt<kId>},
    {"dstip", "di", "Destination IP Address", "The destination IP address.", nullptr, 2,
     ClidColAddr<kDstIp, ClidParseIpNet>, ClidColAddr<kDstIp, ClidParseIpNet>, 1,
     ShowNetAddr<kDstIp>},
    {"dstport", "dp", "Destination Port", "The destination IP port.", nullptr, 2,
     ClidColUInt<kDstPort>, ClidColUInt<kDstPort>, 1, ClidShowInt<kDstPort>},
    {"dstmask", "dm", "Destination Netmask", "The destination address netmask.", nullptr, 2,
     ClidColAddr<kDstMask, ClidParseNetmaskNet>, ClidColAddr<kDstMask, ClidParseNetmaskNet>, 1,
     ShowNetAddr<kDstMask>},
    {"srcip", "si", "Source IP Address", "The source IP address.", nullptr, 2,
     ClidColAddr<kSrcIp, ClidParseIpNet>, ClidColAddr<kSrcIp, ClidParseIpNet>, 1,
     ShowNetAddr<kSrcIp>},
    {"srcport", "sp", "Source Port", "The source IP port.", nullptr, 2, ClidColUInt<kSrcPort>,
     ClidColUInt<kSrcPort>, 1, ClidShowInt<kSrcPort>},
    {"srcmask", "sm", "Source Netmask", "The source address netmask.", nullptr, 2,
     ClidColAddr<kSrcMask, ClidParseNetmaskNet>, ClidColAddr<kSrcMask, ClidParseNetmaskNet>, 1,
     ShowNetAddr<kSrcMask>},
    {"netprotocol", "nprot", "Network Protocol", "Network protocol: 'udp' or 'tcp'.", nullptr, 2,
     ClidColChoice<kNetProtocol>, ClidColChoice<kNetProtocol>, 1, ClidShowChoice<kNetProtocol>},
    {"qosprotocol", "qprot", "QoS Protocol", "QoS protocol: 'sip', 'h.323', or 'none'.", nullptr, 2,
     ParseQosProtocol, ParseQosProtocol, 1, ShowQosProtocol},
    {"action", "act", "Action", "Action: 'forward', 'capture' (default) or 'drop'.", "capture", 2,
     ClidColChoice<kAction>, ClidColChoice<kAction>, 1, ClidShowChoice<kAction>},
    {"droppolicy", "dr", "Drop Policy.", "Drop Policy: 'tail' or 'head'.", "tail", 2,
     ClidColChoice<kDropPolicy>, ClidColChoice<kDropPolicy>, 1, ClidShowChoice<kDropPolicy>},
    {"priority", nullptr, "Priority Value (0-low 8-high)",
     "The number (0-8) that specifies best effort priority queue, where 0 is default (no "
     "priority) and 8 is highest priority. Priority may be turned on (non-zero) or the average "
     "packet rate and TSpec token bucket rate may be specified, but not both.",
     "0", 2, ClidColUInt<kPriority>, ClidColUInt<kPriority>, 1, ClidShowInt<kPriority>},
    {"avgpktrate", "avg", "Average Packet Rate (packets/sec)",
     "Average packet rate: from 0 to 200 packets per second. If this is non-zero then TSpec "
     "token bucket rate must also be non-zero and priority is not allowed to be set to a "
     "non-zero value.",
     "0", 2, ClidColUInt<kAvgRate>, ClidColUInt<kAvgRate>, 1, ClidShowInt<kAvgRate>},
    {"tokenbucketrate", "tbr", "TSpec Token Bucket Rate (bytes/sec)",
     "TSpec token bucket rate, from 0 to 1,000,000 bytes per second. If this is non-zero then "
     "average packet rate must also be non-zero and priority is not allowed to be set to a "
     "non-zero value.",
     "0", 2, ClidColUInt<kBucketRate>, ClidColUInt<kBucketRate>, 1, ClidShowInt<kBucketRate>},
    {"trafficcontrol", "tc", "Traffic Control Policing",
     "The only current values for traffic control policing are '0' (zero) which turns it off "
     "and 'P', which turns it on.",
     "0", 2, ParseTrafficControl, ParseTrafficControl, 1, ShowTrafficControl},
};

}  // namespace

cli_table_t gClidGroup_qosrule = {
    .name = "qosrule",
    .alias = "rule",
    .num_ids = 1,
    .short_help = "Manage QoS rules.",
    .long_help =
        "These commands allow a user to manage Quality of Service (QoS) rules. Each "
        "rule is represented as a row in a table with the rule attributes as column or "
        "field values. Each rule is uniquely identified by its rule ID.",
    .new_auth = 2,
    .new_prep = PrepareRule,
    .new_func = NewRule,
    .del_auth = 2,
    .del_func = DelRule,
    .ids_auth = 0,
    .get_auth = 1,
    .get_func = GetRule,
    .all_func = AllRules,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
