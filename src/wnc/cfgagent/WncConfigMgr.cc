// The configuration manager: object, start, queues, the manager thread's loop, the
// transaction counter and the audit pacing.
#include "WncConfigMgr.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include <new>
#include <string>

#include "agent_common.h"
#include "agent_periods.h"
#include "answer_pacing.h"
#include "cfg_module_headers.h"
#include "cfg_modules.h"
#include "comm/comm_mailbox_ids.h"
#include "comm/kpost.h"
#include "local_senders.h"
#include "mailbox_intake.h"
#include "remote_admission.h"
#include "sender_lines.h"
#include "util/startup_error.h"

namespace Quor {

namespace {
// How long the manager thread looks for the next message before it sleeps.
constexpr std::chrono::microseconds kQueueSpin{100};
// True on the thread that runs the periodic audit, while it does.
thread_local bool t_InPeriodicAudit = false;
}  // namespace

void AppendAuditLine(char* buffer, const char* text) {
    if (buffer == nullptr || text == nullptr)
        return;
    size_t used = strnlen(buffer, WncConfigMgr::kSyslogBufferSize - 1);
    size_t room = WncConfigMgr::kSyslogBufferSize - 1 - used;
    size_t n = strnlen(text, room);
    memcpy(buffer + used, text, n);
    buffer[used + n] = 0;
}

WncConfigMgr::WncConfigMgr() {
    memset(m_SyslogBuffer, 0, sizeof m_SyslogBuffer);
    memset(m_AuditThreadLine, 0, sizeof m_AuditThreadLine);
    if (pthread_mutex_init(&m_QueueMutex, nullptr) != 0 ||
        pthread_mutex_init(&m_CounterMutex, nullptr) != 0)
        exit(0);
    m_Valid = 1;
}

WncConfigMgr* WncConfigMgr::Instance() {
    static WncConfigMgr* instance = new WncConfigMgr();
    return instance->m_Valid ? instance : nullptr;
}

uint32_t WncConfigMgr::Run(uint16_t configMailbox, uint16_t stationMailbox) {
    uint32_t r = OpenMailboxes(configMailbox, stationMailbox);
    if (r != 0)
        return r;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        CFG_ERROR("WncConfigMgr::Run - failed to initialize thread attribute struct");
        return static_cast<uint32_t>(QRET_HOST_FAILED);
    }
    int rc = pthread_create(&m_Thread, &attr, &WncConfigMgr::ThreadMain, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        CFG_ERROR("WncConfigMgr::Run - failed to create thread (status=%d)", rc);
        return static_cast<uint32_t>(QRET_HOST_FAILED);
    }
    return 0;
}

uint32_t WncConfigMgr::OpenMailboxes(uint16_t configMailbox, uint16_t stationMailbox) {
    m_UpgradeInProgress = 0;
    m_RcvCallback.m_pRcvFunc = &WncConfigMgr::MailboxMsgCallback;
    m_RcvCallback.m_arg = this;
    m_EventCallback.m_pEventFunc = &WncConfigMgr::MailboxEventCallback;
    m_EventCallback.m_arg = this;

    m_pConfigMailbox = new (std::nothrow) UcommMailBox(static_cast<int16_t>(configMailbox),
                                                       UCOMM_LOW, &m_RcvCallback, &m_EventCallback);
    if (m_pConfigMailbox == nullptr) {
        CFG_ERROR("WncConfigMgr::Run - failed to create mailbox");
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    }
    int32_t r = m_pConfigMailbox->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR);
    if (r != 0) {
        StartupFailed("open mailbox", "0:0:" + std::to_string(configMailbox), errno);
        CFG_ERROR("WncConfigMgr::ThreadMain - failed to activate mailbox");
        return static_cast<uint32_t>(r);
    }
    m_pConfigMailbox->SetReceiveBuffer(10000000);
    PaceAnswersOf(m_pConfigMailbox);

    m_pStationMailbox = new (std::nothrow) UcommMailBox(
        static_cast<int16_t>(stationMailbox), UCOMM_LOW, &m_RcvCallback, &m_EventCallback);
    if (m_pStationMailbox == nullptr) {
        CFG_ERROR("WncConfigMgr::Run - failed to create mailbox");
        return static_cast<uint32_t>(QRET_NO_MEMORY);
    }
    r = m_pStationMailbox->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR);
    if (r != 0) {
        StartupFailed("open mailbox", "0:0:" + std::to_string(stationMailbox), errno);
        CFG_ERROR("WncConfigMgr::ThreadMain - failed to activate Station mailbox");
        return static_cast<uint32_t>(r);
    }
    m_pStationMailbox->SetReceiveBuffer(10000000);
    PaceAnswersOf(m_pStationMailbox);
    return 0;
}

void WncConfigMgr::CloseMailboxes() {
    delete m_pStationMailbox;
    m_pStationMailbox = nullptr;
    delete m_pConfigMailbox;
    m_pConfigMailbox = nullptr;
}

void WncConfigMgr::MailboxMsgCallback(void*, int16_t localMailbox, int16_t senderNodeType,
                                      int16_t senderInstance, int16_t senderMailbox,
                                      UcommMailBoxMsg* message) {
    WncConfigMgr* self = Instance();
    if (self == nullptr) {
        CFG_ERROR(
            "Unable to locate WncConfigMgr instance, WncConfigMgr::%s discard the "
            "mailbox messages",
            "MailboxMsgCallback");
        delete message;
        return;
    }
    auto* m = new (std::nothrow)
        NmsMailboxMsg(localMailbox, senderNodeType, senderInstance, senderMailbox, message);
    if (m == nullptr) {
        delete message;
        return;
    }
    UcommMailBox* box = self->m_pStationMailbox != nullptr &&
                                localMailbox == self->m_pStationMailbox->GetMailBoxId()
                            ? self->m_pStationMailbox
                            : self->m_pConfigMailbox;
    if (!TakeIncoming(box, *m, "Configuration manager", false)) {
        delete m;
        return;
    }
    self->PostMessageToConfigMgrThread(m);
}

void WncConfigMgr::MailboxEventCallback(void*, int16_t mailbox, EventType_t event,
                                        UserCommStatus_t status) {
    CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncConfigMgr::%s -> mbx %d event %d status %x",
              "MailboxEventCallback", mailbox, static_cast<int>(event),
              static_cast<unsigned>(status));
}

bool WncConfigMgr::IsStationClass(uint32_t cls) {
    switch (cls) {
        case 38:
        case 98:
        case 109:
        case 110:
        case 111:
        case 112:
        case 113:
        case 114:
            return true;
        default:
            return false;
    }
}

namespace {
// Whether the operation is a request, which its sender asks again when it is not answered
// in time; answers, notifications and the rest are sent once.
bool IsRequestOperation(uint32_t operation) {
    switch (operation) {
        case NMS_OPERATION_TYPE_GET_REQUEST:
        case NMS_OPERATION_TYPE_GET_NEXT_REQUEST:
        case NMS_OPERATION_TYPE_GET_ALL_REQUEST:
        case NMS_OPERATION_TYPE_SET_REQUEST:
        case NMS_OPERATION_TYPE_ACTION:
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_FLUSH:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
            return true;
        default:
            return false;
    }
}

// The mailboxes of the agent's own managers.
bool IsAgentMailbox(int16_t mailbox) {
    switch (mailbox) {
        case COMM_MBXID_NMS_CONFIG_MANAGER:
        case COMM_MBXID_NMS_STAT_MANAGER:
        case COMM_MBXID_NMS_ALARM_HANDLER:
        case COMM_MBXID_NMS_STATE_MANAGER:
        case COMM_MBXID_NMS_STATE_MANAGER_COMMAND:
        case COMM_MBXID_NMS_STATION_MANAGER:
            return true;
        default:
            return false;
    }
}
}  // namespace

void WncConfigMgr::PostMessageToConfigMgrThread(NmsMailboxMsg* m) {
    static const char* kFn = "PostMessageToConfigMgrThread";
    if (m == nullptr || m->GetPayload() == nullptr || m->GetPayloadLen() == 0) {
        CFG_ERROR("WncConfigMgr::%s -> Corrupted mailbox message received", kFn);
        delete m;
        return;
    }
    // The class and operation sit at the same places in both header forms.
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    bool haveHeader = ReadMessageHeader(m->GetPayload(), m->GetPayloadLen(), buf, hdr);
    uint32_t cls = haveHeader ? static_cast<uint32_t>(hdr.m_Id.m_ClassType) : 0;
    if (haveHeader && m->GetRemoteMbxId() == MBX_WNCREG && cls == 38 &&
        (hdr.m_OperationType == NMS_OPERATION_TYPE_AVC_NOTIF ||
         hdr.m_OperationType == NMS_OPERATION_TYPE_DELETE_NOTIF))
        WncStationMain::Instance()->IncrementMsgReceivedCnt();
    // Discovery and heartbeat payloads carry no header: never station messages, nor
    // requests.
    bool headerless = m->GetRemoteMbxId() == MBX_DISCOVERY || m->GetRemoteMbxId() == MBX_HEARTBEAT;
    bool fromHere = (m->GetRemoteNodeType() == 0 && m->GetRemoteNodeInstance() == 0) ||
                    IsLocalSender(m->GetRemoteNodeType(), m->GetRemoteNodeInstance());
    // Another node gets no further than this with what is not its to send.
    if (!fromHere && !AdmitsFromNode(m->GetLocalMbxId(), m->GetRemoteNodeType(),
                                     m->GetRemoteMbxId(), haveHeader ? &hdr : nullptr)) {
        m_Refused++;
        RefuseFromNode(m->GetLocalMbxId() == MBX_STATION ? m_pStationMailbox : m_pConfigMailbox, *m,
                       haveHeader ? &hdr : nullptr);
        delete m;
        return;
    }
    bool station = haveHeader && !headerless && IsStationClass(cls);
    bool request =
        haveHeader && !headerless && IsRequestOperation(static_cast<uint32_t>(hdr.m_OperationType));
    bool local = request && fromHere;
    // The agent's own managers (the alarm handler's state of an AP, ...) ask once: their
    // requests are events, never discarded.
    if (local && IsAgentMailbox(m->GetRemoteMbxId()))
        request = local = false;
    bool operatorRequest = local && !station;
    bool answer = haveHeader && !headerless && !station &&
                  IsAnswerOperation(static_cast<uint32_t>(hdr.m_OperationType));

    pthread_mutex_lock(&m_QueueMutex);
    // This node's own clients' configuration requests take the operators' turn once a few
    // events wait ahead of them; behind a short queue they keep their place, so a request
    // sees what was sent before it.
    // One of them still behind the events keeps the later ones behind it.
    std::deque<Queued>& queue =
        station  ? m_StationQueue
        : answer ? m_AnswerQueue
                 : (operatorRequest && m_OperatorRequestsInConfig == 0 &&
                            (!m_OperatorQueue.empty() || m_ConfigQueue.size() >= kOperatorTurnAbove)
                        ? m_OperatorQueue
                        : m_ConfigQueue);
    size_t c = m_ConfigRequests;
    size_t s = m_StationRequests;
    if (request &&
        ((!station && c > kConfigDiscardAbove) || (station && s > kStationDiscardAbove))) {
        CFG_ERROR(
            "WncConfigMgr::%s -> Number of incoming messages(%d:%d) in config queue is "
            "exceeded threshold (%d)",
            kFn, static_cast<int>(c), static_cast<int>(s), static_cast<int>(kConfigDiscardAbove));
        delete m;
        pthread_mutex_unlock(&m_QueueMutex);
        CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                  "WncConfigMgr::%s -> Discard message by QUEUE_THRESHOLD[4096] overflow", kFn);
        m_Discarded++;
        return;
    }
    const uint32_t node =
        fromHere ? 0 : SenderKey(m->GetRemoteNodeType(), m->GetRemoteNodeInstance());
    if (node != 0) {
        NodeShare& share = m_NodeShares[node];
        if ((answer ? share.answers : share.others) >= (answer ? kNodeAnswerShare : kNodeShare)) {
            if (share.shed++ == 0)
                LogShed(node, 0);
            pthread_mutex_unlock(&m_QueueMutex);
            m_Shed++;
            delete m;
            return;
        }
        ++(answer ? share.answers : share.others);
    }
    queue.push_back(Queued{m, request, operatorRequest, node, answer});
    if (request)
        ++(station ? m_StationRequests : m_ConfigRequests);
    if (operatorRequest && &queue == &m_ConfigQueue)
        ++m_OperatorRequestsInConfig;
    pthread_mutex_unlock(&m_QueueMutex);
    if (m_WakeUp.Notify() != 0) {
        // The message stays queued: the manager's bounded wait picks it up.
        CFG_ERROR("WncConfigMgr::%s -> Unable to send signal to wake up again", kFn);
    }
    // Back-pressure on the senders of requests only: the rest must be read off the
    // mailbox as fast as it comes, or the mailbox's own queue would refuse it.
    if (!request)
        return;
    timespec pause = {0, 1000000};
    if (c > kConfigPauseAbove)
        nanosleep(&pause, nullptr);
    if (s > kStationPauseAbove)
        nanosleep(&pause, nullptr);
}

void WncConfigMgr::WaitForNewMessage() {
    SetConfigMGRRunning(0);
    pthread_mutex_lock(&m_QueueMutex);
    bool have = !m_ConfigQueue.empty() || !m_OperatorQueue.empty() || !m_AnswerQueue.empty();
    pthread_mutex_unlock(&m_QueueMutex);
    if (have)
        return;
    // Requests tend to come in streams (a client's next request follows its answer):
    // look for the next one actively for a moment before sleeping, taking it off the
    // configuration mailbox directly rather than through the mailbox service thread,
    // whose wake-up would cost more than the request.
    uint32_t wait = Periods().queueWaitTicks * Periods().tickMs;
    if (m_DrainedAgainMs != 0 && m_DrainedAgainMs < wait)
        wait = m_DrainedAgainMs;
    uint32_t r = m_WakeUp.Wait(wait, kQueueSpin, [this] {
        return m_pConfigMailbox != nullptr && m_pConfigMailbox->TakeWaiting();
    });
    if (r != 0)
        CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncConfigMgr::%s -> wait ended with %x",
                  "WaitForNewMessage", r);
}

NmsMailboxMsg* WncConfigMgr::TakeFront(std::deque<Queued>& queue, size_t& requests) {
    if (queue.empty())
        return nullptr;
    Queued front = queue.front();
    queue.pop_front();
    if (front.request)
        --requests;
    if (front.operatorRequest && &queue == &m_ConfigQueue)
        --m_OperatorRequestsInConfig;
    if (front.node != 0) {
        auto share = m_NodeShares.find(front.node);
        if (share != m_NodeShares.end()) {
            --(front.answer ? share->second.answers : share->second.others);
            if (share->second.answers == 0 && share->second.others == 0) {
                if (share->second.shed != 0)
                    LogShed(front.node, share->second.shed);
                m_NodeShares.erase(share);
            }
        }
    }
    return front.msg;
}

void WncConfigMgr::LogShed(uint32_t node, uint64_t shed) {
    const std::string who = "CfgAgent - Shed : node " +
                            std::to_string(static_cast<int16_t>(node >> 16)) + ":" +
                            std::to_string(static_cast<int16_t>(node & 0xffff));
    if (shed == 0)
        AgentLogAppend(who + " is over its share of the queue, its messages are shed\n");
    else
        AgentLogAppend(who + " shed " + std::to_string(shed) + " messages, " +
                       std::to_string(m_Shed.load()) + " shed in all\n");
}

void WncConfigMgr::ProcessMessageQueue() {
    while (!StopIt()) {
        SetConfigMGRRunning(0);
        pthread_mutex_lock(&m_QueueMutex);
        if (m_OperatorQueue.empty() && m_ConfigQueue.empty() && m_StationQueue.empty() &&
            m_AnswerQueue.empty()) {
            pthread_mutex_unlock(&m_QueueMutex);
            m_DrainedAgainMs = 0;
            for (const ModuleEntry& e : ConfigModules()) {
                uint32_t again = e.module->QueueDrained();
                if (again != 0 && (m_DrainedAgainMs == 0 || again < m_DrainedAgainMs))
                    m_DrainedAgainMs = again;
            }
            return;
        }
        // Answers first, up to a turn's worth of them in a row.
        if (!m_AnswerQueue.empty() && m_AnswersInARow < kAnswersPerTurn) {
            NmsMailboxMsg* answer = TakeFront(m_AnswerQueue, m_ConfigRequests);
            ++m_AnswersInARow;
            pthread_mutex_unlock(&m_QueueMutex);
            ProcessMbxMsg(answer);
            delete answer;
            continue;
        }
        m_AnswersInARow = 0;
        // Then an operator's request, one configuration and one station message.
        NmsMailboxMsg* op = TakeFront(m_OperatorQueue, m_ConfigRequests);
        NmsMailboxMsg* cfg = TakeFront(m_ConfigQueue, m_ConfigRequests);
        NmsMailboxMsg* sta = TakeFront(m_StationQueue, m_StationRequests);
        pthread_mutex_unlock(&m_QueueMutex);
        m_StationInHand = sta != nullptr;
        if (op != nullptr) {
            m_ConfigInHand = cfg;
            ProcessMbxMsg(op);
            delete op;
            m_ConfigInHand = nullptr;
        }
        if (cfg != nullptr) {
            ProcessMbxMsg(cfg);
            delete cfg;
        }
        m_StationInHand = false;
        if (sta != nullptr) {
            ProcessMbxMsg(sta);
            delete sta;
        }
    }
}

void WncConfigMgr::Terminate() {
    m_StopIt = true;
    m_WakeUp.Notify();
}

void WncConfigMgr::QueueLengths(size_t* config, size_t* station) {
    pthread_mutex_lock(&m_QueueMutex);
    if (config)
        *config = m_ConfigQueue.size() + m_OperatorQueue.size() + m_AnswerQueue.size();
    if (station)
        *station = m_StationQueue.size();
    pthread_mutex_unlock(&m_QueueMutex);
}

bool WncConfigMgr::NextMessageIs(uint32_t classType, uint32_t operation) {
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    auto is = [&](NmsMailboxMsg* m) {
        return m != nullptr && ReadMessageHeader(m->GetPayload(), m->GetPayloadLen(), buf, hdr) &&
               static_cast<uint32_t>(hdr.m_Id.m_ClassType) == classType &&
               static_cast<uint32_t>(hdr.m_OperationType) == operation;
    };
    if (m_ConfigInHand != nullptr)
        return is(m_ConfigInHand);
    if (m_StationInHand)
        return false;
    pthread_mutex_lock(&m_QueueMutex);
    // The message the manager takes next, as ProcessMessageQueue chooses it.
    bool answerNext = !m_AnswerQueue.empty() && m_AnswersInARow < kAnswersPerTurn;
    const std::deque<Queued>& first = answerNext                ? m_AnswerQueue
                                      : m_OperatorQueue.empty() ? m_ConfigQueue
                                                                : m_OperatorQueue;
    NmsMailboxMsg* next =
        (answerNext || m_StationQueue.empty()) && !first.empty() ? first.front().msg : nullptr;
    bool nextIs = is(next);
    pthread_mutex_unlock(&m_QueueMutex);
    return nextIs;
}

uint32_t WncConfigMgr::GetNextAvailSeqNumber() {
    return (m_TransactionCounter.fetch_add(1) + 1) & (kTransactionIds - 1);
}

uint16_t WncConfigMgr::GetNextFreeSeqNumber(size_t heldCount,
                                            const std::function<bool(uint16_t)>& held) {
    uint16_t txid = static_cast<uint16_t>(GetNextAvailSeqNumber());
    if (heldCount >= static_cast<size_t>(kTransactionIds))
        return txid;
    for (int tries = 1; tries < kTransactionIds && held(txid); ++tries)
        txid = static_cast<uint16_t>(GetNextAvailSeqNumber());
    return txid;
}

void WncConfigMgr::SetConfigMGRRunning(uint16_t value) {
    pthread_mutex_lock(&m_CounterMutex);
    m_Running = value;
    pthread_mutex_unlock(&m_CounterMutex);
}

bool WncConfigMgr::IsReservedTcpPort(uint16_t port) {
    static const uint16_t kReserved[] = {5000};
    for (uint16_t r : kReserved) {
        if (r == port) {
            CFG_TRACE(NMS_CONFIGMGR_TRFLG, "WncConfigMgr::%s -> Port %d is reserved",
                      "IsReservedTcpPort", port);
            return true;
        }
    }
    return false;
}

bool WncConfigMgr::IsLocalSender(int16_t nodeType, int16_t nodeInstance) {
    return m_pConfigMailbox != nullptr && m_pConfigMailbox->IsLocalSender(nodeType, nodeInstance);
}

uint32_t WncConfigMgr::GetAuditPeriod() {
    return WncCmWncVars::Instance()->GetAuditPeriod();
}

uint32_t WncConfigMgr::GetStatsPollingPeriod() {
    return WncCmWncVars::Instance()->GetStatPollingPeriod();
}

uint32_t WncConfigMgr::WaitOnAuditTimeoutSig(uint32_t ticks) {
    return m_AuditSignal.Wait(ticks * Periods().tickMs);
}

void WncConfigMgr::ReleaseAuditSigWait() {
    if (m_AuditSignal.Notify() != 0)
        CFG_ERROR("WncConfigMgr::%s -> Notify audit signal timeout failed", "ReleaseAuditSigWait");
}

void WncConfigMgr::PostponeAudit(uint32_t seconds) {
    m_PostponeStartMs = MonotonicMs();
    m_PostponeSeconds = seconds;
}

bool WncConfigMgr::IsAuditPostponed() {
    return MonotonicMs() <
           m_PostponeStartMs.load() + uint64_t{m_PostponeSeconds.load()} * Periods().tickMs;
}

char* WncConfigMgr::GetSyslogPtr() {
    return t_InPeriodicAudit ? m_AuditThreadLine : m_SyslogBuffer;
}

void WncConfigMgr::Audit() {
    if (!IsRegisteredToDiscovery() || IsAuditPostponed())
        return;
    // What the audit's changes append to an audit line is dropped.
    m_AuditThreadLine[0] = 0;
    t_InPeriodicAudit = true;
    WncInterfaceMgr::Instance()->Audit();
    WncAtsMgr::Instance()->Audit();
    WncApReportMgr::Instance()->Audit();
    WncCmSslVars::Instance()->Audit();
    WncStationMain::Instance()->Audit();
    WncCmAirFirewall::Instance()->Audit();
    t_InPeriodicAudit = false;
}

void WncConfigMgr::CleanupOutStdRequests() {
    for (WncCmBase* m : CleanupModules())
        m->CleanupOutStdRequests();
}

}  // namespace Quor
