/*
 * Operator texts of the management operation statuses that table handlers return.
 * Kept apart so the CLI core depends on the status numbers in this one place only.
 */
#include "cli_internal.h"

const char cli_nms_status_unnamed[] = "";

const char* cli_nms_status_text(int status) {
    switch (status) {
        case 0:
            return nullptr; /* success */
        case 1:
            return "Error: No such instance.\n";
        case 2:
            return "Error: Operation timed out.\n";
        case 3:
            return "Error: An internal problem occurred.\n";
        case 4:
            return "Error: Internal communication send problem.\n";
        case 5:
            return "Error: Duplicate row ID.\n";
        case 6:
            return "Error: Invalid parameter supplied.\n";
        case 7:
            return "Error: Operation on database failed.\n";
        case 8:
            return "Error: Operation unsupported.\n";
        case 9:
            return "Error: Operation already in progress.\n";
        case 10:
            return nullptr; /* caught error: already reported */
        case 11:
            return "Error: Internal system resource problem.\n";
        case 12:
            return "Error: Operation on delete from database failed.\n";
        case 13:
            return "Error: Node is in-online. Operation not permitted.\n";
        case 14:
            return "Error: Specified IP address is not in the Quor Subnet.\n";
        case 15:
            return "Error: Other parameters depend on are not configured.\n";
        case 16:
            return "Error: Specified parameters are in use, not allow to change.\n";
        case 18:
            return "Error: Duplicate paramters found.\n";
        case 20:
            return "Error: Entry already exists.\n";
        case 21:
            return "Error: Netmask is invalid.\n";
        case 22:
            return "Error: Broadcast address is invalid.\n";
        default:
            return cli_nms_status_unnamed;
    }
}
