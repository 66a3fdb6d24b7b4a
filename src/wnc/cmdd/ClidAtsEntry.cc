/* The ap group: the access points known to the agent (class 20), their upgrade, images,
 * states, boot scripts, id mappings and ESS bindings. */
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ClidAtsEntry.h"
#include "ClidColumnTexts.h"
#include "ClidColumns.h"
#include "ClidRecords.h"
#include "comm/comm_mailbox_ids.h"
#include "util/quor_root.h"

namespace {

using Rec = _mib_ats_entry_t;

constexpr int kBitScript = 17;
constexpr uint32_t kOnline = 3; /* AVAIL_STATUS_ONLINE */
const char kImagesDir[] = "/opt/quor/images/";
const char kScriptsDir[] = "/opt/quor/ATS/scripts/";

constexpr ClidWord kHighDensity[] = {{"on", 1, "ON"}, {"off", 0, "OFF"}, {}};
constexpr ClidWord kLedMode[] = {
    {"normal", 0, nullptr}, {"apid", 1, nullptr}, {"blink", 2, nullptr}, {}};

constexpr ClidField kNodeId = CLID_FIELD(Rec, m_NodeId);
constexpr ClidField kSerial = CLID_FIELD(Rec, m_SerialNumber);
// The agent keeps an AP's description, location and contact up to 127 characters.
constexpr ClidField kDescr = CLID_FIELD(Rec, m_Descr, 1, 0, 127);
constexpr ClidField kUpTime = CLID_FIELD(Rec, m_UpTime);
constexpr ClidField kLocation = CLID_FIELD(Rec, m_Location, 5, 0, 127);
constexpr ClidField kContact = CLID_FIELD(Rec, m_Contact, 8, 0, 127);
constexpr ClidField kOperState = CLID_FIELD(Rec, m_OperationalState);
constexpr ClidField kAvail = CLID_FIELD(Rec, m_AvailabilityStatus);
constexpr ClidField kAlarm = CLID_FIELD(Rec, m_AlarmState);
constexpr ClidField kHighDensityF = CLID_FIELD(Rec, m_HighDensity, 15, 0, 0, kHighDensity);
constexpr ClidField kLedModeF =
    CLID_FIELD(Rec, m_LedMode, 16, 0, 0, kLedMode,
               "Error: Invalid value; must be 'normal', 'apid', or 'blink'.\n");
constexpr ClidField kScript = CLID_FIELD(Rec, m_InitScript, kBitScript);
constexpr ClidField kVirtualMac = CLID_FIELD(Rec, m_OneQuorMac);
constexpr ClidField kBootVersion = CLID_FIELD(Rec, m_BootVersion);
constexpr ClidField kRunVersion = CLID_FIELD(Rec, m_RuntimeVersion);
constexpr ClidField kFpgaVersion = CLID_FIELD(Rec, m_FPGAVersion);

constexpr ClidColumnText kApDescr = {
    "desc", "Description",
    "A user provided description of this device. Must be less than 128 characters."};
constexpr ClidColumnText kApLocation = {
    "location", "Location",
    "Description of the location of this device. Must be less than 128 characters."};
constexpr ClidColumnText kApContact = {
    "contact", "Contact",
    "Person or organization responsible for this device. Must be less than 128 characters."};

int ParseBootScript(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    static char path[80];
    ClidSetBit(row, kBitScript);
    const char* script;
    if (ClidParseScriptName(ctx, value, path, &script,
                            "Error: Script name too long. Must be less than %d characters.\n") != 0)
        return QRET_FAILED;
    static_cast<Rec*>(row)->m_InitScript = script;
    return 0;
}

int ShowLedMode(_cli_context_t* ctx, cli_column_t* col, void* row, int) {
    cli_print_value(ctx, col, "%s", ToString(static_cast<Rec*>(row)->m_LedMode));
    return 0;
}

/* A request about one AP carries platform type 3 and the AP's number. */
int SendAp(_cli_context_t* ctx, uint32_t op, const Rec* row) {
    return ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op, NMS_CLASS_TYPE_ATS_ENTRY, row, 3,
                           uint16_t(row->m_NodeId));
}

int PrepareAp(_cli_context_t* ctx, void** row, char** ids) {
    Rec* r = static_cast<Rec*>(calloc(1, sizeof(Rec)));
    *row = r;
    r->m_FieldMask = 1;
    if (!ids || ClidParseApId(ctx, r, ids[0]) != 0)
        return CLID_CAUGHT;
    return 0;
}

int NewAp(_cli_context_t* ctx, void** row, char**) {
    Rec* r = static_cast<Rec*>(*row);
    if (SendAp(ctx, NMS_OPERATION_TYPE_CREATE, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, r);
    int status = ClidReplyStatus(ctx, reply);
    if (status == 0)
        cli_printf(ctx, "Created AP ID %u for serial number '%s'.\n", r->m_NodeId,
                   r->m_SerialNumber ? r->m_SerialNumber : "");
    ClidDropReply(ctx);
    return status;
}

int DelAp(_cli_context_t* ctx, void**, char** ids) {
    Rec r;
    memset(&r, 0, sizeof r);
    if (ClidParseApId(ctx, &r, ids[0]) != 0)
        return CLID_CAUGHT;
    if (SendAp(ctx, NMS_OPERATION_TYPE_DELETE, &r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    int status;
    if (reply->IsOk() && reply->GetOpStatus() == NMS_OPERATION_STATUS_NODE_IN_SERVICE) {
        cli_printf(ctx, "Error: AP %s is on line. Delete is not permitted.\n", ids[0]);
        status = CLID_CAUGHT;
    } else {
        status = ClidReplyStatus(ctx, reply);
    }
    ClidDropReply(ctx);
    return status;
}

/* Runs each() on every AP of a GET-ALL collection; the collection's result, with
 * NO_SUCH_INSTANCE printed as "No entries." and counted as success. */
template <typename Each>
int ForEachAp(_cli_context_t* ctx, Each each) {
    ClidReplyList replies;
    int status = ClidCollectAllAps(ctx, &replies);
    for (auto& reply : replies) {
        if (reply->GetOpStatus() == NMS_OPERATION_STATUS_SUCCESS) {
            Rec r;
            ClidEachRecord(reply.get(), &r, [&] { each(r); });
        } else if (reply->GetOpStatus() == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
            cli_printf(ctx, "No entries.\n");
            status = 0;
        }
    }
    return status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE ? 0 : status;
}

int IdsAp(_cli_context_t* ctx, void**, char**) {
    return ForEachAp(ctx, [&](const Rec& r) { cli_printf(ctx, "%d\n", int(r.m_NodeId)); });
}

int AllAp(_cli_context_t* ctx, void**, char**) {
    return ForEachAp(ctx, [&](Rec& r) { cli_print_row(ctx, &r); });
}

int GetAp(_cli_context_t* ctx, void** row, char** ids) {
    if (PrepareAp(ctx, row, ids) != 0)
        return CLID_CAUGHT;
    Rec* r = static_cast<Rec*>(*row);
    if (SendAp(ctx, NMS_OPERATION_TYPE_GET_REQUEST, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, r);
    return ClidReplyStatus(ctx, reply);
}

int SetAp(_cli_context_t* ctx, void** row, char** ids) {
    void* current = nullptr;
    int status = GetAp(ctx, &current, ids);
    uint32_t avail = current ? static_cast<Rec*>(current)->m_AvailabilityStatus : 0;
    ClidRowRelease(ctx, &current, ids, nullptr);
    if (status != 0)
        return status;
    Rec* r = static_cast<Rec*>(*row);
    if (SendAp(ctx, NMS_OPERATION_TYPE_SET_REQUEST, r) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    status = ClidReplyStatus(ctx, reply);
    if (status == 0 && avail == kOnline && ClidHasBit(r, kBitScript))
        ClidRebootNotice(ctx);
    return status;
}

/* Extra commands */

/* The names in a folder that keep(), in order; false when it cannot be read. */
template <typename Keep>
bool FolderNames(_cli_context_t* ctx, const char* folder, Keep keep,
                 std::vector<std::string>* out) {
    std::string dir = Quor::QuorPath(folder);
    DIR* d = opendir(dir.c_str());
    if (!d) {
        cli_printf(ctx, "Error: Internal error: %s\n", strerror(errno));
        return false;
    }
    while (dirent* e = readdir(d)) {
        struct stat st;
        if (stat((dir + e->d_name).c_str(), &st) == 0 && keep(e->d_name, st))
            out->push_back(e->d_name);
    }
    closedir(d);
    std::sort(out->begin(), out->end());
    return true;
}

/* Prints the image versions of the images folder; false when it cannot be read. */
bool ListImages(_cli_context_t* ctx) {
    std::vector<std::string> names;
    if (!FolderNames(
            ctx, kImagesDir,
            [](const char* name, const struct stat& st) {
                return name[0] != '.' && strncmp(name, "quor-", 5) == 0 && S_ISDIR(st.st_mode);
            },
            &names))
        return false;
    for (const std::string& n : names)
        cli_printf(ctx, "%s\n", n.c_str());
    return true;
}

int Images(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    return ListImages(ctx) ? 0 : QRET_FAILED;
}

int Scripts(_cli_context_t* ctx, int argc, char**) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    std::vector<std::string> names;
    if (!FolderNames(
            ctx, kScriptsDir,
            [](const char*, const struct stat& st) { return S_ISREG(st.st_mode); }, &names))
        return QRET_FAILED;
    for (const std::string& n : names)
        cli_printf(ctx, "%s\n", n.c_str());
    if (names.empty())
        cli_printf(ctx, "There are no AP boot scripts available.\n");
    return 0;
}

/* status and mappings: a heading and one line per AP. */
template <typename Line>
int ApListing(_cli_context_t* ctx, int argc, const char* heading, Line line) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    bool headed = false;
    int status = ForEachAp(ctx, [&](const Rec& r) {
        if (!headed)
            cli_write_string(ctx, heading);
        headed = true;
        line(r);
    });
    return status == 0 ? 0 : QRET_FAILED;
}

int Status(_cli_context_t* ctx, int argc, char**) {
    return ApListing(
        ctx, argc, " AP  States               Version\n---- -------------------- -------\n",
        [&](const Rec& r) {
            cli_printf(ctx, "%4d %-10s %-10s %s\n", int(r.m_NodeId),
                       ToString(r.m_AvailabilityStatus), ToString(r.m_OperationalState),
                       r.m_RuntimeVersion ? r.m_RuntimeVersion : "");
        });
}

int Mappings(_cli_context_t* ctx, int argc, char**) {
    return ApListing(ctx, argc, "NMS  COMM\n---- ----\n", [&](const Rec& r) {
        cli_printf(ctx, "%4d %4d\n", int(r.m_NodeId), int(r.m_CommNodeId));
    });
}

/* Sends the upgrade script to one AP's agent and waits for its answer; 0 when it took it. */
int UpgradeOne(_cli_context_t* ctx, const Rec& ap, const std::string& script) {
    _mib_upgrade_t up;
    memset(&up, 0, sizeof up);
    up.m_FieldMask = 0xffffffffULL;
    up.m_NodeId = ap.m_CommNodeId;
    up.m_NodeType = 3;
    up.m_Script = script.c_str();
    return ClidRequestOne(ctx, COMM_MBXID_NMS_AGENT, NMS_OPERATION_TYPE_ACTION,
                          NMS_CLASS_TYPE_UPGRADE, &up, 3, ap.m_CommNodeId, 3,
                          int16_t(ap.m_CommNodeId));
}

/* A version word becomes a folder name under the images folder. */
bool SafeVersion(const char* version) {
    return *version && !strchr(version, '/') && !strstr(version, "..");
}

int Upgrade(_cli_context_t* ctx, int argc, char** argv) {
    std::string tail;
    if (argc == 3) {
        tail = "sys reboot\n";
    } else if (argc == 4) {
        if (strcasecmp(argv[3], "noreboot") != 0) {
            int32_t delay;
            if (ClidParseInt(ctx, &delay, argv[3], 0, 3600, true) != 0)
                return QRET_FAILED;
            tail = "sys sleep " + std::to_string(delay) + "\nsys reboot\n";
        }
    } else {
        cli_printf(ctx, "Error: Was expecting 2 or 3 arguments but got %d.\n", argc - 1);
        return QRET_FAILED;
    }
    const char* version = argv[2];
    if (!SafeVersion(version)) {
        cli_printf(ctx, "Error: Version '%s' may not contain '/' or '..'.\n", version);
        return QRET_FAILED;
    }
    std::string image = std::string(kImagesDir) + version + "/ppc/ats/atssetup.cli";
    FILE* f = fopen(Quor::QuorPath(image).c_str(), "r");
    if (!f) {
        cli_printf(ctx, "Error: Image '%s' not found. (%s.)\nAvailable images are:\n", version,
                   strerror(errno));
        ListImages(ctx);
        return QRET_FAILED;
    }
    fclose(f);
    std::string script = "file source " + image + "\n" + tail;
    const char* target = argv[1];
    bool all = !strcasecmp(target, "all");
    Rec key;
    memset(&key, 0, sizeof key);
    if (!all && ClidParseApId(ctx, &key, target) != 0)
        return QRET_FAILED;
    bool by_number = !all && key.m_FieldMask == 1;

    ClidReplyList replies;
    int status = ClidCollectAllAps(ctx, &replies);
    if (status == NMS_OPERATION_STATUS_NO_SUCH_INSTANCE) {
        cli_printf(ctx, "Notice: No APs were found to upgrade.\n");
        return QRET_FAILED;
    }
    if (status != 0) {
        cli_print_nms_err(ctx, status);
        cli_printf(ctx, "Error: ** UPGRADE ABORTED **\n");
        return QRET_FAILED;
    }
    cli_printf(ctx, "Beginning upgrade...\n");
    int count = 0;
    Rec ap;
    ClidEachListedRecord(replies, &ap, [&] {
        const char* serial = ap.m_SerialNumber ? ap.m_SerialNumber : "";
        bool targeted =
            all || (by_number ? key.m_NodeId == ap.m_NodeId : !strcasecmp(target, serial));
        if (!targeted)
            return;
        if (ap.m_AvailabilityStatus == kOnline) {
            cli_printf(ctx, "Starting upgrade on AP %d (serial number '%s').\n", int(ap.m_NodeId),
                       serial);
            if (UpgradeOne(ctx, ap, script) == 0)
                count++;
        } else if (by_number) {
            cli_printf(ctx,
                       "Error: AP %d (serial number '%s') must be on-line to perform upgrade.\n",
                       int(ap.m_NodeId), serial);
        }
    });
    if (count == 0)
        cli_printf(ctx, "No APs were upgraded.\n");
    else
        cli_printf(ctx,
                   "Upgrade started on %d AP%s. It will take a few moments to complete.\nYou "
                   "should use the following command to monitor the upgrade:\nap status\n",
                   count, count == 1 ? "" : "s");
    return 0;
}

/* join and release: an AP's binding to an ESS (class 27). */
int EssBinding(_cli_context_t* ctx, int argc, char** argv, bool join) {
    if (argc != 3) {
        cli_printf(ctx, "Error: Expected AP ID and ESSID but got %d argument%s.\n", argc - 1,
                   argc - 1 == 1 ? "" : "s");
        return QRET_FAILED;
    }
    uint16_t ap;
    const char* essid;
    if (ClidParseUInt16(ctx, &ap, argv[1], 0, 65535, true) != 0 ||
        ClidCheckStringLength(ctx, &essid, argv[2], "ESSID", 0, join ? 32 : 33, false, true) != 0)
        return QRET_FAILED;
    _mib_ess_ats_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_EssId = essid;
    rec.m_AtsNodeId = ap;
    rec.m_FieldMask = M_ESS_ATS_ESS_ID | M_ESS_ATS_ATS_NODE_ID;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER,
                        join ? NMS_OPERATION_TYPE_CREATE : NMS_OPERATION_TYPE_DELETE,
                        NMS_CLASS_TYPE_ESS_ATS, &rec, 1, ap) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, &rec);
    int result = 0;
    if (!reply->IsOk()) {
        result = QRET_FAILED;
    } else {
        switch (reply->GetOpStatus()) {
            case NMS_OPERATION_STATUS_SUCCESS:
                break;
            case NMS_OPERATION_STATUS_NO_SUCH_INSTANCE:
                cli_printf(ctx, "Error: No such AP '%u'.\n", unsigned(ap));
                break;
            case NMS_OPERATION_STATUS_UNSUPPORTED:
                if (join)
                    cli_printf(ctx, "Error: Exceeded the number of ESSs per AP (64).\n");
                break;
            case NMS_OPERATION_STATUS_NODE_IN_SERVICE:
                if (join)
                    cli_printf(ctx, "Error: AP %u is already joined to ESS '%s'.\n", unsigned(ap),
                               essid);
                break;
            case NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG:
                if (join)
                    cli_printf(ctx, "Error: Pair ESS/Channel is not ON.\n");
                break;
            case NMS_OPERATION_STATUS_NO_SUCH_ESS:
                cli_printf(ctx, "Error: No such ESS '%s'.\n", essid);
                break;
            case NMS_OPERATION_STATUS_ATS_NOT_IN_ESS:
                if (!join)
                    cli_printf(ctx, "Error: AP %d is not part of ESS '%s'.\n", int(ap), essid);
                break;
            default:
                /* A status without its own message above: the core's text, then the
                 * agent's reason, and the command fails. */
                cli_print_nms_err(ctx, reply->GetOpStatus());
                ClidPrintAgentError(ctx, reply);
                result = QRET_FAILED;
                break;
        }
    }
    ClidDropReply(ctx);
    return result;
}

int Join(_cli_context_t* ctx, int argc, char** argv) {
    return EssBinding(ctx, argc, argv, true);
}

int Release(_cli_context_t* ctx, int argc, char** argv) {
    return EssBinding(ctx, argc, argv, false);
}

cli_command_t kCommands[] = {
    {"upgrade", nullptr, "{<ap_id> | all} <version> [noreboot | <delay>]",
     "Upgrade an AP to a newer software release.",
     "To upgrade the software on an AP, enter its ap-id and the version that was previously "
     "downloaded onto the controller. Available images may be listed using the 'ap images' "
     "command. After the upgrade the AP will reboot immediately when the upgrade is complete, "
     "unless the 'noreboot' option or a delay (in seconds) is given as the last argument.",
     Upgrade, 2},
    {"images", nullptr, nullptr, "Display all AP upgrade image versions copied to the controller.",
     "Display all AP upgrade image versions copied to the controller.", Images, 2},
    {"status", nullptr, nullptr, "Display the states and software version of all APs.",
     "Display the states and software version of all APs.", Status, 2},
    {"scripts", nullptr, nullptr, "Display all available AP boot scripts.",
     "Display all available AP boot scripts.", Scripts, 2},
    {"mappings", nullptr, nullptr, "Display AP comm and nms ID mappings.",
     "Display AP comm and nms ID mappings.", Mappings, 3},
    {"join", nullptr, "<ap_id> <essid>", "Join an AP to an ESSID.", "Join an AP to an ESSID.", Join,
     2},
    {"release", nullptr, "<ap_id> <essid>", "Release an AP from an ESSID.",
     "Release an AP from an ESSID.", Release, 2},
};

cli_column_t kColumns[] = {
    {"serial_or_id", nullptr, "Device ID",
     "The unique integer ID assigned to the AP after discovery or creation.", nullptr, 2, nullptr,
     nullptr, 1, ClidShowInt<kNodeId>},
    ClidColumn(kClidTextSerial, nullptr, 2, nullptr, nullptr, 1, ClidShowText<kSerial>),
    ClidColumn(kApDescr, "", 2, ClidColText<kDescr>, ClidColText<kDescr>, 1, ClidShowText<kDescr>),
    ClidColumn(kClidTextUptime, nullptr, 2, nullptr, nullptr, 1, ClidShowUptime<kUpTime>),
    ClidColumn(kApLocation, "", 2, ClidColText<kLocation>, ClidColText<kLocation>, 1,
               ClidShowText<kLocation>),
    ClidColumn(kApContact, "", 2, ClidColText<kContact>, ClidColText<kContact>, 1,
               ClidShowText<kContact>),
    ClidColumn(kClidTextOperState, nullptr, 2, nullptr, nullptr, 1,
               ClidShowEnum<kOperState, NmsOperationalState_t>),
    ClidColumn(kClidTextAvailStatus, nullptr, 2, nullptr, nullptr, 1,
               ClidShowEnum<kAvail, NmsAvailabilityStatus_t>),
    ClidColumn(kClidTextAlarmState, nullptr, 2, nullptr, nullptr, 1,
               ClidShowEnum<kAlarm, NmsAlarmState_t>),
    {"highdensity", nullptr, "High Density",
     "Specify if the AP is configured to support a high density of clients; either ON or OFF.",
     "on", 2, ClidColOnOff<kHighDensityF>, ClidColOnOff<kHighDensityF>, 1,
     ClidShowChoice<kHighDensityF>},
    {"ledmode", nullptr, "LED Mode",
     "Specify the blinking pattern of the LEDs; either normal, apid or blink.", "normal", 2,
     ClidColChoice<kLedModeF>, ClidColChoice<kLedModeF>, 1, ShowLedMode},
    {"bootscript", nullptr, "Boot Script", "The script to be run when the AP boots.", "", 2,
     ParseBootScript, ParseBootScript, 1, ClidShowBaseName<kScript>},
    {"virtualmac", nullptr, "Virtual MAC Address", "The virtual MAC address of the AP.", nullptr, 2,
     nullptr, nullptr, 1, ClidShowMac<kVirtualMac>},
    {"bootversion", nullptr, "Boot Image Version", "The version of the ROM boot image on the AP.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowText<kBootVersion>},
    {"runversion", nullptr, "Runtime Image Version", "The version of the runtime image on the AP.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowText<kRunVersion>},
    {"fpgaversion", nullptr, "FPGA Version", "The version of the FPGA chip on the AP.", nullptr, 2,
     nullptr, nullptr, 1, ClidShowText<kFpgaVersion>},
};

}  // namespace

int ClidCollectAllAps(_cli_context_t* ctx, ClidReplyList* out) {
    Rec key;
    memset(&key, 0, sizeof key);
    key.m_FieldMask = 1;
    return ClidCollectAll(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_CLASS_TYPE_ATS_ENTRY, &key, out);
}

int ClidGetAp(_cli_context_t* ctx, void** row, char** ids) {
    return GetAp(ctx, row, ids);
}

cli_table_t gClidGroup_ap = {
    .name = "ap",
    .num_ids = 1,
    .short_help = "Manage APs.",
    .long_help =
        "These commands allow a user to manage APs. Each AP is uniquely identified by "
        "its serial number or a unique integer ID assigned after discovery or creation.",
    .new_auth = 2,
    .new_prep = PrepareAp,
    .new_func = NewAp,
    .del_auth = 2,
    .del_func = DelAp,
    .ids_auth = 1,
    .ids_func = IdsAp,
    .set_auth = 2,
    .set_prep = PrepareAp,
    .set_func = SetAp,
    .get_auth = 1,
    .get_func = GetAp,
    .all_func = AllAp,
    .release = ClidRowRelease,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
