/*
 * The session manager: one loop over mailbox 71, the listening socket and every client
 * session, and the client side of a session (XShellPipeParser) with its write rule.  The
 * loop waits in epoll, where each descriptor is registered once, so that a wake-up costs
 * the same however many sessions are open (and descriptors of 1,024 and above work).
 */
#include <errno.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "XShellParser.h"
#include "comm/comm_mailbox_ids.h"
#include "comm/kpost.h"
#include "nms/nms_registry.h"
#include "util/quor_root.h"
#include "util/startup_error.h"
#include "util/unix_listener.h"

const char* const XShellPipeParser::DIR_BASE = "/opt/quor/var/run/xshell-pipe/";

namespace {

constexpr uint32_t kReceiveBuffer = 10000000;
constexpr size_t kReadChunk = 1024;

// A session id holds a session slot in its low bits and, above them, a generation that
// changes each time the slot is taken again, so that late answers for an ended session
// never reach the session that follows it in the same slot.
constexpr unsigned kSlotBits = 10;
constexpr unsigned kMaxSessions = 1u << kSlotBits;
uint8_t gSlotGeneration[kMaxSessions];
bool gSlotUsed[kMaxSessions];
// The session holding each slot, once it is made.
XShellParser* gSlotSession[kMaxSessions];

// What an event of the loop's epoll set stands for: the mailbox, the listener, or a
// session by its id (looked up in the slot table, so that an event never reaches a
// session that ended before it was handled).
constexpr uint64_t kMailboxEvent = 1ull << 32;
constexpr uint64_t kListenerEvent = 2ull << 32;
constexpr uint64_t kSessionEvent = 3ull << 32;

bool TakeSessionId(uint16_t* id) {
    for (unsigned slot = 0; slot < kMaxSessions; ++slot) {
        if (gSlotUsed[slot])
            continue;
        gSlotUsed[slot] = true;
        gSlotGeneration[slot] = static_cast<uint8_t>((gSlotGeneration[slot] + 1) % 64);
        *id = static_cast<uint16_t>(gSlotGeneration[slot] << kSlotBits | slot);
        return true;
    }
    return false;
}

void ReleaseSessionId(uint16_t id) {
    gSlotUsed[id & (kMaxSessions - 1)] = false;
    gSlotSession[id & (kMaxSessions - 1)] = nullptr;
}

// The loop's epoll set, and the writer of the clients' answers.
int gEpoll = -1;
XShellWriter* gWriter = nullptr;

bool Watch(int epoll, int fd, uint64_t what) {
    struct epoll_event e;
    memset(&e, 0, sizeof e);
    e.events = EPOLLIN;
    e.data.u64 = what;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) == 0;
}

// After a turn that served something, the loop looks for its next event without sleeping
// for up to kLookMicros (giving the processor up between looks after kBusyMicros): the
// agent's answer to a request just sent, and a client's next request after its answer,
// come within tens of microseconds, and a daemon asleep in epoll_wait is woken for each
// only after a wake-up that costs several times a mailbox GET on a virtual machine (a
// form read, one at a time, took five times a GET with the daemon asleep between its
// steps, against one and a half times without).
constexpr long kBusyMicros = 20;
constexpr long kLookMicros = 200;

long MicrosSince(const struct timespec& t0) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (t.tv_sec - t0.tv_sec) * 1000000L + (t.tv_nsec - t0.tv_nsec) / 1000;
}

// The next events of the loop: looked for actively after a busy turn, else waited for
// (wait_ms at most; -1: without limit).
int NextEvents(int epoll, struct epoll_event* events, int max, bool busy, int wait_ms) {
    if (busy) {
        struct timespec t0;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        for (;;) {
            int n = epoll_wait(epoll, events, max, 0);
            if (n != 0)
                return n;
            long waited = MicrosSince(t0);
            if (waited >= kLookMicros)
                break;
            if (waited >= kBusyMicros)
                sched_yield();
        }
    }
    return epoll_wait(epoll, events, max, wait_ms);
}

// Answers the overdue transactions of every session as timed out and ends the sessions
// left with nothing to do; the time until the next deadline (-1: none).
int ExpireOverdueSessions() {
    XShellParser::Clock::time_point now = XShellParser::Clock::now();
    XShellParser::Clock::time_point next = XShellParser::Clock::time_point::max();
    std::vector<XShellParser*> done;
    for (XShellParser* s : XShellParser::m_sessions) {
        s->ExpireOverdue(now, &next);
        if (s->Done())
            done.push_back(s);
    }
    for (XShellParser* s : done)
        delete s;
    if (next == XShellParser::Clock::time_point::max())
        return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
    return ms > 0 ? static_cast<int>(ms) : 0;
}

void sig_ipe(int) {}

// The group whose members may connect besides root: XSHELL_GROUP names it, else the
// daemon's own group.
gid_t ClientGroup() {
    if (const char* name = getenv("XSHELL_GROUP")) {
        if (struct group* g = getgrnam(name))
            return g->gr_gid;
        fprintf(stderr, "xshell: group %s unknown, only root may connect\n", name);
        return 0;
    }
    return getegid();
}

bool PeerAllowed(int fd, gid_t group) {
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == 0 || cred.gid == group;
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(signal, &sa, nullptr);
}

// With no descriptor left for a new client the listener stays readable and its accept
// fails at once, so that the loop would spin on it: it leaves the epoll set for
// kNoDescriptorPauseMs at a time (the waiting clients stay in its backlog), is said once,
// and the first client accepted after it is said too.
constexpr int kNoDescriptorPauseMs = 250;
bool gListenerPaused = false;
bool gNoDescriptorSaid = false;
std::chrono::steady_clock::time_point gListenerBack;

// The listener back in the epoll set once its pause is over; the time until then (-1: not
// paused).
int WatchListenerAgain(int epoll, int listener) {
    if (!gListenerPaused)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    gListenerBack - std::chrono::steady_clock::now())
                    .count();
    if (left > 0)
        return static_cast<int>(left) + 1;
    gListenerPaused = !Watch(epoll, listener, kListenerEvent);
    return -1;
}

void Accept(int epoll, int listener, gid_t group) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            if (!gNoDescriptorSaid)
                fprintf(stderr,
                        "xshell: cannot accept a new client: %s; new clients wait until a "
                        "descriptor is free\n",
                        strerror(errno));
            gNoDescriptorSaid = true;
            gListenerPaused = epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr) == 0;
            gListenerBack =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kNoDescriptorPauseMs);
        }
        return;
    }
    if (gNoDescriptorSaid) {
        fprintf(stderr, "xshell: accepting new clients again\n");
        gNoDescriptorSaid = false;
    }
    uint16_t id;
    if (!PeerAllowed(fd, group)) {
        if (gXShellTracing)
            fprintf(stderr, "Connection refused: peer is neither root nor of group %d\n",
                    int(group));
        close(fd);
        return;
    }
    if (!TakeSessionId(&id)) {
        fprintf(stderr, "Connection refused: %u sessions open\n", kMaxSessions);
        close(fd);
        return;
    }
    auto* session = new XShellPipeParser(fd, id);
    if (!Watch(epoll, fd, kSessionEvent | id)) {
        fprintf(stderr, "Connection refused: cannot watch its descriptor: %s\n", strerror(errno));
        delete session;
        return;
    }
    gSlotSession[id & (kMaxSessions - 1)] = session;
    session->Open();
}

// The transactions sent before the bad input are answered first; the error follows them.
void EndSession(XShellParser* session, const std::string& error) {
    if (session->EndAfterAnswers(error))
        return;
    session->EndWithError(error);
    delete session;
}

void ServeSession(XShellParser* session) {
    char buf[kReadChunk];
    size_t got = 0;
    ssize_t rc = session->Read(buf, sizeof buf, &got);
    int id = session->GetSessionId();
    if (rc <= 0) {
        if (gXShellTracing)
            fprintf(stderr, "Session %d ended with a read eof or error %d\n", id, int(rc));
        // A client that only stopped sending still gets the answers of what it sent.
        if (rc == 0 && !session->ClientGone())
            session->EndInput();
        if (rc < 0 || session->ClientGone() || session->Done())
            delete session;
        return;
    }
    int result = session->Feed(buf, got);
    if (result != 0) {
        fprintf(stderr, "Session %d ended with xml parser error %d\n", id, result);
        std::string why = session->GetError();
        if (why.empty()) {
            const xmlError* e = xmlCtxtGetLastError(session->m_parserCtxt);
            why = e && e->message ? e->message : "malformed XML";
            while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
                why.pop_back();
        }
        EndSession(session, "xml parser error " + std::to_string(result) + ": " + why);
    } else if (session->GetState() == XS_ERROR) {
        fprintf(stderr, "Session %d ended with an error\n", id);
        EndSession(session, session->GetError());
    } else if (session->GetState() == XS_ENDED) {
        if (gXShellTracing)
            fprintf(stderr, "Session %d ended with an eof\n", id);
        session->EndInput();
        if (session->Done())
            delete session;
    }
}

}  // namespace

XShellParser* XShellParser::FindSession(uint16_t id) {
    XShellParser* s = gSlotSession[id & (kMaxSessions - 1)];
    return s != nullptr && s->GetSessionId() == id ? s : nullptr;
}

XShellPipeParser::XShellPipeParser(int fd, uint16_t session_id)
    : m_fd(fd), m_client(std::make_shared<XShellWriter::Client>(fd, session_id)) {
    SetSessionId(session_id);
}

XShellPipeParser::~XShellPipeParser() {
    Close();
    ReleaseSessionId(GetSessionId());
}

int XShellPipeParser::Open() {
    WriteStr("<Session>\n");
    return 0;
}

void XShellPipeParser::EndInput() {
    XShellParser::EndInput();
    // Nothing more is read: the loop stops watching the socket, whose end stays readable.
    epoll_ctl(gEpoll, EPOLL_CTL_DEL, m_fd, nullptr);
}

void XShellPipeParser::EndWithError(const std::string& error) {
    std::string line = "<Error>";
    Quor::Nms::AppendXmlEscaped(line, error, 1000);
    line += "</Error>\n";
    WriteStr(line);
    Close();
}

int XShellPipeParser::Close() {
    if (m_closed)
        return 0;
    if (!LateError().empty()) {
        std::string line = "<Error>";
        Quor::Nms::AppendXmlEscaped(line, LateError(), 1000);
        WriteStr(line + "</Error>\n");
    }
    WriteStr("</Session>\n");
    // The socket closes once the writer is done with it: the loop stops watching it now.
    epoll_ctl(gEpoll, EPOLL_CTL_DEL, m_fd, nullptr);
    m_client.reset();
    m_closed = true;
    return 0;
}

ssize_t XShellPipeParser::Read(char* buffer, size_t size, size_t* length) {
    ssize_t n = read(m_fd, buffer, size);
    if (n > 0) {
        *length = static_cast<size_t>(n);
        if (gXShellTracing)
            XShellTraceRedacted("req", GetSessionId(), buffer, *length, &m_readRedact);
    } else {
        *length = 0;
    }
    return n;
}

void XShellPipeParser::Write(const char* data, size_t length) {
    if (m_closed || m_client->Broken())
        return;
    gWriter->Write(GetSessionId(), m_client, data, length);
    if (gXShellTracing)
        XShellTraceRedacted("reply", GetSessionId(), data, length, &m_writeRedact);
}

int XShellParser::RunSessionManager(void* handle) {
    const char* missing = nullptr;
    if (m_qpapiFuncs != handle && !BindLibrary(handle, &missing)) {
        fprintf(stderr, "xshell: libQpapi has no %s\n", missing);
        return 1;
    }
    m_mbx = new Quor::UcommMailBox(COMM_MBXID_XSHELL, Quor::UCOMM_MEDIUM, 0u);
    if (m_mbx->ActivateMailBox(Quor::USER_THREAD_MODE, Quor::MB_RD_WR) != 0)
        return Quor::StartupFailed("open mailbox", std::to_string(COMM_MBXID_XSHELL), errno);
    m_mbx->SetReceiveBuffer(kReceiveBuffer);
    // Answers are taken from this node only; its address is read once, since every look
    // at the socket's name waits for the kernel host.
    struct sockaddr_quor_kpost own;
    memset(&own, 0, sizeof own);
    socklen_t ownLength = sizeof own;
    if (getsockname(m_mbx->GetMailBoxFd(), reinterpret_cast<sockaddr*>(&own), &ownLength) != 0)
        return Quor::StartupFailed("read the address of mailbox", std::to_string(COMM_MBXID_XSHELL),
                                   errno);
    m_ownNode = own.smk_node;
    m_ownInstance = own.smk_node_instance;
    m_sender = new XShellSender(m_mbx);
    if (!m_sender->Start())
        return Quor::StartupFailed("start the sending thread", "xshell", EAGAIN);
    gWriter = new XShellWriter();
    if (!gWriter->Start())
        return Quor::StartupFailed("start the writing thread", "xshell", EAGAIN);

    Handle(SIGPIPE, sig_ipe);
    // Only root and the client group reach the socket.
    gid_t group = ClientGroup();
    std::string dir = Quor::QuorPath(XShellPipeParser::DIR_BASE);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0770) != 0) {
        perror("mkdir");
        return Quor::StartupFailed("make the socket folder", dir, errno);
    }
    if (chown(dir.c_str(), static_cast<uid_t>(-1), group) != 0 || chmod(dir.c_str(), 0770) != 0)
        return Quor::StartupFailed("restrict the socket folder", dir, errno);

    // The socket takes its name only once it listens with its modes set: whoever finds the
    // socket can connect to it.
    std::string path = dir + "pipe";
    Quor::UnixListenerOptions options;
    options.socket_flags = 0;
    options.mode = 0660;
    options.group = group;
    const char* step = "";
    int listener = Quor::ListenUnix(path, options, &step);
    if (listener < 0) {
        int saved = errno;
        perror(step);
        return Quor::StartupFailed(step, path, saved);
    }

    int epoll = epoll_create1(EPOLL_CLOEXEC);
    gEpoll = epoll;
    if (epoll < 0 || !Watch(epoll, m_mbx->GetMailBoxFd(), kMailboxEvent) ||
        !Watch(epoll, listener, kListenerEvent))
        return Quor::StartupFailed("watch the mailbox and the socket", path, errno);
    // One buffer takes every answer: each is handled before the next is read.
    Quor::UcommMailBoxMsg msg(NMS_BUFFER_SIZE);
    std::vector<uint16_t> ready;
    bool busy = false;
    for (;;) {
        struct epoll_event events[64];
        int wait_ms = ExpireOverdueSessions();
        int paused_ms = WatchListenerAgain(epoll, listener);
        if (paused_ms >= 0 && (wait_ms < 0 || paused_ms < wait_ms))
            wait_ms = paused_ms;
        int n = NextEvents(epoll, events, 64, busy, wait_ms);
        busy = n > 0;
        if (n < 0) {
            if (errno != EINTR)
                printf("Session select error: %s\n", strerror(errno));
            continue;
        }
        // The mailbox first, then a new client, then the sessions.
        bool answer = false, client = false;
        ready.clear();
        for (int i = 0; i < n; ++i) {
            uint64_t what = events[i].data.u64;
            if (what == kMailboxEvent)
                answer = true;
            else if (what == kListenerEvent)
                client = true;
            else
                ready.push_back(static_cast<uint16_t>(what & 0xffff));
        }
        if (answer) {
            Quor::UcommMailBoxMsg* p = &msg;
            int16_t node = 0, instance = 0, from = 0;
            if (m_mbx->RecvMsg(&node, &instance, &from, &p) == 0) {
                if (Quor::IsLocalAddress(m_ownNode, m_ownInstance, node, instance))
                    OutDispatch(&msg);
                else if (gXShellTracing)
                    fprintf(stderr, "Answer from %d:%d:%d dropped: not a local sender\n", node,
                            instance, from);
            } else if (errno == EHOSTDOWN) {
                // An ended socket stays readable and fails every read: stop watching it,
                // say so once, and go on serving the clients (their requests now fail).
                fprintf(stderr,
                        "xshell: mailbox 0:0:%d is no longer served: the kernel host is gone "
                        "(%s)\n",
                        COMM_MBXID_XSHELL, strerror(EHOSTDOWN));
                epoll_ctl(epoll, EPOLL_CTL_DEL, m_mbx->GetMailBoxFd(), nullptr);
            }
        }
        if (client)
            Accept(epoll, listener, group);
        for (uint16_t id : ready)
            if (XShellParser* s = FindSession(id))
                ServeSession(s);
        m_sender->Wake();
    }
}
