/* The reboot group: restarts the whole network, the controller or one AP. */
#include <string.h>

#include "CliCommonUtils.h"
#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"

namespace {

/* Asks the configuration manager to reboot (a controller record with the given field)
 * and waits for its answer: a refusal is printed and nothing reboots; success, or no
 * answer from a controller that is already going down, prints "Rebooting ...". */
int RebootController(_cli_context_t* ctx, int argc, bool global) {
    if (ClidCheckArgCount(ctx, 0, 0, argc) != 0)
        return QRET_FAILED;
    _mib_wnc_vars_t vars;
    memset(&vars, 0, sizeof vars);
    vars.m_NodeId = 1;
    if (global) {
        vars.m_GlobalReboot = NmsActionStatus_t(1);
        vars.m_FieldMask = (1ULL << 1) | (1ULL << 23);
    } else {
        vars.m_AdministrativeState = NmsAdministrativeState_t(3);
        vars.m_FieldMask = (1ULL << 1) | (1ULL << 7);
    }
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_SET_REQUEST,
                        NMS_CLASS_TYPE_WNC_VARS, &vars) != 0)
        return QRET_FAILED;
    ClidReplyMsg* r = ClidWait(ctx, nullptr, false);
    int result = 0;
    if (r->IsOk() && r->GetOpStatus() != NMS_OPERATION_STATUS_SUCCESS) {
        cli_print_nms_err(ctx, r->GetOpStatus());
        if (!r->GetErrorDescr().empty())
            cli_printf(ctx, "Error: %s\n", r->GetErrorDescr().c_str());
        result = QRET_FAILED;
    } else {
        cli_printf(ctx, "Rebooting ...\n");
    }
    ClidDropReply(ctx);
    return result;
}

int RebootAll(_cli_context_t* ctx, int argc, char**) {
    return RebootController(ctx, argc, true);
}

int RebootCtlr(_cli_context_t* ctx, int argc, char**) {
    return RebootController(ctx, argc, false);
}

int RebootAp(_cli_context_t* ctx, int argc, char** argv) {
    if (ClidCheckArgCount(ctx, 1, 1, argc) != 0)
        return QRET_FAILED;
    _mib_ats_entry_t ap;
    memset(&ap, 0, sizeof ap);
    if (ClidParseApId(ctx, &ap, argv[1]) != 0)
        return QRET_FAILED;
    ap.m_AdministrativeState = NmsAdministrativeState_t(3);
    ap.m_FieldMask |= 1ULL << 11;
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_SET_REQUEST,
                        NMS_CLASS_TYPE_ATS_ENTRY, &ap) != 0)
        return QRET_FAILED;
    ClidReplyMsg* r = ClidWait(ctx, &ap);
    int result = 0;
    if (!r->IsOk())
        result = QRET_FAILED;
    else if (r->GetOpStatus() != NMS_OPERATION_STATUS_SUCCESS)
        cli_print_nms_err(ctx, r->GetOpStatus());
    else
        cli_printf(ctx, "AP is rebooting.\n");
    ClidDropReply(ctx);
    return result;
}

cli_command_t kCommands[] = {
    {"all", nullptr, nullptr, "Reboot all the devices in the WLAN infrastructure.",
     "Reboot all the devices in the WLAN infrastructure.", RebootAll, 2},
    {"ap", nullptr, "<ap_id>", "Reboot an AP.", "Reboot the AP indicated by the argument <ap_id>.",
     RebootAp, 2},
    {"controller", "ctlr", nullptr, "Reboot the controller.", "Reboot the controller.", RebootCtlr,
     2},
};

}  // namespace

cli_category_t gClidGroup_reboot = {
    .name = "reboot",
    .alias = "restart",
    .auth = 2,
    .num_cmds = int32_t(sizeof kCommands / sizeof kCommands[0]),
    .cmds = kCommands,
    .short_help = "Reboot one or all the devices in the network.",
    .long_help = "Reboot one or all the devices in the network.",
};
