/* The stationstats group: per-station QoS and handoff counters of the statistics manager
 * (class 39), with each station's VPN counters (class 56). */
#include <stdio.h>
#include <string.h>

#include "ClidColumns.h"
#include "ClidRecords.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_station_stats_t;
using Vpn = _mib_vpn_conn_stats_t;

/* The first kStationColumns columns print the station record, the rest its VPN record. */
constexpr int kStationColumns = 17;

const char kBadMac[] =
    "Error: Invalid value %s. Format should be nn:nn:nn:nn:nn:nn or nnnnnnnnnnnn\n";

constexpr ClidField kMac = CLID_FIELD(Rec, m_MacAddress);

#define STATION_COUNTERS(X)                                                                  \
    X(Rec, m_DhcpRequestCount, "dhcpcnt", "DHCP Request Count",                              \
      "Number of successful DHCP "                                                           \
      "requests.")                                                                           \
    X(Rec, m_AddressChangeCount, "addrcnt", "Address Change Count",                          \
      "Number of successful address changes.")                                               \
    X(Rec, m_VoluntaryHandoffCount, "volcnt", "Voluntary Handoff Count",                     \
      "Number of seamless (voluntary) handoffs.")                                            \
    X(Rec, m_InvoluntaryHandoffCount, "invcnt", "Involuntary Handoff Count",                 \
      "Number of disassociated (involuntary) handoffs.")                                     \
    X(Rec, m_SipVideoRsvBandwidth, "sipvidrsv", "SIP Video Reserved (bytes/second)",         \
      "SIP video reserved bandwidth, in bytes per second.")                                  \
    X(Rec, m_SipVideoBandwidth, "sipvidband", "SIP Video Actual (bytes/second)",             \
      "SIP video actual bandwidth, in bytes per second.")                                    \
    X(Rec, m_SipVideoFlowCount, "sipvidflowcnt", "SIP Video Flow Count",                     \
      "Number of SIP video flows.")                                                          \
    X(Rec, m_SipAudioRsvBandwidth, "sipaudrsv", "SIP Audio Reserved (bytes/second)",         \
      "SIP audio reserved bandwidth, in bytes per second.")                                  \
    X(Rec, m_SipAudioBandwidth, "sipaudband", "SIP Audio Actual (bytes/second)",             \
      "SIP audio actual bandwidth, in bytes per second.")                                    \
    X(Rec, m_SipAudioFlowCount, "sipaudflowcnt", "SIP Audio Flow Count",                     \
      "Number of SIP audio flows.")                                                          \
    X(Rec, m_H323VideoRsvBandwidth, "h323vidrsv", "H.323 Video Reserved (bytes/second)",     \
      "H.323 video reserved bandwidth, in bytes per second.")                                \
    X(Rec, m_H323VideoBandwidth, "h323vidband", "H.323 Video Actual (bytes/second)",         \
      "H.323 video actual bandwidth, in bytes per second.")                                  \
    X(Rec, m_H323VideoFlowCount, "h323vidflowcnt", "H.323 Video Flow Count",                 \
      "Number of H.323 video flows.")                                                        \
    X(Rec, m_H323AudioRsvBandwidth, "h323audrsv", "H.323 Audio Reserved (bytes/second)",     \
      "H.323 audio reserved bandwidth, in bytes per second.")                                \
    X(Rec, m_H323AudioBandwidth, "h323audband", "H.323 Audio Actual (bytes/second)",         \
      "H.323 audio actual bandwidth, in bytes per second.")                                  \
    X(Rec, m_H323AudioFlowCount, "h323audflowcnt", "H.323 Audio Flow Count",                 \
      "Number of H.323 audio flows.")                                                        \
    X(Vpn, m_NumberOfKeyingAttempted, "vpnkeyingattemptedcnt", "VPN Keying Attempted Count", \
      "Number of rekeying attempted count")                                                  \
    X(Vpn, m_InOctet, "inoctet", "VPN Received Bytes",                                       \
      "Number of bytes received by the VPN connection.")                                     \
    X(Vpn, m_InPackets, "inpackets", "VPN Received Packets",                                 \
      "Number of packets received by the VPN connection")                                    \
    X(Vpn, m_OutOctet, "outoctet", "VPN Tramsitted Bytes",                                   \
      "Number of bytes transmitted by the VPN connection.")                                  \
    X(Vpn, m_OutPackets, "outpackets", "VPN Transmitted Packets",                            \
      "Number of packets transmitted by the VPN connection")                                 \
    X(Vpn, m_InDrops, "indrop", "VPN Inbound Packet Discarded",                              \
      "Number of inbound packets dropped by the VPN connection")                             \
    X(Vpn, m_OutDrops, "outdrop", "VPN Outbound Packets Discarded",                          \
      "Number of outbound packets dropped by the VPN connection")

#define STATION_FIELD(rec, member, name, title, descr) \
    constexpr ClidField k##rec##member = CLID_FIELD(rec, member);
STATION_COUNTERS(STATION_FIELD)
#undef STATION_FIELD

cli_column_t kColumns[] = {{"macaddress", nullptr, "MAC Address", "MAC address of the station.",
                            nullptr, 2, nullptr, nullptr, 1, ClidShowMac<kMac>},
#define STATION_COLUMN(rec, member, name, title, descr) \
    {name, nullptr, title, descr, nullptr, 2, nullptr, nullptr, 1, ClidShowUInt<k##rec##member>},
                           STATION_COUNTERS(STATION_COLUMN)
#undef STATION_COLUMN
};
constexpr int kColumnCount = int(sizeof kColumns / sizeof kColumns[0]);

void PrintColumns(_cli_context_t* ctx, int from, int to, void* rec) {
    for (int i = from; i < to; i++)
        if (kColumns[i].print && ctx->auth >= kColumns[i].get_auth)
            kColumns[i].print(ctx, &kColumns[i], rec, 0);
}

/* One station's row: its counters, then its VPN counters when it has a VPN connection. */
void PrintStation(_cli_context_t* ctx, Rec* station) {
    if (ctx->style == CLI_STYLE_HTML)
        cli_printf(ctx, "<tr>\n");
    PrintColumns(ctx, 0, kStationColumns, station);
    Vpn vpn;
    memset(&vpn, 0, sizeof vpn);
    memcpy(&vpn.m_MacAddress, &station->m_MacAddress, sizeof vpn.m_MacAddress);
    vpn.m_FieldMask = 1;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_VPN_CONN_STATS, &vpn) == 0) {
        ClidReplyMsg* r = ClidWait(ctx, &vpn, false);
        if (r->IsOk() && r->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS)
            PrintColumns(ctx, kStationColumns, kColumnCount, &vpn);
        ClidDropReply(ctx);
    }
    cli_printf(ctx, ctx->style == CLI_STYLE_HTML ? "</tr>\n" : "\n");
}

/* The MAC of a command argument into the station record. */
int StationKey(_cli_context_t* ctx, Rec* rec, const char* text) {
    struct {
        uint16_t family;
        uint8_t data[14];
    } addr;
    if (!text ||
        convertEthernetAddrToBinary(text, reinterpret_cast<struct sockaddr*>(&addr)) != 0) {
        cli_printf(ctx, kBadMac, text ? text : "");
        return CLID_CAUGHT;
    }
    memcpy(&rec->m_MacAddress, addr.data, sizeof rec->m_MacAddress);
    return 0;
}

int GetStation(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(calloc(1, sizeof(Rec)));
    *row = r;
    r->m_FieldMask = 1ULL << 1;
    if (StationKey(ctx, r, ids ? ids[0] : nullptr) != 0)
        return CLID_CAUGHT;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_STATION_STATS, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, r);
    if (!reply->IsOk())
        return CLID_CAUGHT;
    if (reply->GetOpStatus() != 0)
        return reply->GetOpStatus();
    PrintStation(ctx, r);
    return CLID_CAUGHT;
}

int AllStations(_cli_context_t* ctx, void**, char**) {
    Rec key;
    memset(&key, 0, sizeof key);
    ClidReplyList replies;
    int status = ClidCollectAll(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_CLASS_TYPE_STATION_STATS,
                                &key, &replies, true);
    if (status != 0 && replies.empty()) {
        if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE)
            cli_printf(ctx, "No entries.\n");
        else
            cli_print_nms_err(ctx, status);
        return CLID_CAUGHT;
    }
    Rec r;
    ClidEachListedRecord(replies, &r, [&] { PrintStation(ctx, &r); });
    return status;
}

int View(_cli_context_t* ctx, int argc, char** argv) {
    if (ClidCheckArgCount(ctx, 0, 1, argc) != 0)
        return QRET_FAILED;
    if (argc < 2) {
        cli_printf(ctx, "Error: MAC address is missing.\n");
        return CLID_CAUGHT;
    }
    Rec r;
    memset(&r, 0, sizeof r);
    if (StationKey(ctx, &r, argv[1]) != 0)
        return CLID_CAUGHT;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_STATION_STATS, &r) != 0)
        return CLID_CAUGHT;
    int result = 0;
    for (;;) {
        Rec got;
        memset(&got, 0, sizeof got);
        ClidReplyMsg* reply = ClidWait(ctx, &got);
        bool more = reply->IsMore();
        if (!reply->IsOk()) {
            result = CLID_CAUGHT;
        } else if (reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS) {
            ClidDropReply(ctx);
            PrintStation(ctx, &got);
            if (!more)
                break;
            continue;
        } else if (reply->GetOpStatus() == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
            cli_printf(ctx, "No entries.\n");
            result = 0;
        }
        ClidDropReply(ctx);
        if (!more)
            break;
    }
    return result;
}

const char kBar[] =
    "+-----------------+----------+----------+----------+----------+----------+----------|\n";

/* The h323 and sip listings: six counters of each station in a framed table. */
struct BarTable {
    const char* heading;
    size_t counters[6]; /* offsets of the 64-bit counters */
};

const BarTable kH323 = {
    "| MAC             |H323 Video|H323 Video|H323 Video|H323 Audio|H323 Audio|H323 Audio|\n",
    {offsetof(Rec, m_H323VideoRsvBandwidth), offsetof(Rec, m_H323VideoBandwidth),
     offsetof(Rec, m_H323VideoFlowCount), offsetof(Rec, m_H323AudioRsvBandwidth),
     offsetof(Rec, m_H323AudioBandwidth), offsetof(Rec, m_H323AudioFlowCount)}};
const BarTable kSip = {
    "| MAC             |SIP Video |SIP Video |SIP Video |SIP Audio |SIP Audio |SIP Audio |\n",
    {offsetof(Rec, m_SipVideoRsvBandwidth), offsetof(Rec, m_SipVideoBandwidth),
     offsetof(Rec, m_SipVideoFlowCount), offsetof(Rec, m_SipAudioRsvBandwidth),
     offsetof(Rec, m_SipAudioBandwidth), offsetof(Rec, m_SipAudioFlowCount)}};

uint64_t Counter(const void* rec, size_t offset) {
    uint64_t v;
    memcpy(&v, static_cast<const char*>(rec) + offset, sizeof v);
    return v;
}

std::string MacText(const void* mac) {
    char text[18];
    convertEthernetAddrToString(text, static_cast<const uint8_t*>(mac));
    return text;
}

int BarListing(_cli_context_t* ctx, int argc, const BarTable& t) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    std::string heading = std::string(kBar) + t.heading +
                          "|                 |Rsv Bdwith|Bandwidth |Flow Count|Rsv Bdwith|"
                          "Bandwidth |Flow Count|\n"
                          "|-----------------+----------+----------+----------+----------+------"
                          "----+----------|\n";
    Rec r;
    memset(&r, 0, sizeof r);
    bool headed = false;
    int result =
        ClidListAll(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_CLASS_TYPE_STATION_STATS, &r,
                    heading.c_str(), [&](ClidReplyMsg*) {
                        headed = true;
                        cli_printf(ctx, "|%17s|%10llu|%10llu|%10llu|%10llu|%10llu|%10llu|\n",
                                   MacText(&r.m_MacAddress).c_str(),
                                   (unsigned long long)Counter(&r, t.counters[0]),
                                   (unsigned long long)Counter(&r, t.counters[1]),
                                   (unsigned long long)Counter(&r, t.counters[2]),
                                   (unsigned long long)Counter(&r, t.counters[3]),
                                   (unsigned long long)Counter(&r, t.counters[4]),
                                   (unsigned long long)Counter(&r, t.counters[5]));
                    });
    if (headed)
        cli_write_string(ctx, kBar);
    return result;
}

int H323(_cli_context_t* ctx, int argc, char**) {
    return BarListing(ctx, argc, kH323);
}

int Sip(_cli_context_t* ctx, int argc, char**) {
    return BarListing(ctx, argc, kSip);
}

int VpnListing(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    std::string heading =
        " MAC               Keying Attempted  In Octets  OutOctet  In Packets  Out Packets  In "
        "Dropped  Out Dropped\n" +
        std::string(106, '-') + "\n";
    Vpn v;
    memset(&v, 0, sizeof v);
    bool headed = false;
    int result = ClidListAll(
        ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_CLASS_TYPE_VPN_CONN_STATS, &v, heading.c_str(),
        [&](ClidReplyMsg*) {
            headed = true;
            cli_printf(ctx, "%17s %16llu  %9llu  %9llu  %9llu  %11llu  %10llu %11llu\n",
                       MacText(&v.m_MacAddress).c_str(),
                       (unsigned long long)Counter(&v, offsetof(Vpn, m_NumberOfKeyingAttempted)),
                       (unsigned long long)Counter(&v, offsetof(Vpn, m_InOctet)),
                       (unsigned long long)Counter(&v, offsetof(Vpn, m_OutOctet)),
                       (unsigned long long)Counter(&v, offsetof(Vpn, m_InPackets)),
                       (unsigned long long)Counter(&v, offsetof(Vpn, m_OutPackets)),
                       (unsigned long long)Counter(&v, offsetof(Vpn, m_InDrops)),
                       (unsigned long long)Counter(&v, offsetof(Vpn, m_OutDrops)));
        });
    if (headed)
        cli_printf(ctx, "\n");
    return result;
}

cli_command_t kCommands[] = {
    {"h323", nullptr, nullptr, "Display only h323 related statistics.",
     "Display only h323 related statistics.", H323, 2},
    {"sip", nullptr, nullptr, "Display only SIP related statistics.",
     "Display only SIP related statistics.", Sip, 2},
    {"view", nullptr, "<macaddress>",
     "Display statistics for the station with the given MAC address.",
     "Display statistics for the station with the given MAC address. This is displays the same "
     "information as the 'get' command.",
     View, 2},
    {"vpn", nullptr, nullptr, "Display VPN statistics for the all stations.",
     "Display VPN statistics for the all stations. ", VpnListing, 2},
};

}  // namespace

cli_table_t gClidGroup_stationstats = {
    .name = "stationstats",
    .alias = "stastats",
    .num_ids = 1,
    .short_help = "Display station statistics.",
    .long_help =
        "Display station statistics. Each station is uniquely identified by its MAC address.",
    .ids_auth = 2,
    .get_auth = 1,
    .get_func = GetStation,
    .all_func = AllStations,
    .release = ClidRowRelease,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .num_cols = kColumnCount,
    .cols = kColumns,
};
