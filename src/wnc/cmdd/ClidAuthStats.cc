/* The authstats group: the controller's 802.1X authorization counters (class 0) at the
 * statistics manager. */
#include <string.h>

#include "CliCommonUtils.h"
#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"

namespace {

int AuthStatsShow(_cli_context_t* ctx, int, char**) {
    _mib_auth_stats_t stats;
    memset(&stats, 0, sizeof stats);
    stats.m_FieldMask = 0xffffffffULL;
    if (ClidRequestOne(ctx, COMM_MBXID_NMS_STAT_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                       NMS_CLASS_TYPE_AUTH_STATS, &stats) != 0)
        return QRET_FAILED;
    cli_printf(ctx,
               "802.1x Authorization Request Count : %u\n"
               "802.1x Authorization Success Count : %u\n"
               "802.1x Authorization Failure Count : %u\n"
               "802.1x Authorization Station Count : %u\n",
               unsigned(stats.m_Auth8021xRequestCount), unsigned(stats.m_Auth8021xSuccessCount),
               unsigned(stats.m_Auth8021xFailureCount), unsigned(stats.m_Auth8021xStationCount));
    return 0;
}

}  // namespace

cli_category_t gClidGroup_authstats = {
    .name = "authstats",
    .auth = 1,
    .handler = AuthStatsShow,
    .short_help = "Display authorization statistics.",
    .long_help =
        "Display the followiing authorization statistics:\t802.1x Authorization Request "
        "Count.\t802.1x Authorization Success Count.\t802.1x Authorization Failure "
        "Count.\t802.1x Authorization Station Count.\rThe number of successes and failures is "
        "less than or equal to the number of requests for each originating method. The station "
        "count is the number of stations that are currently authorized by each method.",
};
