// The mailbox manager and its service thread.
//
// Locking: the registration mutex guards the singleton pointer, the registered
// mailboxes (m_Mailboxes), the event queue and the delete acknowledgements.  The
// select list, the descriptor sets and m_MaxFD belong to the service thread (or, in
// user-thread mode, to the owner's thread).  The service thread keeps SIGUSR1 blocked
// except inside pselect, so a wake-up sent at any moment interrupts the next wait and
// none is lost.
#include "UCommMgr.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <atomic>

#include "ucomm_trace.h"

namespace Quor {

UCommMgr* UCommMgr::pUserComm = nullptr;

namespace {

// Datagrams read from one ready descriptor in a pass of the service thread beyond the
// first.
constexpr int kMoreDatagramsPerPass = 63;

std::atomic<unsigned char> g_EventPending{0};  // set by the SIGUSR1 handler
std::atomic<unsigned char> g_Terminate{0};     // the service thread is to end

pthread_mutex_t g_StartMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_StartCond = PTHREAD_COND_INITIALIZER;
bool g_Started = false;  // under g_StartMutex

pthread_mutex_t g_RegMutex = PTHREAD_MUTEX_INITIALIZER;
// Held while a datagram is read from a mailbox and handed to its callback.
pthread_mutex_t g_ReceiveMutex = PTHREAD_MUTEX_INITIALIZER;
// Broadcast (under g_RegMutex) when the service thread has processed delete events and
// when a manager ends.
pthread_cond_t g_RegCond = PTHREAD_COND_INITIALIZER;
uint64_t g_DeletesQueued = 0;  // delete events pushed so far
uint64_t g_DeletesDone = 0;    // delete events processed (or dropped with their manager)
uint64_t g_Generation = 0;     // managers created so far

class RegLock {
  public:
    RegLock() { pthread_mutex_lock(&g_RegMutex); }
    ~RegLock() { pthread_mutex_unlock(&g_RegMutex); }
    RegLock(const RegLock&) = delete;
    RegLock& operator=(const RegLock&) = delete;
};

bool OnServiceThread(const UCommMgr* mgr, pthread_t thread) {
    return mgr->CheckUserCommMode() == SERVICE_THREAD_MODE && pthread_equal(pthread_self(), thread);
}

pthread_t g_ServiceThread;  // the current service thread (for the signal handler)
std::atomic<bool> g_HaveServiceThread{false};

void SignalHandler(int sig) {
    // SIGUSR1 reaches the service thread only inside pselect, where it holds no lock,
    // so tracing there is safe; a signal that lands on another thread only sets flags.
    bool service = g_HaveServiceThread.load() && pthread_equal(pthread_self(), g_ServiceThread);
    if (service)
        UCOMM_TRACE(UcommDetailTrFlag, "Received signal interrupt with signal number %d.", sig);
    if (sig == SIGUSR1 && !g_Terminate.load()) {
        if (service)
            UCOMM_TRACE(UcommDetailTrFlag,
                        "Received a signal (SIGUSR1) interrupt to ADD/DELETE a mailbox");
        g_EventPending.store(1);
    }
}

}  // namespace

UCommMgr::UCommMgr(Mode_t mode)
    : m_UserCommState(UCOMM_FAILED), m_UserCommThreadId(), m_UserCommMode(mode), m_MaxFD(0) {
    FD_ZERO(&exceptFDs);
    FD_ZERO(&readFDs);
    m_MailBoxIter = m_Mailboxes.end();
    m_SelectListIter = m_SelectList.end();
    comm_qtrace_init();
}

UCommMgr::~UCommMgr() {
    m_Mailboxes.clear();
    m_SelectList.clear();
    while (!m_CommQueue.empty()) {
        delete m_CommQueue.front();
        m_CommQueue.pop();
    }
    comm_qtrace_cleanup();
    UCOMM_TRACE(UcommDetailTrFlag, "In UCommMgr destructor");
}

int32_t UCommMgr::AddMeToMyUserComm(int16_t id, UcommMailBox* mailbox, Mode_t mode) {
    RegLock lock;
    UCOMM_TRACE(UcommDetailTrFlag, "UCommMgr::AddMeToMyUserComm, Adding Mailbox to UserComm list.");
    if (pUserComm != nullptr && g_Terminate.load()) {
        if (OnServiceThread(pUserComm, pUserComm->m_UserCommThreadId)) {
            // A callback removed the last mailbox and now adds one: the thread goes on.
            g_Terminate.store(0);
        } else {
            // The manager is ending (its last mailbox went): wait for it to be gone, so
            // that this mailbox goes to a manager that serves it.
            while (pUserComm != nullptr && g_Terminate.load())
                pthread_cond_wait(&g_RegCond, &g_RegMutex);
        }
    }
    if (pUserComm == nullptr) {
        pUserComm = new UCommMgr(mode);
        ++g_Generation;
        int32_t rc = pUserComm->ActivateUCommMgr();
        if (rc < 0)
            return rc;
    }
    if (pUserComm->m_UserCommMode != mode)
        return QRET_UCOMM_INVALID_SERVICE_MODE;
    return pUserComm->AddMailBox(id, mailbox);
}

int32_t UCommMgr::ActivateUCommMgr() {
    if (m_UserCommMode != SERVICE_THREAD_MODE) {
        m_UserCommState = UCOMM_ACTIVE;
        return 0;
    }
    pthread_mutex_lock(&g_StartMutex);
    g_Started = false;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, CommThreadMain, this) != 0) {
        UCOMM_TRACE(UcommTrFlag, "Unable to create thread .");
        m_UserCommState = UCOMM_INACTIVE;
        pthread_mutex_unlock(&g_StartMutex);
        return QRET_UCOMM_THREAD_ERROR;
    }
    m_UserCommThreadId = thread;
    while (!g_Started) {
        if (pthread_cond_wait(&g_StartCond, &g_StartMutex) != 0) {
            UCOMM_TRACE(UcommTrFlag,
                        "Error while waiting on thread condition signal from service thread");
            pthread_mutex_unlock(&g_StartMutex);
            return QRET_UCOMM_THREAD_ERROR;
        }
    }
    pthread_mutex_unlock(&g_StartMutex);
    m_UserCommState = UCOMM_ACTIVE;
    return 0;
}

int32_t UCommMgr::AddMailBox(int16_t id, UcommMailBox* mailbox) {
    if (m_UserCommState != UCOMM_ACTIVE) {
        QError(&kUcommErrManager, 0,
               "UCommMgr::AddMailBox, UCommMgr is not active, when is should be.");
        return QRET_UCOMM_MGR_NOT_RUNNING;
    }
    m_Mailboxes.insert({id, mailbox});
    if (m_UserCommMode == SERVICE_THREAD_MODE) {
        m_CommQueue.push(new UcommEvent(UCOMM_ADD, UCOMM_LOW, mailbox));
        int err = pthread_kill(m_UserCommThreadId, SIGUSR1);
        if (err != 0) {
            QError(&kUcommErrManager, 0,
                   "UCommMgr::AddMailBox, Unable to signal service thread: error=%s",
                   strerror(err));
            return QRET_UCOMM_THREAD_ERROR;
        }
    } else {
        int fd = mailbox->GetMailBoxFd();
        m_SelectList[(unsigned)fd] = mailbox;
        FD_SET(fd, &readFDs);
        FD_SET(fd, &exceptFDs);
        CalculateMaxFD();
    }
    return 0;
}

int32_t UCommMgr::DeleteMeFromMyUserComm(int16_t id) {
    RegLock lock;
    if (pUserComm == nullptr) {
        UCOMM_TRACE(UcommTrFlag,
                    "UCommMgr::DeleteMeFromMyUserComm, UCommMgr is not created when it should be.");
        return QRET_UCOMM_MGR_NOT_RUNNING;
    }
    UCommMgr* mgr = pUserComm;
    bool user_mode = mgr->m_UserCommMode == USER_THREAD_MODE;
    // In service-thread mode the manager may be gone once this returns (the service
    // thread deletes it after the last mailbox).
    int32_t rc = mgr->RemoveMailBox(id);
    if (rc == 0 && user_mode) {
        if (mgr->m_Mailboxes.empty()) {
            delete mgr;
            pUserComm = nullptr;
        } else {
            mgr->CalculateMaxFD();
        }
    }
    return rc;
}

// Called with the registration mutex held.
int32_t UCommMgr::RemoveMailBox(int16_t id) {
    m_MailBoxIter = m_Mailboxes.find(id);
    if (m_MailBoxIter == m_Mailboxes.end()) {
        UCOMM_TRACE(UcommTrFlag, "UCommMgr::DeleteMeFromMyUserComm, unable to find mailbox %d.",
                    id);
        return QRET_UCOMM_MAILBOX_NOT_FOUND;
    }
    int fd = m_MailBoxIter->second->GetMailBoxFd();
    m_Mailboxes.erase(m_MailBoxIter);
    m_MailBoxIter = m_Mailboxes.end();
    if (m_UserCommMode != SERVICE_THREAD_MODE) {
        DropDescriptor(fd);
        return 0;
    }
    if (pthread_equal(pthread_self(), m_UserCommThreadId)) {
        // A callback on the service thread: the thread is between descriptors of its
        // pass, so the descriptor leaves the select list at once.
        DropDescriptor(fd);
        if (m_Mailboxes.empty()) {
            UCOMM_TRACE(UcommDetailTrFlag,
                        "UCommMgr::ProcessEvents, Deleting UserComm and service thread as we are "
                        "deleting the last mailbox.");
            g_Terminate.store(1);
            pthread_kill(m_UserCommThreadId, SIGUSR1);
        }
        return 0;
    }
    m_CommQueue.push(new UcommEvent(UCOMM_DELETE, UCOMM_LOW, fd));
    uint64_t ticket = ++g_DeletesQueued;
    int err = pthread_kill(m_UserCommThreadId, SIGUSR1);
    if (err != 0) {
        QError(&kUcommErrManager, 0,
               "UCommMgr::RemoveMailBox, Unable to signal service thread: error=%s", strerror(err));
        return QRET_UCOMM_THREAD_ERROR;
    }
    // The caller closes the socket next: wait until the service thread has dropped the
    // descriptor, so that a reused descriptor never reaches a freed mailbox.
    uint64_t generation = g_Generation;
    while (g_DeletesDone < ticket && pUserComm != nullptr && g_Generation == generation)
        pthread_cond_wait(&g_RegCond, &g_RegMutex);
    return 0;
}

void UCommMgr::DropDescriptor(int fd) {
    FD_CLR(fd, &readFDs);
    FD_CLR(fd, &exceptFDs);
    m_SelectList.erase((unsigned)fd);
}

bool UCommMgr::IsRegistered(const UcommMailBox* mailbox) const {
    for (const auto& [id, mb] : m_Mailboxes) {
        if (mb == mailbox)
            return true;
    }
    return false;
}

void UCommMgr::ProcessEvents() {
    RegLock lock;
    UCOMM_TRACE(UcommDetailTrFlag, "In UCommMgr::ProcessEvents.");
    bool acked = false;
    while (!m_CommQueue.empty()) {
        UcommEvent* ev = m_CommQueue.front();
        switch (ev->GetEventCommand()) {
            case UCOMM_ADD: {
                UcommMailBox* mb = ev->GetMailBoxToAdd();
                if (!IsRegistered(mb))
                    break;
                int fd = mb->GetMailBoxFd();
                UCOMM_TRACE(UcommDetailTrFlag,
                            "UCommMgr::ProcessEvents, Recieved Event to ADD mailbox with file "
                            "descriptor %d to the Select List.",
                            fd);
                m_SelectList[(unsigned)fd] = mb;
                FD_SET(fd, &readFDs);
                FD_SET(fd, &exceptFDs);
                CalculateMaxFD();
                break;
            }
            case UCOMM_DELETE: {
                int fd = ev->GetSelectListKey();
                UCOMM_TRACE(UcommDetailTrFlag,
                            "UCommMgr::ProcessEvents, Recieved Event to DELETE mailbox with file "
                            "descriptor %d to the Select List.",
                            fd);
                DropDescriptor(fd);
                UCOMM_TRACE(UcommDetailTrFlag, "Deleted a mail box.");
                ++g_DeletesDone;
                acked = true;
                if (m_Mailboxes.empty()) {
                    UCOMM_TRACE(UcommDetailTrFlag,
                                "UCommMgr::ProcessEvents, Deleting UserComm and service thread "
                                "as we are deleting the last mailbox.");
                    g_Terminate.store(1);
                    UCOMM_TRACE(UcommDetailTrFlag,
                                "UCommMgr::ProcessEvents, Signaling UCommMgr thread to delete "
                                "the UCommMgr and end processing.");
                    pthread_kill(pthread_self(), SIGUSR1);
                } else {
                    CalculateMaxFD();
                }
                break;
            }
            default:
                UCOMM_TRACE(UcommDetailTrFlag,
                            "In UCommMgr::ProcessEvents, Received event with UCOMM_NO_CMD or "
                            "unknown command.");
                break;
        }
        delete ev;
        m_CommQueue.pop();
    }
    if (acked)
        pthread_cond_broadcast(&g_RegCond);
}

void UCommMgr::CalculateMaxFD() {
    for (const auto& entry : m_SelectList) {
        if ((int)entry.first >= m_MaxFD)
            m_MaxFD = (int)entry.first + 1;
    }
}

bool UCommMgr::ServeDescriptor(int fd, UcommMailBox* mb, const fd_set& read, const fd_set& except,
                               bool user_pass, int16_t* id_out, int32_t* result) {
    int16_t id = mb->GetMailBoxId();
    CommEventCallBackFunc* ev = mb->GetCommEventCallBack();
    CommRcvCallBackFunc* rcv = mb->GetCommRcvCallBack();
    if (FD_ISSET(fd, &except)) {
        UCOMM_TRACE(UcommDetailTrFlag,
                    "UCommMgr::ServiceMailBoxes, select() was interrupted because an exception on "
                    "mailbox %d with file descriptor %d.",
                    id, fd);
        if (ev == nullptr) {
            if (user_pass) {
                *id_out = id;
                *result = QRET_UCOMM_RELIABILITY_NOTIFICATION;
                return true;
            }
            return false;
        }
        UcommMailBoxMsg* msg = new UcommMailBoxMsg(UCOMM_RCV_MSG_SIZE);
        ssize_t n = recvfrom(fd, msg->GetMsgPtr(), UCOMM_RCV_MSG_SIZE, MSG_OOB | MSG_DONTWAIT,
                             nullptr, nullptr);
        if (n < 1) {
            UCOMM_TRACE(UcommDetailTrFlag, "No OOB (reliability) messages on so socket %d", fd);
            delete msg;
            return false;
        }
        msg->SetDataLen((uint32_t)n);
        UCOMM_TRACE(UcommDetailTrFlag,
                    "UCommMgr::ServiceMailBoxesgot reliability message from fd(%d) length(%d)\n",
                    fd, (int)n);
        ev->m_pEventFunc(msg, id, MB_DELIVERY_NOTIFY, QRET_UCOMM_RELIABILITY_NOTIFICATION);
        return false;
    }
    if (!FD_ISSET(fd, &read))
        return false;
    UCOMM_TRACE(UcommDetailTrFlag,
                "UCommMgr::ServiceMailBoxes, select() was interrupted because a read is required "
                "on mailbox %d with file descriptor %d.",
                id, fd);
    if (rcv == nullptr && user_pass) {
        *id_out = id;  // its owner reads it
        *result = 0;
        return true;
    }
    if (rcv == nullptr)
        UCOMM_TRACE(UcommDetailTrFlag,
                    "UCommMgr::ServiceMailBoxes, allocated object memory for UcommMailBoxMsg.");
    ReceiveOne(fd, mb);
    return false;
}

bool UCommMgr::ReceiveOne(int fd, UcommMailBox* mb) {
    int err = 0;
    // Never a blocking read: in service-thread mode the thread a callback hands its
    // messages to may have taken the datagram select saw (TakeWaiting).
    bool service = m_UserCommMode == SERVICE_THREAD_MODE;
    if (service)
        pthread_mutex_lock(&g_ReceiveMutex);
    bool got = ReadAndHandOver(fd, mb, &err);
    if (service)
        pthread_mutex_unlock(&g_ReceiveMutex);
    if (!got && err == EHOSTDOWN) {
        // The kernel host ended the socket: it stays readable for ever, so it leaves
        // the select list rather than wake every pass.
        QError(&kUcommErrThread, 0,
               "Mailbox %d (socket %d) is no longer served: the kernel host is gone (%s).",
               mb->GetMailBoxId(), fd, strerror(err));
        DropDescriptor(fd);
    }
    return got;
}

bool UCommMgr::TakeWaiting(UcommMailBox* mb) {
    if (mb == nullptr || mb->GetCommRcvCallBack() == nullptr)
        return false;
    if (pthread_mutex_trylock(&g_ReceiveMutex) != 0)
        return false;  // the service thread is reading: it hands the datagram over
    int err = 0;
    bool got = ReadAndHandOver(mb->GetMailBoxFd(), mb, &err);
    pthread_mutex_unlock(&g_ReceiveMutex);
    return got;
}

bool UCommMgr::ReadAndHandOver(int fd, UcommMailBox* mb, int* error) {
    int16_t id = mb->GetMailBoxId();
    CommEventCallBackFunc* ev = mb->GetCommEventCallBack();
    CommRcvCallBackFunc* rcv = mb->GetCommRcvCallBack();
    UcommMailBoxMsg* msg = new UcommMailBoxMsg(UCOMM_RCV_MSG_SIZE);
    sockaddr_quor_kpost from{};
    socklen_t flen = sizeof from;
    ssize_t n = recvfrom(fd, msg->GetMsgPtr(), msg->GetBufSize(), MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &flen);
    if (n < 0) {
        *error = errno;
        delete msg;  // not delivered
        return false;
    }
    msg->SetDataLen((uint32_t)n);
    if (rcv != nullptr) {
        rcv->m_pRcvFunc(rcv->m_arg, id, from.smk_node, from.smk_node_instance, from.smk_mailbox,
                        msg);
        return true;
    }
    if (ev != nullptr)
        ev->m_pEventFunc(msg, id, MB_ERROR_NOTFIY, QRET_UCOMM_INVALID_MAILBOX_ARG);
    else
        UCOMM_TRACE(UcommTrFlag,
                    "UCommMgr::ServiceMailBoxes, Error, Mailbox %d has invalid  reciever call back "
                    "function in Serive thread mode",
                    id);
    delete msg;
    return true;
}

int32_t UCommMgr::ServiceMailBoxes() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SignalHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // a blocked wait is interrupted, not restarted
    sigaction(SIGUSR1, &sa, nullptr);
    if (pUserComm == nullptr)
        return QRET_UCOMM_MGR_NOT_RUNNING;

    pthread_mutex_lock(&g_StartMutex);
    g_Started = true;
    int err = pthread_cond_signal(&g_StartCond);
    pthread_mutex_unlock(&g_StartMutex);
    if (err != 0) {
        QError(&kUcommErrThread, 0, "Error while trying to signal main thread");
        return QRET_UCOMM_THREAD_ERROR;
    }

    sigset_t wait_mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &wait_mask);
    sigdelset(&wait_mask, SIGUSR1);
    for (;;) {
        fd_set read = readFDs, except = exceptFDs;
        timespec timeout = {1, 0};
        int ready = pselect(m_MaxFD, &read, nullptr, &except, &timeout, &wait_mask);
        if (ready < 0 && !g_Terminate.load() && !g_EventPending.load()) {
            int e = errno;
            QError(&kUcommErrSend, 0, "UCommMgr::ServiceMailBoxes, Select returned an error=%s.",
                   strerror(e));
            if (e != EINTR) {
                g_Terminate.store(1);
                return QRET_UCOMM_SELECT_EXCEPTION;
            }
        }
        if (ready < 0)
            ready = 0;
        if (g_Terminate.load()) {
            UCOMM_TRACE(UcommDetailTrFlag,
                        "UCommMgr::ServiceMailBoxes, select() was interrupted due to a request to "
                        "delete thread.");
            return 0;
        }
        if (g_EventPending.load()) {
            UCOMM_TRACE(UcommDetailTrFlag,
                        "UCommMgr::ServiceMailBoxes, select() was interrupted due to service event "
                        "queue.");
            ProcessEvents();
            g_EventPending.store(0);
            continue;
        }
        if (ready == 0)
            continue;
        // Ascending descriptor order; the next entry is looked up afresh after each one,
        // since a callback may remove mailboxes.
        for (m_SelectListIter = m_SelectList.begin(); m_SelectListIter != m_SelectList.end();) {
            unsigned fd = m_SelectListIter->first;
            UcommMailBox* mb = m_SelectListIter->second;
            if (mb == nullptr) {
                QError(&kUcommErrThread, 0, "NULL pointer for a UcommMailBox.");
            } else {
                ServeDescriptor((int)fd, mb, read, except, false, nullptr, nullptr);
                // Datagrams queued behind the one just read are taken in the same pass (a
                // bounded number, so the other mailboxes get their turn), saving a wait
                // per datagram while a sender keeps several in flight.
                if (FD_ISSET(fd, &read) && !FD_ISSET(fd, &except)) {
                    for (int more = 0; more < kMoreDatagramsPerPass; ++more) {
                        auto again = m_SelectList.find(fd);
                        if (again == m_SelectList.end() || again->second != mb ||
                            g_Terminate.load() || !ReceiveOne((int)fd, mb))
                            break;
                    }
                }
            }
            m_SelectListIter = m_SelectList.upper_bound(fd);
        }
    }
}

int32_t UCommMgr::ServiceMailBoxes(timeval* timeout, int16_t* mailbox) {
    UCOMM_TRACE(UcommDetailTrFlag, "In UCommMgr::ServiceMailBoxes");
    if (pUserComm == nullptr) {
        UCOMM_TRACE(UcommTrFlag, "WARNING: pUserComm is NULL");
        return QRET_UCOMM_MGR_NOT_RUNNING;
    }
    for (;;) {
        fd_set read = readFDs, except = exceptFDs;
        int ready = select(m_MaxFD, &read, nullptr, &except, timeout);
        if (ready < 0) {
            int e = errno;
            if (e == EINTR)
                return QRET_UCOMM_SELECT_INTERRUPT;
            QError(&kUcommErrSend, 0, "UCommMgr::ServiceMailBoxes, Select returned an error=(%s)!.",
                   strerror(e));
            return QRET_UCOMM_SELECT_EXCEPTION;
        }
        if (ready == 0)
            return QRET_UCOMM_SELECT_TIMEOUT;
        uint64_t generation;
        {
            RegLock lock;
            generation = g_Generation;
        }
        // Several threads of a process may wait here at once: the walk has its own
        // iterator.
        for (auto it = m_SelectList.begin(); it != m_SelectList.end();) {
            unsigned fd = it->first;
            UcommMailBox* mb = it->second;
            int32_t result = 0;
            if (mb == nullptr) {
                QError(&kUcommErrThread, 0, "NULL pointer for a UcommMailBox.");
            } else if (ServeDescriptor((int)fd, mb, read, except, true, mailbox, &result)) {
                return result;
            }
            // A callback that removed the last mailbox has deleted this manager.
            {
                RegLock lock;
                if (pUserComm != this || g_Generation != generation)
                    return QRET_UCOMM_MGR_NOT_RUNNING;
            }
            it = m_SelectList.upper_bound(fd);
        }
    }
}

void* CommThreadMain(void* arg) {
    UCommMgr* mgr = static_cast<UCommMgr*>(arg);
    // SIGUSR1 is taken only inside the wait of the service loop.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    UCOMM_TRACE(UcommDetailTrFlag, "In Main thread call routine CommThreadMain.");
    g_Terminate.store(0);
    g_EventPending.store(0);
    g_ServiceThread = pthread_self();
    g_HaveServiceThread.store(true);
    pthread_detach(pthread_self());

    mgr->ServiceMailBoxes();

    if (g_Terminate.load()) {
        RegLock lock;
        UCOMM_TRACE(UcommDetailTrFlag, "Deleting User Communication service thread.");
        g_HaveServiceThread.store(false);
        if (UCommMgr::pUserComm == mgr)
            UCommMgr::pUserComm = nullptr;
        delete mgr;
        g_DeletesDone = g_DeletesQueued;  // deletes still queued went with the manager
        g_Terminate.store(0);
        pthread_cond_broadcast(&g_RegCond);
    }
    UCOMM_TRACE(UcommDetailTrFlag, "Exiting Main thread call routine CommThreadMain.");
    return nullptr;
}

}  // namespace Quor

int comm_qtrace_cleanup() {
    int rc = trace_deregister_array(&CommGlobalMask.hdr);
    if (rc != 0)
        fprintf(stderr,
                "ERROR: trace_deregister_array() for the comm global mask returned %d while "
                "exiting the comm process.\n",
                rc);
    return rc;
}
