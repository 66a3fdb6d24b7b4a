// Listeners and worker threads: one local stream socket per port kind, each served by a
// pool of workers that grows under load and shrinks back; the server's lock table.
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "util/quor_root.h"
#include "util/socket_folder.h"
#include "util/unix_listener.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

std::mutex lock_cs[kLockCount];
long lock_count[kLockCount];
// Accepts begun by the workers of every listener (each listener has a slot of its own, so
// no one lock covers them all).
std::atomic<long> nb_count{0};

constexpr int kWorkersPerStep = 3;
constexpr int kMaxBeforeGrowth = 10;
constexpr int kListenBacklog = 128;
constexpr size_t kWorkerStack = 512 * 1024;

int AcceptSlot(int kind) {
    switch (kind) {
        case KIND_SSL:
            return 5;
        case KIND_DNAT:
            return 3;
        case KIND_SSLDNAT:
            return 4;
        case KIND_CPLOGOFF:
            return 9;
        case KIND_OFFBOXDNAT:
            return 10;
        case KIND_OFFBOXSSLDNAT:
            return 11;
        default:
            return 2;
    }
}

void* WorkerMain(void* arg);

bool ConnectionWaiting(int listener) {
    pollfd p = {listener, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace

// OpenSSL 3 asks for no locking hook: the slots are the server's own mutexes, slot k at
// entry k of the table.
void pthreads_locking_callback(int mode, int n, const char*, int) {
    if (n < 0 || n >= kLockCount)
        return;
    if (mode & 1) {
        lock_cs[n].lock();
        ++lock_count[n];
    } else {
        lock_cs[n].unlock();
    }
}

void WsLock(int slot) {
    pthreads_locking_callback(1, slot, __FILE__, __LINE__);
}
void WsUnlock(int slot) {
    pthreads_locking_callback(0, slot, __FILE__, __LINE__);
}

void thread_setup() {
    for (long& c : lock_count)
        c = 0;
}

void cleanupThread() {
    fprintf(stderr, "cleanup\n");
    for (int i = 0; i < kLockCount; ++i)
        fprintf(stderr, "%8ld:%s\n", lock_count[i], "ws");
    fprintf(stderr, "done cleanup\n");
}

int initSocket() {
    return 1;
}

int KindOfPort(int port) {
    // Compared in this order; when two kinds share a number the later one wins.
    int kind = KIND_HTTP;
    const int ports[] = {httpport,     sslport,        dnatport,         ssldnatport,
                         cplogoffport, offboxdnatport, offboxssldnatport};
    for (int k = 0; k < 7; ++k)
        if (port == ports[k])
            kind = k;
    return kind;
}

std::string ListenerPath(int port) {
    char name[128];
    snprintf(name, sizeof name, "%sBKGEMS%dBKGEMS", "/opt/quor/var/run/bkgws/", port);
    return QuorPath(name);
}

int initHttpServer(int* sock, int port) {
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED(s==INVALID_SOCKET).");
        return 0;
    }
    // The folder is the server's, reached by the front end's group ([frontend] GROUP, the
    // group nginx's workers run as) so that they find the filter's sockets beside these;
    // the server's own sockets are for the server's user alone (the filter), so no one
    // else replaces one or connects past the filter.
    std::string dir = QuorPath("/opt/quor/var/run/bkgws/");
    const char* groupName = ConfString(lh_def, "frontend", "GROUP");
    gid_t group = static_cast<gid_t>(-1);
    const char* step = "";
    if (!SocketGroup(groupName != nullptr ? groupName : kFrontEndGroup, group, &group)) {
        WS_ERROR("initHttpServer: no group %s.", groupName);
        close(s);
        return 0;
    }
    if (!PrepareSocketFolder(dir, group, &step)) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED(mkdir(UNIXSTR_PATH)).");
        WS_ERROR("initHttpServer: %s %s: %s.", step, dir.c_str(), strerror(errno));
        close(s);
        return 0;
    }
    std::string path = ListenerPath(port);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED(bind==-1).");
        close(s);
        return 0;
    }
    // The socket is bound under a temporary name and takes its own (PublishListener) once
    // it listens and its workers wait on it, so that a client never finds a socket that
    // refuses connections or whose workers do not exist yet.
    std::string temp = path + ".new";
    if (temp.size() >= sizeof a.sun_path)
        temp = path;
    memcpy(a.sun_path, temp.c_str(), temp.size() + 1);
    unlink(temp.c_str());
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == -1) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED(bind==-1).");
        close(s);
        return 0;
    }
    if (chmod(temp.c_str(), 0600) != 0) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED(bind==-1).");
        unlink(temp.c_str());
        close(s);
        return 0;
    }
    if (listen(s, kListenBacklog) == -1) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED(listen == -1).");
        unlink(temp.c_str());
        close(s);
        return 0;
    }
    *sock = s;
    return 1;
}

// Gives a listening socket its own name (see initHttpServer).
static bool PublishListener(int port) {
    std::string path = ListenerPath(port), temp = path + ".new";
    if (temp.size() >= sizeof(sockaddr_un{}.sun_path))
        return true;
    if (rename(temp.c_str(), path.c_str()) != 0) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED(bind==-1).");
        unlink(temp.c_str());
        return false;
    }
    return true;
}

static bool SpawnWorkers(SRV_WTHRD* w, int in_caller);

int runHttpserver(int port, int (*handler)(ServerThread*), int in_caller) {
    int s = -1;
    if (!initHttpServer(&s, port)) {
        WS_TRACE(WS_INIT_TRFLAG, "initHttpServer FAILED.");
        WS_ERROR("runHttpserver: error=%d.", 0);
        return 0;
    }
    auto* w = new (std::nothrow) WServerThread();
    if (w == nullptr) {
        close(s);
        WS_ERROR("runHttpserver: error=%d.", 1);
        return 0;
    }
    w->accept_socket = s;
    w->port = port;
    w->thread_cat = KindOfPort(port);
    w->cb = handler;
    if (!SpawnWorkers(w, in_caller) || !PublishListener(port))
        return 0;
    if (in_caller) {
        ++w->thread_nb;
        WorkerMain(w);
    }
    return 1;
}

bool RealtimeAttr(pthread_attr_t* attr) {
    bool fifo = pthread_attr_setinheritsched(attr, PTHREAD_EXPLICIT_SCHED) == 0 &&
                pthread_attr_setschedpolicy(attr, SCHED_FIFO) == 0;
    if (fifo) {
        sched_param sp{};
        sp.sched_priority = sched_get_priority_min(SCHED_FIFO);
        fifo = pthread_attr_setschedparam(attr, &sp) == 0;
    }
    return fifo;
}

int CreateServerThread(pthread_t* t, pthread_attr_t* attr, bool* fifo, void* (*fn)(void*),
                       void* arg) {
    int rc = pthread_create(t, attr, fn, arg);
    if (rc == EPERM && *fifo) {
        // No right to a real-time policy: the default policy instead.
        pthread_attr_setinheritsched(attr, PTHREAD_INHERIT_SCHED);
        *fifo = false;
        rc = pthread_create(t, attr, fn, arg);
    }
    return rc;
}

int threadspawn(SRV_WTHRD* w, int in_caller) {
    if (!SpawnWorkers(w, in_caller))
        return 0;
    if (in_caller) {
        if (w != nullptr)
            ++w->thread_nb;
        WorkerMain(w);
    }
    return 1;
}

// Starts a listener's workers, one fewer when the calling thread becomes one of them.
static bool SpawnWorkers(SRV_WTHRD* w, int in_caller) {
    sigset_t set;
    if (sigemptyset(&set) != 0) {
        WS_ERROR("threadspawn: error=%d.", 1);
        return false;
    }
    if (sigaddset(&set, SIGPIPE) != 0) {
        WS_ERROR("threadspawn: error=%d.", 2);
        return false;
    }
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        WS_ERROR("threadspawn: error=%d.", 3);
        return false;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        WS_ERROR("threadspawn: error=%d.", 4);
        return false;
    }
    if (pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) != 0) {
        pthread_attr_destroy(&attr);
        WS_ERROR("threadspawn: error=%d.", 5);
        return false;
    }
    // Workers come and go with the load: a small stack keeps them cheap to start (the C
    // library reuses the stacks of ended threads).
    pthread_attr_setstacksize(&attr, kWorkerStack);
    bool fifo = RealtimeAttr(&attr);
    int n = 1;
    if (w != nullptr) {
        int ports[] = {sslport, httpport, dnatport, ssldnatport, offboxdnatport, offboxssldnatport};
        n = 0;
        for (int p : ports)
            if (w->port == p)
                n = kWorkersPerStep;
    }
    if (in_caller)
        --n;
    for (int i = 0; i < n; ++i) {
        if (w != nullptr)
            ++w->thread_nb;
        pthread_t t;
        if (CreateServerThread(&t, &attr, &fifo, WorkerMain, w) != 0) {
            if (w != nullptr)
                --w->thread_nb;
            pthread_attr_destroy(&attr);
            WS_ERROR("threadspawn: error=%d.", 8);
            return false;
        }
    }
    pthread_attr_destroy(&attr);
    return true;
}

int tcpIpAccept(int s, int* conn, sockaddr_in* peer, socklen_t* len, int) {
    memset(peer, 0, sizeof *peer);
    *len = 16;
    int c;
    for (;;) {
        sockaddr_un from{};
        socklen_t flen = sizeof from;
        ++nb_count;
        // The kernel hands each connection to one waiting worker: the accept itself needs
        // no lock, and a lock held across it would make every accept wait for the worker
        // woken before it to be scheduled.
        c = accept4(s, reinterpret_cast<sockaddr*>(&from), &flen, SOCK_CLOEXEC);
        if (c >= 0)
            break;
        switch (errno) {
            case 0:
            case EAGAIN:
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
            case ENETDOWN:
            case ENOPROTOOPT:
            case EHOSTDOWN:
            case ENONET:
            case EHOSTUNREACH:
            case EOPNOTSUPP:
            case ENETUNREACH:
                continue;
            default:
                WS_ERROR("tcpIpAccept: error=%d.", 2);
                return 0;
        }
    }
    *conn = c;
    timeval tv{20, 0}, back{};
    socklen_t tl = sizeof back;
    if (setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        WS_ERROR("tcpIpAccept: error=%d.", 3);
        return 0;
    }
    if (getsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &back, &tl) != 0) {
        WS_ERROR("tcpIpAccept: error=%d.", 4);
        return 0;
    }
    if (setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        WS_ERROR("tcpIpAccept: error=%d.", 5);
        return 0;
    }
    tl = sizeof back;
    if (getsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &back, &tl) != 0) {
        WS_ERROR("tcpIpAccept: error=%d.", 6);
        return 0;
    }
    return 1;
}

namespace {

void* WorkerMain(void* arg) {
    auto* w = static_cast<SRV_WTHRD*>(arg);
    int kind = w != nullptr ? w->thread_cat : KIND_HTTP;
    int slot = AcceptSlot(kind);
    auto* st = new (std::nothrow) ServerThread();
    if (st == nullptr) {
        WS_ERROR("workerthread: error=%d.", 1);
        return nullptr;
    }
    if (kind == KIND_SSL && !do_Init(nullptr)) {
        WS_ERROR("workerthread: error=%d.", 2);
        delete st;
        return nullptr;
    }
    std::condition_variable* rbac = kind == KIND_SSL ? new std::condition_variable() : nullptr;
    std::condition_variable* cp =
        kind != KIND_SSL && kind != KIND_HTTP ? new std::condition_variable() : nullptr;
    tct_add(st);
    for (;;) {
        memset(static_cast<void*>(st), 0, sizeof *st);
        st->port = w != nullptr ? w->port : 0;
        st->wsrv = w;
        st->rbacauth_cv = rbac;
        st->cpauth_cv = cp;
        st->sock = -1;
        if (w == nullptr)
            break;
        socklen_t len = 16;
        if (!tcpIpAccept(w->accept_socket, &st->sock, &st->addr, &len, slot)) {
            if (st->sock >= 0) {
                // The connection's time-outs could not be set: drop just this one.
                close(st->sock);
                continue;
            }
            WS_TRACE(WS_DEBUG_TRFLAG, "workerthread. tcpIpAccept FAILED.");
            shutdown(w->accept_socket, SHUT_RDWR);
            close(w->accept_socket);
            WS_ERROR("workerthread: error=%d.", 3);
            break;
        }
        st->addrlen = static_cast<int>(len);
        bool grow = false;
        {
            SlotGuard g(SLOT_WORKERS);
            ++w->in_progress;
            if (kind != KIND_HTTP && w->in_progress >= w->thread_nb &&
                w->thread_nb <= kMaxBeforeGrowth)
                grow = true;
            if (grow)
                threadspawn(w, 0);
            st->time_in = time(nullptr);
        }
        w->cb(st);
        bool leave = false;
        {
            SlotGuard g(SLOT_WORKERS);
            --w->in_progress;
            st->time_in = 0;
            // The pool shrinks by one per finished request down to 3 once the load is
            // gone: while connections wait to be accepted the worker stays, so that a
            // steady load does not start and end a thread for every request.
            if (kind != KIND_HTTP && w->thread_nb > kWorkersPerStep &&
                !ConnectionWaiting(w->accept_socket)) {
                --w->thread_nb;
                leave = true;
            }
        }
        if (leave)
            break;
    }
    delete rbac;
    delete cp;
    tct_rm(st);
    delete st;
    return nullptr;
}

}  // namespace

}  // namespace Quor::Ws
