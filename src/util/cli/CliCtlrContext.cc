#include "util/CliCtlrContext.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "cli_internal.h"
#include "util/quor_root.h"
#include "util/unix_listener.h"

namespace Quor {

int gServerFd = -1;
pthread_t gCliThreadId;
bool gCliThreadStarted = false;
pthread_mutex_t gCliThreadMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
/* Never destroyed: the server thread may still walk it while the process exits. */
std::list<_cli_context_t*>& gContextList = *new std::list<_cli_context_t*>;

namespace {

/* Settings of the server. */
bool g_settings_read = false;
unsigned g_socket_mode = 0700;
uint32_t g_peer_auth_max = 1;

/* A peer that starts a message has this long to send the rest of it. */
constexpr int kRecvTimeoutSec = 5;
/* How long a handler's print waits at most for its output to leave. */
constexpr int kFlushMaxMs = 10;
/* The waiting output that a handler's printing sends at once (see cli_write_buffer). */
constexpr size_t kFlushBytes = 8192;
/* Queued messages are encoded together up to this many bytes for one send. */
constexpr size_t kSendBytes = 65536;

void ReadSettings() {
    if (g_settings_read)
        return;
    g_settings_read = true;
    if (const char* s = getenv("QUOR_CLI_SOCKET_MODE")) {
        char* end;
        unsigned long v = strtoul(s, &end, 8);
        if (*s && !*end && v <= 0777)
            g_socket_mode = unsigned(v);
    }
    if (const char* s = getenv("QUOR_CLI_PEER_AUTH_MAX")) {
        char* end;
        unsigned long v = strtoul(s, &end, 10);
        if (*s && !*end && v <= 0xffffffffUL)
            g_peer_auth_max = uint32_t(v);
    }
}

/* The first entry of a context's queue, taken out under its lock; null when it is empty. */
template <typename T>
T* QueueGet(pthread_mutex_t* lock, std::deque<T*>& q) {
    pthread_mutex_lock(lock);
    T* m = nullptr;
    if (!q.empty()) {
        m = q.front();
        q.pop_front();
    }
    pthread_mutex_unlock(lock);
    return m;
}

template <typename T>
bool QueueEmpty(pthread_mutex_t* lock, const std::deque<T*>& q) {
    pthread_mutex_lock(lock);
    bool e = q.empty();
    pthread_mutex_unlock(lock);
    return e;
}

bool InServerThread() {
    return gCliThreadStarted && pthread_equal(pthread_self(), gCliThreadId);
}

_cli_context_t* NewContext(CliCtlrContext* ctlr) {
    _cli_context_t* ctx = static_cast<_cli_context_t*>(calloc(1, sizeof(_cli_context_t)));
    ctx->auth = 0;
    ctx->columns = 80;
    ctx->rows = 24;
    ctx->radix = 10;
    ctx->style = CLI_STYLE_CONSOLE;
    ctx->ctlr = ctlr;
    return ctx;
}

void DestroyConnection(_cli_context_t* ctx) {
    delete ctx->ctlr;
    free(ctx->directory);
    free(ctx);
}

void CloseConnection(CliCtlrContext* c) {
    if (c->m_Fd >= 0)
        close(c->m_Fd);
    c->m_Fd = -1;
}

/* Takes one waiting connection, if one still waits (the listening socket does not
 * block); the connection's own socket blocks, as the message reads expect. */
void Accept(int server_fd) {
    int fd = accept4(server_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (fd >= FD_SETSIZE) { /* select cannot watch it */
        close(fd);
        return;
    }
    struct ucred cred = {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        close(fd);
        return;
    }
    struct timeval tv = {kRecvTimeoutSec, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    CliCtlrContext* c = new CliCtlrContext;
    if (c->m_AlertPipe[0] < 0) {
        close(fd);
        delete c;
        return;
    }
    c->m_Fd = fd;
    c->m_PeerPid = cred.pid;
    c->m_PeerUid = cred.uid;
    _cli_context_t* ctx = NewContext(c);
    pthread_mutex_lock(&gCliThreadMutex);
    gContextList.push_back(ctx);
    pthread_mutex_unlock(&gCliThreadMutex);
}

/* Privilege a connection gets for a claimed level: root peers get what they claim,
 * others at most the configured maximum. */
uint32_t GrantedAuth(const CliCtlrContext* c, uint32_t claimed) {
    if (c->m_PeerUid == 0)
        return claimed;
    return claimed < g_peer_auth_max ? claimed : g_peer_auth_max;
}

void QueueCategoryInfo(_cli_context_t* ctx) {
    for (int i = 0; i < g_catcmd_size; i++) {
        const cli_map_entry_t& e = g_catcmd[i];
        if (e.cmd_key || !e.cat || !e.cat->name || strcmp(e.cat_key, e.cat->name) != 0)
            continue;
        CliCategoryInfo* info = new CliCategoryInfo;
        info->Set(e.cat->has_many != 0, false, e.cat->name);
        ctx->ctlr->MsgQPush(info);
        if (e.cat->alias && *e.cat->alias) {
            info = new CliCategoryInfo;
            info->Set(e.cat->has_many != 0, true, e.cat->alias);
            ctx->ctlr->MsgQPush(info);
        }
    }
    ctx->ctlr->MsgQPush(new CliCategoryInfoEnd);
}

/* Local terminal output of a context without connection. */
struct CliConsole {
    bool paging = false;
    bool one_more = false;
    bool stopped = false;
    int line = 0;
    int col = 0;
    std::string pending;
};

void WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= size_t(w);
    }
}

void ConsoleLine(_cli_context_t* ctx, CliConsole* con) {
    WriteAll(1, con->pending.data(), con->pending.size());
    con->pending.clear();
    con->col = 0;
    con->line++;
    if (!con->paging)
        return;
    if (!con->one_more && con->line < ctx->rows - 1)
        return;
    static const char kPrompt[] = "-- more --";
    WriteAll(1, kPrompt, sizeof kPrompt - 1);
    char key = 0;
    for (;;) {
        ssize_t r = read(0, &key, 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            key = 'q';
            break;
        }
        if (key == 0x1a || key == '\r' || key == '\n' || key == 0x03 || key == ' ' || key == 'q')
            break;
    }
    std::string erase(sizeof kPrompt - 1, '\b');
    erase += std::string(sizeof kPrompt - 1, ' ') + std::string(sizeof kPrompt - 1, '\b');
    WriteAll(1, erase.data(), erase.size());
    con->line = 0;
    con->one_more = key == '\r' || key == '\n';
    if (key == 0x1a || key == 0x03 || key == 'q')
        con->stopped = true;
}

void ConsoleWrite(_cli_context_t* ctx, const char* bytes, size_t count) {
    if (!ctx->console)
        ctx->console = new CliConsole;
    CliConsole* con = static_cast<CliConsole*>(ctx->console);
    for (size_t i = 0; i < count && !con->stopped; i++) {
        char c = bytes[i];
        if (c == '\b') {
            if (con->col > 0)
                con->col--;
            con->pending += c;
            continue;
        }
        con->pending += c;
        if (c == '\n') {
            ConsoleLine(ctx, con);
        } else if (++con->col >= ctx->columns) {
            ConsoleLine(ctx, con);
        }
    }
    if (!con->stopped && !con->pending.empty()) {
        WriteAll(1, con->pending.data(), con->pending.size());
        con->pending.clear();
    }
}

}  // namespace

/* CliCtlrContext */

CliCtlrContext::CliCtlrContext()
    : m_Fd(-1),
      m_WaitFd(-1),
      m_WaitData(nullptr),
      m_WaitRelease(nullptr),
      m_Subscribed(false),
      m_SubscriberData(nullptr),
      m_BreakRequested(false),
      m_Busy(false),
      m_SubscriberRelease(nullptr),
      m_PeerPid(0),
      m_PeerUid(uid_t(-1)) {
    pthread_mutex_init(&m_MsgQMutex, nullptr);
    pthread_mutex_init(&m_CmdQMutex, nullptr);
    if (pipe2(m_AlertPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        m_AlertPipe[0] = m_AlertPipe[1] = -1;
}

CliCtlrContext::~CliCtlrContext() {
    if (m_Subscribed && m_SubscriberRelease)
        m_SubscriberRelease(m_SubscriberData);
    m_Subscribed = false;
    if (m_WaitRelease)
        m_WaitRelease(m_WaitFd, m_WaitData);
    if (m_AlertPipe[0] >= 0)
        close(m_AlertPipe[0]);
    if (m_AlertPipe[1] >= 0)
        close(m_AlertPipe[1]);
    if (m_Fd >= 0)
        close(m_Fd);
    for (CliMessage* m : m_MsgQ)
        delete m;
    for (CliCommand* m : m_CmdQ)
        delete m;
    pthread_mutex_destroy(&m_MsgQMutex);
    pthread_mutex_destroy(&m_CmdQMutex);
}

void CliCtlrContext::MsgQPush(CliMessage* msg) {
    pthread_mutex_lock(&m_MsgQMutex);
    /* Output that follows output still waiting joins it: a listing of many lines leaves
     * in few messages rather than one per line.  The waiting message is not being sent
     * (the sender takes a message out of the queue first), and the server was already
     * woken for it. */
    if (msg->MsgType() == CliMsgOutput && !m_Overflow && !m_MsgQ.empty() &&
        m_MsgQ.back()->MsgType() == CliMsgOutput &&
        m_QueuedBytes + static_cast<CliOutput*>(msg)->Len() <= QUEUED_OUTPUT_MAX &&
        static_cast<CliOutput*>(m_MsgQ.back())
            ->Append(*static_cast<CliOutput*>(msg), OUTPUT_COALESCE_MAX)) {
        m_QueuedBytes += static_cast<CliOutput*>(msg)->Len();
        pthread_mutex_unlock(&m_MsgQMutex);
        delete msg;
        return;
    }
    size_t bytes = msg->MsgType() == CliMsgOutput ? static_cast<CliOutput*>(msg)->Len() : 0;
    if (m_Overflow || m_MsgQ.size() >= MSGQ_MAX || m_QueuedBytes + bytes > QUEUED_OUTPUT_MAX) {
        /* A peer that does not read its output is not kept waiting for: the server closes
         * the connection at its next pass. */
        m_Overflow = true;
        pthread_mutex_unlock(&m_MsgQMutex);
        delete msg;
        PushAlert();
        return;
    }
    m_QueuedBytes += bytes;
    m_MsgQ.push_back(msg);
    pthread_mutex_unlock(&m_MsgQMutex);
    PushAlert();
}

size_t CliCtlrContext::QueuedOutputTail() {
    pthread_mutex_lock(&m_MsgQMutex);
    size_t n = !m_MsgQ.empty() && m_MsgQ.back()->MsgType() == CliMsgOutput
                   ? static_cast<CliOutput*>(m_MsgQ.back())->Len()
                   : 0;
    pthread_mutex_unlock(&m_MsgQMutex);
    return n;
}

CliMessage* CliCtlrContext::MsgQGet() {
    pthread_mutex_lock(&m_MsgQMutex);
    CliMessage* m = nullptr;
    if (!m_MsgQ.empty()) {
        m = m_MsgQ.front();
        m_MsgQ.pop_front();
        if (m->MsgType() == CliMsgOutput)
            m_QueuedBytes -= static_cast<CliOutput*>(m)->Len();
    }
    pthread_mutex_unlock(&m_MsgQMutex);
    return m;
}

bool CliCtlrContext::MsgQEmpty() {
    return QueueEmpty(&m_MsgQMutex, m_MsgQ);
}

void CliCtlrContext::CmdQPush(CliCommand* cmd) {
    pthread_mutex_lock(&m_CmdQMutex);
    m_CmdQ.push_back(cmd);
    pthread_mutex_unlock(&m_CmdQMutex);
}

CliCommand* CliCtlrContext::CmdQGet() {
    return QueueGet(&m_CmdQMutex, m_CmdQ);
}

bool CliCtlrContext::CmdQEmpty() {
    return QueueEmpty(&m_CmdQMutex, m_CmdQ);
}

void CliCtlrContext::PushAlert() {
    if (m_AlertPipe[1] < 0)
        return;
    ssize_t r = write(m_AlertPipe[1], "*", 1);
    (void)r; /* a full pipe already wakes the server */
}

void CliCtlrContext::PopAlert() {
    char c;
    ssize_t r = read(m_AlertPipe[0], &c, 1);
    (void)r;
}

/* The server */

bool CliReadable(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

void CliSetFd(int fd, fd_set* set, int* max_fd) {
    if (fd < 0)
        return;
    FD_SET(fd, set);
    if (fd > *max_fd)
        *max_fd = fd;
}

void ProcessCliInput(int sock, _cli_context_t* ctx, CliMessage** slot) {
    *slot = CliMessage::RecvMessage(sock);
    CliCtlrContext* c = ctx->ctlr;
    CliMessage* msg = *slot;
    switch (msg->MsgType()) {
        case CliMsgCommand:
            c->CmdQPush(static_cast<CliCommand*>(msg));
            *slot = nullptr;
            return;
        case CliMsgSetContext: {
            CliSetContext* sc = static_cast<CliSetContext*>(msg);
            free(ctx->directory);
            ctx->directory = sc->Directory() ? strdup(sc->Directory()) : nullptr;
            ctx->rows = sc->m_Rows;
            ctx->columns = sc->m_Columns;
            ctx->radix = sc->m_Radix;
            ctx->style = sc->m_Style;
            ctx->auth = GrantedAuth(c, sc->m_Auth);
            break;
        }
        case CliMsgGetCategoryInfo:
            QueueCategoryInfo(ctx);
            break;
        case CliMsgBreakRequest:
            c->m_BreakRequested = true;
            while (CliCommand* q = c->CmdQGet())
                delete q;
            c->PushAlert();
            break;
        default:
            break;
    }
    delete msg;
    *slot = nullptr;
}

void ProcessCliOutput(int sock, _cli_context_t* ctx) {
    CliCtlrContext* c = ctx->ctlr;
    for (;;) {
        if (c->m_OutAt == c->m_OutBuf.size()) {
            c->m_OutBuf.clear();
            c->m_OutAt = 0;
        }
        /* The queued messages leave together, up to kSendBytes a send. */
        while (c->m_OutBuf.size() - c->m_OutAt < kSendBytes) {
            CliMessage* msg = c->MsgQGet();
            if (!msg)
                break;
            try {
                CliMessage::Encode(msg, &c->m_OutBuf);
            } catch (...) {
                delete msg;
                throw;
            }
            delete msg;
        }
        if (c->m_OutAt == c->m_OutBuf.size())
            return;
        ssize_t n = send(sock, c->m_OutBuf.data() + c->m_OutAt, c->m_OutBuf.size() - c->m_OutAt,
                         MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = write(sock, c->m_OutBuf.data() + c->m_OutAt, c->m_OutBuf.size() - c->m_OutAt);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; /* the rest when the socket has room */
        if (n <= 0)
            throw int(n < 0 ? errno : EPIPE);
        c->m_OutAt += size_t(n);
    }
}

static bool Overflowed(CliCtlrContext* c) {
    pthread_mutex_lock(&c->m_MsgQMutex);
    bool o = c->m_Overflow;
    pthread_mutex_unlock(&c->m_MsgQMutex);
    return o;
}

/* Whether a connection has output to send: queued, or a message partly sent. */
static bool OutputWaits(CliCtlrContext* c) {
    return c->m_OutAt < c->m_OutBuf.size() || !c->MsgQEmpty();
}

void ProcessCliCmd(_cli_context_t* ctx, CliCommand* cmd) {
    CliCtlrContext* c = ctx->ctlr;
    if (cmd->TooLong()) {
        cli_printf(ctx, "Error: Line too long: %u bytes, at most %u.\n", unsigned(cmd->TooLong()),
                   unsigned(CLI_MAX_COMMAND_LEN));
        c->MsgQPush(new CliCommandEnd(QRET_FAILED));
        return;
    }
    c->m_Busy = true;
    int argc = cmd->Argc();
    char** argv = cmd->Argv();
    if (char* at = strchr(argv[0], '@'))
        *at = '\0';
    cli_map_entry_t* e = nullptr;
    if (argc >= 2)
        e = cli_map_get_entry(argv[0], argv[1]);
    if (!e)
        e = cli_map_get_entry(argv[0], nullptr);
    int status;
    if (!e) {
        if (argc < 2)
            cli_printf(ctx, "%s: Command category not found.\n", argv[0]);
        else
            cli_printf(ctx, "%s: Command not found in %s.\n", argv[1], argv[0]);
        status = QRET_FAILED;
    } else {
        c->m_BreakRequested = false;
        c->m_TimedOut = false;
        ctx->category = e->cat;
        ctx->command = e->cmd;
        ctx->argc = argc;
        ctx->argv = argv;
        status = cli_local_dispatch(ctx);
        if (status != 0 && c->m_TimedOut)
            status = QRET_TIMED_OUT;
    }
    c->MsgQPush(new CliCommandEnd(status));
    c->m_Busy = false;
}

namespace {

/* What one pass of the select loop saw. */
enum PassResult { kPassError = -1, kPassQuiet = 0, kPassWake = 1, kPassServed = 2 };

/* Whether an idle connection has a command waiting to run.  Commands of other
 * connections that arrive while a handler waits are only queued; the server loop runs
 * them once that handler has returned, so it must not sleep on them. */
bool CommandsQueued() {
    for (_cli_context_t* ctx : gContextList) {
        CliCtlrContext* c = ctx->ctlr;
        if (c->m_Fd >= 0 && !c->m_Busy && !c->CmdQEmpty())
            return true;
    }
    return false;
}

/* One select over the server socket and every connection, then serving what is ready:
 * input and queued output of every connection.  wctx (null in the server loop) is the
 * waiting handler's connection; its wait descriptor is watched when watch_wait is set.
 * tvp null waits without limit.
 *
 * Commands run only in the server loop, one at a time: a pass made inside a handler
 * (waiting for its reply, or letting its output leave) reads the other connections'
 * commands into their queues but never runs one, so a handler never runs inside another
 * and a waiting handler's deadline is not held up by the others' handlers. */
int ServePass(_cli_context_t* wctx, bool watch_wait, struct timeval* tvp) {
    const bool server = wctx == nullptr;
    CliCtlrContext* wc = server ? nullptr : wctx->ctlr;
    const bool wait_fd = watch_wait && wc && wc->m_WaitFd >= 0 && wc->m_WaitFd < FD_SETSIZE;
    struct Watched {
        _cli_context_t* ctx;
        int fd;
        int alert;
    };
    std::vector<Watched> watched;
    fd_set rset, wset;
    FD_ZERO(&rset);
    FD_ZERO(&wset);
    int max_fd = -1;
    CliSetFd(gServerFd, &rset, &max_fd);
    if (wait_fd)
        CliSetFd(wc->m_WaitFd, &rset, &max_fd);
    if (server)
        pthread_mutex_lock(&gCliThreadMutex);
    for (auto it = gContextList.begin(); it != gContextList.end();) {
        _cli_context_t* ctx = *it;
        CliCtlrContext* c = ctx->ctlr;
        if (c->m_Fd < 0) {
            if (server) {
                it = gContextList.erase(it);
                DestroyConnection(ctx);
                continue;
            }
            ++it;
            continue;
        }
        CliSetFd(c->m_Fd, &rset, &max_fd);
        CliSetFd(c->AlertFd(), &rset, &max_fd);
        if (OutputWaits(c))
            CliSetFd(c->m_Fd, &wset, &max_fd);
        watched.push_back({ctx, c->m_Fd, c->AlertFd()});
        ++it;
    }
    struct timeval now = {0, 0};
    if (server && CommandsQueued())
        tvp = &now;
    if (server)
        pthread_mutex_unlock(&gCliThreadMutex);

    int n = select(max_fd + 1, &rset, &wset, nullptr, tvp);
    if (n < 0)
        return errno == EINTR ? kPassServed : kPassError;
    if (n == 0 && !server)
        return kPassQuiet;

    for (const Watched& w : watched) {
        _cli_context_t* ctx = w.ctx;
        CliCtlrContext* c = ctx->ctlr;
        if (c->m_Fd != w.fd)
            continue; /* closed meanwhile by a pass of a handler */
        bool failed = false;
        CliMessage* slot = nullptr;
        if (FD_ISSET(w.alert, &rset))
            c->PopAlert();
        try {
            if (FD_ISSET(w.fd, &rset) && CliReadable(w.fd))
                ProcessCliInput(w.fd, ctx, &slot);
            if (c->m_Fd == w.fd && FD_ISSET(w.fd, &wset))
                ProcessCliOutput(w.fd, ctx);
            if (Overflowed(c)) {
                fprintf(stderr,
                        "cli: connection of process %d closed: it left more than %zu bytes of "
                        "output unread\n",
                        int(c->m_PeerPid), size_t(CliCtlrContext::QUEUED_OUTPUT_MAX));
                failed = true;
            }
        } catch (int) {
            failed = true;
        } catch (const CliException&) {
            failed = true;
        }
        delete slot;
        if (failed)
            CloseConnection(c);
        while (server && !failed && !c->m_Busy && c->m_Fd >= 0) {
            CliCommand* cmd = c->CmdQGet();
            if (!cmd)
                break;
            ProcessCliCmd(ctx, cmd);
            delete cmd;
        }
        if (wc && wc->m_BreakRequested)
            return kPassWake;
    }
    if (gServerFd >= 0 && FD_ISSET(gServerFd, &rset))
        Accept(gServerFd);
    if (wait_fd && FD_ISSET(wc->m_WaitFd, &rset))
        return kPassWake;
    return kPassServed;
}

int64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool HasRoom(int fd) {
    struct pollfd p = {fd, POLLOUT, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

/* Serves the connections until the context's queued output has left, at most max_ms, and
 * only while its peer takes it: the output of a peer that does not read waits in its
 * queue (up to its bound), and the handler goes on. */
void FlushOutput(_cli_context_t* ctx, int max_ms) {
    CliCtlrContext* c = ctx->ctlr;
    const int64_t deadline = NowMs() + max_ms;
    while (c->m_Fd >= 0 && OutputWaits(c) && HasRoom(c->m_Fd)) {
        int64_t left = deadline - NowMs();
        if (left <= 0)
            return;
        struct timeval tv = {time_t(left / 1000), suseconds_t((left % 1000) * 1000)};
        int r = ServePass(ctx, false, &tv);
        if (r == kPassQuiet || r == kPassError)
            return;
    }
}

}  // namespace

int CliProcessIO(_cli_context_t* wctx, int timeout_ms) {
    /* One deadline for the whole wait: serving the other connections does not extend it. */
    const bool timed = wctx && timeout_ms >= 0;
    const int64_t deadline = timed ? NowMs() + timeout_ms : 0;
    for (;;) {
        struct timeval tv, *tvp = nullptr;
        if (timed) {
            int64_t left = deadline - NowMs();
            if (left < 0)
                left = 0;
            tv.tv_sec = time_t(left / 1000);
            tv.tv_usec = suseconds_t((left % 1000) * 1000);
            tvp = &tv;
        }
        int r = ServePass(wctx, true, tvp);
        if (r == kPassServed && timed && NowMs() >= deadline)
            return kPassQuiet;
        if (r == kPassServed || (r == kPassQuiet && !wctx))
            continue;
        return r;
    }
}

void* CliThreadMain(void*) {
    signal(SIGPIPE, SIG_IGN);
    std::string dir = QuorPath("/tmp/cli");
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        /* Below a root prefix the parents may be missing too. */
        for (size_t p = 1; (p = dir.find('/', p)) != std::string::npos; p++)
            mkdir(dir.substr(0, p).c_str(), 0755);
        if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            perror("mkdir");
            return nullptr;
        }
        chmod(dir.c_str(), 0755); /* whatever the process umask */
    }
    std::string path = dir + "/" + std::to_string(getpid());
    /* Non-blocking: a pass acts on what its select saw, and a nested pass (a waiting or
     * printing handler) may have accepted that connection meanwhile; an accept that finds
     * none returns instead of holding the server until the next connection.  The socket
     * takes its path only once it listens under its mode, so a client that finds the path
     * (kivcli, as the daemon starts) is never refused. */
    UnixListenerOptions options;
    options.socket_flags = SOCK_CLOEXEC | SOCK_NONBLOCK;
    options.mode = g_socket_mode;
    const char* step = "";
    int fd = ListenUnix(path, options, &step);
    if (fd < 0) {
        perror(step);
        return nullptr;
    }
    gServerFd = fd;
    CliProcessIO(nullptr, -1);
    return nullptr;
}

}  // namespace Quor

using namespace Quor;

void cli_set_socket_mode(unsigned mode) {
    ReadSettings();
    g_socket_mode = mode & 0777;
}

void cli_set_peer_auth_max(uint32_t level) {
    ReadSettings();
    g_peer_auth_max = level;
}

unsigned cli_socket_mode(void) {
    ReadSettings();
    return g_socket_mode;
}

uint32_t cli_peer_auth_max(void) {
    ReadSettings();
    return g_peer_auth_max;
}

int cli_init(void) {
    ReadSettings();
    pthread_mutex_lock(&gCliThreadMutex);
    int result = QRET_FAILED;
    if (!gCliThreadStarted) {
        /* Marked before the thread runs, so its first output knows it is the server. */
        gCliThreadStarted = true;
        if (pthread_create(&gCliThreadId, nullptr, CliThreadMain, nullptr) == 0)
            result = 0;
        else
            gCliThreadStarted = false;
    }
    pthread_mutex_unlock(&gCliThreadMutex);
    return result;
}

namespace {

/* Output being gathered on this thread (cli_gather_begin). */
struct CliGather {
    _cli_context_t* ctx = nullptr;
    int depth = 0;
    std::string text;
};
thread_local CliGather t_gather;

}  // namespace

void cli_gather_begin(_cli_context_t* ctx) {
    if (!ctx || ctx == CLI_NULL_CONTEXT)
        return;
    if (t_gather.depth > 0 && t_gather.ctx != ctx) {
        /* Another context's gathering: leave it running and gather nothing. */
        return;
    }
    t_gather.ctx = ctx;
    t_gather.depth++;
}

void cli_gather_end(_cli_context_t* ctx) {
    if (!ctx || ctx == CLI_NULL_CONTEXT || t_gather.depth == 0 || t_gather.ctx != ctx)
        return;
    if (--t_gather.depth > 0)
        return;
    std::string text;
    text.swap(t_gather.text);
    t_gather.ctx = nullptr;
    if (!text.empty())
        cli_write_buffer(ctx, text.data(), text.size());
}

namespace {

// Control characters other than the line ends and tabs of the CLI's own texts: a text a
// command prints (a name an AP reported, an alarm's description) must not drive the
// operator's terminal (clear it, colour it, set its title).
bool ShownEscaped(unsigned char c) {
    return (c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7f;
}

}  // namespace

void cli_write_buffer(_cli_context_t* ctx, const char* bytes, size_t count) {
    if (!ctx || ctx == CLI_NULL_CONTEXT)
        return;
    if (ctx->ctlr == reinterpret_cast<CliCtlrContext*>(intptr_t(-1)))
        return;
    // Every text printed to a connection passes here: those characters are shown as \xHH.
    std::string shown;
    for (size_t i = 0; i < count; i++) {
        if (!ShownEscaped(static_cast<unsigned char>(bytes[i])))
            continue;
        shown.assign(bytes, i);
        for (; i < count; i++) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (ShownEscaped(c)) {
                char hex[5];
                snprintf(hex, sizeof hex, "\\x%02x", c);
                shown += hex;
            } else {
                shown += char(c);
            }
        }
        bytes = shown.data();
        count = shown.size();
        break;
    }
    if (t_gather.depth > 0 && t_gather.ctx == ctx) {
        t_gather.text.append(bytes, count);
        return;
    }
    if (!ctx->ctlr) {
        ConsoleWrite(ctx, bytes, count);
        return;
    }
    /* One message never exceeds what a front end accepts. */
    do {
        size_t n = count < CLI_MAX_OUTPUT_LEN ? count : size_t(CLI_MAX_OUTPUT_LEN);
        CliOutput* out = new CliOutput;
        out->Copy(bytes, n);
        ctx->ctlr->MsgQPush(out);
        bytes += n;
        count -= n;
    } while (count > 0);
    /* A handler's output leaves while it runs, a message at a time once one has filled
     * (and at every wait for a reply, and at the command's end); the other connections
     * are served meanwhile. */
    if (InServerThread() && ctx->ctlr->QueuedOutputTail() >= kFlushBytes)
        FlushOutput(ctx, kFlushMaxMs);
}

bool cli_break_requested(_cli_context_t* ctx) {
    if (!ctx || ctx == CLI_NULL_CONTEXT || !ctx->ctlr)
        return false;
    bool b = ctx->ctlr->m_BreakRequested;
    ctx->ctlr->m_BreakRequested = false;
    return b;
}

void cli_note_timed_out(_cli_context_t* ctx) {
    if (ctx && ctx != CLI_NULL_CONTEXT && ctx->ctlr &&
        ctx->ctlr != reinterpret_cast<CliCtlrContext*>(intptr_t(-1)))
        ctx->ctlr->m_TimedOut = true;
}

static bool Connected(_cli_context_t* ctx) {
    return ctx && ctx != CLI_NULL_CONTEXT && ctx->ctlr &&
           ctx->ctlr != reinterpret_cast<CliCtlrContext*>(intptr_t(-1));
}

void cli_unsubscribe(_cli_context_t* ctx) {
    if (!Connected(ctx))
        return;
    // Under the CLI mutex (recursive), so a broadcast on another thread never sees
    // subscriber data that is being released.
    pthread_mutex_lock(&gCliThreadMutex);
    CliCtlrContext* c = ctx->ctlr;
    if (c->m_Subscribed && c->m_SubscriberRelease)
        c->m_SubscriberRelease(c->m_SubscriberData);
    c->m_Subscribed = false;
    c->m_SubscriberData = nullptr;
    c->m_SubscriberRelease = nullptr;
    pthread_mutex_unlock(&gCliThreadMutex);
}

void cli_subscribe(_cli_context_t* ctx, void* data, cli_release_t release) {
    if (!Connected(ctx))
        return;
    pthread_mutex_lock(&gCliThreadMutex);
    if (ctx->ctlr->m_Subscribed)
        cli_unsubscribe(ctx);
    ctx->ctlr->m_SubscriberData = data;
    ctx->ctlr->m_SubscriberRelease = release;
    ctx->ctlr->m_Subscribed = true;
    pthread_mutex_unlock(&gCliThreadMutex);
}

void cli_submit(cli_submit_func_t func, void* arg) {
    pthread_mutex_lock(&gCliThreadMutex);
    for (_cli_context_t* ctx : gContextList)
        if (ctx->ctlr->m_Subscribed)
            func(ctx, ctx->ctlr->m_SubscriberData, arg);
    pthread_mutex_unlock(&gCliThreadMutex);
}

void* cli_get_subscriber_data(_cli_context_t* ctx) {
    if (!Connected(ctx))
        return nullptr;
    return ctx->ctlr->m_Subscribed ? ctx->ctlr->m_SubscriberData : nullptr;
}
