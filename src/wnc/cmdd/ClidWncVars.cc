/* The controller group: the controller's global settings (class 8) and the switch of the
 * transport's secure communication. */
#include <strings.h>

#include "ClidColumnTexts.h"
#include "ClidColumns.h"
#include "comm/comm_mailbox_ids.h"
#include "comm/kpost_control.h"

namespace {

using Rec = _mib_wnc_vars_t;

constexpr ClidRow kRow{NMS_CLASS_TYPE_WNC_VARS, COMM_MBXID_NMS_CONFIG_MANAGER};

constexpr int kBitDhcp = 18, kBitEssId = 20, kBitScript = 27;

constexpr ClidField kNodeId = CLID_FIELD(Rec, m_NodeId);
constexpr ClidField kSerial = CLID_FIELD(Rec, m_SerialNumber);
constexpr ClidField kDescr = CLID_FIELD(Rec, m_Descr, 2, 0, 255);
constexpr ClidField kUpTime = CLID_FIELD(Rec, m_UpTime);
constexpr ClidField kLocation = CLID_FIELD(Rec, m_Location, 5, 0, 255);
constexpr ClidField kContact = CLID_FIELD(Rec, m_Contact, 6, 0, 255);
constexpr ClidField kOperState = CLID_FIELD(Rec, m_OperationalState);
constexpr ClidField kAvail = CLID_FIELD(Rec, m_AvailabilityStatus);
constexpr ClidField kAlarm = CLID_FIELD(Rec, m_AlarmState);
constexpr ClidField kDhcp = CLID_FIELD(Rec, m_DhcpServer, kBitDhcp);
constexpr ClidField kEssId = CLID_FIELD(Rec, m_EssId, kBitEssId);
constexpr ClidField kScript = CLID_FIELD(Rec, m_AtsInitScript, kBitScript);
constexpr ClidField kPolling = CLID_FIELD(Rec, m_StatPollingPeriod, 21);
constexpr ClidField kAudit = CLID_FIELD(Rec, m_AuditPeriod, 22);
constexpr ClidField kIndex = CLID_FIELD(Rec, m_ControllerIndex, 37, 0, 255);
constexpr ClidField kVersion = CLID_FIELD(Rec, m_SoftwareVersion);
constexpr ClidField kAlgorithm = CLID_FIELD(Rec, m_AssignmentAlgorithm, 13);
constexpr ClidField kEncryption = CLID_FIELD(Rec, m_EncryptionModuleAvail);

int ParseEssId(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, kBitEssId);
    if (strlen(value) >= 33) {
        cli_printf(ctx, "Error: Invalid ESS Id. Only allow max of 32 characters.\n");
        return QRET_FAILED;
    }
    if (EssIdHasSpecialChars(value)) {
        cli_printf(ctx,
                   "Error: Invalid ESS Id. The character set '\"\\*/<>()&`;|$ are not "
                   "accepted.\n");
        return QRET_FAILED;
    }
    static_cast<Rec*>(row)->m_EssId = value;
    return 0;
}

int ParseScript(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    static char path[80];
    ClidSetBit(row, kBitScript);
    const char* script;
    if (ClidParseScriptName(ctx, value, path, &script,
                            "Error: Script name to long. Must be less than %d characters.\n") != 0)
        return QRET_FAILED;
    static_cast<Rec*>(row)->m_AtsInitScript = script;
    return 0;
}

/* A period in seconds: 0 (off) or min..65535. */
int ParsePeriod(_cli_context_t* ctx, const ClidField& f, void* row, const char* value,
                uint32_t min) {
    ClidSetBit(row, f.bit);
    uint32_t v;
    if (ClidParseUInt32(ctx, &v, value, 0, 0xffffffffu, true) != 0)
        return QRET_FAILED;
    if (v != 0 && (v < min || v > 65535)) {
        cli_printf(ctx, "Error: Value out of range. Valid range is %d to %d\n", int(min), 65535);
        return QRET_FAILED;
    }
    ClidSetU(f, row, v);
    return 0;
}

int ParsePolling(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    return ParsePeriod(ctx, kPolling, row, value, ctx->auth >= 3 ? 5 : 60);
}

int ParseAudit(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    return ParsePeriod(ctx, kAudit, row, value, 5);
}

int ParseAlgorithm(_cli_context_t* ctx, cli_column_t*, void* row, const char* value) {
    ClidSetBit(row, kAlgorithm.bit);
    NmsAssignmentAlgorithm_t a = StringToAssignmentAlgorithm(value);
    if (int(a) == 5 || int(a) == 6) {
        cli_printf(ctx,
                   "Error: Invalid algorithm. Must be 'rssi', 'pressure', 'activity', or "
                   "'rssi_trending'.\n");
        return QRET_FAILED;
    }
    ClidSetU(kAlgorithm, row, uint32_t(a));
    return 0;
}

int SetController(_cli_context_t* ctx, void** row, char** ids) {
    int status = ClidRowSet<kRow>(ctx, row, ids);
    if (status == 0 && (ClidHasBit(*row, kBitDhcp) || ClidHasBit(*row, kBitEssId)))
        ClidRebootNotice(ctx);
    return status;
}

/* Switches the transport's secure communication. */
int SecureTransport(_cli_context_t* ctx, int argc, char** argv) {
    if (ClidCheckArgCount(ctx, 1, 1, argc) != 0)
        return QRET_FAILED;
    bool on = !strcasecmp(argv[1], "on");
    if (!on && strcasecmp(argv[1], "off") != 0) {
        cli_printf(ctx, "Error: Must be 'on' or 'off' but got '%s'\n", argv[1]);
        return QRET_FAILED;
    }
    cli_printf(ctx, "%s\n", on ? "ON" : "OFF");
    kpost_control_message_t msg;
    memset(&msg, 0, sizeof msg);
    msg.message_type = on ? KCM_ALLOW_SECURECOMM : KCM_DISALLOW_SECURECOMM;
    /* The transport answers no switch of secure communication; an answer it sends to
     * another control request is recognised by the reply loop and kept off the
     * management replies. */
    return ClidSendBytes(ctx, COMM_MBXID_KPOST_CONTROL_MAILBOIX, CLID_KPOST_CLASS, &msg,
                         sizeof msg);
}

cli_command_t kCommands[] = {
    {"securetransport", "sectrans", "on | off", "Turns secure transport on or off.",
     "Turns secure transport on or off.", SecureTransport, 3},
};

cli_column_t kColumns[] = {
    ClidColumn(kClidTextDeviceId, nullptr, 2, nullptr, nullptr, 1, ClidShowInt<kNodeId>),
    ClidColumn(kClidTextSerial, nullptr, 2, nullptr, nullptr, 1, ClidShowText<kSerial>),
    ClidColumn(kClidTextDescr, "controller", 2, ClidColText<kDescr>, ClidColText<kDescr>, 1,
               ClidShowText<kDescr>),
    ClidColumn(kClidTextUptime, nullptr, 2, nullptr, nullptr, 1, ClidShowUptime<kUpTime>),
    ClidColumn(kClidTextLocation, nullptr, 2, ClidColText<kLocation>, ClidColText<kLocation>, 1,
               ClidShowText<kLocation>),
    ClidColumn(kClidTextContact, nullptr, 2, ClidColText<kContact>, ClidColText<kContact>, 1,
               ClidShowText<kContact>),
    ClidColumn(kClidTextOperState, nullptr, 2, nullptr, nullptr, 1,
               ClidShowEnum<kOperState, NmsOperationalState_t>),
    ClidColumn(kClidTextAvailStatus, nullptr, 2, nullptr, nullptr, 1,
               ClidShowEnum<kAvail, NmsAvailabilityStatus_t>),
    ClidColumn(kClidTextAlarmState, nullptr, 2, nullptr, nullptr, 1,
               ClidShowEnum<kAlarm, NmsAlarmState_t>),
    {"dhcp", nullptr, "DHCP Server IP Address",
     "IP address of the DHCP server. Controller must be rebooted for a new value to take "
     "effect.",
     nullptr, 2, ClidColAddr<kDhcp, ClidParseIpHost>, ClidColAddr<kDhcp, ClidParseIpHost>, 1,
     ClidShowIp<kDhcp>},
    {"essid", nullptr, "ESSID",
     "The Extended Service Set ID for the network. All nodes must be rebooted for a new value "
     "to take effect.",
     nullptr, 2, ParseEssId, ParseEssId, 1, ClidShowText<kEssId>},
    {"apscript", nullptr, "Default AP Init Script", "Default AP init script.", nullptr, 2,
     ParseScript, ParseScript, 1, ClidShowBaseName<kScript>},
    {"polling", nullptr, "Statistics Polling Period (seconds)",
     "Statistics polling period, in seconds (0=none). Min=60, Max=65535.", nullptr, 2, ParsePolling,
     ParsePolling, 1, ClidShowInt<kPolling>},
    {"audit", nullptr, "Audit Polling Period (seconds)",
     "Audit polling period, in seconds (0 = no audit). Min=5, Max=65535.", nullptr, 2, ParseAudit,
     ParseAudit, 1, ClidShowInt<kAudit>},
    {"index", nullptr, "Controller Index", "Set Controller Index. Min=1, Max=255.", nullptr, 2,
     ClidColUInt<kIndex>, ClidColUInt<kIndex>, 1, ClidShowInt<kIndex>},
    {"version", nullptr, "Controller Software Version", "Software version of the controller.",
     nullptr, 2, nullptr, nullptr, 1, ClidShowText<kVersion>},
    {"assignmentalgo", "assign", "Assignment Algorithm", "Assignment Algorithm.", nullptr, 4,
     ParseAlgorithm, ParseAlgorithm, 4, ClidShowEnum<kAlgorithm, NmsAssignmentAlgorithm_t>},
    {"encryption", nullptr, "Encryption Device",
     "Indicates whether the encryption device is installed.", nullptr, 2, nullptr, nullptr, 1,
     ClidShowEnum<kEncryption, NmsAvailabilityStatus_t>},
};

}  // namespace

cli_table_t gClidGroup_controller = {
    .name = "controller",
    .alias = "ctlr",
    .num_ids = 0,
    .short_help = "View and change controller operational settings.",
    .long_help =
        "The controller commands allow a user to set and query the operation of the "
        "controller and certain global system parameters.",
    .ids_auth = 2,
    .set_auth = 2,
    .set_prep = ClidRowNew<kRow>,
    .set_func = SetController,
    .get_auth = 1,
    .get_func = ClidRowGet<kRow>,
    .release = ClidRowRelease,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .num_cols = int32_t(sizeof kColumns / sizeof kColumns[0]),
    .cols = kColumns,
};
