// RogueApMgr: the rogue-AP manager's process core.  Mailbox 69 is served by the mailbox
// service thread, which only queues the agent's messages; the main thread drains the queue
// (woken by each post, and at least every 5 s), routes each message by class type to its
// table manager and re-downloads the tables when the agent says it has restarted.
#ifndef QUOR_WNC_ROGUE_ROGUEAPMGR_H
#define QUOR_WNC_ROGUE_ROGUEAPMGR_H

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"

namespace Quor {

class RogueApMgr {
  public:
    static RogueApMgr* Instance();

    // Creates and activates the mailbox, starts the main thread and sleeps in pause();
    // 0 once a signal handler has returned, else the failure.
    int Run();
    uint32_t NextTransactionId() { return ++m_TransactionCounter; }
    UcommMailBox* GetMailBox() const { return m_pMailBox; }

    static void MailboxMsgCallback(void* arg, int16_t localMbx, int16_t nodeType,
                                   int16_t nodeInstance, int16_t fromMbx, UcommMailBoxMsg* msg);
    static void MailboxEventCallback(void* arg, int16_t localMbx, EventType_t event,
                                     UserCommStatus_t status);
    void PostMessageToThread(NmsMailboxMsg* msg);
    void ProcessMessageQueue();
    void ProcessConfigMgrMsg(NmsMailboxMsg* msg);
    // Waits until a message is queued or the time has passed (0: without limit).
    int WaitForEvent(std::chrono::milliseconds timeout);

  private:
    RogueApMgr() = default;
    ~RogueApMgr();
    static void* MainThread(void* arg);
    void InitManagers();
    // The base ageing of every manager's forwarded requests.
    void AgePendingRequests();

    pthread_t m_MainThread{};
    uint32_t m_TransactionCounter = 0;
    UcommMailBox* m_pMailBox = nullptr;
    // This node's transport address (-1: unknown, so that no sender is taken for local).
    int16_t m_OwnNode = -1;
    int16_t m_OwnInstance = -1;
    // The queue and the main thread's wake-up share one mutex: a post between the main
    // thread's look at the queue and its wait cannot be missed.
    std::deque<NmsMailboxMsg*> m_Queue;
    std::mutex m_QueueLock;
    std::condition_variable m_WakeUp;
};

}  // namespace Quor

#endif
