/* The vpnstats group and the vpnclientpage table: the controller's global VPN counters
 * (class 11, statistics manager) and the web pages the VPN client uses (class 58). */
#include <string.h>

#include "ClidRowRequest.h"
#include "comm/comm_mailbox_ids.h"

namespace {

/* vpnstats */

using Stats = _mib_vpn_global_stats_t;

struct Counter {
    const char* label;
    size_t offset;
};

const Counter kCounters[] = {
    {"Total Active VPN Connections            : ", offsetof(Stats, m_TotalActiveVpnConns)},
    {"Total SSL User Authentication Fails     : ", offsetof(Stats, m_TotalSslUserAuthFails)},
    {"Total SSL User Authentication Sucess    : ", offsetof(Stats, m_TotalSslUserAuthSuccess)},
    {"Total Bytes Receive                     : ", offsetof(Stats, m_TotalInOctets)},
    {"Total Packets Receive                   : ", offsetof(Stats, m_TotalInPackets)},
    {"Total Received Packets Dropped          : ", offsetof(Stats, m_TotalInDropPackets)},
    {"Total Bytes Sent                        : ", offsetof(Stats, m_TotalOutOctets)},
    {"Total Packets Sent                      : ", offsetof(Stats, m_TotalOutPackets)},
    {"Total Sent Packets Dropped              : ", offsetof(Stats, m_TotalOutDropPackets)},
};

int ShowStats(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    Stats s;
    memset(&s, 0, sizeof s);
    constexpr ClidRow kStatsRow{NMS_CLASS_TYPE_VPN_GLOBAL_STATS, COMM_MBXID_NMS_STAT_MANAGER};
    ClidReplyMsg* reply;
    int status = ClidRowRequest(ctx, kStatsRow, NMS_OPERATION_TYPE_GET_REQUEST, &s, &s, &reply);
    if (status != 0 && status != CLID_CAUGHT) {
        cli_print_nms_err(ctx, status);
        ClidPrintAgentError(ctx, reply);
    }
    if (status == 0)
        for (const Counter& c : kCounters) {
            uint64_t v;
            memcpy(&v, reinterpret_cast<const char*>(&s) + c.offset, sizeof v);
            cli_printf(ctx, "%s%llu\n", c.label, static_cast<unsigned long long>(v));
        }
    ClidDropReply(ctx);
    return status == 0 ? 0 : QRET_FAILED;
}

/* vpnclientpage */

using Page = _mib_vpn_client_weburl_t;

constexpr ClidRow kPageRow{NMS_CLASS_TYPE_VPN_CLIENT_WEBURL, COMM_MBXID_NMS_CONFIG_MANAGER};

constexpr ClidField kLoginPage = CLID_FIELD(Page, m_LoginUrlPathName);
constexpr ClidField kStatusPage = CLID_FIELD(Page, m_StatusUrlPathName);
constexpr ClidField kErrorPage = CLID_FIELD(Page, m_ErrorStatusUrlPathName);

cli_column_t kPageColumns[] = {
    {"loginpage", nullptr, "Login Page", "Login Page to be used on VPN client.", nullptr, 2,
     nullptr, nullptr, 1, ClidShowChars<kLoginPage>},
    {"statuspage", nullptr, "Connection Status Page",
     "Connection status page to be used on VPN client.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowChars<kStatusPage>},
    {"errorpage", nullptr, "Connection Error Status Page",
     "Connection status page to be used on VPN client.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowChars<kErrorPage>},
};

}  // namespace

cli_category_t gClidGroup_vpnstats = {
    .name = "vpnstats",
    .auth = 1,
    .handler = ShowStats,
    .short_help = "Display VPN global statistics.",
    .long_help =
        "Display the following VPN global statistics:\tNumber of inbound/outbound "
        "bytes.\tNumber of inbound/outbound packets.\tNumber of inbound/outbound packets "
        "dropped.",
};

cli_table_t gClidGroup_vpnclientpage = {
    .name = "vpnclientpage",
    .num_ids = 0,
    .short_help = "Select VPN client web pages configuration.",
    .long_help = "These commands allow a user to configure set of VPN Client Web Pages in use.",
    .ids_auth = 2,
    .get_auth = 1,
    .get_func = ClidRowGet<kPageRow>,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kPageColumns / sizeof kPageColumns[0]),
    .cols = kPageColumns,
};
