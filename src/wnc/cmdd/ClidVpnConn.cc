/* The vpnconn table: the live VPN connections (class 55, configuration manager), each
 * with its counters (class 56, statistics manager). */
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "ClidRecords.h"
#include "ClidRowRequest.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Conn = _mib_vpn_connection_t;
using ConnStats = _mib_vpn_conn_stats_t;

constexpr ClidRow kRow{NMS_CLASS_TYPE_VPN_CONNECTION, COMM_MBXID_NMS_CONFIG_MANAGER};
constexpr ClidRow kStatsRow{NMS_CLASS_TYPE_VPN_CONN_STATS, COMM_MBXID_NMS_STAT_MANAGER};

constexpr int kBitIp = 1, kBitUser = 7;
/* The first column printed from the statistics record. */
constexpr int kFirstStatsColumn = 5;
/* The user-name field holds its text and the terminating zero. */
constexpr int kUserMax = int(sizeof(((Conn*)nullptr)->m_PUserName)) - 1;

constexpr ClidField kIp = CLID_FIELD(Conn, m_ClientIpAddr);
constexpr ClidField kMac = CLID_FIELD(Conn, m_MacAddress);
constexpr ClidField kKeying = CLID_FIELD(ConnStats, m_NumberOfKeyingAttempted);
constexpr ClidField kInOctet = CLID_FIELD(ConnStats, m_InOctet);
constexpr ClidField kInPackets = CLID_FIELD(ConnStats, m_InPackets);
constexpr ClidField kOutOctet = CLID_FIELD(ConnStats, m_OutOctet);
constexpr ClidField kOutPackets = CLID_FIELD(ConnStats, m_OutPackets);
constexpr ClidField kInDrops = CLID_FIELD(ConnStats, m_InDrops);
constexpr ClidField kOutDrops = CLID_FIELD(ConnStats, m_OutDrops);

int ShowIf(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    const Conn* r = static_cast<const Conn*>(row);
    if (r->m_LocalVirtualIfName && r->m_LocalVirtualIfName[0])
        cli_print_value(ctx, col, "%s", r->m_LocalVirtualIfName);
    else
        cli_print_value(ctx, col, "%d", int(r->m_LocalVirtualIfIndex));
    return 0;
}

int ShowUser(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    char name[kUserMax + 1];
    memcpy(name, static_cast<const Conn*>(row)->m_PUserName, kUserMax);
    name[kUserMax] = '\0';
    cli_print_value(ctx, col, "%s", name);
    return 0;
}

int ShowLoginTime(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    time_t t = time_t(static_cast<const Conn*>(row)->m_ConnectionTime);
    struct tm tm;
    if (t == 0 || !localtime_r(&t, &tm)) {
        cli_print_value(ctx, col, "Unknown");
        return 0;
    }
    cli_print_value(ctx, col, "%02u/%02u %02u:%02u:%02u", unsigned(tm.tm_mon + 1),
                    unsigned(tm.tm_mday), unsigned(tm.tm_hour), unsigned(tm.tm_min),
                    unsigned(tm.tm_sec));
    return 0;
}

/* The row id: a client address, else a user name. */
int Prepare(_cli_context_t* ctx, void** row, char** ids) {
    ClidRowNew<kRow>(ctx, row, ids);
    Conn* r = static_cast<Conn*>(*row);
    if (!r) {
        cli_printf(ctx, "Error: Insufficient resources\n");
        return CLID_CAUGHT;
    }
    uint32_t ip;
    if (ids && ClidParseIpHost(ctx, &ip, ids[0], false) == 0) {
        r->m_ClientIpAddr = ip;
        ClidSetBit(r, kBitIp);
        return 0;
    }
    if (ids && ClidCheckStringLength(ctx, r->m_PUserName, ids[0], "User Name", 1, kUserMax, true,
                                     false) == 0) {
        ClidSetBit(r, kBitUser);
        return 0;
    }
    cli_printf(ctx, "Error: ID is not an IP Address or User Name.\n");
    return CLID_CAUGHT;
}

/* The connection's counters, printed with the columns from kFirstStatsColumn on. */
void PrintStats(_cli_context_t* ctx, const Conn& conn, cli_table_t* t) {
    ConnStats s;
    memset(&s, 0, sizeof s);
    memcpy(&s.m_MacAddress, &conn.m_MacAddress, sizeof s.m_MacAddress);
    ClidSetBit(&s, 0);
    int status = ClidRowRequest(ctx, kStatsRow, NMS_OPERATION_TYPE_GET_REQUEST, &s, &s);
    if (status == 0)
        for (int i = kFirstStatsColumn; i < t->num_cols; i++) {
            cli_column_t* col = &t->cols[i];
            if (col->print && ctx->auth >= col->get_auth)
                col->print(ctx, col, &s, 0);
        }
    ClidDropReply(ctx);
}

void PrintEntry(_cli_context_t* ctx, Conn* conn) {
    cli_table_t* t = ctx->category->table;
    bool html = ctx->style == CLI_STYLE_HTML;
    if (html)
        cli_write_string(ctx, "<tr>\n");
    for (int i = 0; i < kFirstStatsColumn && i < t->num_cols; i++) {
        cli_column_t* col = &t->cols[i];
        if (col->print && ctx->auth >= col->get_auth)
            col->print(ctx, col, conn, 0);
    }
    PrintStats(ctx, *conn, t);
    cli_write_string(ctx, html ? "</tr>\n" : "\n");
}

/* get: the entries of one row id, printed here; the CLI core prints nothing after. */
int Get(_cli_context_t* ctx, void** row, char** ids) {
    if (Prepare(ctx, row, ids) != 0)
        return CLID_CAUGHT;
    Conn* r = static_cast<Conn*>(*row);
    if (ClidHasBit(r, kBitIp)) {
        if (ClidRowRequest(ctx, kRow, NMS_OPERATION_TYPE_GET_REQUEST, r, r) == 0)
            PrintEntry(ctx, r);
        return CLID_CAUGHT;
    }
    ClidReplyList replies;
    int status = ClidCollectAll(ctx, kRow.mailbox, kRow.cls, r, &replies, true);
    if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
        cli_printf(ctx, "No entries.\n");
        return CLID_CAUGHT;
    }
    if (status != 0)
        return status;
    Conn c;
    for (auto& reply : replies)
        ClidEachRecord(reply.get(), &c, [&] { PrintEntry(ctx, &c); });
    return CLID_CAUGHT;
}

int List(_cli_context_t* ctx, void**, char**) {
    Conn r;
    memset(&r, 0, sizeof r);
    return ClidListAll(
        ctx, kRow.mailbox, kRow.cls, &r,
        "  IP Address      MAC Address     Interface     User Name\n"
        "-----------------------------------------------------------------\n",
        [&](ClidReplyMsg*) {
            char mac[18], ifname[IF_NAMESIZE + 16], user[kUserMax + 1];
            convertEthernetAddrToString(mac, r.m_MacAddress.data);
            memcpy(user, r.m_PUserName, kUserMax);
            user[kUserMax] = '\0';
            cli_printf(ctx, "%-15s %-17s %-12s %s\n", ClidIpToString(r.m_ClientIpAddr), mac,
                       ClidIfIndexName(r.m_LocalVirtualIfIndex, ifname, sizeof ifname), user);
        });
}

cli_column_t kColumns[] = {
    {"ip_or_username", nullptr, "Client IP Address", "The client IP address or User name", nullptr,
     2, nullptr, nullptr, 1, ClidShowIp<kIp>},
    {"macaddr", nullptr, "Client MAC address",
     "Client station mac address where the VPN is established from", nullptr, 2, nullptr, nullptr,
     1, ClidShowMac<kMac>},
    {"ifindex", nullptr, "Virtual Interface Index", "Virtual Interface that the VPN tunne uses.",
     nullptr, 2, nullptr, nullptr, 1, ShowIf},
    {"username", "user", "User Login Name", "User name login from this VPN", nullptr, 2, nullptr,
     nullptr, 1, ShowUser},
    {"logintime", "time", "User Login Time", "User login time", nullptr, 2, nullptr, nullptr, 1,
     ShowLoginTime},
    {"vpnkeyingattemptedcnt", nullptr, "VPN Keying Attempted Count",
     "Number of rekeying attempted count", nullptr, 2, nullptr, nullptr, 1, ClidShowUInt<kKeying>},
    {"inoctet", nullptr, "VPN Received Bytes", "Number of bytes received by the VPN connection.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowUInt<kInOctet>},
    {"inpackets", nullptr, "VPN Received Packets",
     "Number of packets received by the VPN connection", nullptr, 2, nullptr, nullptr, 1,
     ClidShowUInt<kInPackets>},
    {"outoctet", nullptr, "VPN Tramsitted Bytes",
     "Number of bytes transmitted by the VPN connection.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowUInt<kOutOctet>},
    {"outpackets", nullptr, "VPN Transmitted Packets",
     "Number of packets transmitted by the VPN connection", nullptr, 2, nullptr, nullptr, 1,
     ClidShowUInt<kOutPackets>},
    {"indrop", nullptr, "VPN Inbound Packet Discarded",
     "Number of inbound packets dropped by the VPN connection", nullptr, 2, nullptr, nullptr, 1,
     ClidShowUInt<kInDrops>},
    {"outdrop", nullptr, "VPN Outbound Packets Discarded",
     "Number of outbound packets dropped by the VPN connection", nullptr, 2, nullptr, nullptr, 1,
     ClidShowUInt<kOutDrops>},
};

}  // namespace

cli_table_t gClidGroup_vpnconn = {
    .name = "vpnconn",
    .num_ids = 1,
    .short_help = "Display VPN client connections.",
    .long_help = "These commands show the active vpn connections.",
    .new_prep = Prepare,
    .ids_auth = 1,
    .get_auth = 1,
    .get_func = Get,
    .all_func = List,
    .release = ClidRowRelease,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
