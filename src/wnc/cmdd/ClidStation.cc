/* The station group: the wireless stations the controller knows (class 38), each with its
 * VPN connection (class 55), and their static addresses (the static-station table, class
 * 98), which create and set change and delete removes. */
#include <stdio.h>
#include <string.h>

#include "ClidColumns.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Rec = _mib_station_t;
using Vpn = _mib_vpn_connection_t;

constexpr int kBitMac = 1, kBitIp = 3;
constexpr uint32_t kOnline = 3;     /* AVAIL_STATUS_ONLINE */
constexpr uint32_t kStatic = 1;     /* IP_ASSIGNMENT_STATIC */
constexpr uint32_t kUnassigned = 4; /* IP_ASSIGNMENT_UNKNOWN */
/* Columns before this one print the station record, the rest its VPN connection. */
constexpr int kVpnColumns = 6;

constexpr ClidField kMac = CLID_FIELD(Rec, m_MacAddress);
constexpr ClidField kAssign = CLID_FIELD(Rec, m_AddrAssignmentType);
constexpr ClidField kAp = CLID_FIELD(Rec, m_Ats);
constexpr ClidField kAvail = CLID_FIELD(Rec, m_AvailStatus);
constexpr ClidField kUser = CLID_FIELD(Vpn, m_PUserName);
constexpr ClidField kTemplate = CLID_FIELD(Vpn, m_IpSecConnTemplateId);

/* The address of create and set: 0.0.0.0 leaves it unset. */
int ParseIp(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    uint32_t ip;
    if (ClidParseIpHost(ctx, &ip, value, true) != 0)
        return QRET_FAILED;
    static_cast<Rec*>(row)->m_IpAddress = ip;
    if (ip != 0)
        ClidSetBit(row, kBitIp);
    return 0;
}

int ShowIp(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    const Rec* r = static_cast<const Rec*>(row);
    cli_print_value(ctx, col, "%s",
                    r->m_AddrAssignmentType == kUnassigned ? "" : ClidIpToString(r->m_IpAddress));
    return 0;
}

int ShowVpnState(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", static_cast<Rec*>(row)->m_L3State == 2 ? "Active" : "Idle");
    return 0;
}

int ShowIfIndex(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    char name[32];
    cli_print_value(
        ctx, col, "%s",
        ClidIfIndexName(static_cast<Vpn*>(row)->m_LocalVirtualIfIndex, name, sizeof name));
    return 0;
}

cli_column_t kColumns[] = {
    {"macaddress", "mac", "MAC Address", "The MAC address of the station.", nullptr, 2, nullptr,
     nullptr, 1, ClidShowMac<kMac>},
    {"assigntype", nullptr, "IP Assignment",
     "The mechanism by which the IP address was assigned, either 'STATIC', 'CONTROLLER "
     "ASSIGNED' or 'DHCP ASSIGNED'.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowEnum<kAssign, NmsIpAssignmentType_t>},
    {"ipaddress", "ip", "IP Address", "The IP address assigned to the station.", "0.0.0.0", 4,
     ParseIp, ParseIp, 1, ShowIp},
    {"ap", nullptr, "AP ID", "The AP associated with the station.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowInt<kAp>},
    {"availstatus", nullptr, "Availability Status",
     "The availability of the device: 'OFFLINE' or'ONLINE'.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowEnum<kAvail, NmsAvailabilityStatus_t>},
    {"VPN State", nullptr, "VPN State", "VPN state", nullptr, 2, nullptr, nullptr, 1, ShowVpnState},
    {"username", nullptr, "VPN Client User Name", "VPN client login user name ", nullptr, 2,
     nullptr, nullptr, 1, ClidShowChars<kUser>},
    {"ifindex", nullptr, "Interface", "VPN Virtual Interface name ", nullptr, 2, nullptr, nullptr,
     1, ShowIfIndex},
    {"conntemplate", nullptr, "Connection Template Id",
     "VPN connection template used for this connection.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowInt<kTemplate>},
};
constexpr int kColumnCount = int(sizeof kColumns / sizeof kColumns[0]);

/* The MAC of a row id into the record's MAC address; 0 or CLID_CAUGHT. */
int ParseStationMac(_cli_context_t* ctx, Rec* rec, const char* text) {
    struct {
        uint16_t family;
        uint8_t data[14];
    } addr;
    if (!text ||
        convertEthernetAddrToBinary(text, reinterpret_cast<struct sockaddr*>(&addr)) != 0) {
        cli_printf(ctx,
                   "Error: Invalid value %s. Format should be nn:nn:nn:nn:nn:nn or nnnnnnnnnnnn\n",
                   text ? text : "");
        return CLID_CAUGHT;
    }
    memcpy(rec->m_MacAddress.data, addr.data, sizeof rec->m_MacAddress.data);
    return 0;
}

int Prepare(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(calloc(1, sizeof(Rec)));
    *row = r;
    r->m_FieldMask = 1ULL << kBitMac;
    return ParseStationMac(ctx, r, ids ? ids[0] : nullptr);
}

int Fetch(_cli_context_t* ctx, void** row, char** ids) {
    int status = Prepare(ctx, row, ids);
    if (status != 0)
        return status;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_STATION, *row) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, *row);
    return reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
}

void PrintColumns(_cli_context_t* ctx, int from, int to, void* rec) {
    for (int i = from; i < to; i++)
        if (kColumns[i].print && ctx->auth >= kColumns[i].get_auth)
            kColumns[i].print(ctx, &kColumns[i], rec, 0);
}

int Get(_cli_context_t* ctx, void** row, char** ids) {
    int status = Fetch(ctx, row, ids);
    ClidDropReply(ctx);
    if (status != 0)
        return status;
    Rec* station = static_cast<Rec*>(*row);
    bool html = ctx->style == CLI_STYLE_HTML;
    if (html)
        cli_printf(ctx, "<tr>\n");
    PrintColumns(ctx, 0, kVpnColumns, station);
    Vpn vpn;
    memset(&vpn, 0, sizeof vpn);
    vpn.m_FieldMask = 1;
    memcpy(vpn.m_MacAddress.data, station->m_MacAddress.data, sizeof vpn.m_MacAddress.data);
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST,
                        NMS_CLASS_TYPE_VPN_CONNECTION, &vpn) == 0) {
        ClidReplyMsg* reply = ClidWait(ctx, &vpn, false);
        if (reply->IsOk() && reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS)
            PrintColumns(ctx, kVpnColumns, kColumnCount, &vpn);
        ClidDropReply(ctx);
    }
    cli_printf(ctx, html ? "</tr>\n" : "\n");
    return CLID_CAUGHT;
}

int All(_cli_context_t* ctx, void**, char**) {
    Rec r;
    memset(&r, 0, sizeof r);
    r.m_FieldMask = 1ULL << kBitMac;
    return ClidListAll(
        ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_CLASS_TYPE_STATION, &r,
        "   MAC Address       IP Assignment      IP Address     AP Availability    VPN    Desc\n"
        "----------------- ------------------- --------------- --- ------------- -------- ----\n",
        [&](ClidReplyMsg*) {
            char mac[18];
            convertEthernetAddrToString(mac, r.m_MacAddress.data);
            cli_printf(ctx, "%-17s %-19s %-15s %3d %-13s %-8s\n", mac,
                       ToString(r.m_AddrAssignmentType),
                       r.m_AddrAssignmentType == kUnassigned ? "" : ClidIpToString(r.m_IpAddress),
                       int(r.m_Ats), ToString(r.m_AvailStatus), ConnStateToString(r.m_L3State));
        });
}

/* The static-station entry of the row: its MAC, and its address when one was given. */
_mib_static_station_t StaticEntry(const Rec* r) {
    _mib_static_station_t s;
    memset(&s, 0, sizeof s);
    s.m_FieldMask = M_STATIC_STATION_MAC_ADDRESS;
    s.m_MacAddress = r->m_MacAddress;
    if (ClidHasBit(r, kBitIp)) {
        s.m_FieldMask |= M_STATIC_STATION_IP_ADDRESS;
        s.m_IpAddress = r->m_IpAddress;
    }
    return s;
}

/* One request of the static-station table; its status, CLID_CAUGHT when the send failed
 * or the answer carried an error text.  The answer stays queued (for the agent's text). */
int StaticRequest(_cli_context_t* ctx, uint32_t op, const _mib_static_station_t& s) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op, NMS_CLASS_TYPE_STATIC_STATION,
                        &s) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    return reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
}

/* The address refusal of create and set; other statuses go back to the CLI core. */
int AddressResult(_cli_context_t* ctx, int status) {
    if (status == NMS_OPERATION_STATUS_INVALID_PARAMETER) {
        cli_printf(ctx,
                   "Error: Configured IP may not be an valid address, or not in the same "
                   "subnet,\n       or conflict with other IP addresses.\n");
        if (ClidSession* s = ClidGetSession(ctx, false))
            ClidPrintAgentError(ctx, s->Front());
        status = CLID_CAUGHT;
    }
    ClidDropReply(ctx);
    return status;
}

int Set(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    return AddressResult(ctx, StaticRequest(ctx, NMS_OPERATION_TYPE_SET_REQUEST, StaticEntry(r)));
}

int New(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(*row);
    if (ParseStationMac(ctx, r, ids ? ids[0] : nullptr) != 0)
        return CLID_CAUGHT;
    int status = StaticRequest(ctx, NMS_OPERATION_TYPE_CREATE, StaticEntry(r));
    if (status == 0) {
        char mac[18];
        convertEthernetAddrToString(mac, r->m_MacAddress.data);
        cli_printf(ctx, "Station '%s' is created.\n", mac);
    }
    return AddressResult(ctx, status);
}

int Del(_cli_context_t* ctx, void**, char** ids) {
    Rec key;
    memset(&key, 0, sizeof key);
    if (ParseStationMac(ctx, &key, ids[0]) != 0)
        return CLID_CAUGHT;
    void* row = nullptr;
    int status = Fetch(ctx, &row, ids);
    Rec* found = static_cast<Rec*>(row);
    bool online = status == 0 && found->m_AvailStatus == kOnline;
    uint32_t assign = found ? uint32_t(found->m_AddrAssignmentType) : 0;
    ClidRowRelease(ctx, &row, ids, nullptr);
    if (online) {
        if (assign == kStatic)
            cli_printf(ctx,
                       "Error: Static station %s must be off-line. Operation is not "
                       "permitted.\n",
                       ids[0]);
        else
            cli_printf(ctx, "Error: Cannot delete a dynamic station.\n");
        return CLID_CAUGHT;
    }
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_DELETE,
                        NMS_CLASS_TYPE_STATION, &key) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    status = reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
    ClidDropReply(ctx);
    if (status == CLID_CAUGHT)
        return status;
    /* The station's static address goes with it; a station without one is no fault. */
    _mib_static_station_t entry;
    memset(&entry, 0, sizeof entry);
    entry.m_FieldMask = M_STATIC_STATION_MAC_ADDRESS;
    entry.m_MacAddress = key.m_MacAddress;
    int removed = StaticRequest(ctx, NMS_OPERATION_TYPE_DELETE, entry);
    ClidDropReply(ctx);
    if (removed == 0)
        return 0;
    return removed == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE ? status : removed;
}

}  // namespace

cli_table_t gClidGroup_station = {
    .name = "station",
    .num_ids = 1,
    .short_help = "Manage station attributes.",
    .long_help =
        "These commands allow a user to manage stations. Each station is represented as a row "
        "in a table with attributes as column or field values. Each row is uniquely identified "
        "by the MAC address.",
    .new_auth = 2,
    .new_prep = Prepare,
    .new_func = New,
    .del_auth = 2,
    .del_func = Del,
    .ids_auth = 2,
    .set_auth = 2,
    .set_prep = Prepare,
    .set_func = Set,
    .get_auth = 1,
    .get_func = Get,
    .all_func = All,
    .release = ClidRowRelease,
    .num_cols = kColumnCount,
    .cols = kColumns,
};
