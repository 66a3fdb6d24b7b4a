/* The snmp group: SNMP community entries (class 49) and trap destinations (class 50) at
 * the configuration manager. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "CliCommonUtils.h"
#include "ClidClassRequest.h"
#include "ClidRecords.h"
#include "comm/comm_mailbox_ids.h"

namespace {

using Community = _mib_wnc_snmp_community_t;
using Trap = _mib_wnc_trap_community_t;

constexpr uint64_t kBitName = 1, kBitAddress = 2, kBitPrivilege = 4;

const char kNeedPair[] = "Error: Expected <ipAddress> and <communityName>.\n";

/* "any" (manager side only) or a dotted address, in host order. */
int ParseAddress(_cli_context_t* ctx, uint32_t* out, const char* text, bool any) {
    if (any && !strcasecmp(text, "any")) {
        *out = 0;
        return 0;
    }
    return ClidParseIpHost(ctx, out, text, true);
}

int CheckNotBroadcast(_cli_context_t* ctx, uint32_t address) {
    if (address != 0xffffffffu)
        return 0;
    cli_printf(ctx, "Error: The IP address may not be the broadcast address.\n");
    return QRET_FAILED;
}

int ParseCommunity(_cli_context_t* ctx, const char** out, const char* text) {
    return ClidCheckStringLength(ctx, out, text, "Community", 1, 32, false, true);
}

int ParsePrivilege(_cli_context_t* ctx, NmsSnmpOperPriv_t* out, const char* text) {
    if (!strcasecmp(text, "rw"))
        *out = SNMP_RW;
    else if (!strcasecmp(text, "ro"))
        *out = SNMP_RO;
    else {
        cli_printf(ctx, "Error: Invalid access privilege '%s'. Must be 'rw' or 'ro'.\n", text);
        return QRET_FAILED;
    }
    return 0;
}

/* The arguments of a command, checked: address, community and privilege (as many as
 * given).  The records are packed, so they are read here and copied in. */
struct Args {
    uint32_t address = 0;
    const char* community = nullptr;
    NmsSnmpOperPriv_t privilege = SNMP_RO;
};

/* argv[1] the address, then (count > 1) the community and (count > 2) the privilege. */
int ParseArgs(_cli_context_t* ctx, char** argv, int count, bool any, bool broadcast, Args* a) {
    if (ParseAddress(ctx, &a->address, argv[1], any) != 0 ||
        (broadcast && CheckNotBroadcast(ctx, a->address) != 0) ||
        (count > 1 && ParseCommunity(ctx, &a->community, argv[2]) != 0) ||
        (count > 2 && ParsePrivilege(ctx, &a->privilege, argv[3]) != 0))
        return QRET_FAILED;
    return 0;
}

template <typename Rec>
void Fill(Rec* rec, const Args& a, uint64_t mask) {
    memset(rec, 0, sizeof *rec);
    rec->m_FieldMask = mask;
    rec->m_ClientIpAddress = a.address;
}
void FillCommunity(Community* c, const Args& a) {
    Fill(c, a, kBitName | kBitAddress);
    c->m_CommunityStr = a.community;
    c->m_Priviledge = a.privilege;
}
void FillTrap(Trap* t, const Args& a, uint64_t mask) {
    Fill(t, a, mask);
    t->m_pCommunityStr = a.community;
}

const char* AddressText(uint32_t address) {
    return address == 0 ? "any" : ClidIpToString(address);
}

/* GET (one entry) or GET ALL: prints each successful answer with row() below the heading,
 * once; status 1 of a GET ALL prints empty (or nothing). */
template <typename Rec, typename Row>
int Listing(_cli_context_t* ctx, uint32_t cls, Rec* key, bool all, const char* heading,
            const char* empty, Row row) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER,
                        all ? NMS_OPERATION_TYPE_GET_ALL_REQUEST : NMS_OPERATION_TYPE_GET_REQUEST,
                        cls, key) != 0)
        return QRET_FAILED;
    ClidSession* s = ClidGetSession(ctx);
    int result = 0;
    bool headed = false;
    for (;;) {
        Rec rec;
        ClidReplyMsg* r = ClidWaitReply(s, ctx, nullptr);
        bool more = r->IsMore();
        if (!r->IsOk()) {
            s->DropFront();
            return QRET_FAILED;
        }
        int status = r->GetOpStatus();
        if (status == 0) {
            if (!headed)
                cli_write_string(ctx, heading);
            headed = true;
            ClidEachRecord(r, &rec, [&] { row(rec); });
        } else if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE && all) {
            if (empty)
                cli_write_string(ctx, empty);
        } else {
            cli_print_nms_err(ctx, status);
            result = QRET_FAILED;
        }
        s->DropFront();
        if (!more)
            break;
    }
    return result;
}

/* One exchange about the record; 0 on success.  A failed exchange prints fail (its
 * arguments a and b) when given. */
template <typename Rec>
int Exchange(_cli_context_t* ctx, uint32_t cls, Rec* rec, bool report, uint32_t op,
             const char* fail = nullptr, const char* a = nullptr, const char* b = nullptr) {
    int status = ClidClassRequest(ctx, cls, rec, false, report, op);
    // Without an answer nothing is known to have failed: the engine has said so.
    if (status != 0 && status != CLID_CAUGHT && fail)
        cli_printf(ctx, fail, a, b);
    if (status != 0 && report)
        ClidPrintAgentError(ctx, ClidGetSession(ctx)->Front());
    ClidDropReply(ctx);
    return status == 0 ? 0 : QRET_FAILED;
}

/* Community table */

/* The three arguments of set and new: address, community, privilege. */
int CommunityArgs(_cli_context_t* ctx, int argc, char** argv, Community* c) {
    Args a;
    if (ClidCheckArgCount(ctx, 3, 3, argc) != 0 || ParseArgs(ctx, argv, 3, true, true, &a) != 0)
        return QRET_FAILED;
    FillCommunity(c, a);
    return 0;
}

int CommunityGet(_cli_context_t* ctx, int argc, char** argv) {
    if (ClidCheckArgCount(ctx, 0, 2, argc) != 0)
        return QRET_FAILED;
    if (argc == 2) {
        cli_printf(ctx, kNeedPair);
        return QRET_FAILED;
    }
    Community key;
    memset(&key, 0, sizeof key);
    if (argc == 3) {
        Args a;
        if (ParseArgs(ctx, argv, 2, true, false, &a) != 0)
            return QRET_FAILED;
        FillCommunity(&key, a);
        key.m_Priviledge = NmsSnmpOperPriv_t(0);
    }
    return Listing(ctx, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &key, argc == 1,
                   "Manager IP Address Community                        Access Privilege\n"
                   "------------------ -------------------------------- ----------------\n",
                   nullptr, [&](const Community& c) {
                       cli_printf(ctx, "%-18s %-32s %s\n", AddressText(c.m_ClientIpAddress),
                                  c.m_CommunityStr ? c.m_CommunityStr : "",
                                  c.m_Priviledge == SNMP_RO ? "RO" : "RW");
                   });
}

int CommunitySet(_cli_context_t* ctx, int argc, char** argv) {
    Community c;
    if (CommunityArgs(ctx, argc, argv, &c) != 0)
        return QRET_FAILED;
    ClidPresence there = ClidLookUp(ctx, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &c);
    if (there == ClidPresence::Unknown)
        return QRET_FAILED;
    if (there == ClidPresence::Absent) {
        cli_printf(ctx,
                   "Error: Community '%s' for '%s' doesn't exist. Please use the new command.\n",
                   argv[2], argv[1]);
        return QRET_FAILED;
    }
    c.m_FieldMask |= kBitPrivilege;
    if (Exchange(ctx, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &c, true, NMS_OPERATION_TYPE_SET_REQUEST,
                 "Error: Failed to modify existing community %s for %s.\n", argv[2], argv[1]) != 0)
        return QRET_FAILED;
    cli_printf(ctx, "Community set succeeded.\n");
    return 0;
}

int CommunityNew(_cli_context_t* ctx, int argc, char** argv) {
    Community c;
    if (CommunityArgs(ctx, argc, argv, &c) != 0)
        return QRET_FAILED;
    ClidPresence there = ClidLookUp(ctx, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &c);
    if (there == ClidPresence::Unknown)
        return QRET_FAILED;
    if (there == ClidPresence::Present) {
        cli_printf(ctx, "Error: Community '%s' for '%s' exists.\n", argv[2], argv[1]);
        return QRET_FAILED;
    }
    c.m_FieldMask |= kBitPrivilege;
    if (Exchange(ctx, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &c, true, NMS_OPERATION_TYPE_CREATE,
                 "Error: Failed to add new community '%s' for %s.\n", argv[2], argv[1]) != 0)
        return QRET_FAILED;
    cli_printf(ctx, "Community for manager host '%s' created.\n", argv[1]);
    return 0;
}

int CommunityDel(_cli_context_t* ctx, int argc, char** argv) {
    if (argc != 3) {
        cli_printf(ctx, kNeedPair);
        return QRET_FAILED;
    }
    Args a;
    if (ParseArgs(ctx, argv, 2, true, true, &a) != 0)
        return QRET_FAILED;
    Community c;
    FillCommunity(&c, a);
    c.m_Priviledge = NmsSnmpOperPriv_t(0);
    ClidPresence there = ClidLookUp(ctx, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &c);
    if (there == ClidPresence::Unknown)
        return QRET_FAILED;
    if (there == ClidPresence::Absent) {
        cli_printf(ctx, "Error: Community %s for '%s' doesn't exist.\n", argv[2], argv[1]);
        return QRET_FAILED;
    }
    if (Exchange(ctx, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &c, true, NMS_OPERATION_TYPE_DELETE,
                 "Error: Failed to delete existing community %s for %s.\n", argv[2], argv[1]) != 0)
        return QRET_FAILED;
    cli_printf(ctx, "Community for host '%s' deleted.\n", argv[1]);
    return 0;
}

/* Trap table */

int TrapGet(_cli_context_t* ctx, int argc, char** argv) {
    if (ClidCheckArgCount(ctx, 0, 1, argc) != 0)
        return QRET_FAILED;
    Trap key;
    memset(&key, 0, sizeof key);
    if (argc == 2) {
        Args a;
        if (ParseArgs(ctx, argv, 1, false, false, &a) != 0)
            return QRET_FAILED;
        FillTrap(&key, a, kBitAddress);
    }
    return Listing(ctx, NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY, &key, argc == 1,
                   "Manager IP Address Community\n"
                   "------------------ --------------------------------\n",
                   "No entries.\n", [&](const Trap& t) {
                       cli_printf(ctx, "%-18s %s\n", AddressText(t.m_ClientIpAddress),
                                  t.m_pCommunityStr ? t.m_pCommunityStr : "");
                   });
}

/* The two arguments of set and new: receiver address and community. */
int TrapArgs(_cli_context_t* ctx, int argc, char** argv, Trap* t) {
    Args a;
    if (ClidCheckArgCount(ctx, 2, 2, argc) != 0 || ParseArgs(ctx, argv, 2, false, true, &a) != 0)
        return QRET_FAILED;
    FillTrap(t, a, kBitAddress);
    return 0;
}

int TrapSet(_cli_context_t* ctx, int argc, char** argv) {
    Trap t;
    if (TrapArgs(ctx, argc, argv, &t) != 0)
        return QRET_FAILED;
    ClidPresence there = ClidLookUp(ctx, NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY, &t);
    if (there == ClidPresence::Unknown)
        return QRET_FAILED;
    if (there == ClidPresence::Absent) {
        cli_printf(ctx, "Error: Trap community %s doesn't exist.\n", argv[2]);
        return QRET_FAILED;
    }
    t.m_FieldMask |= kBitName;
    if (Exchange(ctx, NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY, &t, true, NMS_OPERATION_TYPE_SET_REQUEST,
                 "Error: Failed to modify existing trap community %s.\n", argv[2]) != 0)
        return QRET_FAILED;
    cli_printf(ctx, "Trap set succeeded.\n");
    return 0;
}

int TrapNew(_cli_context_t* ctx, int argc, char** argv) {
    Trap t;
    if (TrapArgs(ctx, argc, argv, &t) != 0)
        return QRET_FAILED;
    if (t.m_ClientIpAddress == 0) {
        cli_printf(ctx, "Error: Cannot accept default IP address 0.0.0.0.\n");
        return QRET_FAILED;
    }
    t.m_FieldMask |= kBitName;
    ClidPresence there = ClidLookUp(ctx, NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY, &t);
    if (there == ClidPresence::Unknown)
        return QRET_FAILED;
    if (there == ClidPresence::Present) {
        cli_printf(ctx, "Error: Entry %s exists.\n", argv[1]);
        return QRET_FAILED;
    }
    if (Exchange(ctx, NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY, &t, true, NMS_OPERATION_TYPE_CREATE,
                 "Error: Failed to create new trap destination %s.\n", argv[1]) != 0)
        return QRET_FAILED;
    cli_printf(ctx, "New trap destination created.\n");
    return 0;
}

int TrapDel(_cli_context_t* ctx, int argc, char** argv) {
    if (argc != 2) {
        cli_printf(ctx, "Error: Expected an <ipAddress>.\n");
        return QRET_FAILED;
    }
    Args a;
    if (ParseArgs(ctx, argv, 1, false, false, &a) != 0)
        return QRET_FAILED;
    Trap t;
    FillTrap(&t, a, kBitAddress);
    ClidPresence there = ClidLookUp(ctx, NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY, &t);
    if (there == ClidPresence::Unknown)
        return QRET_FAILED;
    if (there == ClidPresence::Absent) {
        cli_printf(ctx, "Error: IP address %s doesn't exist.\n", argv[1]);
        return QRET_FAILED;
    }
    if (Exchange(ctx, NMS_CLASS_TYPE_WNC_TRAP_COMMUNITY, &t, true, NMS_OPERATION_TYPE_DELETE,
                 "Error: Failed to delete existing destination %s.\n", argv[1]) != 0)
        return QRET_FAILED;
    cli_printf(ctx, "Trap destination deleted.\n");
    return 0;
}

/* The table word picks the handler of the command; the handler sees the table word as its
 * argv[0]. */
struct Tables {
    cli_handler_t community, trap;
};

int Dispatch(_cli_context_t* ctx, int argc, char** argv, const Tables& t) {
    if (argc < 2) {
        cli_printf(ctx, "Error: Expected 'community' or 'trap' table.\n");
        return QRET_FAILED;
    }
    if (!strcasecmp(argv[1], "community"))
        return t.community(ctx, argc - 1, argv + 1);
    if (!strcasecmp(argv[1], "trap"))
        return t.trap(ctx, argc - 1, argv + 1);
    cli_printf(ctx, "Error: Unknown table '%s'. Expected 'community' or 'trap'.\n", argv[1]);
    return QRET_FAILED;
}

int SnmpGet(_cli_context_t* ctx, int argc, char** argv) {
    return Dispatch(ctx, argc, argv, {CommunityGet, TrapGet});
}
int SnmpSet(_cli_context_t* ctx, int argc, char** argv) {
    return Dispatch(ctx, argc, argv, {CommunitySet, TrapSet});
}
int SnmpNew(_cli_context_t* ctx, int argc, char** argv) {
    return Dispatch(ctx, argc, argv, {CommunityNew, TrapNew});
}
int SnmpDel(_cli_context_t* ctx, int argc, char** argv) {
    return Dispatch(ctx, argc, argv, {CommunityDel, TrapDel});
}

const char kSetUsage[] =
    "{community <ipAddress> <communityName> <accessPrivilege> |\ntrap <ipAddress> "
    "<communityName>}";

cli_command_t kCommands[] = {
    {"get", nullptr, "{community [<ipAddress> <communityName>] | trap [<ipAddress>]}",
     "Display an SNMP community or Trap destination entry.",
     "Display one or all existing SNMP community or trap destination entries. To display one "
     "community entry, you must supply the <ipAddress> and <communityName>, otherwise all "
     "entries are displayed.\nTo display one trap destination entry, you must supply the "
     "<ipAddress> in dot format, otherwise all entries are displayed.",
     SnmpGet, 2},
    {"set", nullptr, kSetUsage, "Set SNMP community authentication and trap destination values.",
     "Set the SNMP community authentication or the trap destination values. When changing "
     "community information you must supply a manager's <ipAddress> and <communityName> and "
     "the the new value for the <accessPrivilege>, either 'rw' or 'ro'. The <ipAddress> is in "
     "dot format or the value 'any'. Please note that the address values 0.0.0.0 and 'any' are "
     "equivalent.\rWhen changing trap destinations, you need to supply <ipAddress> and "
     "<communityName>, where <ipAddress> is the trap receiver IP address and <communityName> "
     "is accepted by the receiver.",
     SnmpSet, 2},
    {"new", nullptr, kSetUsage, "Create a new SNMP community or trap destination entry.",
     "Create a new SNMP community or trap destination entry. When adding a new community "
     "entry, you must supply a manager <ipAddress>, <communityName>, and <accessPrivilege> "
     "('rw' or 'ro'). The <ipAddress> must be dot format or 'any' for any IP addresses. Please "
     "note that the address values 0.0.0.0 and 'any' are equivalent.\nWhen adding a new trap "
     "destination entry, you must supply <ipAddress> in dot format and a <communityName> that "
     "is accepted by the receiver.",
     SnmpNew, 2},
    {"del", nullptr, "{community <ipAddress> <communityName> | trap <ipAddress>}",
     "Delete an SNMP community or Trap destination entry.",
     "Delete an existing SNMP community or trap destination entry. When deleting a community "
     "entry, you must supply the <ipAddress>  and <communityName> of the entry to delete.\nWhen "
     "deleting a trap destination entry, you must supply the <ipAddress> in dot format.",
     SnmpDel, 2},
};

}  // namespace

cli_category_t gClidGroup_snmp = {
    .name = "snmp",
    .auth = 2,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .short_help = "Manage SNMP access privileges and trap destinations.",
    .long_help =
        "Manage SNMP access privileges and trap destinations using the following "
        "commands:",
};
