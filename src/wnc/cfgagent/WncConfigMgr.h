// WncConfigMgr: the agent's configuration manager.  It owns mailbox 29 (configuration)
// and 115 (stations), queues what they receive on the mailbox service thread, and handles
// the messages one at a time on its own thread: gates, dispatch to the configuration
// modules by class type, the special senders (discovery, heartbeat, SNMP agent) and the
// audit line of a change.  It also gives the modules transaction ids, the audit-line
// buffer and the audit pacing.
#ifndef QUOR_WNC_CFGAGENT_WNCCONFIGMGR_H
#define QUOR_WNC_CFGAGENT_WNCCONFIGMGR_H

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "agent_signal.h"
#include "comm/NmsItSignal.h"
#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_buffer.h"
#include "nms/nms_msg_io.h"

namespace Quor {

typedef enum { KIVCLI_SINGLE_CMD_MODE = 0, KIVCLI_BATCH_CMD_MODE = 1 } nms_kivcli_mode_t;

class WncConfigMgr {
  public:
    // The limits count the requests a queue holds: a request beyond them is discarded
    // (its sender's time-out asks again), and the mailbox service thread pauses 1 ms for
    // each message posted while more are queued than the pause limit.  Every other
    // message (discovery, heartbeat, answers, notifications) is queued whatever the
    // length: its sender never sends it again.
    static constexpr size_t kConfigDiscardAbove = 4096;
    static constexpr size_t kConfigPauseAbove = 2048;
    static constexpr size_t kStationDiscardAbove = 8192;
    static constexpr size_t kStationPauseAbove = 4096;
    // What one other node (an AP, another controller) may have queued at a time: its
    // answers, and everything else it sent (notifications, requests).  Beyond its share a
    // message is shed and counted: one node's flood then holds every other node's messages
    // up by at most its share, and costs no more memory than that.  The answers' share is
    // far above what the agent ever waits for from one node (a few requests at a time,
    // each answered in a few parts), so that no awaited answer is shed.
    static constexpr size_t kNodeShare = 256;
    static constexpr size_t kNodeAnswerShare = 4096;
    // The configuration queue's length from which this node's clients' requests take the
    // operators' turn ahead of it.
    static constexpr size_t kOperatorTurnAbove = 16;
    // How many answers in a row the manager handles before the other queues get their
    // turn again.
    static constexpr size_t kAnswersPerTurn = 64;
    static constexpr size_t kSyslogBufferSize = 1024;

    static WncConfigMgr* Instance();

    // Opens the two mailboxes, then starts the manager thread.
    uint32_t Run(uint16_t configMailbox, uint16_t stationMailbox);
    // The parts of Run and of the manager thread's start, for a caller that handles the
    // messages on a thread of its own (the dispatch fuzz target): the mailboxes opened,
    // and the modules started on the calling thread with their mailboxes and the
    // discovery handshake sent.
    uint32_t OpenMailboxes(uint16_t configMailbox, uint16_t stationMailbox);
    void StartModules();
    static void MailboxMsgCallback(void* context, int16_t localMailbox, int16_t senderNodeType,
                                   int16_t senderInstance, int16_t senderMailbox,
                                   UcommMailBoxMsg* message);
    static void MailboxEventCallback(void* context, int16_t mailbox, EventType_t event,
                                     UserCommStatus_t status);
    void PostMessageToConfigMgrThread(NmsMailboxMsg* m);
    void WaitForNewMessage();
    void ProcessMessageQueue();
    void Terminate();
    bool StopIt() const { return m_StopIt.load(); }
    static void* ThreadMain(void* arg);

    // Message handling (one message at a time, on the manager thread).
    void ProcessMbxMsg(NmsMailboxMsg* m);
    void DecodeNmsMsg(NmsMailboxMsg* m);
    void DecodeNodeDiscoveryMsg(NmsMailboxMsg* m);
    void DecodeHAMsg(NmsMailboxMsg* m);
    void DecodeSnmpMsg(NmsMailboxMsg* m);
    void DecodeStationMsg(NmsMailboxMsg* m);
    uint32_t SendResponse(NmsMailboxMsg& request, _nms_message_header_t& header,
                          _NmsOperationStatus_t status);
    void CommitSyslogMsg();

    // Handshakes and discovery.
    uint32_t SendHandshakeNoOpMsgToAppln(UcommMailBox* mailbox);
    void SendHandshakeToDiscovery();
    void SendUpdateRequestToDiscovery();
    uint32_t RegisterToDiscovery();

    // Audit pacing.
    uint32_t GetAuditPeriod();
    uint32_t GetStatsPollingPeriod();
    uint32_t WaitOnAuditTimeoutSig(uint32_t ticks);
    void ReleaseAuditSigWait();
    void PostponeAudit(uint32_t seconds);
    bool IsAuditPostponed();
    void Audit();
    void CleanupOutStdRequests();

    // What the modules use.
    // Transaction ids of the agent's own requests run round 0..kTransactionIds - 1.
    static constexpr int kTransactionIds = 0x1000;
    uint32_t GetNextAvailSeqNumber();
    // The next id for which held is false, drawn at most once round all ids; the last one
    // drawn when held says true of every id, and the next id as it comes when heldCount
    // (the ids held) leaves none free.
    uint16_t GetNextFreeSeqNumber(size_t heldCount, const std::function<bool(uint16_t)>& held);
    UcommMailBox* GetMailbox() const { return m_pConfigMailbox; }
    UcommMailBox* GetStationMailbox() const { return m_pStationMailbox; }
    bool isValid() const { return m_Valid != 0; }
    bool IsRegisteredToDiscovery() const { return m_RegisteredToDiscovery.load() != 0; }
    // Whether the running configuration is being copied for an upgrade, as of the message
    // in hand: looked up the first time a handler asks during that message.
    bool IsUpgradeInProgress();
    bool SnmpRegistered() const { return m_SnmpRegistered.load() != 0; }
    void SetSnmpRegistered() { m_SnmpRegistered = 1; }
    void ResetSnmpRegistered() { m_SnmpRegistered = 0; }
    nms_kivcli_mode_t GetKivCliExecutionMode() const { return m_KivCliMode; }
    void SetKivCliExecutionMode(nms_kivcli_mode_t mode) { m_KivCliMode = mode; }
    uint32_t GetLastClassType() const { return m_LastClassType; }
    uint32_t GetLastOperationType() const { return m_LastOperationType; }
    uint16_t GetLastMailboxID() const { return m_LastMailboxId; }
    // The audit-line buffer.  While the periodic audit runs, its thread gets a line of its
    // own, which is never sent: only the manager's thread writes the buffer it sends.
    char* GetSyslogPtr();
    bool IsReservedTcpPort(uint16_t port);

    uint16_t GetConfigMGRRunning() const { return m_Running.load(); }
    void SetConfigMGRRunning(uint16_t value);

    // Queue lengths (tests and the benchmark); config counts the operators' queue too.
    void QueueLengths(size_t* config, size_t* station);
    // Whether the message this thread handles next is of that class and operation: the
    // configuration message taken with the operator's request in hand, or the front of the
    // answers' queue (within their turn), else of the operators' queue or else of the
    // configuration queue, with no station message before it.
    bool NextMessageIs(uint32_t classType, uint32_t operation);
    uint32_t MessageCount() const { return m_MessageCount.load(); }
    uint32_t DiscardedCount() const { return m_Discarded.load(); }
    // Messages of other nodes refused (not theirs to send) and shed (beyond their share).
    uint64_t RefusedCount() const { return m_Refused.load(); }
    uint64_t ShedCount() const { return m_Shed.load(); }
    // Closes both mailboxes (shut-down, once the manager thread has ended).
    void CloseMailboxes();

    // True when a sender's address is this node's own by the transport's locality rule.
    bool IsLocalSender(int16_t nodeType, int16_t nodeInstance);

  private:
    WncConfigMgr();
    static bool IsStationClass(uint32_t classType);
    // A message in a queue, whether it is a request (what the limits count) and whether
    // it is one of this node's own clients' configuration requests; the other node that
    // sent it (SenderKey, 0 for this node) and whether it counts in that node's answers'
    // share.
    struct Queued {
        NmsMailboxMsg* msg;
        bool request;
        bool operatorRequest;
        uint32_t node = 0;
        bool answer = false;
    };
    // What one other node has queued, and what it had shed since its share was last
    // full (under the queue mutex).
    struct NodeShare {
        size_t answers = 0;
        size_t others = 0;
        uint64_t shed = 0;
    };
    // The agent log's line of a node that began to shed messages (shed 0), or whose
    // queued messages are all handled after it shed some: at most two lines for each
    // time a node fills its share.
    void LogShed(uint32_t node, uint64_t shed);
    // The queue's front message, taken off it (null when it is empty); under the mutex.
    NmsMailboxMsg* TakeFront(std::deque<Queued>& queue, size_t& requests);
    void SendHeaderToDaemon(const _nms_message_header_t& hdr, int16_t mailbox,
                            const char* failText);

    pthread_t m_Thread{};
    UcommMailBox* m_pConfigMailbox = nullptr;
    UcommMailBox* m_pStationMailbox = nullptr;
    // The requests of this node's own clients (the operators' CLIs, web server and
    // daemons) that find the configuration queue long have a queue of their own, which
    // takes its turn ahead of the other two: an operator is answered within one message's
    // handling while thousands of AP events wait in the configuration queue.
    std::deque<Queued> m_OperatorQueue;
    // The answers to requests the agent sent (its own, and those it relays for a client)
    // go ahead of the events: each one ends a request holding one of the managers'
    // transaction ids, which a burst of thousands of AP events, each sending requests of
    // its own, would otherwise use up while the answers wait behind the events.
    std::deque<Queued> m_AnswerQueue;
    size_t m_AnswersInARow = 0;
    std::deque<Queued> m_ConfigQueue;
    std::deque<Queued> m_StationQueue;
    std::unordered_map<uint32_t, NodeShare> m_NodeShares;
    // The requests queued: the operators' and the configuration queue's together, and the
    // station queue's.
    size_t m_ConfigRequests = 0;
    size_t m_StationRequests = 0;
    // This node's clients' requests still in the configuration queue: while there are
    // any, later ones queue behind them there too, so that no request overtakes one sent
    // before it (a client's CREATEs are numbered in the order it sent them).
    size_t m_OperatorRequestsInConfig = 0;
    // A station message taken off its queue and not handled yet, and the configuration
    // message taken with an operator's request and handled after it (the manager thread's
    // own).
    bool m_StationInHand = false;
    NmsMailboxMsg* m_ConfigInHand = nullptr;
    AgentSignal m_WakeUp;
    pthread_mutex_t m_QueueMutex;
    pthread_mutex_t m_CounterMutex;
    std::atomic<uint32_t> m_TransactionCounter{0};
    uint8_t m_Valid = 0;
    // 1 or 0 once looked up for the message in hand, -1 before.
    std::atomic<int8_t> m_UpgradeInProgress{0};
    std::atomic<uint8_t> m_RegisteredToDiscovery{0};
    uint8_t m_StationModulesRegistered = 0;
    std::atomic<uint64_t> m_PostponeStartMs{0};
    std::atomic<uint32_t> m_PostponeSeconds{0};
    AgentSignal m_AuditSignal;
    std::atomic<uint16_t> m_Running{255};
    std::atomic<uint32_t> m_MessageCount{0};
    std::atomic<uint32_t> m_Discarded{0};
    std::atomic<uint64_t> m_Refused{0};
    std::atomic<uint64_t> m_Shed{0};
    uint32_t m_CurrentClassType = 0;
    // The soonest a module asked to be called again after the queues drained (ms, 0: none).
    uint32_t m_DrainedAgainMs = 0;
    std::atomic<bool> m_StopIt{false};
    std::atomic<uint8_t> m_SnmpRegistered{0};
    nms_kivcli_mode_t m_KivCliMode = KIVCLI_SINGLE_CMD_MODE;
    // What the manager's thread last received, read by the watchdog's dump.
    std::atomic<uint32_t> m_LastClassType{0};
    std::atomic<uint32_t> m_LastOperationType{0};
    std::atomic<uint16_t> m_LastMailboxId{0};
    char m_SyslogBuffer[kSyslogBufferSize];
    char m_AuditThreadLine[kSyslogBufferSize];
    CommRcvCallBackFunc m_RcvCallback;
    CommEventCallBackFunc m_EventCallback;
};

// Appends text to the audit-line buffer, never past its 1,024 bytes (the text is cut).
void AppendAuditLine(char* buffer, const char* text);

}  // namespace Quor

#endif
