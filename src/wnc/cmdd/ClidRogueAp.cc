/* The rogueap group: the rogue-AP detection settings (class 6), the access control list
 * of allowed BSS ids (class 45), the blocked BSS ids (class 46), the detected rogue APs of
 * the alarm store and the rogue-AP log. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include "ClidClassRequest.h"
#include "ClidColumns.h"
#include "ClidRecords.h"
#include "comm/comm_mailbox_ids.h"
#include "util/quor_root.h"

namespace {

const char kLogFile[] = "/opt/quor/var/log/rogueap.log";
constexpr uint32_t kRogueAlarm = 19;

/* One exchange of the group: with report set a refusal is printed (its status, then the
 * group's failure message when given, with %s the value, then the agent's own text).
 * The reply is freed, except after a successful decode (the caller frees it). */
int Request(_cli_context_t* ctx, uint32_t cls, void* record, bool decode, bool report, uint32_t op,
            const char* failure = nullptr, const char* value = "") {
    int status = ClidClassRequest(ctx, cls, record, decode, report, op);
    // Without an answer nothing is known to have failed: the engine has said so.
    if (status != 0 && status != CLID_CAUGHT && report) {
        if (failure)
            cli_printf(ctx, failure, value);
        ClidPrintAgentError(ctx, ClidGetSession(ctx)->Front());
    }
    if (!decode || status != 0)
        ClidDropReply(ctx);
    return status;
}

/* get */

int Get(_cli_context_t* ctx, int argc, char**) {
    if (argc > 1) {
        cli_printf(ctx, "Error: Expected argument\n");
        return QRET_FAILED;
    }
    _mib_rogueap_vars_t v;
    memset(&v, 0, sizeof v);
    if (Request(ctx, NMS_CLASS_TYPE_ROGUEAP_VARS, &v, true, true, NMS_OPERATION_TYPE_GET_REQUEST) !=
        0)
        return QRET_FAILED;
    cli_printf(ctx, "Detection     : %s\n", v.m_Detection == 1 ? "ON" : "OFF");
    cli_printf(ctx, "Block         : %s\n", ToString(v.m_Block));
    cli_printf(ctx, "Aging         : %d seconds\n", int(v.m_Aging));
    cli_printf(ctx, "Log           : %s\n", v.m_Log == 1 ? "ON" : "OFF");
    ClidDropReply(ctx);
    return 0;
}

/* set */

struct Setting {
    const char* name;
    const ClidWord* words; /* null: the aging number */
    int bit;
    size_t offset;
    const char* error;
};

constexpr ClidWord kOnOffWords[] = {{"on", 1, nullptr}, {"off", 0, nullptr}, {}};
constexpr ClidWord kBlockWords[] = {
    {"none", 0, nullptr}, {"all", 2, nullptr}, {"selected", 1, nullptr}, {}};

const Setting kSettings[] = {
    {"detection", kOnOffWords, 0, offsetof(_mib_rogueap_vars_t, m_Detection),
     "invalid value for parameter 'detection', on/off expected \n"},
    {"log", kOnOffWords, 2, offsetof(_mib_rogueap_vars_t, m_Log),
     "invalid value for parameter 'log', on/off expected \n"},
    {"block", kBlockWords, 1, offsetof(_mib_rogueap_vars_t, m_Block),
     "invalid value for parameter 'block', 'none', 'all' or 'selected'  expected \n"},
    {"aging", nullptr, 3, offsetof(_mib_rogueap_vars_t, m_Aging), nullptr},
};

/* One assignment: name, (unexamined) equals sign, value. */
int ParseSetting(_cli_context_t* ctx, _mib_rogueap_vars_t* v, const char* name, const char* value) {
    for (const Setting& s : kSettings) {
        if (strcasecmp(s.name, name) != 0)
            continue;
        uint32_t n = 0;
        if (!s.words) {
            if (ClidParseUInt32(ctx, &n, value, 60, 86400, true) != 0)
                return QRET_FAILED;
        } else {
            const ClidWord* w = s.words;
            while (w->word && strcasecmp(w->word, value) != 0)
                w++;
            if (!w->word) {
                cli_write_string(ctx, s.error);
                return QRET_FAILED;
            }
            n = w->value;
        }
        memcpy(reinterpret_cast<char*>(v) + s.offset, &n, sizeof n);
        ClidSetBit(v, s.bit);
        return 0;
    }
    cli_printf(ctx, "Error: unknown argument '%s'. \n", name);
    return QRET_FAILED;
}

int Set(_cli_context_t* ctx, int argc, char** argv) {
    if (argc != 4 && argc != 7) {
        cli_printf(ctx, "Error: invalid number of arguments.\n ");
        return QRET_FAILED;
    }
    _mib_rogueap_vars_t v;
    memset(&v, 0, sizeof v);
    for (int i = 1; i + 2 < argc; i += 3)
        if (ParseSetting(ctx, &v, argv[i], argv[i + 2]) != 0)
            return QRET_FAILED;
    if (Request(ctx, NMS_CLASS_TYPE_ROGUEAP_VARS, &v, false, true, NMS_OPERATION_TYPE_SET_REQUEST,
                "Error: Failed to set Rogue Ap global variables .\n") != 0)
        return QRET_FAILED;
    return 0;
}

/* acl and blocked */

/* What differs between the two BSS-id lists. */
struct BssList {
    uint32_t cls;
    const char* created;
    const char* missing;
    const char* delFailed;
    const char* heading;
    void (*print)(_cli_context_t* ctx, const void* rec);
};

void PrintAcl(_cli_context_t* ctx, const void* rec) {
    char mac[18];
    convertEthernetAddrToString(mac,
                                static_cast<const _mib_rogueap_acl_entry_t*>(rec)->m_BssId.data);
    cli_printf(ctx, "%s\n", mac);
}

/* A date in UTC as "%m/%d %T", or the text for an unknown (zero) date. */
const char* DateText(char* buf, size_t size, uint64_t when, const char* unknown) {
    time_t t = time_t(when);
    struct tm tm;
    if (when == 0 || !gmtime_r(&t, &tm))
        return unknown;
    strftime(buf, size, "%m/%d %T", &tm);
    return buf;
}

void PrintBlocked(_cli_context_t* ctx, const void* rec) {
    const auto* r = static_cast<const _mib_rogueap_block_entry_t*>(rec);
    char mac[18], created[32], reported[32];
    convertEthernetAddrToString(mac, r->m_BssId.data);
    cli_printf(ctx, "%s   %s   %s\n", mac,
               DateText(created, sizeof created, uint64_t(r->m_CreationDate), "unknown         "),
               DateText(reported, sizeof reported, uint64_t(r->m_LastReported), "never reported"));
}

const BssList kAcl = {NMS_CLASS_TYPE_ROGUEAP_ACL_ENTRY,
                      "New Rogue AP Access Control List entry created.\n",
                      "Error: BSS_ID %s does not exist.\n",
                      "Error: Failed to delete existing BSS_ID %s.\n",
                      nullptr,
                      PrintAcl};
const BssList kBlocked = {NMS_CLASS_TYPE_ROGUEAP_BLOCK_ENTRY,
                          "Entry created.\n",
                          "Error: BSSID %s does not exist.\n",
                          "Error: Failed to delete existing BSSID %s.\n",
                          "BssId               Creation Date   Last Reported\n"
                          "-----------------   --------------  --------------\n",
                          PrintBlocked};

/* Both records begin with the mask and the BSS id (bit 0); the block entry is the larger. */
using BssRec = _mib_rogueap_block_entry_t;

int ParseBss(_cli_context_t* ctx, BssRec* r, const char* text) {
    memset(r, 0, sizeof *r);
    if (ClidParseMac(ctx, r->m_BssId.data, text, true) != 0)
        return QRET_FAILED;
    r->m_FieldMask = 1;
    return 0;
}

/* Prints every entry of a GET-ALL; a failing first reply means an empty list. */
int ListBss(_cli_context_t* ctx, const BssList& list) {
    BssRec r;
    memset(&r, 0, sizeof r);
    if (list.heading)
        cli_write_string(ctx, list.heading);
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
                        list.cls, &r) != 0)
        return QRET_FAILED;
    ClidSession* s = ClidGetSession(ctx);
    int result = 0;
    for (bool first = true;; first = false) {
        ClidReplyMsg* reply = ClidWaitReply(s, ctx, nullptr);
        bool more = reply->IsMore();
        if (!reply->IsOk())
            result = QRET_FAILED;
        else if (reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS)
            ClidEachRecord(reply, &r, [&] { list.print(ctx, &r); });
        else if (first)
            cli_printf(ctx, "No entry\n");
        else
            cli_print_nms_err(ctx, reply->GetOpStatus());
        s->DropFront();
        if (!more || result != 0)
            break;
    }
    return result;
}

int BssCommand(_cli_context_t* ctx, int argc, char** argv, const BssList& list) {
    if (argc < 2) {
        cli_printf(ctx, "Error: Expected 'new', 'get', 'del' or 'all' parameter.\n");
        return QRET_FAILED;
    }
    const char* sub = argv[1];
    int words = argc - 2;
    BssRec r;
    if (!strcasecmp(sub, "new")) {
        if (words != 1) {
            cli_printf(ctx, "Error: Expected '<bssid>'.\n");
            return QRET_FAILED;
        }
        if (ParseBss(ctx, &r, argv[2]) != 0)
            return QRET_FAILED;
        BssRec probe = r;
        ClidPresence there = ClidLookUp(ctx, list.cls, &probe);
        if (there == ClidPresence::Unknown)
            return QRET_FAILED;
        if (there == ClidPresence::Present) {
            cli_printf(ctx, "Error: Entry %s exists.\n", argv[2]);
            return QRET_FAILED;
        }
        if (Request(ctx, list.cls, &r, false, true, NMS_OPERATION_TYPE_CREATE,
                    "Error: Failed to create new entry %s.\n", argv[2]) != 0)
            return QRET_FAILED;
        cli_write_string(ctx, list.created);
        return 0;
    }
    if (!strcasecmp(sub, "get")) {
        if (words < 1) {
            cli_printf(ctx, "Error: missing argument <bssid>.\n");
            return QRET_FAILED;
        }
        if (words > 1) {
            cli_printf(ctx, "Error: too many arguments provided.\n");
            cli_printf(ctx, "Expected 1 (<bssid>); provided %d.\n", words);
            return QRET_FAILED;
        }
        if (ParseBss(ctx, &r, argv[2]) != 0)
            return QRET_FAILED;
        if (Request(ctx, list.cls, &r, true, true, NMS_OPERATION_TYPE_GET_REQUEST) != 0)
            return QRET_FAILED;
        char mac[18];
        convertEthernetAddrToString(mac, r.m_BssId.data);
        ClidDropReply(ctx);
        cli_printf(ctx, "%s\n", mac);
        return 0;
    }
    if (!strcasecmp(sub, "del")) {
        if (words != 1) {
            cli_printf(ctx, "Error: Expected '<bssid>' or 'all'.\n");
            return QRET_FAILED;
        }
        if (ParseBss(ctx, &r, argv[2]) != 0)
            return QRET_FAILED;
        BssRec probe = r;
        ClidPresence there = ClidLookUp(ctx, list.cls, &probe);
        if (there == ClidPresence::Unknown)
            return QRET_FAILED;
        if (there == ClidPresence::Absent) {
            cli_printf(ctx, list.missing, argv[2]);
            return QRET_FAILED;
        }
        if (Request(ctx, list.cls, &r, false, true, NMS_OPERATION_TYPE_DELETE, list.delFailed,
                    argv[2]) != 0)
            return QRET_FAILED;
        cli_printf(ctx, "Entry deleted.\n");
        return 0;
    }
    if (!strcasecmp(sub, "all")) {
        if (words > 0) {
            cli_printf(ctx, "Error: unexpected argument.\n");
            return QRET_FAILED;
        }
        return ListBss(ctx, list);
    }
    cli_printf(ctx,
               "Error: Unknown command '%s'. Expected 'new', 'get', 'del' or 'all' parameter.\n",
               sub);
    return QRET_FAILED;
}

int Acl(_cli_context_t* ctx, int argc, char** argv) {
    return BssCommand(ctx, argc, argv, kAcl);
}
int Blocked(_cli_context_t* ctx, int argc, char** argv) {
    return BssCommand(ctx, argc, argv, kBlocked);
}

/* list */

int AlarmList(_cli_context_t* ctx) {
    _mib_alarm_entry_t a;
    memset(&a, 0, sizeof a);
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_ALARM_HANDLER, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
                        NMS_CLASS_TYPE_ALARM_ENTRY, &a) != 0)
        return QRET_FAILED;
    ClidSession* s = ClidGetSession(ctx);
    int result = 0;
    for (bool first = true;; first = false) {
        ClidReplyMsg* reply = ClidWaitReply(s, ctx, nullptr);
        bool more = reply->IsMore();
        if (!reply->IsOk()) {
            result = QRET_FAILED;
        } else if (reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS) {
            ClidEachRecord(reply, &a, [&] {
                if (uint32_t(a.m_AlarmType) != kRogueAlarm)
                    return;
                char when[32];
                cli_printf(ctx, "%s  -  %s\n", DateText(when, sizeof when, a.m_TimeStamp, ""),
                           a.m_Content ? a.m_Content : "");
            });
        } else if (first) {
            cli_printf(ctx, "No entry\n");
        } else {
            cli_print_nms_err(ctx, reply->GetOpStatus());
        }
        s->DropFront();
        if (!more || result != 0)
            break;
    }
    return result;
}

int List(_cli_context_t* ctx, int argc, char** argv) {
    if (argc != 2) {
        cli_printf(ctx, "Error: Expected 'all' \n");
        return QRET_FAILED;
    }
    if (strcasecmp(argv[1], "all") != 0) {
        cli_printf(ctx, "Error: Unknown command '%s'. Expected 'all'.\n", argv[1]);
        return QRET_FAILED;
    }
    return AlarmList(ctx);
}

/* log */

int ShowLog(_cli_context_t* ctx) {
    FILE* f = fopen(Quor::QuorPath(kLogFile).c_str(), "re");
    if (!f) {
        cli_printf(ctx, "Error: Failed to open Rogue AP log file.\n");
        return QRET_FAILED;
    }
    char piece[256];
    while (fgets(piece, sizeof piece, f))
        cli_printf(ctx, "%s", piece);
    fclose(f);
    return 0;
}

/* Empties the log in place; the rogue-AP manager keeps appending to the same file. */
int ClearLog(_cli_context_t* ctx) {
    int fd = open(Quor::QuorPath(kLogFile).c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        cli_printf(ctx, "Error: Failed to clear Rogue AP log file.\n");
        return QRET_FAILED;
    }
    close(fd);
    cli_printf(ctx, "Log Deleted.\n");
    return 0;
}

int Log(_cli_context_t* ctx, int argc, char** argv) {
    if (argc < 2) {
        cli_printf(ctx, "Error: Expected 'show' or 'clear'.\n");
        return QRET_FAILED;
    }
    if (!strcasecmp(argv[1], "show"))
        return ShowLog(ctx);
    if (!strcasecmp(argv[1], "clear"))
        return ClearLog(ctx);
    cli_printf(ctx, "Error: Unknown command '%s'. Expected 'show' or 'clear'.\n", argv[1]);
    return QRET_FAILED;
}

const char kListUsage[] = "new <bssid>  | del <bssid> | get <bssid> | all\n";

cli_command_t kCommands[] = {
    {"get", nullptr, nullptr, "Display rogue AP configuration parameters.",
     "Display rogue AP configuration parameters ", Get, 2},
    {"set", nullptr,
     "{detection=<on|off> | aging=<agingDuration> | log=<on|off> | "
     "block=<none|selected|all>}\n",
     "Set global parameters related to the Rogue AP functionality.",
     "Set global parameters related to the Rogue AP functionality. ", Set, 2},
    {"blocked", nullptr, kListUsage, "Manage the the list of blocked BSS",
     "Manage the the list of blocked BSS", Blocked, 2},
    {"acl", nullptr, kListUsage, "Manage the AP Access Control List",
     "Manage the AP Access Control List", Acl, 2},
    {"list", nullptr, "all\n", "Displays the list of rogue APs", "Displays the list of rogue APs",
     List, 2},
    {"log", nullptr, "show | clear\n", "Manage the log of rogue APs",
     "Manage the log of Rogue APs ", Log, 2},
};

}  // namespace

cli_category_t gClidGroup_rogueap = {
    .name = "rogueap",
    .alias = "rap",
    .auth = 2,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .short_help = "Manage Rogue AP Detection functionality",
    .long_help = "Manage Rogue AP detection and reporting functionality",
};
