/* One exchange of a table callback, and how a refusal that carries the agent's own error
 * text reaches the operator. */
#ifndef QUOR_CMDD_CLIDROWREQUEST_H
#define QUOR_CMDD_CLIDROWREQUEST_H

#include "ClidColumns.h"

/* Sends op with rec to the row's manager (platform 1/1, node 0/0) and waits.  The reply
 * stays pending (the release callback drops it) and is returned in *reply; a successful
 * reply's record is read into into when given.  The reply's status, or CLID_CAUGHT when
 * the send failed or no reply came (both reported). */
inline int ClidRowRequest(_cli_context_t* ctx, const ClidRow& row, uint32_t op, const void* rec,
                          void* into, ClidReplyMsg** reply = nullptr) {
    if (reply)
        *reply = nullptr;
    if (ClidSendRequest(ctx, row.mailbox, op, row.cls, rec) != 0)
        return CLID_CAUGHT;
    ClidReplyMsg* r = ClidWait(ctx, into);
    if (reply)
        *reply = r;
    return r->IsOk() ? r->GetOpStatus() : CLID_CAUGHT;
}

/* The result of a callback for a refused reply: when the reply carries the agent's error
 * text, the status's fixed message and then that text are printed here (the CLI core
 * would print its message only after the reply is gone) and the result is CLID_CAUGHT;
 * otherwise the status, for the CLI core to print. */
inline int ClidRefused(_cli_context_t* ctx, const ClidReplyMsg* reply, int status) {
    if (status == 0 || status == CLID_CAUGHT || !reply || reply->GetErrorDescr().empty())
        return status;
    cli_print_nms_err(ctx, status);
    ClidPrintAgentError(ctx, reply);
    return CLID_CAUGHT;
}

/* A group's own message for a refusal, followed by the agent's text; CLID_CAUGHT. */
inline int ClidRefusedWith(_cli_context_t* ctx, const ClidReplyMsg* reply, const char* message) {
    cli_write_string(ctx, message);
    ClidPrintAgentError(ctx, reply);
    return CLID_CAUGHT;
}

#endif
