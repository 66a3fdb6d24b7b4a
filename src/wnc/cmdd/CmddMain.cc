/*
 * cmdd: the daemon behind the management command line.  It registers the command
 * groups, opens the reply mailbox 43, starts the CLI core's server thread (which runs
 * every command handler) and then reads every reply on mailbox 43 and hands it to the
 * CLI session that waits for it.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "ClidUtils.h"
#include "comm/comm_mailbox_ids.h"
#include "comm/kpost_control.h"
#include "util/CliCtlrContext.h"
#include "util/daemon_start.h"
#include "util/quor_root.h"
#include "util/startup_error.h"

using namespace Quor;

#define CLID_CATEGORY(name) extern cli_category_t gClidGroup_##name;
#define CLID_TABLE(name) extern cli_table_t gClidGroup_##name;
#include "ClidGroups.def"
#undef CLID_CATEGORY
#undef CLID_TABLE

namespace {

/* Replies arrive in bursts (a GET-ALL of thousands of rows): the socket holds them until
 * the loop reads them. */
constexpr uint32_t kReceiveBuffer = 10000000;
const char kPidFile[] = "/opt/wlan/var/run/cmdd.pid";

void RegisterGroups() {
#define CLID_CATEGORY(name) cli_register_category(&gClidGroup_##name);
#define CLID_TABLE(name) cli_register_table(&gClidGroup_##name);
#include "ClidGroups.def"
#undef CLID_CATEGORY
#undef CLID_TABLE
}

void CliEventCBFunc(void*, int16_t, EventType_t, UserCommStatus_t) {
    fprintf(stderr, "======================CliEventCBFunc Fired!!\n");
}

CommEventCallBackFunc g_EventCallback;

int ClidCreatePidFile() {
    return StartDaemon(kPidFile);
}

}  // namespace

/* Hands the reply to the session with its session id, or frees it. */
void ClidRouteReply(ClidReplyMsg* reply) {
    pthread_mutex_lock(&gCliThreadMutex);
    ClidSession* target = nullptr;
    for (_cli_context_t* ctx : gContextList) {
        auto* s = static_cast<ClidSession*>(ctx->ctlr ? ctx->ctlr->m_WaitData : nullptr);
        if (s && s->m_SessionId == reply->GetSessionId()) {
            target = s;
            break;
        }
    }
    if (target)
        target->Push(reply);
    else
        delete reply;
    pthread_mutex_unlock(&gCliThreadMutex);
}

void ClidNotifyCallback(_cli_context_t* ctx, void* subscriber, void* arg) {
    auto* reply = static_cast<ClidReplyMsg*>(arg);
    cli_printf(ctx, "Got notify on class %d. Filter is: %s\n", int(reply->GetClassType()),
               subscriber ? static_cast<const char*>(subscriber) : "");
}

/* The transport control mailbox answers a request with a 120-byte message that is no
 * management message: it goes to the session that sent the request. */
bool IsKpostAnswer(const ClidReplyMsg* reply) {
    return reply->IsOk() && reply->GetFromMailbox() == COMM_MBXID_KPOST_CONTROL_MAILBOIX &&
           reply->Bytes().size() == sizeof(kpost_control_message_t);
}

/* A socket that its kernel host has ended stays readable and fails every read: the loop
 * says so once and then waits for the process to be stopped, the CLI still served. */
[[noreturn]] void ParkAfterHostLoss(int err) {
    fprintf(stderr, "cmdd: mailbox 0:0:%d is no longer served: the kernel host is gone (%s)\n",
            COMM_MBXID_NMS_CLID_REPLY, strerror(err));
    for (;;)
        pause();
}

[[noreturn]] void ClidReplyLoop() {
    for (;;) {
        ClidReplyMsg* reply = new ClidReplyMsg(0, 0, NMS_CLASS_TYPE_NO_ENTRY);
        if (reply->Receive() != 0 && reply->GetErrno() == EHOSTDOWN) {
            delete reply;
            ParkAfterHostLoss(EHOSTDOWN);
        }
        if (IsKpostAnswer(reply)) {
            uint16_t session, sequence;
            ClidKpostWaiter(&session, &sequence);
            reply->TakeAsKpostAnswer(session, sequence);
            ClidRouteReply(reply);
            continue;
        }
        switch (reply->GetOpType()) {
            case NMS_OPERATION_TYPE_GET_RESPONSE:
            case NMS_OPERATION_TYPE_SET_RESPONSE:
            case NMS_OPERATION_TYPE_CREATE_RESPONSE:
            case NMS_OPERATION_TYPE_DELETE_RESPONSE:
                ClidRouteReply(reply);
                break;
            case NMS_OPERATION_TYPE_ALARM_INDICATION:
                delete reply;
                break;
            case NMS_OPERATION_TYPE_CREATE_NOTIF:
            case NMS_OPERATION_TYPE_DELETE_NOTIF:
            case NMS_OPERATION_TYPE_AVC_NOTIF:
                cli_submit(ClidNotifyCallback, reply);
                delete reply;
                break;
            default:
                fprintf(stderr, "Got unexpected optype %d on class %d.\n", int(reply->GetOpType()),
                        int(reply->GetClassType()));
                ClidRouteReply(reply);
                break;
        }
    }
}

int main() {
    setvbuf(stderr, nullptr, _IOLBF, 0);
    RegisterGroups();
    g_EventCallback.m_pEventFunc = CliEventCBFunc;
    g_EventCallback.m_arg = nullptr;
    gClidReplyMbox = new (std::nothrow)
        UcommMailBox(COMM_MBXID_NMS_CLID_REPLY, UCOMM_LOW, nullptr, &g_EventCallback);
    if (!gClidReplyMbox) {
        fprintf(stderr, "Failed to create gClidReplyMbox.\n");
        return 1;
    }
    if (gClidReplyMbox->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) != 0) {
        int err = errno;
        delete gClidReplyMbox;
        gClidReplyMbox = nullptr;
        fprintf(stderr, "gClidReplyMbox.ActivateMailBox failed.\n");
        return StartupFailed("open mailbox", "0:0:" + std::to_string(COMM_MBXID_NMS_CLID_REPLY),
                             err);
    }
    gClidReplyMbox->SetReceiveBuffer(kReceiveBuffer);
    if (ClidCreatePidFile() != 0)
        return 1;
    if (cli_init() != 0)
        return StartupFailed("start the CLI server thread");
    ClidReplyLoop();
}
