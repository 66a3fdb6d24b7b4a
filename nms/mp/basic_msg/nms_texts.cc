// Display texts of operations, statuses, transaction states, node types and mailboxes
// (user-space build only).
#include <cstdio>
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_enums.h"
#include "nms/nms_msg_io.h"

const char* ToString(_NmsOperationType_t value) {
    static const char* const kTexts[] = {
        "GET REQUEST",
        "GET NEXT REQUEST",
        "GET ALL REQUEST",
        "GET RESPONSE",
        "SET REQUEST",
        "SET RESPONSE",
        "ALARM INDICATION",
        "ALARM CONFIRM",
        "ACTION",
        "ACTION RESPONSE",
        "CREATE",
        "CREATE RESPONSE",
        "CREATE NOTIF",
        "DELETE",
        "DELETE RESPONSE",
        "DELETE NOTIF",
        "FLUSH",
        "AVC NOTIF",
        "LOG",
        "CREATE UPDATE REQUEST",
        "CREATE UPDATE RESPONSE",
        "NO OPERATION",
    };
    uint32_t v = (uint32_t)value;
    return v < sizeof kTexts / sizeof kTexts[0] ? kTexts[v] : "UNKNOWN OPERATION";
}

const char* ToString(_NmsOperationStatus_t value) {
    // Statuses from 26 on have no text of their own.
    static const char* const kTexts[] = {
        "SUCCESS",
        "NO_SUCH_INSTANCE",
        "TIMEOUT",
        "OTHER_ERROR",
        "SEND_ERROR",
        "DB DUPLICATE KEY",
        "INVALID_PARAMETER",
        "DB_FAILED",
        "UNSUPPORTED",
        "ALREADY IN PROGRESS",
        "NMS_OPERATION_STATUS_CAUGHT_ERROR",
        "NMS_OPERATION_STATUS_RESOURCE_ERROR",
        "NMS_OPERATION_STATUS_DEL_DB_FAILED",
        "NMS_OPERATION_STATUS_NODE_IN_SERVICE",
        "NMS_OPERATION_STATUS_IP_NOT_IN_SUBNET",
        "NMS_OPERATION_STATUS_DEPEND_PARM_NOT_CONFIG",
        "NMS_OPERATION_STATUS_PARM_IN_USE",
        "NMS_OPERATION_STATUS_NO_SUCH_ESS",
        "NMS_OPERATION_STATUS_PARM_DUPLICATED",
        "NMS_OPERATION_STATUS_ATS_NOT_IN_ESS",
        "NMS_OPERATION_STATUS_ENTRY_EXIST",
        "NMS_OPERATION_STATUS_BAD_NETMASK",
        "NMS_OPERATION_STATUS_BAD_BROADCAST",
        "data corrupted",
        "issue date expired",
        "Hardware not available",
    };
    uint32_t v = (uint32_t)value;
    return v < sizeof kTexts / sizeof kTexts[0] ? kTexts[v] : "OTHER ERROR";
}

const char* StatusName(uint32_t status) {
    static const char* const kNames[] = {
        "success",
        "no such entry",
        "no answer in time",
        "internal error",
        "the request could not be sent",
        "an entry with this key exists",
        "invalid parameter",
        "the database operation failed",
        "operation not supported",
        "already in progress",
        "error already reported",
        "out of system resources",
        "the database delete failed",
        "the node is in service",
        "address not in the subnet",
        "a setting it depends on is not configured",
        "in use, cannot be changed",
        "no such ESS",
        "duplicate parameter",
        "the AP is not in the ESS",
        "entry already exists",
        "invalid netmask",
        "invalid broadcast address",
        "corrupted data",
        "certificate expired",
        "hardware not available",
        "not in service",
        "access denied",
        "BSSID not unique",
        "no reboot required",
        "ESS limit reached",
        "BSSID has a reserved vendor prefix",
    };
    static thread_local char other[24];
    if (status < sizeof kNames / sizeof kNames[0])
        return kNames[status];
    snprintf(other, sizeof other, "status %u", status);
    return other;
}

const char* TransactionToString(int16_t state) {
    switch (state) {
        case 0:
            return "TRANSACTION BEGIN";
        case 1:
            return "TRANSACTION COMMIT";
        case 2:
            return "TRANSACTION ABORT";
        default:
            return "UNKNOWN TRANSACTION STATE";
    }
}

const char* NodeTypeToString(int16_t type) {
    switch (type) {
        case NMS_NODE_TYPE_GLOBAL:
            return "GLOBAL";
        case NMS_NODE_TYPE_LOCAL:
            return "LOCAL";
        case NMS_NODE_TYPE_CONTROLLER:
            return "CONTROLLER";
        case NMS_NODE_TYPE_ASC:
            return "ASC";
        case NMS_NODE_TYPE_AP:
            return "AP";
        default:
            return "UNKNOWN NODE TYPE";
    }
}

const char* MbxToString(int16_t mailbox) {
    return comm_get_mbx_name(mailbox);
}
