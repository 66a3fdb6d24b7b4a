/* The four topology groups: the stations, APs, AP-to-AP signal strengths and station-to-AP
 * edges of the configuration manager, each a table with only the all command and a
 * fixed-format listing.  One table of their differences; the listing loop is shared. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

namespace {

/* "--:--:-- --/--/--" for 0, else the local time. */
std::string TimeText(int32_t stamp) {
    if (stamp == 0)
        return "--:--:-- --/--/--";
    time_t t = stamp;
    struct tm tm;
    if (!localtime_r(&t, &tm))
        return "--:--:-- --/--/--";
    char text[32];
    snprintf(text, sizeof text, "%2.2d:%2.2d:%2.2d %2.2d/%2.2d/%2.2d", tm.tm_hour, tm.tm_min,
             tm.tm_sec, tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    return text;
}

std::string Mac(const uint8_t* mac) {
    char text[18];
    convertEthernetAddrToString(text, mac);
    return text;
}

void StationRow(_cli_context_t* ctx, const void* rec) {
    const auto* r = static_cast<const _mib_topo_sta_t*>(rec);
    static const char* const kStates[] = {"probe", "auth", "assoc"};
    uint32_t state = r->m_AssocState;
    cli_printf(ctx, "%17s|%5d    |%s |%3d     |%5s      |%s\n",
               Mac(reinterpret_cast<const uint8_t*>(&r->m_MacAddress)).c_str(),
               int(r->m_AssignedAts), TimeText(r->m_HandoffTime).c_str(), int(r->m_AtsAttached),
               state < 3 ? kStates[state] : "unknw", TimeText(r->m_LastActiveTime).c_str());
}

void ApRow(_cli_context_t* ctx, const void* rec) {
    const auto* r = static_cast<const _mib_topo_ats_t*>(rec);
    cli_printf(ctx, "%5d  |%8d |%8d  |%4d     |%4d     |%4d\n", int(r->m_NodeId),
               int(r->m_ResourceRequest), int(r->m_ResourceAllocated), int(r->m_NeighborsCount),
               int(r->m_AttachedCount), int(r->m_AssignedCount));
}

void ApApRow(_cli_context_t* ctx, const void* rec) {
    const auto* r = static_cast<const _mib_topo_atsats_t*>(rec);
    cli_printf(ctx, "%5d   |%5d |%d\n", int(r->m_HeadId), int(r->m_TailId), int(r->m_Rssi));
}

void StaApRow(_cli_context_t* ctx, const void* rec) {
    const auto* r = static_cast<const _mib_topo_staats_t*>(rec);
    /* The signal strength is signed: -1 prints as -1. */
    cli_printf(ctx, "%17s |%5d  |%8s |%d\n",
               Mac(reinterpret_cast<const uint8_t*>(&r->m_StaId)).c_str(), int(r->m_AtsId),
               r->m_Assigned ? "yes" : "no", int(r->m_Rssi));
}

struct Topology {
    uint32_t cls;
    const char* heading;
    void (*row)(_cli_context_t* ctx, const void* rec);
};

/* In the order of the groups below. */
const Topology kTopologies[] = {
    {NMS_CLASS_TYPE_TOPO_STA,
     " MAC             |Assgn AP |Handoff Time      |#AP Atch|AssocState |LastActiveTime\n",
     StationRow},
    {NMS_CLASS_TYPE_TOPO_ATS, " AP ID |RsrcRqst |RsrcAllcd |NghbrCnt |AttchCnt |AssgdCnt \n",
     ApRow},
    {NMS_CLASS_TYPE_TOPO_ATSATS, "HeadID |TailID |RSSI\n", ApApRow},
    {NMS_CLASS_TYPE_TOPO_STAATS, "Station MAC       | AP ID |Assigned | RSSI\n", StaApRow},
};

template <int I>
int ListTopology(_cli_context_t* ctx, void**, char**) {
    const Topology& t = kTopologies[I];
    std::vector<char> rec(Quor::Nms::FindClass(t.cls)->recordSize);
    return ClidListAll(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, t.cls, rec.data(), t.heading,
                       [&](ClidReplyMsg*) { t.row(ctx, rec.data()); });
}

}  // namespace

#define CLID_TOPOLOGY(group, index, alias_, short_, long_) \
    cli_table_t gClidGroup_##group = {                     \
        .name = #group,                                    \
        .alias = alias_,                                   \
        .num_ids = 1,                                      \
        .short_help = short_,                              \
        .long_help = long_,                                \
        .ids_auth = 2,                                     \
        .get_auth = 1,                                     \
        .all_func = ListTopology<index>,                   \
    };

CLID_TOPOLOGY(
    topostation, 0, "toposta", "Display stations seen by the controller.",
    "Display stations seen by the controller.Each row displays the following:\tMAC\t\tStation's "
    "MAC address.\tAssgn AP\t\tThe AP to which the station is assigned.\tHandoff Time\t\tDate "
    "and time of last handoff.\t#AP Atch\t\tThe number of APs to which the station is "
    "attached.\tAssocState\t\tCurrent association state between the station and attached AP: "
    "'probe' (probing), 'auth' (authenticating), or 'assoc' (associated).\tLastActiveTime\t\tTime "
    "of last activity seen from station.")
CLID_TOPOLOGY(topoap, 1, nullptr, "Display APs seen by the controller.",
              "Display APs seen by the controller.Each row displays the following:\t AP ID\t\tThe "
              "AP ID.\tRsrcRqst\t\tFraction of bandwidth, in microseconds per second, for that "
              "AP.\tRsrcAllcd\t\tFraction of bandwidth, in microseconds per second, for the "
              "group.\tNghbrCnt\t\tNumber of visible AP neighbors.\tAttchCnt\t\tNumber of "
              "stations probed and associated.\tAssgdCnt\t\tNumber of stations that have been "
              "associated.")
CLID_TOPOLOGY(topoapap, 2, "apap", "Display AP-AP Received Signal Strength Indicators.",
              "Display the Received Signal Strength Indicator (RSSI) between all pairs of APs "
              "that are within range of each other. Each entry displays the RSSI of the source "
              "(HeadID) at the receiving end (TailID). The RSSI is a unitless value with typical "
              "values between 17 and 42.")
CLID_TOPOLOGY(topostaap, 3, "staap", "Display station/AP edge records.",
              "Display station/AP edge records. An entry will be displayed for every station "
              "that is within range of an AP. In addition to the station MAC address and AP ID, "
              "a flag is displayed indicating which AP the station has been assigned to. The "
              "Received Signal Strength Indicator (RSSI) for the station at the AP is also "
              "displayed.\nRSSI values (a relative, and therefore unitless, measure) typically "
              "range from 17 to 42.")
