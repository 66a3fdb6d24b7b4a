// Mailboxes of a process: UcommMailBox, one datagram socket of the transport's address
// family 30 bound to a mailbox id, with its send and receive operations, and the types
// and result codes that go with it.
//
// A daemon opens a mailbox served by the process's mailbox service thread:
//
//   void OnMessage(void* arg, int16_t mbx, int16_t node, int16_t inst, int16_t from,
//                  Quor::UcommMailBoxMsg* msg) { ...; delete msg; }
//   Quor::CommRcvCallBackFunc rcv;  rcv.m_pRcvFunc = OnMessage;  rcv.m_arg = ctx;
//   auto* box = new Quor::UcommMailBox(29, Quor::UCOMM_LOW, &rcv, nullptr);
//   box->ActivateMailBox(Quor::SERVICE_THREAD_MODE, Quor::MB_RD_WR);
//
// and sends with SendMsg(node, instance, mailbox, &msg, &options, secure).  A mailbox
// without callbacks, activated in USER_THREAD_MODE, is read by its owner (RecvMsg or
// UCommMgr::ServiceMailBoxes(timeout, &mailbox)).
#ifndef QUOR_COMM_UCOMMMAILBOX_H
#define QUOR_COMM_UCOMMMAILBOX_H

#include <stdint.h>
#include <sys/types.h>

#include <atomic>
#include <mutex>

#include "UcommMailBoxMsg.h"
#include "comm/kpost.h"

namespace Quor {

typedef enum { UCOMM_HIGH = 0, UCOMM_MEDIUM = 1, UCOMM_LOW = 2 } PriorityLevel_t;

typedef enum {
    MB_TYPE1 = 0,  // by name, without callbacks
    MB_TYPE2 = 1,  // fixed id, without callbacks
    MB_TYPE3 = 2,  // fixed id, with callbacks
    MB_TYPE4 = 3   // by name, with callbacks
} MailboxType_t;

typedef enum { MB_RD = 0, MB_RD_WR = 1 } MailboxMode_t;

typedef enum { USER_THREAD_MODE = 0, SERVICE_THREAD_MODE = 1 } Mode_t;

typedef enum { UCOMM_UNRELIABLE = 0, UCOMM_RELIABLE = 1 } TransportMethod_t;

typedef enum _EventType_t { MB_DELIVERY_NOTIFY = 0, MB_ERROR_NOTFIY = 1 } EventType_t;

typedef enum _UserCommStatus_t : int32_t {
    QRET_UCOMM_MISC_ERROR = (int32_t)0xFFFB0001,
    QRET_UCOMM_MEM_FAIL = (int32_t)0xFFFB0002,
    QRET_UCOMM_INVALID_SERVICE_MODE = (int32_t)0xFFFB0003,
    QRET_UCOMM_INVALID_MAILBOX = (int32_t)0xFFFB0004,
    QRET_UCOMM_MAILBOX_NOT_FOUND = (int32_t)0xFFFB0005,
    QRET_UCOMM_MAILBOX_RCV_EXCEPTION = (int32_t)0xFFFB0006,
    QRET_UCOMM_MAILBOX_SEND_EXCEPTION = (int32_t)0xFFFB0007,
    QRET_UCOMM_INVALID_MAILBOX_ARG = (int32_t)0xFFFB0008,
    QRET_UCOMM_MAILBOX_EXCEPTION = (int32_t)0xFFFB0009,
    QRET_UCOMM_MGR_EXCEPTION = (int32_t)0xFFFB000A,
    QRET_UCOMM_MGR_NOT_RUNNING = (int32_t)0xFFFB000B,
    QRET_UCOMM_THREAD_ERROR = (int32_t)0xFFFB000C,
    QRET_UCOMM_SELECT_TIMEOUT = (int32_t)0xFFFB000D,
    QRET_UCOMM_SELECT_INTERRUPT = (int32_t)0xFFFB000E,
    QRET_UCOMM_SELECT_EXCEPTION = (int32_t)0xFFFB000F,
    QRET_UCOMM_RELIABILITY_NOTIFICATION = (int32_t)0xFFFB0010
} UserCommStatus_t;

// The generic failure of the runtime library.
constexpr int32_t QRET_UCOMM_GENERIC_FAILED = -131071;

typedef struct _Options_t {
    TransportMethod_t transport;
    uint32_t num_resends;  // number of transmits the transport is asked to make
    bool notify_delivery;
} Options_t;

typedef struct _MailBoxAddress_t {
    int16_t NodeType;
    int16_t NodeInstance;
    int16_t NodeInstanceMboxId;
} MailBoxAddress_t;

// The message becomes the callee's, which deletes it.
typedef void (*MAILBOX_RCV_CALLBACK_FP)(void* arg, int16_t local_mailbox, int16_t node,
                                        int16_t node_instance, int16_t mailbox,
                                        UcommMailBoxMsg* message);
// The service thread passes the received message (not m_arg) as the first argument.
typedef void (*MAILBOX_EV_CALLBACK_FP)(void* message, int16_t local_mailbox, EventType_t event,
                                       UserCommStatus_t status);

// Callback records: owned by the caller, they must outlive the mailboxes that use them.
class CommRcvCallBackFunc {
  public:
    CommRcvCallBackFunc() {}  // leaves both fields for the caller to fill
    MAILBOX_RCV_CALLBACK_FP m_pRcvFunc;
    void* m_arg;
};

class CommEventCallBackFunc {
  public:
    CommEventCallBackFunc() {}
    MAILBOX_EV_CALLBACK_FP m_pEventFunc;
    void* m_arg;
};

// The transport's locality rule as seen from a process: the sender (node, instance) is this
// node when it is this node's own address, or node 2 of this controller's instance.
bool IsLocalAddress(int16_t ownNode, int16_t ownInstance, int16_t node, int16_t instance);

class UcommMailBox;

// A process's own rule in front of a mailbox's SendMsg(node, instance, mailbox, ...): it
// sees each message first and either deals with it itself (sending through SendMsgDirect,
// *result set, true) or leaves it to SendMsg (false).  The agent paces the parts of its
// multi-message answers so.
typedef bool (*SendGate_t)(UcommMailBox& box, int16_t node, int16_t instance, int16_t mailbox,
                           UcommMailBoxMsg* msg, const Options_t* options, bool secure,
                           int32_t* result);

class UcommMailBox {
  public:
    UcommMailBox(int16_t id, PriorityLevel_t priority, uint32_t transmit_interval);
    UcommMailBox(int16_t id, PriorityLevel_t priority, CommRcvCallBackFunc* rcv,
                 CommEventCallBackFunc* event);
    UcommMailBox(const char* name, PriorityLevel_t priority);
    UcommMailBox(const char* name, PriorityLevel_t priority, CommRcvCallBackFunc* rcv,
                 CommEventCallBackFunc* event);
    // Unregisters the mailbox from the manager, then closes its socket.
    ~UcommMailBox();
    UcommMailBox(const UcommMailBox&) = delete;
    UcommMailBox& operator=(const UcommMailBox&) = delete;

    int32_t ActivateMailBox(Mode_t mode, MailboxMode_t mailbox_mode);
    int32_t CreateMailBox();
    int32_t DeleteMailBox();

    int32_t SendMsg(int16_t node, int16_t instance, int16_t mailbox, UcommMailBoxMsg* msg,
                    const Options_t* options, bool secure);
    int32_t SendReliableMsg(int16_t node, int16_t instance, int16_t mailbox, UcommMailBoxMsg* msg,
                            const Options_t* options, uint32_t* sent);
    int32_t SendMsg(UcommMailBoxMsg* msg);
    int32_t SendReliableMsg(UcommMailBoxMsg* msg, uint32_t* sent);
    // SendMsg(node, instance, mailbox, ...) without the gate.
    int32_t SendMsgDirect(int16_t node, int16_t instance, int16_t mailbox, UcommMailBoxMsg* msg,
                          const Options_t* options, bool secure);
    void SetSendGate(SendGate_t gate) { m_SendGate = gate; }
    // The bytes the receive queue of mailbox of this node can still take (the transport's
    // own measure: a datagram takes its length and some more); negative when that cannot be
    // told (no such mailbox).
    int32_t ReceiverRoom(int16_t mailbox);
    int32_t SetRemDefaultAddress(int16_t node, int16_t instance, int16_t mailbox);

    // Blocking receive into *msg; on failure the message is left as it was.
    int32_t RecvMsg(int16_t* node, int16_t* instance, int16_t* mailbox, UcommMailBoxMsg** msg);

    int32_t SetReceiveBuffer(uint32_t bytes);
    uint32_t GetReceiveBuffer();

    // The sender (node, instance) of a received message is this node (IsLocalAddress,
    // from the address the mailbox is bound to).  The address is the transport's answer
    // of at most a second ago while senders match it; a sender that does not is compared
    // with a fresh one.  Safe from several threads.
    bool IsLocalSender(int16_t node, int16_t instance) const;

    // Reads one datagram waiting on this mailbox (registered, with a receive callback) and
    // hands it to the callback on the calling thread, as the service thread would; false
    // when none was waiting or the service thread was reading one at that moment.  For
    // the thread the callback hands messages to, while it looks for work actively: it
    // takes its next message without waiting for the service thread to wake up.  The
    // callback, run so, must not remove mailboxes.
    bool TakeWaiting();

    int16_t GetMailBoxId() const { return m_MailBoxId; }
    int GetMailBoxFd() const { return m_MailBoxFd; }
    MailboxType_t GetMailBoxType() const { return m_MailBoxType; }
    CommRcvCallBackFunc* GetCommRcvCallBack() const { return m_pCommRcvCallBackFunc; }
    CommEventCallBackFunc* GetCommEventCallBack() const { return m_pCommEventCallBackFunc; }

  private:
    int32_t RefuseReadOnly();
    // One sendto to the address built from the arguments and m_TransmitInterval.
    ssize_t Transmit(int16_t node, int16_t instance, int16_t mailbox, UcommMailBoxMsg* msg,
                     uint32_t transmits, int flags);
    void RecordOptions(const Options_t* options);
    // Asks the transport for the node address of the socket and records it; false when
    // it cannot be told (no socket).
    bool AskOwnAddress() const;
    uint32_t LastTransmits();

    sockaddr_quor_kpost m_LocalAddr;
    sockaddr_quor_kpost m_RemoteAddr;
    int16_t m_MailBoxId;
    const char* m_pMailBoxName;
    PriorityLevel_t m_MailBoxPriority;
    CommRcvCallBackFunc* m_pCommRcvCallBackFunc;
    CommEventCallBackFunc* m_pCommEventCallBackFunc;
    int m_MailBoxFd;
    MailboxType_t m_MailBoxType;
    UcommMailBoxMsg* m_pMailBoxMessage;
    MailboxMode_t m_MailboxMode;
    uint32_t m_TransmitInterval;
    int16_t m_LastNodeSentTo;
    int16_t m_LastNodeInstanceSentTo;
    int16_t m_LastMailboxSentTo;
    MailBoxAddress_t m_RemoteDefaultAddress;
    Options_t m_LastUsedOptions;

    // Sends may come from several threads: the recorded address and options are
    // written under this lock.
    std::mutex m_RecordLock;
    // The node address the socket was last seen bound to (node << 16 | instance), and
    // when it was asked (steady clock, ns; 0 when not since the socket was opened).
    static constexpr int64_t kOwnAddressLifetimeNs = 1000000000;
    mutable std::atomic<uint32_t> m_OwnAddress{0};
    mutable std::atomic<int64_t> m_OwnAddressAsked{0};
    bool m_SocketOpen = false;  // the descriptor is this mailbox's own socket
    bool m_Registered = false;  // the manager holds this mailbox
    SendGate_t m_SendGate = nullptr;
};

}  // namespace Quor

#endif
