// WncStateMgr: the state manager.  It owns mailboxes 98 (reports) and 119 (commands),
// queues what they receive and hands each message on its own thread to the AP report,
// topology or rogue-AP list module, so that reports never delay configuration requests.
#ifndef QUOR_WNC_CFGAGENT_WNCSTATEMGR_H
#define QUOR_WNC_CFGAGENT_WNCSTATEMGR_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>
#include <deque>

#include "agent_signal.h"
#include "comm/NmsItSignal.h"
#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_msg_io.h"

namespace Quor {

class WncStateMgr {
  public:
    static constexpr size_t kQueueLimit = 4096;

    static WncStateMgr* Instance();
    int Run(short reportMailbox, short commandMailbox);
    void Terminate();
    static void* ThreadMain(void* arg);
    static void MailboxMsgCallback(void* context, int16_t localMailbox, int16_t senderNodeType,
                                   int16_t senderInstance, int16_t senderMailbox,
                                   UcommMailBoxMsg* message);
    static void MailboxEventCallback(void* context, int16_t mailbox, EventType_t event,
                                     UserCommStatus_t status);
    void PostMessageToStateMgrThread(NmsMailboxMsg* m);
    void WaitForNewMessage();
    void ProcessMessageQueue();
    void ProcessMbxMsg(NmsMailboxMsg* m);
    void DecodeNmsMsg(NmsMailboxMsg* m);
    int SendResponse(NmsMailboxMsg& request, _nms_message_header_t& header,
                     _NmsOperationStatus_t status);
    uint32_t GetNextAvailSeqNumber();
    void RemoveOutstandingApReportMsg();
    void SetStateMGRRunning(uint16_t value);
    uint16_t GetStateMGRRunning() const { return m_Running.load(); }
    void MutexLock();
    void MutexUnlock();
    UcommMailBox* GetMailbox() const { return m_pReportMailbox; }
    bool isValid() const { return m_Valid != 0; }
    bool StopIt() const { return m_StopIt.load(); }
    uint32_t GetLastClassType() const { return m_LastClassType; }
    uint32_t GetLastOperationType() const { return m_LastOperationType; }
    uint16_t GetLastMailboxID() const { return m_LastMailboxId; }
    void CloseMailboxes();

  private:
    WncStateMgr();

    pthread_t m_Thread{};
    UcommMailBox* m_pReportMailbox = nullptr;
    UcommMailBox* m_pCommandMailbox = nullptr;
    std::deque<NmsMailboxMsg*> m_ReportQueue;
    std::deque<NmsMailboxMsg*> m_CommandQueue;
    AgentSignal m_WakeUp;
    pthread_mutex_t m_rcvStateMbxMsgQueueMutex;
    pthread_mutex_t m_CounterMutex;
    std::atomic<uint32_t> m_TransactionCounter{0};
    uint8_t m_Valid = 0;
    std::atomic<uint16_t> m_Running{255};
    uint32_t m_MessageCount = 0;
    std::atomic<bool> m_StopIt{false};
    // What the manager's thread last received, read by the watchdog's dump.
    std::atomic<uint32_t> m_LastClassType{0};
    std::atomic<uint32_t> m_LastOperationType{0};
    std::atomic<uint16_t> m_LastMailboxId{0};
    CommRcvCallBackFunc m_RcvCallback;
    CommEventCallBackFunc m_EventCallback;
};

}  // namespace Quor

#endif
