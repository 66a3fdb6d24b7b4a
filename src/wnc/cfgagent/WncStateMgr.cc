// The state manager: mailboxes 98 and 119, its two queues and its thread.
#include "WncStateMgr.h"

#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>

#include "CfgAgent.h"
#include "WncCmBase.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "cfg_modules.h"
#include "mailbox_intake.h"
#include "util/startup_error.h"
#include "wnc/db/nos.h"

namespace Quor {

namespace {
uint32_t g_DropCount = 0;  // messages the receive callback refused
}

WncStateMgr::WncStateMgr() {
    if (pthread_mutex_init(&m_rcvStateMbxMsgQueueMutex, nullptr) != 0 ||
        pthread_mutex_init(&m_CounterMutex, nullptr) != 0)
        exit(0);
    m_Valid = 1;
}

WncStateMgr* WncStateMgr::Instance() {
    static WncStateMgr* instance = new WncStateMgr();
    return instance->m_Valid ? instance : nullptr;
}

int WncStateMgr::Run(short reportId, short commandId) {
    m_RcvCallback.m_pRcvFunc = &WncStateMgr::MailboxMsgCallback;
    m_RcvCallback.m_arg = this;
    m_EventCallback.m_pEventFunc = &WncStateMgr::MailboxEventCallback;
    m_EventCallback.m_arg = this;
    m_pReportMailbox =
        new (std::nothrow) UcommMailBox(reportId, UCOMM_LOW, &m_RcvCallback, &m_EventCallback);
    if (m_pReportMailbox == nullptr) {
        CFG_ERROR("WncStateMgr::%s - failed to create mailbox - EXIT", "Run");
        return QRET_NO_MEMORY;
    }
    int32_t r = m_pReportMailbox->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR);
    if (r != 0) {
        StartupFailed("open mailbox", "0:0:" + std::to_string(reportId), errno);
        CFG_ERROR("WncStateMgr::%s - failed to activate StateMgr mailbox - EXIT", "Run");
        return r;
    }
    m_pReportMailbox->SetReceiveBuffer(10000000);
    m_pCommandMailbox =
        new (std::nothrow) UcommMailBox(commandId, UCOMM_LOW, &m_RcvCallback, &m_EventCallback);
    if (m_pCommandMailbox == nullptr) {
        CFG_ERROR("WncStateMgr::Run - failed to create mailbox");
        return QRET_NO_MEMORY;
    }
    r = m_pCommandMailbox->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR);
    if (r != 0) {
        StartupFailed("open mailbox", "0:0:" + std::to_string(commandId), errno);
        CFG_ERROR("WncStateMgr::ThreadMain - failed to activate StateCmdQ mailbox");
        return r;
    }
    m_pCommandMailbox->SetReceiveBuffer(10000000);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        CFG_ERROR("WncStateMgr::%s - failed to initialize thread attribute struct", "Run");
        return QRET_HOST_FAILED;
    }
    int rc = pthread_create(&m_Thread, &attr, &WncStateMgr::ThreadMain, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        CFG_ERROR("WncStateMgr::%s - failed to create thread (status=%d)  - EXIT", "Run", rc);
        return QRET_HOST_FAILED;
    }
    return 0;
}

void WncStateMgr::CloseMailboxes() {
    delete m_pCommandMailbox;
    m_pCommandMailbox = nullptr;
    delete m_pReportMailbox;
    m_pReportMailbox = nullptr;
}

void WncStateMgr::Terminate() {
    m_StopIt = true;
    m_WakeUp.Notify();
}

void* WncStateMgr::ThreadMain(void*) {
    WncStateMgr* self = Instance();
    if (self == nullptr) {
        CFG_ERROR("Unable to locate WncStateMgr instance, WncStateMgr::%s abort", "ThreadMain");
        return nullptr;
    }
    int slot = RegisterChildThread(pthread_self(), CFGAGENT_STATE_MGR);
    SetChildSignalsBlocking();
    AgentLogAppend("CfgAgent State Manager PID : " + std::to_string(getpid()) + "\n");
    Nos::instance().Attach();
    for (const ModuleEntry& e : StateModules()) {
        if (e.module->Init(self->m_pReportMailbox) != 0)
            CFG_ERROR("WncStateMgr::%s -> Unable to initialize %s", "ThreadMain", e.tail);
    }
    while (!self->StopIt()) {
        self->WaitForNewMessage();
        self->ProcessMessageQueue();
    }
    DeregisterChildThread(slot);
    return nullptr;
}

void WncStateMgr::MailboxMsgCallback(void*, int16_t localMailbox, int16_t senderNodeType,
                                     int16_t senderInstance, int16_t senderMailbox,
                                     UcommMailBoxMsg* message) {
    WncStateMgr* self = Instance();
    if (self == nullptr) {
        CFG_ERROR(
            "Unable to locate WncStateMgr instance, WncStateMgr::%s discard the mailbox "
            "messages",
            "MailboxMsgCallback");
        delete message;
        return;
    }
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    bool haveHeader = message != nullptr &&
                      ReadMessageHeader(message->GetMsgPtr(), message->GetDataLen(), buf, hdr);
    self->MutexLock();
    size_t reports = self->m_ReportQueue.size();
    if (reports > kQueueLimit &&
        ((haveHeader && hdr.m_MoreFlag != 0) || senderMailbox == MBX_COORD)) {
        delete message;
        self->MutexUnlock();
        if (g_DropCount > 4095) {
            ++g_DropCount;
            CFG_ERROR("WncStateMgr::%s -> Drop [%d]th message by PEND_QUEUE_THRESHOLD overflow",
                      "MailboxMsgCallback", static_cast<int>(g_DropCount));
            g_DropCount = 0;
        } else {
            ++g_DropCount;
        }
        return;
    }
    self->MutexUnlock();
    auto* m = new (std::nothrow)
        NmsMailboxMsg(localMailbox, senderNodeType, senderInstance, senderMailbox, message);
    if (m == nullptr) {
        delete message;
        return;
    }
    UcommMailBox* box =
        localMailbox == MBX_STATE_COMMAND ? self->m_pCommandMailbox : self->m_pReportMailbox;
    if (!TakeIncoming(box, *m, "State manager")) {
        delete m;
        return;
    }
    self->PostMessageToStateMgrThread(m);
}

void WncStateMgr::MailboxEventCallback(void*, int16_t mailbox, EventType_t event,
                                       UserCommStatus_t status) {
    CFG_TRACE(NMS_TRFLG, "WncStateMgr::%s -> mbx %d event %d status %x", "MailboxEventCallback",
              mailbox, static_cast<int>(event), static_cast<unsigned>(status));
}

void WncStateMgr::PostMessageToStateMgrThread(NmsMailboxMsg* m) {
    static const char* kFn = "PostMessageToStateMgrThread";
    if (m == nullptr || m->GetPayload() == nullptr || m->GetPayloadLen() == 0) {
        CFG_ERROR("WncStateMgr::%s -> Corrupted mailbox message received", kFn);
        delete m;
        return;
    }
    bool command = m->GetLocalMbxId() == MBX_STATE_COMMAND;
    std::deque<NmsMailboxMsg*>& target = command ? m_CommandQueue : m_ReportQueue;
    MutexLock();
    if (m_CommandQueue.empty() && m_ReportQueue.empty()) {
        target.push_back(m);
        MutexUnlock();
        if (m_WakeUp.Notify() != 0)
            CFG_ERROR(
                "WncStateMgr::%s -> Unable to send signal to wakeup the WncStateMgr to "
                "receive incoming message. RetCode = %d",
                kFn, -1);
        return;
    }
    size_t c = m_CommandQueue.size();
    size_t r = m_ReportQueue.size();
    if (target.size() > kQueueLimit) {
        delete m;
        MutexUnlock();
        CFG_TRACE(NMS_TRFLG,
                  "WncStateMgr::%s -> Discard message by PENDING_REQUESTS_THRESHOLD[%d] overflow",
                  kFn, static_cast<int>(kQueueLimit));
        return;
    }
    target.push_back(m);
    MutexUnlock();
    if (m_WakeUp.Notify() != 0)
        CFG_ERROR("WncStateMgr::%s -> Unable to send signal to wake up again", kFn);
    if (c > 1024 || r > 1024)
        sched_yield();
}

void WncStateMgr::WaitForNewMessage() {
    SetStateMGRRunning(0);
    MutexLock();
    bool have = !m_CommandQueue.empty() || !m_ReportQueue.empty();
    MutexUnlock();
    if (have)
        return;
    if (m_WakeUp.Wait(Periods().queueWaitTicks * Periods().tickMs) != 0)
        CFG_TRACE(NMS_TRFLG, "WncStateMgr::%s -> wait timed out", "WaitForNewMessage");
}

void WncStateMgr::ProcessMessageQueue() {
    while (!StopIt()) {
        SetStateMGRRunning(0);
        NmsMailboxMsg* cmd = nullptr;
        NmsMailboxMsg* rep = nullptr;
        MutexLock();
        if (m_CommandQueue.empty() && m_ReportQueue.empty()) {
            MutexUnlock();
            return;
        }
        if (!m_CommandQueue.empty()) {
            cmd = m_CommandQueue.front();
            m_CommandQueue.pop_front();
        }
        if (!m_ReportQueue.empty()) {
            rep = m_ReportQueue.front();
            m_ReportQueue.pop_front();
        }
        MutexUnlock();
        if (cmd != nullptr) {
            ProcessMbxMsg(cmd);
            delete cmd;
        }
        if (rep != nullptr) {
            ProcessMbxMsg(rep);
            delete rep;
        }
    }
}

void WncStateMgr::ProcessMbxMsg(NmsMailboxMsg* m) {
    if (m != nullptr)
        DecodeNmsMsg(m);
}

void WncStateMgr::DecodeNmsMsg(NmsMailboxMsg* m) {
    static const char* kFn = "DecodeNmsMsg";
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    if (!ReadRequestHeader(m, "WncStateMgr", kFn, buf, hdr))
        return;
    uint32_t cls = hdr.m_Id.m_ClassType;
    m_LastClassType = cls;
    m_LastOperationType = hdr.m_OperationType;
    m_LastMailboxId = static_cast<uint16_t>(m->GetRemoteMbxId());
    ++m_MessageCount;
    CFG_TRACE(NMS_RXMSG_TRFLG, "SM-Rx[%d] Mbx=%s[%d] Op=%d C=%d[%d] [M=%d]",
              static_cast<int>(m_MessageCount), MbxName(m->GetRemoteMbxId()), m->GetRemoteMbxId(),
              static_cast<int>(hdr.m_OperationType), static_cast<int>(cls), static_cast<int>(cls),
              hdr.m_MoreFlag);
    if (hdr.m_Version != NMS_MSG_HDR_VERSION) {
        CFG_ERROR(
            "WncStateMgr - Incoming message %d with version %d OperType %d from mbx %d has "
            "been dropped. Expected version = %d, Start Version = %d",
            static_cast<int>(cls), hdr.m_Version, static_cast<int>(hdr.m_OperationType),
            m->GetRemoteMbxId(), NMS_MSG_HDR_VERSION, 6);
        return;
    }
    if (!RecordCountFits(hdr, "WncStateMgr", kFn)) {
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_CORRUPTED_DATA);
        return;
    }
    WncCmBase* module = StateModuleForClass(cls);
    if (module == nullptr) {
        CFG_TRACE(NMS_TRFLG, "WncStateMgr::%s - Unknown class type %d", kFn, static_cast<int>(cls));
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_UNSUPPORTED);
        return;
    }
    if (module->GetLocalMailBox() == nullptr) {
        SendResponse(*m, hdr, NMS_OPERATION_STATUS_OTHER_ERROR);
        return;
    }
    // As the configuration manager's: what a change sends waits for its commit.
    RequestCommits commits(hdr.m_OperationType);
    int r = module->ProcessMsg(*m, hdr, buf);
    commits.End();
    if (r != 0 && r != QRET_NO_ENTRY) {
        const char* ct = ToString(static_cast<NmsClassType_t>(cls));
        const char* ot = ToString(hdr.m_OperationType);
        CFG_ERROR("WncStateMgr::%s - Class=%s[%d] OP=%s[%d] failed. RetCode = %x", kFn,
                  ct ? ct : "?", static_cast<int>(cls), ot ? ot : "?",
                  static_cast<int>(hdr.m_OperationType), static_cast<unsigned>(r));
    }
}

int WncStateMgr::SendResponse(NmsMailboxMsg& request, _nms_message_header_t& header,
                              _NmsOperationStatus_t status) {
    return SendHeaderAnswer(m_pReportMailbox, request, header, status, "WncStateMgr");
}

uint32_t WncStateMgr::GetNextAvailSeqNumber() {
    return (m_TransactionCounter.fetch_add(1) + 1) & 0x0FFF;
}

void WncStateMgr::RemoveOutstandingApReportMsg() {
    MutexLock();
    if (!m_ReportQueue.empty()) {
        CFG_ERROR("WncStateMgr::%s -> removing %d queued AP reports",
                  "RemoveOutstandingApReportMsg", static_cast<int>(m_ReportQueue.size()));
        for (auto* m : m_ReportQueue)
            delete m;
        m_ReportQueue.clear();
    }
    MutexUnlock();
}

void WncStateMgr::SetStateMGRRunning(uint16_t value) {
    pthread_mutex_lock(&m_CounterMutex);
    m_Running = value;
    pthread_mutex_unlock(&m_CounterMutex);
}

void WncStateMgr::MutexLock() {
    if (pthread_mutex_lock(&m_rcvStateMbxMsgQueueMutex) != 0)
        CFG_ERROR("WncStateMgr::%s -> lock failed", "MutexLock");
}

void WncStateMgr::MutexUnlock() {
    if (pthread_mutex_unlock(&m_rcvStateMbxMsgQueueMutex) != 0)
        CFG_ERROR("WncStateMgr::%s -> unlock failed", "MutexUnlock");
}

}  // namespace Quor
