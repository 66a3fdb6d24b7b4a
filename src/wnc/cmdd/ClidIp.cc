/* The ip group: the controller's own address (class 32), host name (class 7), DNS domain
 * and name servers (the resolver file, which cmdd edits itself) and default gateway (the
 * controller interface's, through the controller and interface tables). */
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "CliCommonUtils.h"
#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"
#include "util/host_names.h"

extern cli_table_t gClidGroup_controller;
extern cli_table_t gClidGroup_interface;

namespace {

constexpr uint16_t kControllerIndex = 2;
constexpr int kBitGateway = 14;
constexpr uint32_t kDhcp = 2, kStatic = 1; /* NmsIfIpAssignmentType_t */

const char* Plural(int n) {
    return n == 1 ? "" : "s";
}

/* An answer's status; CLID_CAUGHT when the send failed or it carried an error text. */
int Exchange(_cli_context_t* ctx, uint32_t op, uint32_t cls, void* record, bool decode,
             uint16_t platform_type = 1) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op, cls, record, platform_type, 1) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, decode ? record : nullptr);
    return reply->IsOk() ? reply->GetOpStatus() : CLID_CAUGHT;
}

/* A failed exchange as the operator sees it: the status's text and the agent's own. */
int Failed(_cli_context_t* ctx, int status) {
    cli_print_nms_err(ctx, status);
    if (ClidSession* s = ClidGetSession(ctx, false))
        ClidPrintAgentError(ctx, s->Front());
    ClidDropReply(ctx);
    return QRET_FAILED;
}

int Address(_cli_context_t* ctx, int argc, char** argv) {
    _mib_ipaddr_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = 0xffffffffULL;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
                        NMS_CLASS_TYPE_IPADDR_ENTRY, &rec) != 0)
        return QRET_FAILED;
    ClidSession* s = ClidGetSession(ctx);
    bool found = false, broken = false;
    for (;;) {
        ClidReplyMsg* reply = ClidWaitReply(s, ctx, &rec);
        bool more = reply->IsMore();
        broken |= !reply->IsOk();
        found |= reply->IsOk() && reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS;
        s->DropFront();
        if (!more)
            break;
    }
    if (broken)
        return QRET_FAILED;
    if (argc == 1) {
        if (!found) {
            cli_printf(ctx, "No entry.\n");
            return 0;
        }
        cli_printf(ctx, "DHCP       : %s\nIP Address : %s\nNetmask    : %s\nBroadcast  : %s\n",
                   rec.m_AssignedType == kDhcp ? "ON" : "OFF", ClidIpToString(rec.m_IpAddr),
                   ClidIpToString(rec.m_NetMask), ClidIpToString(rec.m_BroadcastAddr));
        return 0;
    }
    if (!found) {
        rec.m_PlatformType = NmsNodeType_t(1);
        rec.m_PlatformNumber = 1;
        rec.m_IfIndex = kControllerIndex;
    }
    if (argc == 2 && !strcasecmp(argv[1], "dhcp")) {
        rec.m_FieldMask = M_IPADDR_ENTRY_IF_INDEX | M_IPADDR_ENTRY_ASSIGNED_TYPE;
        rec.m_AssignedType = NmsIfIpAssignmentType_t(kDhcp);
    } else {
        if (argc < 3) {
            cli_printf(ctx, "Error: Invalid number of arguments.\n");
            return QRET_FAILED;
        }
        if (argc > 4) {
            cli_printf(ctx, "Error: Expected at most 4 arguments but got %d.\n", argc);
            return QRET_FAILED;
        }
        uint32_t ip, mask, broadcast = 0;
        if (ClidParseIpHost(ctx, &ip, argv[1], true) != 0 ||
            ClidParseNetmaskHost(ctx, &mask, argv[2], true) != 0 ||
            (argc == 4 && ClidParseIpHost(ctx, &broadcast, argv[3], true) != 0))
            return QRET_FAILED;
        rec.m_FieldMask = M_IPADDR_ENTRY_IF_INDEX | M_IPADDR_ENTRY_IP_ADDR |
                          M_IPADDR_ENTRY_NET_MASK | M_IPADDR_ENTRY_ASSIGNED_TYPE;
        rec.m_IpAddr = ip;
        rec.m_NetMask = mask;
        rec.m_AssignedType = NmsIfIpAssignmentType_t(kStatic);
        if (argc == 4) {
            rec.m_FieldMask |= M_IPADDR_ENTRY_BROADCAST_ADDR;
            rec.m_BroadcastAddr = broadcast;
        }
    }
    int status = Exchange(ctx, NMS_OPERATION_TYPE_SET_REQUEST, NMS_CLASS_TYPE_IPADDR_ENTRY, &rec,
                          false, uint16_t(rec.m_PlatformType));
    if (status == CLID_CAUGHT) {
        ClidDropReply(ctx);
        return QRET_FAILED;
    }
    if (status != 0)
        return Failed(ctx, status);
    ClidDropReply(ctx);
    ClidRebootNotice(ctx);
    return 0;
}

int Hostname(_cli_context_t* ctx, int argc, char** argv) {
    if (argc >= 3) {
        cli_printf(ctx, "Error: Expected hostname only but got %d extra argument%s.\n", argc - 2,
                   Plural(argc - 2));
        return QRET_FAILED;
    }
    _mib_system_file_vars_t rec;
    memset(&rec, 0, sizeof rec);
    if (argc == 1) {
        int status = Exchange(ctx, NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_SYSTEM_FILE_VARS,
                              &rec, true);
        if (status == CLID_CAUGHT) {
            ClidDropReply(ctx);
            return QRET_FAILED;
        }
        if (status != 0)
            return Failed(ctx, status);
        cli_printf(ctx, "%s\n", rec.m_pHostName ? rec.m_pHostName : "");
        ClidDropReply(ctx);
        return 0;
    }
    const char* name = argv[1];
    if (!isalnum(static_cast<unsigned char>(name[0]))) {
        cli_printf(ctx, "Error: Hostname must begin with an alphanumeric character.\n");
        return QRET_FAILED;
    }
    if (strlen(name) > 32) {
        cli_printf(ctx, "Error: Hostname has to be less than %d characters long.\n", 32);
        return QRET_FAILED;
    }
    /* The name goes into the network files: only a plain host name. */
    if (!Quor::IsValidHostName(name)) {
        cli_printf(ctx, "Error: Invalid host name '%s'.\n", name);
        return QRET_FAILED;
    }
    rec.m_FieldMask = M_SYSTEM_FILE_VARSP_HOST_NAME;
    rec.m_pHostName = name;
    int status =
        Exchange(ctx, NMS_OPERATION_TYPE_SET_REQUEST, NMS_CLASS_TYPE_SYSTEM_FILE_VARS, &rec, false);
    if (status == CLID_CAUGHT) {
        ClidDropReply(ctx);
        return QRET_FAILED;
    }
    /* The name it already had: nothing changed, nothing to reboot for. */
    if (status == NMS_OPERATION_STATUS_NO_REBOOT_REQUIRED) {
        ClidDropReply(ctx);
        return 0;
    }
    if (status != 0)
        return Failed(ctx, status);
    ClidDropReply(ctx);
    ClidRebootNotice(ctx);
    return 0;
}

int Domain(_cli_context_t* ctx, int argc, char** argv) {
    if (argc >= 3) {
        cli_printf(ctx, "Error: Expected domain name only but got %d extra argument%s.\n", argc - 2,
                   Plural(argc - 2));
        return QRET_FAILED;
    }
    if (argc == 2) {
        const char* name = argv[1];
        if (!isalnum(static_cast<unsigned char>(name[0]))) {
            cli_printf(ctx, "Error: Domain name must begin with an alphanumeric character.\n");
            return QRET_FAILED;
        }
        if (strlen(name) > 64) {
            cli_printf(ctx, "Error: Domain name has to be less than %d characters long.\n", 64);
            return QRET_FAILED;
        }
        /* The name becomes a line of the resolver file: only a plain DNS domain. */
        if (!Quor::IsValidDomainName(name)) {
            cli_printf(ctx, "Error: Invalid domain name '%s'.\n", name);
            return QRET_FAILED;
        }
    }
    ClidPersistentStore store;
    if (ClidReadPersistentValue(&store, ctx) != 0)
        return QRET_FAILED;
    if (argc == 1) {
        std::vector<std::string> domains = store.Values("domain");
        for (const std::string& d : domains)
            cli_printf(ctx, "%s\n", d.c_str());
        if (domains.empty())
            cli_printf(ctx, "No entry.\n");
        return 0;
    }
    store.Set("domain", argv[1]);
    return ClidWritePersistentValue(&store, ctx) == 0 ? 0 : QRET_FAILED;
}

int Nameserver(_cli_context_t* ctx, int argc, char** argv) {
    ClidPersistentStore store;
    if (ClidReadPersistentValue(&store, ctx) != 0)
        return QRET_FAILED;
    if (argc == 1) {
        std::vector<std::string> servers = store.Values("nameserver");
        for (const std::string& s : servers)
            cli_printf(ctx, "%s\n", s.c_str());
        if (servers.empty())
            cli_printf(ctx, "No entries.\n");
        return 0;
    }
    bool add = !strcasecmp(argv[1], "add");
    if (!add && strcasecmp(argv[1], "del") != 0) {
        cli_printf(ctx, "Error: Invalid operation '%s'. Must be 'add' or 'del'.\n", argv[1]);
        return QRET_FAILED;
    }
    int result = 0;
    for (int i = 2; i < argc; i++) {
        uint32_t ip;
        if (ClidParseIpHost(ctx, &ip, argv[i], true) != 0)
            return QRET_FAILED;
        if (add && store.Has("nameserver", argv[i])) {
            cli_printf(ctx, "Error: DNS Server IP %s already exists.\n", argv[i]);
            result = QRET_FAILED;
        } else if (add) {
            store.Insert("nameserver", argv[i]);
        } else if (!store.Remove("nameserver", argv[i])) {
            cli_printf(ctx, "Error: DNS server IP %s does not appear to exist.\n", argv[i]);
            result = QRET_FAILED;
        }
    }
    if (ClidWritePersistentValue(&store, ctx) != 0)
        return QRET_FAILED;
    return result;
}

int Gateway(_cli_context_t* ctx, int argc, char** argv) {
    if (ClidCheckArgCount(ctx, 0, 1, argc) != 0)
        return QRET_FAILED;
    uint32_t gateway = 0;
    if (argc == 2 && ClidParseIpHost(ctx, &gateway, argv[1], true) != 0)
        return QRET_FAILED;
    cli_table_t& controller = gClidGroup_controller;
    void* row = nullptr;
    int status = controller.get_func(ctx, &row, nullptr);
    uint32_t index = row ? static_cast<_mib_wnc_vars_t*>(row)->m_RealIfIndex : 0;
    controller.release(ctx, &row, nullptr, &controller);
    if (status != 0) {
        cli_print_nms_err(ctx, status);
        return QRET_FAILED;
    }
    std::string number = std::to_string(index);
    char type[] = "controller", device[] = "1";
    char* ids[] = {type, device, number.data(), nullptr};
    cli_table_t& interface = gClidGroup_interface;
    if (argc == 1) {
        status = interface.get_func(ctx, &row, ids);
        if (status == 0)
            cli_printf(ctx, "%s\n",
                       ClidIpToString(static_cast<_mib_if_entry_t*>(row)->m_DefaultGatewayAddr));
    } else {
        status = interface.set_prep(ctx, &row, ids);
        if (status == 0) {
            static_cast<_mib_if_entry_t*>(row)->m_DefaultGatewayAddr = gateway;
            uint64_t mask;
            memcpy(&mask, row, sizeof mask);
            mask |= 1ULL << kBitGateway;
            memcpy(row, &mask, sizeof mask);
            status = interface.set_func(ctx, &row, ids);
        }
        if (status == NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET) {
            cli_printf(ctx,
                       "Error: Invalid gateway address %s. Gateway must be in the same subnet as "
                       "northbound IP.\n",
                       argv[1]);
            status = CLID_CAUGHT;
        }
    }
    interface.release(ctx, &row, ids, &interface);
    if (status != 0) {
        cli_print_nms_err(ctx, status);
        return QRET_FAILED;
    }
    return 0;
}

cli_command_t kCommands[] = {
    {"address", nullptr, "[dhcp | <ip_address> <netmask> [<broadcast>]]",
     "Manage IP address assignments to interfaces.",
     "If no options are supplied, the DHCP state is displayed along with currently assigned "
     "ip_address and netmask for the controller interface. If 'dhcp' is provided then DHCP is "
     "enabled for the controller interface. If an ip_address, netmask, and optional broadcast "
     "are supplied (all in n.n.n.n format) then the interface is statically assigned those "
     "values and DHCP will be disabled. Changes may require a reboot to take effect and a "
     "reminder will be displayed if one is needed.",
     Address, 2},
    {"domainname", "domain", "[<domain_name>]", "Manage the controller domain name.",
     "If no domain_name is supplied then the current domain name is displayed. Otherwise the "
     "static domain name is changed and if DHCP is disabled then a reboot reminder is displayed "
     "since the change cannot take effect till then.",
     Domain, 2},
    {"gateway", nullptr, "[<gateway>]", "Manage the default gateway setting.",
     "If no gateway IP address (in n.n.n.n format) is supplied then the current gateway address "
     "is displayed. Otherwise the default static gateway is changed and if DHCP is disabled then "
     "a reboot reminder is displayed since the change cannot take effect till then.",
     Gateway, 2},
    {"hostname", "host", "[<name>]", "Manage the controller host name.",
     "If no options are supplied, the host name of the controller is displayed. If a name is "
     "supplied then the host name of the controller is changed to that value. A reboot reminder "
     "will be displayed when this is changed since it cannot take effect till then.",
     Hostname, 2},
    {"nameserver", "dns", "[{add | del} <name_server> ...]",
     "Manage the name servers to be used by the controller.",
     "If no name_server IP addresses (in n.n.n.n format) are supplied then the static DNS name "
     "servers are displayed. If the 'add' option is entered then the server indicated is added. "
     "If the 'del' option is entered then the server indicated is deleted.",
     Nameserver, 2},
};

}  // namespace

cli_category_t gClidGroup_ip = {
    .name = "ip",
    .auth = 2,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .short_help = "Manage IP address assignments and routing.",
    .long_help =
        "These commands allow a user to statically or dynamically (via DHCP) assign the IP "
        "address, gateway, and DNS information for the controller.",
};
