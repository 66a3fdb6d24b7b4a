// The process core: mailbox, queue, main thread and routing.
#include "RogueApMgr.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <new>

#include "RapBssListMgr.h"
#include "RapIf80211Mgr.h"
#include "RapLogMgr.h"
#include "RapReportMgr.h"
#include "RapRogueMgr.h"
#include "RapVarsMgr.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_texts.h"

namespace Quor {

namespace {

CommRcvCallBackFunc g_RcvCallback;
CommEventCallBackFunc g_EventCallback;

const char kRogueLog[] = "/opt/quor/var/log/rogueap.log";

// The six table managers, for the pending-request ageing.
RapMgrBase* const* TableManagers() {
    static RapMgrBase* const all[] = {GetRapVarsMgr(),  GetRapReportMgr(),  GetRapAclMgr(),
                                      GetRapBlockMgr(), GetRapIf80211Mgr(), GetRapRogueMgr(),
                                      nullptr};
    return all;
}

}  // namespace

RogueApMgr* RogueApMgr::Instance() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::Instance - ENTER");
    static RogueApMgr* mgr = new (std::nothrow) RogueApMgr();
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::Instance - EXIT");
    return mgr;
}

RogueApMgr::~RogueApMgr() {
    delete m_pMailBox;
    for (NmsMailboxMsg* m : m_Queue)
        delete m;
}

int RogueApMgr::Run() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::Run - ENTER");
    g_RcvCallback.m_pRcvFunc = MailboxMsgCallback;
    g_RcvCallback.m_arg = this;
    g_EventCallback.m_pEventFunc = MailboxEventCallback;
    g_EventCallback.m_arg = this;
    m_pMailBox = new (std::nothrow)
        UcommMailBox(COMM_MBXID_ROGUEAP, UCOMM_LOW, &g_RcvCallback, &g_EventCallback);
    if (m_pMailBox == nullptr) {
        RAP_ERROR("RogueApMgr::Run - failed to create mailbox");
        fprintf(stderr, "rogued: cannot create mailbox %d\n", COMM_MBXID_ROGUEAP);
        return QRET_FAILED;
    }
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::Run - mailbox succesfully created");
    int32_t rc = m_pMailBox->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR);
    if (rc != 0) {
        delete m_pMailBox;
        m_pMailBox = nullptr;
        RAP_ERROR("RogueApMgr::ThreadMain - failed to activate mailbox");
        fprintf(stderr, "rogued: cannot activate mailbox %d (result %d)\n", COMM_MBXID_ROGUEAP, rc);
        return rc;
    }
    // This node's address, for the senders' check.
    sockaddr_quor_kpost own{};
    socklen_t ownLength = sizeof own;
    if (getsockname(m_pMailBox->GetMailBoxFd(), reinterpret_cast<sockaddr*>(&own), &ownLength) ==
        0) {
        m_OwnNode = own.smk_node;
        m_OwnInstance = own.smk_node_instance;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        RAP_ERROR("RogueApMgr::Run - failed to initialize thread attribute struct");
        return QRET_FAILED;
    }
    rc = pthread_create(&m_MainThread, &attr, MainThread, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        RAP_ERROR("RogueApMgr::Run - failed to create thread (status=%d)", rc);
        fprintf(stderr, "rogued: cannot start the main thread: %s\n", strerror(rc));
        return QRET_FAILED;
    }
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::Run - main thread started");
    // pause() with SIGTERM let through here only (main blocked it before any thread
    // started), so that the signal ends this wait and not another thread's.
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    sigdelset(&mask, SIGTERM);
    sigsuspend(&mask);
    return 0;
}

void RogueApMgr::InitManagers() {
    UcommMailBox* box = m_pMailBox;
    struct Step {
        int (*init)(UcommMailBox*);
        const char* error;
    };
    static const Step steps[] = {
        {[](UcommMailBox* b) { return GetRapLogMgr()->Init(b, kRogueLog); },
         "RogueApMgr::%s -> Unable to initialize RapLogMgr."},
        {[](UcommMailBox* b) { return GetRapVarsMgr()->Init(b); },
         "RogueApMgr::%s -> Unable to initialize RapVarsMgr."},
        {[](UcommMailBox* b) { return GetRapReportMgr()->Init(b); },
         "RogueApMgr::%s -> Unable to initialize RapReportMgr."},
        {[](UcommMailBox* b) { return GetRapAclMgr()->Init(b); },
         "RogueApMgr::%s -> Unable to initialize RapAclMgr."},
        {[](UcommMailBox* b) { return GetRapBlockMgr()->Init(b); },
         "RogueApMgr::%s -> Unable to initialize RapBlockMgr."},
        {[](UcommMailBox* b) { return GetRapIf80211Mgr()->Init(b); },
         "RogueApMgr::%s -> Unable to initialize RapIf80211Mgr."},
        {[](UcommMailBox* b) { return GetRapRogueMgr()->Init(b); },
         "RogueApMgr::%s -> Unable to initialize RapRogueMgr."},
    };
    for (const Step& s : steps)
        if (s.init(box) != 0)
            RAP_ERROR(s.error, "ThreadMain");
}

void RogueApMgr::AgePendingRequests() {
    for (RapMgrBase* const* m = TableManagers(); *m; ++m)
        (*m)->AgePending();
}

void* RogueApMgr::MainThread(void* arg) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::ThreadMain - ENTER");
    RogueApMgr* self = static_cast<RogueApMgr*>(arg);
    if (self == nullptr) {
        RAP_ERROR("Unable to locate RogueApMgr instance, RogueApMgr::%s abort", "ThreadMain");
        return nullptr;
    }
    self->InitManagers();
    // The forwarded requests age once per 5 of the daemon's seconds, however often
    // messages wake the thread.
    const auto agePeriod = std::chrono::milliseconds(5 * RapSecondMs());
    auto lastAgeing = std::chrono::steady_clock::now();
    for (;;) {
        self->WaitForEvent(agePeriod);
        self->ProcessMessageQueue();
        auto now = std::chrono::steady_clock::now();
        if (now - lastAgeing >= agePeriod) {
            lastAgeing = now;
            self->AgePendingRequests();
        }
    }
    return nullptr;
}

int RogueApMgr::WaitForEvent(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_QueueLock);
    if (timeout.count() == 0) {
        m_WakeUp.wait(lock, [&] { return !m_Queue.empty(); });
        return 0;
    }
    bool woken = m_WakeUp.wait_for(lock, timeout, [&] { return !m_Queue.empty(); });
    return woken ? 0 : ETIMEDOUT;
}

void RogueApMgr::MailboxMsgCallback(void* arg, int16_t localMbx, int16_t nodeType,
                                    int16_t nodeInstance, int16_t fromMbx, UcommMailBoxMsg* msg) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::MailboxMsgCallback - ENTER");
    RAP_TRACE(RAP_TR_MESSAGING, "RogueApMgr::MsgCallback - Sender: %d-%d Mbx: %d MsgLen=%d",
              nodeType, nodeInstance, fromMbx, msg ? static_cast<int>(msg->GetDataLen()) : 0);
    RogueApMgr* self = static_cast<RogueApMgr*>(arg);
    if (self == nullptr) {
        RAP_ERROR(
            "Unable to locate RogueApMgr instance, RogueApMgr::%s discard the mailbox messages",
            "MailboxMsgCallback");
        delete msg;
        return;
    }
    NmsMailboxMsg* wrapped =
        new (std::nothrow) NmsMailboxMsg(localMbx, nodeType, nodeInstance, fromMbx, msg);
    if (wrapped == nullptr) {
        delete msg;
        return;
    }
    self->PostMessageToThread(wrapped);
}

void RogueApMgr::MailboxEventCallback(void*, int16_t, EventType_t, UserCommStatus_t) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::MailboxEventCallback - ENTER");
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RogueApMgr::MailboxEventCallback - EXIT");
}

void RogueApMgr::PostMessageToThread(NmsMailboxMsg* msg) {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_Queue.push_back(msg);
    if (m_Queue.size() > 1) {
        // The main thread is already due to drain the queue.
        RAP_TRACE(RAP_TR_MESSAGING, "RogueApMgr::PostMessageToThread - MbxMsgQueueSize=%d",
                  static_cast<int>(m_Queue.size()));
        return;
    }
    m_WakeUp.notify_one();
    RAP_TRACE(RAP_TR_MESSAGING,
              "RogueApMgr::PostMessageToThread - New msg posted to the RogueApMgr thread");
}

void RogueApMgr::ProcessMessageQueue() {
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        RAP_TRACE(RAP_TR_MESSAGING, "RogueApMgr::ProcessMessageQueue - %d message(s) to process",
                  static_cast<int>(m_Queue.size()));
    }
    for (;;) {
        NmsMailboxMsg* msg;
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            if (m_Queue.empty())
                return;
            msg = m_Queue.front();
            m_Queue.pop_front();
        }
        const int16_t from = msg->GetRemoteMbxId();
        const bool agent = from == COMM_MBXID_NMS_CONFIG_MANAGER ||
                           from == COMM_MBXID_NMS_STATE_MANAGER ||
                           from == COMM_MBXID_NMS_STATE_MANAGER_COMMAND;
        // The agent's mailboxes of this node only.
        if (agent && IsLocalAddress(m_OwnNode, m_OwnInstance, msg->GetRemoteNodeType(),
                                    msg->GetRemoteNodeInstance()))
            ProcessConfigMgrMsg(msg);
        else
            RAP_ERROR("RogueApMgr::ProcessMessageQueue - unexpected message");
        delete msg;
    }
}

void RogueApMgr::ProcessConfigMgrMsg(NmsMailboxMsg* msg) {
    if (msg == nullptr) {
        RAP_ERROR("RogueApMgr::%s -> null parameters", "ProcessConfigMgrMsg");
        return;
    }
    if (msg->GetPayload() == nullptr || msg->GetPayloadLen() == 0) {
        RAP_ERROR("RogueApMgr::%s -> Mailbox message is corrupted", "ProcessConfigMgrMsg");
        return;
    }
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, msg->GetPayload(), msg->GetPayloadLen());
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    if (NmsBufPos(&buf) > NmsBufSize(&buf)) {
        RAP_ERROR("RogueApMgr::%s -> Mailbox message is corrupted", "ProcessConfigMgrMsg");
        return;
    }
    RAP_TRACE(RAP_TR_MESSAGING, "RogueApMgr::ProcessConfigMgr - Sender: %d-%d Mbx: %s %d %d %d %d",
              msg->GetRemoteNodeType(), msg->GetRemoteNodeInstance(),
              comm_get_mbx_name(msg->GetRemoteMbxId()), hdr.m_OperationType, hdr.m_OpStatus,
              hdr.m_Id.m_ClassType, hdr.m_Id.m_InstanceId);
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_NO_OPERATION) {
        RAP_TRACE(RAP_TR_PROCESSING,
                  "RogueApMgr::ProcessConfigMgr - CfgAgent has been restarted, download "
                  "provisioning data");
        GetRapVarsMgr()->SendGetRequest();
        GetRapAclMgr()->SendGetAllRequest();
        GetRapBlockMgr()->SendGetAllRequest();
        GetRapIf80211Mgr()->SendGetAllRequest();
        return;
    }
    int rc;
    switch (hdr.m_Id.m_ClassType) {
        case NMS_CLASS_TYPE_ROGUEAP_VARS:
            RAP_TRACE(RAP_TR_PROCESSING, "RogueApMgr::ProcessConfigMgrMsg - ROGUEAP VARS");
            rc = GetRapVarsMgr()->ProcessMsg(*msg, hdr, buf);
            break;
        case NMS_CLASS_TYPE_AP_ASSIGNED:
        case NMS_CLASS_TYPE_AP_DISCOVERED:
        case NMS_CLASS_TYPE_AP_SIBLING:
            if (hdr.m_OperationType != NMS_OPERATION_TYPE_FLUSH &&
                hdr.m_OperationType != NMS_OPERATION_TYPE_GET_RESPONSE) {
                RAP_ERROR("RogueApMgr::ProcessConfigMgrMsg - AP REPORT operation not supported ");
                return;
            }
            RAP_TRACE(RAP_TR_PROCESSING, "RogueApMgr::ProcessConfigMgrMsg - AP REPORT FLUSH ");
            rc = GetRapReportMgr()->ProcessMsg(*msg, hdr, buf);
            break;
        case NMS_CLASS_TYPE_IF_802_11_ENTRY:
            RAP_TRACE(RAP_TR_PROCESSING, "RogueApMgr::%s - IF_802_11_ENTY", "ProcessConfigMgrMsg");
            rc = GetRapIf80211Mgr()->ProcessMsg(*msg, hdr, buf);
            break;
        case NMS_CLASS_TYPE_ROGUEAP_ACL_ENTRY:
            RAP_TRACE(RAP_TR_PROCESSING, "RogueApMgr::ProcessConfigMgrMsg - ROGUEAP ACL ENTRY");
            rc = GetRapAclMgr()->ProcessMsg(*msg, hdr, buf);
            break;
        case NMS_CLASS_TYPE_ROGUEAP_BLOCK_ENTRY:
            RAP_TRACE(RAP_TR_PROCESSING, "RogueApMgr::ProcessConfigMgrMsg - ROGUEAP BLOCK ENTRY");
            rc = GetRapBlockMgr()->ProcessMsg(*msg, hdr, buf);
            break;
        default:
            RAP_TRACE(RAP_TR_PROCESSING, "RogueApMgr::ProcessConfigMgrMsg - Unknown class type %d",
                      hdr.m_Id.m_ClassType);
            rc = QRET_FAILED;
            break;
    }
    if (rc != 0)
        RAP_ERROR("RogueApMgr - process class type %d failed. RetCode = %d", hdr.m_Id.m_ClassType,
                  rc);
}

}  // namespace Quor
