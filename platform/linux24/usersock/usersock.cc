// The process side of mailbox sockets (address family 30).
//
// Linked into a program, these definitions take the place of the C library's
// socket calls.  A call on a family-30 descriptor is forwarded to the kernel host,
// where the family's socket operations run; every other call goes on to the C
// library unchanged.  The descriptor a program gets is a real one on which the
// host delivers each received datagram (sender address first), so select, poll and
// blocking or non-blocking reads behave as on any socket.
#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <linux24/usersock_proto.h>
#include <poll.h>
#include <sched.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <util/quor_root.h>
#include "libc_calls.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace {

constexpr int kFamily = 30;
constexpr int kReplySpins = 200;
// How a caller waits for the host's answer.  An awake host on another processor
// answers within a few microseconds: the caller looks for it without pause for up to
// kSharedReplyBusy.  A host that had to be kicked, or whose thread last ran on this
// very processor, answers only once it gets the processor: the caller gives the
// processor up between looks from the start.  After kSharedReplySpin it sleeps on the
// futex (a second wake-up).
constexpr std::chrono::microseconds kSharedReplyBusy{20};
constexpr std::chrono::microseconds kSharedReplySpin{50};

Linux24::LibcCalls& R() {
    return Linux24::Libc();
}

struct Sock {
    int ctrl;
    usock_shm* shm = nullptr;  // the request area shared with the host
    pid_t owner = getpid();    // a forked child closing its copy must not release the socket
    bool bound = false;
    std::atomic<bool> host_gone{false};  // the kernel host ended the socket (or died)
    std::mutex mutex;                    // one request at a time on the control connection
};

std::shared_mutex g_table_mutex;
std::unordered_map<int, std::shared_ptr<Sock>>& Table() {
    static auto* t = new std::unordered_map<int, std::shared_ptr<Sock>>();
    return *t;
}

std::shared_ptr<Sock> Find(int fd) {
    std::shared_lock<std::shared_mutex> lock(g_table_mutex);
    auto& t = Table();
    if (t.empty())
        return nullptr;
    auto it = t.find(fd);
    return it == t.end() ? nullptr : it->second;
}

int Fail(int err) {
    errno = err;
    return -1;
}

// The kernel host is gone (it died, or ended the socket when it stopped): every later
// call on the socket fails at once with EHOSTDOWN, and a receive reports it too once
// the datagrams delivered before are read.
int HostGone(Sock& s) {
    s.host_gone.store(true, std::memory_order_relaxed);
    return -EHOSTDOWN;
}

void Futex(uint32_t* addr, int op, uint32_t val, const timespec* timeout) {
    syscall(SYS_futex, addr, op, val, timeout, nullptr, 0);
}

// One request and its reply through the shared area.
int CallShared(Sock& s, usock_req& req, const void* payload, size_t len, usock_rep* rep_out,
               void* value, size_t value_max, size_t* value_len) {
    usock_shm* shm = s.shm;
    req.len = (uint32_t)len;
    memcpy(&shm->req, &req, sizeof req);
    if (len)
        memcpy(shm->data, payload, len);
    int cpu = sched_getcpu();
    __atomic_store_n(&shm->client_cpu, cpu, __ATOMIC_RELAXED);
    uint32_t seq = __atomic_add_fetch(&shm->req_seq, 1, __ATOMIC_SEQ_CST);
    auto busy = kSharedReplyBusy;
    if (__atomic_load_n(&shm->host_cpu, __ATOMIC_RELAXED) == cpu)
        busy = std::chrono::microseconds(0);
    // A host that sleeps because the machine is busy answers only once it gets a
    // processor: looking for its reply meanwhile would take that processor from it (and
    // from everything else), so the caller sleeps at once.
    auto spin = kSharedReplySpin;
    if (uint32_t waiting = __atomic_load_n(&shm->host_waiting, __ATOMIC_SEQ_CST)) {
        char kick = 1;
        if (R().send(s.ctrl, &kick, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
            (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN))
            return HostGone(s);
        busy = std::chrono::microseconds(0);
        if (waiting == USOCK_HOST_BUSY)
            spin = std::chrono::microseconds(0);
    }
    auto start = std::chrono::steady_clock::now();
    for (unsigned look = 0;
         spin.count() > 0 && __atomic_load_n(&shm->rep_seq, __ATOMIC_ACQUIRE) != seq; ++look) {
        __builtin_ia32_pause();
        if (look % 64 != 63)
            continue;
        auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= spin)
            break;
        if (waited >= busy || __atomic_load_n(&shm->host_cpu, __ATOMIC_RELAXED) == cpu)
            sched_yield();
    }
    uint32_t seen;
    while ((seen = __atomic_load_n(&shm->rep_seq, __ATOMIC_SEQ_CST)) != seq) {
        __atomic_store_n(&shm->client_waiting, 1, __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&shm->rep_seq, __ATOMIC_SEQ_CST) == seq)
            break;
        timespec ts = {0, 100 * 1000 * 1000};
        Futex(&shm->rep_seq, FUTEX_WAIT, seen, &ts);
        pollfd p = {s.ctrl, POLLIN, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR))) {
            __atomic_store_n(&shm->client_waiting, 0, __ATOMIC_SEQ_CST);
            return HostGone(s);
        }
    }
    __atomic_store_n(&shm->client_waiting, 0, __ATOMIC_SEQ_CST);
    usock_rep rep;
    memcpy(&rep, &shm->rep, sizeof rep);
    if (rep_out)
        *rep_out = rep;
    if (value) {
        size_t got = rep.len < value_max ? rep.len : value_max;
        if (got > sizeof shm->out)
            got = sizeof shm->out;
        memcpy(value, shm->out, got);
        if (value_len)
            *value_len = got;
    }
    return rep.result;
}

// One request and its reply; returns the reply's result (negative errno on failure).
int Call(Sock& s, usock_req& req, const void* payload, size_t len, usock_rep* rep_out = nullptr,
         void* value = nullptr, size_t value_max = 0, size_t* value_len = nullptr) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.host_gone.load(std::memory_order_relaxed))
        return -EHOSTDOWN;
    if (s.shm)
        return CallShared(s, req, payload, len, rep_out, value, value_max, value_len);
    req.len = (uint32_t)len;
    iovec iov[2] = {{&req, sizeof req}, {const_cast<void*>(payload), len}};
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = len ? 2 : 1;
    if (R().sendmsg(s.ctrl, &m, MSG_NOSIGNAL) < 0)
        return errno == EMSGSIZE ? -EMSGSIZE : HostGone(s);
    usock_rep rep{};
    unsigned char vbuf[256];
    iovec riov[2] = {{&rep, sizeof rep}, {vbuf, sizeof vbuf}};
    msghdr rm{};
    rm.msg_iov = riov;
    rm.msg_iovlen = 2;
    ssize_t n = -1;
    for (int spin = 0; spin < kReplySpins; ++spin) {
        n = R().recvmsg(s.ctrl, &rm, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    while (n < 0 && (errno == EAGAIN || errno == EINTR))
        n = R().recvmsg(s.ctrl, &rm, 0);
    if (n < (ssize_t)sizeof rep)
        return HostGone(s);
    if (rep_out)
        *rep_out = rep;
    if (value) {
        size_t got = rep.len < value_max ? rep.len : value_max;
        memcpy(value, vbuf, got);
        if (value_len)
            *value_len = got;
    }
    return rep.result;
}

int Result(int rc) {
    return rc < 0 ? Fail(-rc) : rc;
}

void PutAddr(usock_req& req, const sockaddr* addr, socklen_t len) {
    req.addrlen = addr ? len : 0;
    if (addr)
        memcpy(req.addr, addr, len < USOCK_ADDR_MAX ? len : USOCK_ADDR_MAX);
}

int NewSocket(int type, int protocol) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    int ctrl = R().socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (ctrl < 0 || !quor_path(USOCK_SOCKET_PATH, a.sun_path, sizeof a.sun_path) ||
        R().connect(ctrl, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (ctrl >= 0)
            R().close(ctrl);
        R().close(pair[0]);
        R().close(pair[1]);
        return Fail(EAFNOSUPPORT);  // no kernel host: the family is not there
    }
    usock_req req{};
    req.op = USOCK_CREATE;
    req.a = kFamily;
    req.b = type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC);
    req.c = protocol;
    // The shared request area (without it the calls go over the control connection).
    usock_shm* shm = nullptr;
    int memfd = memfd_create("usock", MFD_CLOEXEC);
    if (memfd >= 0 && ftruncate(memfd, sizeof(usock_shm)) == 0) {
        void* p = mmap(nullptr, sizeof(usock_shm), PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
        if (p != MAP_FAILED) {
            shm = static_cast<usock_shm*>(p);
            shm->host_cpu = shm->client_cpu = -1;  // neither side has run yet
        }
    }
    int pass[2] = {pair[1], memfd};
    int npass = shm ? 2 : 1;
    char cbuf[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec iov = {&req, sizeof req};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = cbuf;
    m.msg_controllen = sizeof cbuf;
    cmsghdr* cm = CMSG_FIRSTHDR(&m);
    cm->cmsg_level = SOL_SOCKET;
    cm->cmsg_type = SCM_RIGHTS;
    cm->cmsg_len = CMSG_LEN(npass * sizeof(int));
    memcpy(CMSG_DATA(cm), pass, npass * sizeof(int));
    m.msg_controllen = CMSG_SPACE(npass * sizeof(int));
    usock_rep rep{};
    int rc = -EPIPE;
    if (R().sendmsg(ctrl, &m, MSG_NOSIGNAL) >= 0 &&
        R().recvfrom(ctrl, &rep, sizeof rep, 0, nullptr, nullptr) >= 0)
        rc = rep.result;
    R().close(pair[1]);
    if (memfd >= 0)
        R().close(memfd);
    if (rc < 0) {
        if (shm)
            munmap(shm, sizeof(usock_shm));
        R().close(ctrl);
        R().close(pair[0]);
        return Fail(-rc);
    }
    int fd = pair[0];
    if (!(type & SOCK_CLOEXEC))
        fcntl(fd, F_SETFD, 0);
    if (type & SOCK_NONBLOCK)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto s = std::make_shared<Sock>();
    s->ctrl = ctrl;
    s->shm = shm;
    std::unique_lock<std::shared_mutex> lock(g_table_mutex);
    Table()[fd] = s;
    return fd;
}

int SendOne(int fd, Sock& s, const void* buf, size_t len, int flags, const sockaddr* to,
            socklen_t tolen) {
    usock_req req{};
    req.op = USOCK_SENDMSG;
    if (fcntl(fd, F_GETFL) & O_NONBLOCK)
        flags |= MSG_DONTWAIT;
    req.a = flags & ~MSG_NOSIGNAL;
    PutAddr(req, to, tolen);
    if (len > USOCK_DATA_MAX)
        return Fail(EMSGSIZE);
    return Result(Call(s, req, buf, len));
}

// Receives one datagram: the sender address goes to from, the payload to iov.
ssize_t RecvOne(int fd, Sock& s, const iovec* iov, size_t iovlen, int flags, sockaddr* from,
                socklen_t* fromlen, int* out_flags) {
    if (flags & MSG_OOB)
        return Fail(EOPNOTSUPP);  // no reliability engine
    if (!s.bound)
        return Fail(EOPNOTSUPP);
    unsigned char record[USOCK_RECORD];
    iovec v[64];
    if (iovlen > 63)
        iovlen = 63;
    v[0] = {record, sizeof record};
    for (size_t i = 0; i < iovlen; ++i)
        v[i + 1] = iov[i];
    msghdr m{};
    m.msg_iov = v;
    m.msg_iovlen = iovlen + 1;
    ssize_t n = R().recvmsg(fd, &m, flags & ~MSG_TRUNC);
    if (n < 0)
        return -1;
    if (n == 0)
        return Fail(-HostGone(s));  // every datagram has its sender record: the end
    if (n < USOCK_RECORD)
        return Fail(EIO);
    if (from && fromlen) {
        memcpy(from, record, *fromlen < USOCK_RECORD ? *fromlen : USOCK_RECORD);
        *fromlen = USOCK_RECORD;
    } else if (fromlen) {
        *fromlen = 0;
    }
    if (out_flags)
        *out_flags = m.msg_flags;
    return n - USOCK_RECORD;
}

}  // namespace

extern "C" {

// Named by the link of the programs that take this library in the ThreadSanitizer build
// (see its CMakeLists.txt), so that the linker takes these definitions, not the runtime's.
extern const int quor_usersock_linked = 1;

int socket(int domain, int type, int protocol) {
    if (domain != kFamily)
        return R().socket(domain, type, protocol);
    return NewSocket(type, protocol);
}

int bind(int fd, const sockaddr* addr, socklen_t len) {
    auto s = Find(fd);
    if (!s)
        return R().bind(fd, addr, len);
    usock_req req{};
    req.op = USOCK_BIND;
    PutAddr(req, addr, len);
    int rc = Call(*s, req, nullptr, 0);
    s->bound = rc == 0;  // a failed bind leaves the socket unbound
    return Result(rc);
}

int connect(int fd, const sockaddr* addr, socklen_t len) {
    auto s = Find(fd);
    if (!s)
        return R().connect(fd, addr, len);
    usock_req req{};
    req.op = USOCK_CONNECT;
    PutAddr(req, addr, len);
    return Result(Call(*s, req, nullptr, 0));
}

ssize_t sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to,
               socklen_t tolen) {
    auto s = Find(fd);
    if (!s)
        return R().sendto(fd, buf, len, flags, to, tolen);
    return SendOne(fd, *s, buf, len, flags, to, tolen);
}

ssize_t send(int fd, const void* buf, size_t len, int flags) {
    auto s = Find(fd);
    if (!s)
        return R().send(fd, buf, len, flags);
    return SendOne(fd, *s, buf, len, flags, nullptr, 0);
}

ssize_t write(int fd, const void* buf, size_t len) {
    auto s = Find(fd);
    if (!s)
        return R().write(fd, buf, len);
    return SendOne(fd, *s, buf, len, 0, nullptr, 0);
}

ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
    auto s = Find(fd);
    if (!s)
        return R().sendmsg(fd, msg, flags);
    size_t total = 0;
    for (size_t i = 0; i < msg->msg_iovlen; ++i)
        total += msg->msg_iov[i].iov_len;
    if (total > USOCK_DATA_MAX)
        return Fail(EMSGSIZE);
    std::unique_ptr<unsigned char[]> data(new unsigned char[total ? total : 1]);
    size_t pos = 0;
    for (size_t i = 0; i < msg->msg_iovlen; ++i) {
        memcpy(data.get() + pos, msg->msg_iov[i].iov_base, msg->msg_iov[i].iov_len);
        pos += msg->msg_iov[i].iov_len;
    }
    return SendOne(fd, *s, data.get(), total, flags, static_cast<const sockaddr*>(msg->msg_name),
                   msg->msg_namelen);
}

ssize_t recvfrom(int fd, void* buf, size_t len, int flags, sockaddr* from, socklen_t* fromlen) {
    auto s = Find(fd);
    if (!s)
        return R().recvfrom(fd, buf, len, flags, from, fromlen);
    if (!from) {
        if (!s->bound)
            return Fail(EOPNOTSUPP);
        ssize_t n = R().recvfrom(fd, buf, len, flags, nullptr, nullptr);  // sender record first
        return n == 0 && len > 0 ? Fail(-HostGone(*s)) : n;
    }
    iovec iov = {buf, len};
    return RecvOne(fd, *s, &iov, 1, flags, from, fromlen, nullptr);
}

ssize_t recvmsg(int fd, msghdr* msg, int flags) {
    auto s = Find(fd);
    if (!s)
        return R().recvmsg(fd, msg, flags);
    if (!msg->msg_name) {
        if (!s->bound)
            return Fail(EOPNOTSUPP);
        ssize_t n = R().recvmsg(fd, msg, flags);
        size_t room = 0;
        for (size_t i = 0; i < msg->msg_iovlen; ++i)
            room += msg->msg_iov[i].iov_len;
        return n == 0 && room > 0 ? Fail(-HostGone(*s)) : n;
    }
    socklen_t namelen = msg->msg_namelen;
    int out_flags = 0;
    ssize_t n = RecvOne(fd, *s, msg->msg_iov, msg->msg_iovlen, flags,
                        static_cast<sockaddr*>(msg->msg_name), &namelen, &out_flags);
    if (n >= 0) {
        msg->msg_namelen = namelen;
        msg->msg_flags = out_flags;
        msg->msg_controllen = 0;
    }
    return n;
}

static int GetName(int fd, sockaddr* addr, socklen_t* len, int peer) {
    auto s = Find(fd);
    if (!s)
        return peer ? R().getpeername(fd, addr, len) : R().getsockname(fd, addr, len);
    usock_req req{};
    req.op = USOCK_GETNAME;
    req.a = peer;
    usock_rep rep{};
    int rc = Call(*s, req, nullptr, 0, &rep);
    if (rc < 0)
        return Fail(-rc);
    memcpy(addr, rep.addr, *len < rep.addrlen ? *len : rep.addrlen);
    *len = rep.addrlen;
    return 0;
}

int getsockname(int fd, sockaddr* addr, socklen_t* len) {
    return GetName(fd, addr, len, 0);
}
int getpeername(int fd, sockaddr* addr, socklen_t* len) {
    return GetName(fd, addr, len, 1);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    unsigned long arg = va_arg(ap, unsigned long);
    va_end(ap);
    auto s = Find(fd);
    // Descriptor-level requests belong to the descriptor, as the kernel's own do.
    if (!s || request == FIONBIO || request == FIOASYNC || request == FIOCLEX ||
        request == FIONCLEX)
        return R().ioctl(fd, request, arg);
    usock_req req{};
    req.op = USOCK_IOCTL;
    req.a = (int32_t)request;
    req.arg = arg;
    return Result(Call(*s, req, nullptr, 0));
}

int setsockopt(int fd, int level, int optname, const void* optval, socklen_t optlen) {
    auto s = Find(fd);
    if (!s)
        return R().setsockopt(fd, level, optname, optval, optlen);
    usock_req req{};
    req.op = USOCK_SETSOCKOPT;
    req.a = level;
    req.b = optname;
    return Result(Call(*s, req, optval, optlen));
}

int getsockopt(int fd, int level, int optname, void* optval, socklen_t* optlen) {
    auto s = Find(fd);
    if (!s)
        return R().getsockopt(fd, level, optname, optval, optlen);
    usock_req req{};
    req.op = USOCK_GETSOCKOPT;
    req.a = level;
    req.b = optname;
    req.c = (int32_t)*optlen;
    size_t got = 0;
    int rc = Call(*s, req, nullptr, 0, nullptr, optval, *optlen, &got);
    if (rc < 0)
        return Fail(-rc);
    *optlen = (socklen_t)got;
    return 0;
}

int listen(int fd, int backlog) {
    auto s = Find(fd);
    if (!s)
        return R().listen(fd, backlog);
    usock_req req{};
    req.op = USOCK_LISTEN;
    req.a = backlog;
    return Result(Call(*s, req, nullptr, 0));
}

int shutdown(int fd, int how) {
    auto s = Find(fd);
    if (!s)
        return R().shutdown(fd, how);
    usock_req req{};
    req.op = USOCK_SHUTDOWN;
    req.a = how;
    return Result(Call(*s, req, nullptr, 0));
}

int close(int fd) {
    std::shared_ptr<Sock> s;
    {
        std::unique_lock<std::shared_mutex> lock(g_table_mutex);
        auto& t = Table();
        if (!t.empty()) {
            auto it = t.find(fd);
            if (it != t.end()) {
                s = it->second;
                t.erase(it);
            }
        }
    }
    if (s && s->owner == getpid()) {
        // The release finishes in the host before close returns.
        usock_req req{};
        req.op = USOCK_RELEASE;
        Call(*s, req, nullptr, 0);
    }
    if (s) {
        R().close(s->ctrl);
        if (s->shm)
            munmap(s->shm, sizeof(usock_shm));
    }
    return R().close(fd);
}

}  // extern "C"
