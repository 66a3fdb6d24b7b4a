/* The single-exchange request of a class. */
#include "ClidClassRequest.h"

#include "comm/comm_mailbox_ids.h"

int ClidClassRequest(_cli_context_t* ctx, uint32_t class_type, void* record, bool decode,
                     bool report, uint32_t op) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op, class_type, record) != 0)
        return QRET_FAILED;
    ClidReplyMsg* reply = ClidWait(ctx, decode ? record : nullptr);
    int status = reply->IsOk() ? reply->GetOpStatus() : QRET_FAILED;
    if (status != 0 && status != QRET_FAILED && report)
        cli_print_nms_err(ctx, status);
    if (!decode || status != 0)
        ClidDropReply(ctx);
    return status;
}
