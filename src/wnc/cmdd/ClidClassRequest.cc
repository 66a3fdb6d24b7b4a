#include "ClidClassRequest.h"

#include "comm/comm_mailbox_ids.h"

int ClidClassRequest(_cli_context_t* ctx, uint32_t cls, void* record, bool decode, bool report,
                     uint32_t op) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, op, cls, record) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* reply = ClidWait(ctx, decode ? record : nullptr);
    if (!reply->IsOk())
        return CLID_CAUGHT;
    int status = reply->GetOpStatus();
    if (status != 0 && report)
        cli_print_nms_err(ctx, status);
    return status;
}

ClidPresence ClidLookUp(_cli_context_t* ctx, uint32_t cls, void* record) {
    if (ClidSendRequest(ctx, COMM_MBXID_NMS_CONFIG_MANAGER, NMS_OPERATION_TYPE_GET_REQUEST, cls,
                        record) != 0)
        return ClidPresence::Unknown;
    ClidReplyMsg* reply = ClidWait(ctx, nullptr);
    ClidPresence p = !reply->IsOk()              ? ClidPresence::Unknown
                     : reply->GetOpStatus() == 0 ? ClidPresence::Present
                                                 : ClidPresence::Absent;
    ClidDropReply(ctx);
    return p;
}
