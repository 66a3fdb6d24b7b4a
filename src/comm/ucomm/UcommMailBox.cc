// Mailboxes of a process.
#include "comm/UcommMailBox.h"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "UCommMgr.h"
#include "comm/mailbox_room.h"
#include "ucomm_trace.h"

namespace Quor {

namespace {

sockaddr_quor_kpost Address(int16_t node, int16_t instance, int16_t mailbox, uint32_t transmits,
                            uint32_t interval) {
    sockaddr_quor_kpost a;
    memset(&a, 0, sizeof a);
    a.smk_family = AF_QUOR_KPOST;
    a.smk_node = node;
    a.smk_node_instance = instance;
    a.smk_mailbox = mailbox;
    a.number_of_transmits = transmits;
    a.transmit_interval = interval;
    return a;
}

}  // namespace

UcommMailBox::UcommMailBox(int16_t id, PriorityLevel_t priority, uint32_t transmit_interval)
    : m_LocalAddr(),
      m_RemoteAddr(),
      m_MailBoxId(id),
      m_pMailBoxName(nullptr),
      m_MailBoxPriority(priority),
      m_pCommRcvCallBackFunc(nullptr),
      m_pCommEventCallBackFunc(nullptr),
      m_MailBoxFd(0),
      m_MailBoxType(MB_TYPE2),
      m_pMailBoxMessage(nullptr),
      m_MailboxMode(MB_RD_WR),
      m_TransmitInterval(transmit_interval),
      m_LastNodeSentTo(0),
      m_LastNodeInstanceSentTo(0),
      m_LastMailboxSentTo(0),
      m_RemoteDefaultAddress(),
      m_LastUsedOptions() {
    UCOMM_TRACE(UcommDetailTrFlag, "UcommMailBox Constructor called\n");
}

UcommMailBox::UcommMailBox(int16_t id, PriorityLevel_t priority, CommRcvCallBackFunc* rcv,
                           CommEventCallBackFunc* event)
    : UcommMailBox(id, priority, 0u) {
    m_pCommRcvCallBackFunc = rcv;
    m_pCommEventCallBackFunc = event;
    m_MailBoxType = MB_TYPE3;
    UCOMM_TRACE(UcommDetailTrFlag, "UcommMailBox Constructor called with CallBack\n");
}

UcommMailBox::UcommMailBox(const char* name, PriorityLevel_t priority)
    : UcommMailBox(int16_t(0), priority, 0u) {
    m_pMailBoxName = name;
    m_MailBoxType = MB_TYPE1;
}

UcommMailBox::UcommMailBox(const char* name, PriorityLevel_t priority, CommRcvCallBackFunc* rcv,
                           CommEventCallBackFunc* event)
    : UcommMailBox(int16_t(0), priority, rcv, event) {
    m_pMailBoxName = name;
    m_MailBoxType = MB_TYPE4;
}

UcommMailBox::~UcommMailBox() {
    UCOMM_TRACE(UcommDetailTrFlag, "In UcommMailBox destructor\n");
    // Only what this mailbox set up is undone: a mailbox that never registered leaves
    // another mailbox of the same id registered, and one without a socket closes none.
    if (m_Registered)
        UCommMgr::DeleteMeFromMyUserComm(m_MailBoxId);
    if (m_SocketOpen)
        DeleteMailBox();
}

int32_t UcommMailBox::ActivateMailBox(Mode_t mode, MailboxMode_t mailbox_mode) {
    m_MailboxMode = mailbox_mode;
    switch (m_MailBoxType) {
        case MB_TYPE2:
        case MB_TYPE3:
            break;
        case MB_TYPE1:
        case MB_TYPE4:
            // No name service exists on this system: mailboxes are opened by fixed id.
            QError(&kUcommErrMailbox, 0,
                   "UcommMailBox::ActivateMailBox: no name resolver for mailbox %s",
                   m_pMailBoxName ? m_pMailBoxName : "(null)");
            return QRET_UCOMM_MAILBOX_EXCEPTION;
        default:
            QError(&kUcommErrMailbox, 0,
                   "UcommMailBox::ActivateMailBox: Trying to create an UNKNOWN mailbix type");
            return QRET_UCOMM_MAILBOX_EXCEPTION;
    }
    int32_t rc = CreateMailBox();
    if (rc != 0)
        return rc;
    rc = UCommMgr::AddMeToMyUserComm(m_MailBoxId, this, mode);
    m_Registered = rc == 0;
    return rc;
}

int32_t UcommMailBox::CreateMailBox() {
    UCOMM_TRACE(UcommDetailTrFlag, "UcommMailBox::CreateMailBox called\n");
    m_MailBoxFd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    if (m_MailBoxFd < 0) {
        UCOMM_TRACE(UcommTrFlag, "Failed to create socket:%d: error=(%s)\n", m_MailBoxFd,
                    strerror(errno));
        return QRET_UCOMM_MAILBOX_EXCEPTION;
    }
    m_SocketOpen = true;
    m_OwnAddressAsked.store(0, std::memory_order_relaxed);
    m_LocalAddr = Address(0, 0, m_MailBoxId, 0, 0);
    if (bind(m_MailBoxFd, reinterpret_cast<sockaddr*>(&m_LocalAddr), sizeof m_LocalAddr) != 0) {
        // The caller reports the bind's errno: the trace must not change it.
        int err = errno;
        UCOMM_TRACE(UcommTrFlag, "Failed to bind socket:%d: error=%d\n", m_MailBoxFd, err);
        errno = err;
        return QRET_UCOMM_MAILBOX_EXCEPTION;
    }
    return 0;
}

int32_t UcommMailBox::DeleteMailBox() {
    UCOMM_TRACE(UcommDetailTrFlag, "Closing mailbox socket\n");
    int rc = close(m_MailBoxFd);
    if (rc != 0)
        QError(&kUcommErrMailbox, 0,
               "UcommMailBox::DeleteMailBox: Could not remove \t\tmailbox %d: error=%s\n",
               m_MailBoxId, strerror(errno));
    m_SocketOpen = false;
    m_OwnAddressAsked.store(0, std::memory_order_relaxed);
    return rc;
}

int32_t UcommMailBox::RefuseReadOnly() {
    QError(&kUcommErrSend, 0,
           "Cannot use mailbox for sending if \t  mailbox created in READ only mode\n");
    return QRET_UCOMM_MAILBOX_EXCEPTION;
}

ssize_t UcommMailBox::Transmit(int16_t node, int16_t instance, int16_t mailbox,
                               UcommMailBoxMsg* msg, uint32_t transmits, int flags) {
    // The destination is built per call, so threads may send on one mailbox at once.
    sockaddr_quor_kpost to = Address(node, instance, mailbox, transmits, m_TransmitInterval);
    {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        m_RemoteAddr = to;
    }
    return sendto(m_MailBoxFd, msg->GetMsgPtr(), msg->GetDataLen(), flags,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

uint32_t UcommMailBox::LastTransmits() {
    std::lock_guard<std::mutex> lock(m_RecordLock);
    return m_LastUsedOptions.num_resends;
}

void UcommMailBox::RecordOptions(const Options_t* options) {
    std::lock_guard<std::mutex> lock(m_RecordLock);
    m_LastUsedOptions = *options;
}

int32_t UcommMailBox::SendMsg(int16_t node, int16_t instance, int16_t mailbox, UcommMailBoxMsg* msg,
                              const Options_t* options, bool secure) {
    int32_t result = 0;
    if (m_SendGate && msg && options &&
        m_SendGate(*this, node, instance, mailbox, msg, options, secure, &result))
        return result;
    return SendMsgDirect(node, instance, mailbox, msg, options, secure);
}

int32_t UcommMailBox::ReceiverRoom(int16_t mailbox) {
    return MailboxRoom(m_MailBoxFd, mailbox);
}

int32_t UcommMailBox::SendMsgDirect(int16_t node, int16_t instance, int16_t mailbox,
                                    UcommMailBoxMsg* msg, const Options_t* options, bool secure) {
    UCOMM_TRACE(UcommDetailTrFlag, "In UcommMailBox:SendMsg\n");
    if (m_MailboxMode == MB_RD)
        return RefuseReadOnly();
    RecordOptions(options);
    ssize_t n =
        Transmit(node, instance, mailbox, msg, options->num_resends, secure ? KPOST_MSG_SECURE : 0);
    if (n < 0) {
        UCOMM_TRACE(UcommTrFlag, "Failed to Send to mailbox socket:%d: error=%s\n", m_MailBoxFd,
                    strerror(errno));
        return QRET_UCOMM_MAILBOX_EXCEPTION;
    }
    return 0;
}

int32_t UcommMailBox::SendReliableMsg(int16_t node, int16_t instance, int16_t mailbox,
                                      UcommMailBoxMsg* msg, const Options_t* options,
                                      uint32_t* sent) {
    UCOMM_TRACE(UcommDetailTrFlag, "In UcommMailBox:SendReliableMsg\n");
    if (m_MailboxMode == MB_RD)
        return RefuseReadOnly();
    RecordOptions(options);
    ssize_t n = Transmit(node, instance, mailbox, msg, options->num_resends, 0);
    if (n < 0) {
        QError(&kUcommErrSend, 0, "Failed to Send to mailbox socket:%d: error=%s\n", m_MailBoxFd,
               strerror(errno));
        return QRET_UCOMM_MAILBOX_EXCEPTION;
    }
    *sent = (uint32_t)n;
    return 0;
}

int32_t UcommMailBox::SendMsg(UcommMailBoxMsg* msg) {
    UCOMM_TRACE(UcommDetailTrFlag, "In UcommMailBox:SendMsg\n");
    if (m_MailboxMode == MB_RD)
        return RefuseReadOnly();
    ssize_t n = Transmit(m_RemoteDefaultAddress.NodeType, m_RemoteDefaultAddress.NodeInstance,
                         m_RemoteDefaultAddress.NodeInstanceMboxId, msg, LastTransmits(), 0);
    if (n < 0) {
        UCOMM_TRACE(UcommTrFlag, "Failed to Send to mailbox socket:%d: error=%d\n", m_MailBoxFd,
                    errno);
        return QRET_UCOMM_MAILBOX_EXCEPTION;
    }
    return 0;
}

int32_t UcommMailBox::SendReliableMsg(UcommMailBoxMsg* msg, uint32_t* sent) {
    UCOMM_TRACE(UcommDetailTrFlag, "In UcommMailBox:SendReliableMsg\n");
    if (m_MailboxMode == MB_RD)
        return RefuseReadOnly();
    ssize_t n = Transmit(m_RemoteDefaultAddress.NodeType, m_RemoteDefaultAddress.NodeInstance,
                         m_RemoteDefaultAddress.NodeInstanceMboxId, msg, LastTransmits(), 0);
    if (n < 0) {
        QError(&kUcommErrSend, 0, "Failed to Send to mailbox socket:%d: error=%d\n", m_MailBoxFd,
               errno);
        return QRET_UCOMM_MAILBOX_EXCEPTION;
    }
    *sent = (uint32_t)n;
    return 0;
}

int32_t UcommMailBox::SetRemDefaultAddress(int16_t node, int16_t instance, int16_t mailbox) {
    m_RemoteDefaultAddress.NodeType = node;
    m_RemoteDefaultAddress.NodeInstance = instance;
    m_RemoteDefaultAddress.NodeInstanceMboxId = mailbox;
    return 0;
}

bool UcommMailBox::TakeWaiting() {
    return m_Registered && UCommMgr::TakeWaiting(this);
}

int32_t UcommMailBox::RecvMsg(int16_t* node, int16_t* instance, int16_t* mailbox,
                              UcommMailBoxMsg** msg) {
    if (msg == nullptr || *msg == nullptr)
        return QRET_UCOMM_INVALID_MAILBOX_ARG;
    UcommMailBoxMsg* m = *msg;
    sockaddr_quor_kpost from;
    memset(&from, 0, sizeof from);
    socklen_t flen = sizeof from;
    ssize_t n = recvfrom(m_MailBoxFd, m->GetMsgPtr(), m->GetBufSize(), 0,
                         reinterpret_cast<sockaddr*>(&from), &flen);
    if (n < 0)
        return QRET_UCOMM_MAILBOX_RCV_EXCEPTION;  // the message stays as it was
    {
        std::lock_guard<std::mutex> lock(m_RecordLock);
        m_RemoteAddr = from;
    }
    m->SetDataLen((uint32_t)n);
    *node = from.smk_node;
    *instance = from.smk_node_instance;
    *mailbox = from.smk_mailbox;
    return 0;
}

int32_t UcommMailBox::SetReceiveBuffer(uint32_t bytes) {
    // The socket layer doubles the value it is given, so half is asked for and the size
    // read back is the one wanted.
    int half = (int)(bytes / 2);
    if (setsockopt(m_MailBoxFd, SOL_SOCKET, SO_RCVBUF, &half, sizeof half) != 0) {
        UCOMM_TRACE(UcommTrFlag, "Failed to setsockopt socket:%d: error=(%s)\n", m_MailBoxFd,
                    strerror(errno));
        return QRET_UCOMM_GENERIC_FAILED;
    }
    return 0;
}

uint32_t UcommMailBox::GetReceiveBuffer() {
    int value = 0;
    socklen_t len = sizeof value;
    if (getsockopt(m_MailBoxFd, SOL_SOCKET, SO_RCVBUF, &value, &len) != 0 || len != 4)
        return 0;
    return (uint32_t)value;
}

bool IsLocalAddress(int16_t ownNode, int16_t ownInstance, int16_t node, int16_t instance) {
    if (node == ownNode && instance == ownInstance)
        return true;
    // A controller node 1 also answers as node 2 of its instance.
    return ownNode == 1 && node == 2 && instance == ownInstance;
}

namespace {

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t PackNode(int16_t node, int16_t instance) {
    return static_cast<uint32_t>(static_cast<uint16_t>(node)) << 16 |
           static_cast<uint16_t>(instance);
}

bool IsLocalTo(uint32_t own, int16_t node, int16_t instance) {
    return IsLocalAddress(static_cast<int16_t>(own >> 16), static_cast<int16_t>(own & 0xffff), node,
                          instance);
}

}  // namespace

bool UcommMailBox::AskOwnAddress() const {
    sockaddr_quor_kpost own{};
    socklen_t len = sizeof own;
    if (m_MailBoxFd < 0 || getsockname(m_MailBoxFd, reinterpret_cast<sockaddr*>(&own), &len) != 0)
        return false;
    m_OwnAddress.store(PackNode(own.smk_node, own.smk_node_instance), std::memory_order_relaxed);
    m_OwnAddressAsked.store(SteadyNs(), std::memory_order_release);
    return true;
}

bool UcommMailBox::IsLocalSender(int16_t node, int16_t instance) const {
    // The node's address is the transport's, and asking for it is a request to the
    // transport: it is asked once and then at most once a second while every sender
    // matches, so that a check made for each received message costs no request.  A
    // sender that does not match is compared with a fresh answer, so a local sender is
    // recognised at once after the node's address changed.
    int64_t asked = m_OwnAddressAsked.load(std::memory_order_acquire);
    bool fresh = false;
    if (asked == 0 || SteadyNs() - asked >= kOwnAddressLifetimeNs) {
        if (!AskOwnAddress())
            return false;
        fresh = true;
    }
    if (IsLocalTo(m_OwnAddress.load(std::memory_order_relaxed), node, instance))
        return true;
    return !fresh && AskOwnAddress() &&
           IsLocalTo(m_OwnAddress.load(std::memory_order_relaxed), node, instance);
}

}  // namespace Quor
