// The kernel host's side of process sockets: each process socket is served by one
// thread that runs the family's proto_ops for the process (its credentials and
// name as `current`) and pumps datagrams the socket receives to the process's
// descriptor.
#include <fcntl.h>
#include <grp.h>
#include <linux/errno.h>
#include <linux/futex.h>
#include <linux/kernel.h>
#include <linux/net.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux24/khost.h>
#include <linux24/usersock_proto.h>
#include <net/sock.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal.h"

using Quor::Khost::KernelSection;

namespace {

std::atomic<long> g_privileged_gid{-1};
constexpr int kRequestSpins = 200;
// After an answer the socket's thread looks for the next request actively: without
// pause for kBusyMicros (not at all while the process last ran on this thread's
// processor: it must get the processor to send), then giving the processor up between
// looks up to kSpinMicros (a request-answer exchange through a daemon comes back within
// that time, and sleeping would cost a kick and a wake-up of this thread for each
// request).  A socket whose last request came within kSpinMaxMicros of the answer before
// it looks for twice that gap, up to kSpinMaxMicros: a process in a request-answer
// exchange through a daemon (a client of the XML CLI, the daemon, the agent) may take
// longer than kSpinMicros between its requests (form reads one at a time came every 250
// to 650 us), and once its socket's thread sleeps every request pays a kick and a wake-up
// of this thread and then of the process, which makes each round longer still and keeps
// the thread asleep.
constexpr int kBusyMicros = 10;
constexpr int kSpinMicros = 200;
constexpr int kSpinMaxMicros = 1000;
// Datagrams taken off a socket ahead of its process's descriptor, at most.
constexpr size_t kOutMax = 64;
int g_listen_fd = -1;
std::thread g_accept_thread;
std::atomic<bool> g_stopping{false};
std::mutex g_conns_mutex;
std::set<int> g_conn_fds;  // control connections being served
std::atomic<int> g_conn_threads{0};

bool InGroup(pid_t pid, gid_t gid, long group) {
    if (group < 0)
        return false;
    if ((long)gid == group)
        return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Groups:", 0) != 0)
            continue;
        std::istringstream s(line.substr(7));
        long g;
        while (s >> g) {
            if (g == group)
                return true;
        }
    }
    return false;
}

// One process socket.  Shared between the socket's own thread and every thread that
// delivers to it: a delivering thread moves the datagrams to `out` with the processor
// held and writes them to the process's descriptor after giving the processor up, so
// no thread holds the processor across a system call that wakes a process.  The
// descriptors close with the last holder.
//
// A datagram taken off the socket still counts against the socket's receive limit until
// the process has read it, as in a kernel, where the descriptor's queue is the socket's:
// its size stays in the socket's receive count while it waits in `out` and on the
// descriptor.  The descriptor's part is what the host's kernel holds for the process
// (SIOCOUTQ of the host's end), brought up to date whenever a thread takes the processor
// (QuorUsersockSyncCounts), so a delivery is refused once the process's unread bytes
// reach the limit, and accepted again as soon as it reads.
struct Conn : std::enable_shared_from_this<Conn> {
    struct Datagram {
        std::vector<unsigned char> bytes;
        int charge;  // what it counted on the socket (its buffer's truesize)
    };
    int ctrl = -1;
    int data = -1;  // the host's end of the process's descriptor
    int wake = -1;  // eventfd: the socket has datagrams
    struct socket* sock = nullptr;
    task_struct task{};
    usock_shm* shm = nullptr;  // the request area shared with the process

    // Datagrams taken off the socket, in order, not yet on the descriptor.
    std::mutex out_mutex;
    std::deque<Datagram> out;  // under out_mutex
    bool writing = false;      // a thread is writing out (under out_mutex)
    bool capped = false;       // datagrams were left on the socket: the queue was full
    // The descriptor was full: the socket's thread waits for room (written under
    // out_mutex, read by the socket's thread without it).
    std::atomic<bool> blocked{false};
    std::atomic<bool> data_failed{false};  // the process's end is gone
    // The receive count kept for datagrams off the socket: `charged` is what was added to
    // the socket's rmem_alloc (touched with the processor held), `out_bytes` the charges of
    // the datagrams in `out` (written under out_mutex).
    int charged = 0;
    std::atomic<int> out_bytes{0};

    ~Conn() {
        if (wake >= 0)
            close(wake);
        if (data >= 0)
            close(data);
    }
    bool Queued() {
        std::lock_guard<std::mutex> lock(out_mutex);
        return !out.empty();
    }
};

// Sockets being served (touched with the processor held).
std::set<Conn*> g_live_conns;
// Sockets that got datagrams during this thread's request: their descriptors are
// filled once the requester has its reply, so the two overlap.
thread_local bool t_serving = false;
thread_local std::vector<Conn*> t_to_pump;
// Sockets with datagrams taken off while this thread held the processor: written to
// their descriptors once it gives the processor up.
thread_local std::vector<std::shared_ptr<Conn>> t_to_write;

bool SendReply(int fd, const usock_rep& rep, const void* data, size_t len) {
    iovec iov[2] = {{const_cast<usock_rep*>(&rep), sizeof rep}, {const_cast<void*>(data), len}};
    msghdr m{};
    m.msg_iov = iov;
    m.msg_iovlen = len ? 2 : 1;
    return sendmsg(fd, &m, MSG_NOSIGNAL) >= 0;
}

// Sockets whose receive count holds datagrams taken off them (touched with the processor
// held).
std::set<Conn*>& ChargedConns() {
    static auto* set = new std::set<Conn*>();
    return *set;
}

// The bytes the process has not read from its descriptor yet, as the host's kernel
// counts them.
int DescriptorBytes(const Conn& c) {
    int n = 0;
    if (c.data < 0 || c.data_failed.load(std::memory_order_relaxed) ||
        ioctl(c.data, TIOCOUTQ, &n) != 0 || n < 0)  // SIOCOUTQ
        return 0;
    return n;
}

// Set while a thread takes the processor for a process's send: it brings up to date only
// the counts near their limit (NearLimit).
thread_local bool t_sending = false;

// A count kept further than this under its socket's limit decides nothing in a send: the
// count only ever overstates what the process holds (by what it has read since it was
// brought up to date), and a send delivers one datagram (under 70 KB of truesize) to a
// socket, so it is refused exactly when it would be with the count brought up to date.
// A send leaves such counts alone and spares itself a system call per socket with held
// datagrams; every other entry (a room asked for, /proc, the softirq thread, timers)
// brings them all up to date, so what those show is exact.
constexpr int kNearLimit = 512 * 1024;

bool NearLimit(const Conn& c) {
    return c.sock && c.sock->sk &&
           atomic_read(&c.sock->sk->rmem_alloc) + kNearLimit >= c.sock->sk->rcvbuf;
}

// The processor held for one request of a process (t_sending set while it is taken).
class RequestSection {
  public:
    explicit RequestSection(uint32_t op) {
        t_sending = op == USOCK_SENDMSG;
        Quor::Khost::EnterKernel();
        t_sending = false;
    }
    ~RequestSection() { Quor::Khost::LeaveKernel(); }
    RequestSection(const RequestSection&) = delete;
    RequestSection& operator=(const RequestSection&) = delete;
};

// Brings the socket's receive count up to date with what the process has read (with the
// processor held).  False when nothing is held for it any more.
bool SyncCount(Conn& c) {
    if (!c.sock || !c.sock->sk)
        return false;
    int held = c.out_bytes.load() + DescriptorBytes(c);
    atomic_add(held - c.charged, &c.sock->sk->rmem_alloc);
    c.charged = held;
    return held > 0;
}

// Takes received datagrams off the socket into the connection's queue, in order, up
// to kOutMax of them (the rest wait on the socket, under its receive limit).  Called
// with the processor held; the caller writes the queue out (Drain) once it has given
// the processor up.
void Collect(Conn& c) {
    if (!c.sock)
        return;
    static thread_local std::vector<unsigned char> buf(USOCK_RECORD + USOCK_DATA_MAX);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(c.out_mutex);
            if (c.out.size() >= kOutMax) {
                c.capped = true;
                return;
            }
        }
        unsigned char name[USOCK_ADDR_MAX] = {0};
        iovec iov = {buf.data() + USOCK_RECORD, USOCK_DATA_MAX};
        msghdr m{};
        m.msg_name = name;
        m.msg_namelen = sizeof name;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        atomic_t* rmem = &c.sock->sk->rmem_alloc;
        int before = atomic_read(rmem);
        int n = c.sock->ops->recvmsg(c.sock, &m, USOCK_DATA_MAX, MSG_DONTWAIT, nullptr);
        if (n < 0)
            return;
        memset(buf.data(), 0, USOCK_RECORD);
        memcpy(buf.data(), name, m.msg_namelen < USOCK_RECORD ? m.msg_namelen : USOCK_RECORD);
        if (c.data_failed.load(std::memory_order_relaxed))
            continue;                             // nobody reads the descriptor any more
        int charge = before - atomic_read(rmem);  // the buffer just freed
        if (charge < 0)
            charge = 0;
        atomic_add(charge, rmem);
        c.charged += charge;
        ChargedConns().insert(&c);
        std::lock_guard<std::mutex> lock(c.out_mutex);
        c.out.push_back(
            {std::vector<unsigned char>(buf.begin(), buf.begin() + USOCK_RECORD + n), charge});
        c.out_bytes += charge;
    }
}

// Writes the queue to the process's descriptor, in order, without the processor.
// One thread writes at a time; a thread that finds another writing leaves its
// datagrams to it.  A full descriptor is left to the socket's thread, which waits for
// room (and to the next delivery, which tries again).  True when the queue was emptied
// while more datagrams wait on the socket.
bool WriteOut(Conn& c) {
    std::unique_lock<std::mutex> lock(c.out_mutex);
    if (c.writing)
        return false;
    c.writing = true;
    bool newly_blocked = false;
    while (!c.out.empty()) {
        Conn::Datagram d = std::move(c.out.front());
        c.out.pop_front();
        lock.unlock();
        ssize_t n = send(c.data, d.bytes.data(), d.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        int err = errno;
        lock.lock();
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
            c.out.push_front(std::move(d));
            newly_blocked = !c.blocked;
            c.blocked = true;
            break;
        }
        c.out_bytes -= d.charge;  // on the descriptor now (or lost with the process)
        c.blocked = false;
        if (n < 0 && err != EINTR) {
            c.data_failed = true;  // the process's end is gone: nothing more to write
            c.out.clear();
            c.out_bytes = 0;
        }
    }
    c.writing = false;
    bool more = c.out.empty() && c.capped;
    if (more)
        c.capped = false;
    lock.unlock();
    if (newly_blocked) {
        uint64_t one = 1;
        ssize_t r = write(c.wake, &one, sizeof one);
        (void)r;
    }
    return more;
}

// Writes the queue out and, while datagrams are left on the socket, takes them and
// writes again.  Called without the processor.
void Drain(Conn& c) {
    while (WriteOut(c)) {
        KernelSection k;
        Quor::Khost::SetCurrentTask(&c.task);
        Collect(c);
        Quor::Khost::SetCurrentTask(nullptr);
    }
}

// After a delivery with the processor held: the descriptor is written once this
// thread gives the processor up.
void WriteLater(Conn& c) {
    if (!c.Queued())
        return;
    for (auto& p : t_to_write) {
        if (p.get() == &c)
            return;
    }
    t_to_write.push_back(c.shared_from_this());
}

void Release(Conn& c);

// Releases the sockets of processes that are gone but whose sockets' threads have not
// yet seen the hang-up; true when there was one. A kernel closes a dead process's
// sockets as the process ends, before anyone can see it gone: here the host learns of
// the end only when the control connection hangs up. Called with the processor held.
bool ReleaseDeadConns(const Conn& asking) {
    std::vector<Conn*> dead;
    for (Conn* c : g_live_conns) {
        if (c == &asking)
            continue;
        pollfd p = {c->ctrl, POLLRDHUP, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR)))
            dead.push_back(c);
    }
    for (Conn* c : dead)
        Release(*c);  // its own thread finds it released when it sees the hang-up
    return !dead.empty();
}

int Dispatch(Conn& c, const usock_req& req, unsigned char* payload, usock_rep& rep,
             std::vector<unsigned char>& out) {
    struct socket* sock = c.sock;
    if (sock == nullptr)
        return -EBADF;  // released: its process is gone
    auto* addr = reinterpret_cast<struct sockaddr*>(const_cast<uint8_t*>(req.addr));
    int addrlen = (int)req.addrlen;
    switch (req.op) {
        case USOCK_BIND: {
            int rc = sock->ops->bind(sock, addr, addrlen);
            // The address may be held by a process that has just ended (a daemon
            // restarted at once after kill -9): its sockets go first, as in a kernel.
            if (rc == -EADDRINUSE && ReleaseDeadConns(c)) {
                Quor::Khost::SetCurrentTask(&c.task);
                rc = sock->ops->bind(sock, addr, addrlen);
            }
            return rc;
        }
        case USOCK_CONNECT:
            return sock->ops->connect(sock, addr, addrlen, req.a);
        case USOCK_SENDMSG: {
            iovec iov = {payload, req.len};
            msghdr m{};
            m.msg_name = req.addrlen ? addr : nullptr;
            m.msg_namelen = req.addrlen;
            m.msg_iov = &iov;
            m.msg_iovlen = 1;
            m.msg_flags = req.a;
            return sock->ops->sendmsg(sock, &m, (int)req.len, nullptr);
        }
        case USOCK_GETNAME: {
            int len = USOCK_ADDR_MAX;
            int rc =
                sock->ops->getname(sock, reinterpret_cast<struct sockaddr*>(rep.addr), &len, req.a);
            if (rc == 0)
                rep.addrlen = (uint32_t)len;
            return rc;
        }
        case USOCK_IOCTL:
            return sock->ops->ioctl(sock, (unsigned)req.a, (unsigned long)req.arg);
        case USOCK_SETSOCKOPT:
            if (req.a == SOL_SOCKET)
                return sock_setsockopt(sock, req.a, req.b, (char*)payload, (int)req.len);
            return sock->ops->setsockopt(sock, req.a, req.b, (char*)payload, (int)req.len);
        case USOCK_GETSOCKOPT: {
            int len = req.c > 0 && req.c <= 256 ? req.c : 256;
            out.assign((size_t)len, 0);
            int rc = req.a == SOL_SOCKET
                         ? sock_getsockopt(sock, req.a, req.b, (char*)out.data(), &len)
                         : sock->ops->getsockopt(sock, req.a, req.b, (char*)out.data(), &len);
            out.resize(rc == 0 ? (size_t)len : 0);
            return rc;
        }
        case USOCK_LISTEN:
            return sock->ops->listen(sock, req.a);
        case USOCK_SHUTDOWN:
            return sock->ops->shutdown(sock, req.a);
        default:
            return -EINVAL;
    }
}

// After a poll over (control, wake, data): drains the wake counter and, when woken or
// when the data socket can take more (or failed), takes the socket's datagrams in
// kernel context and writes them out after; a failed data socket drops what was still
// queued.
void ServeWakeAndData(Conn& c, const pollfd* fds, int nfds) {
    if (fds[1].revents & POLLIN) {
        uint64_t v;
        ssize_t rd = read(c.wake, &v, sizeof v);
        (void)rd;
    }
    bool room = nfds == 3 && (fds[2].revents & POLLOUT);
    bool failed = nfds == 3 && (fds[2].revents & (POLLERR | POLLHUP));
    if (failed) {
        c.data_failed = true;
        std::lock_guard<std::mutex> lock(c.out_mutex);
        c.out.clear();
        c.out_bytes = 0;
        c.blocked = false;
    } else if (room) {
        std::lock_guard<std::mutex> lock(c.out_mutex);
        c.blocked = false;
    }
    if ((fds[1].revents & POLLIN) || room || failed) {
        {
            KernelSection k;
            Quor::Khost::SetCurrentTask(&c.task);
            Collect(c);
            Quor::Khost::SetCurrentTask(nullptr);
        }
        Drain(c);
    }
}

// Takes the datagrams this thread's request delivered off their sockets (with the
// processor held): their descriptors are written once the requester has its reply.
std::vector<std::shared_ptr<Conn>> TakeDeferred() {
    std::vector<std::shared_ptr<Conn>> ready;
    for (Conn* c : t_to_pump) {
        if (g_live_conns.count(c) && c->sock) {
            Quor::Khost::SetCurrentTask(&c->task);
            Collect(*c);
            Quor::Khost::SetCurrentTask(nullptr);
            ready.push_back(c->shared_from_this());
        }
    }
    t_to_pump.clear();
    return ready;
}

void DrainAll(const std::vector<std::shared_ptr<Conn>>& ready) {
    for (auto& c : ready)
        Drain(*c);
}

void PumpDeferred() {
    if (t_to_pump.empty())
        return;
    std::vector<std::shared_ptr<Conn>> ready;
    {
        KernelSection k;
        ready = TakeDeferred();
    }
    DrainAll(ready);
}

void Release(Conn& c) {
    KernelSection k;
    g_live_conns.erase(&c);
    ChargedConns().erase(&c);
    Quor::Khost::SetCurrentTask(&c.task);
    if (c.sock) {
        if (c.sock->sk)
            atomic_sub(c.charged, &c.sock->sk->rmem_alloc);
        c.charged = 0;
        c.sock->quor_host = nullptr;
        if (c.sock->ops)
            c.sock->ops->release(c.sock);
        kfree(c.sock);
        c.sock = nullptr;
    }
    Quor::Khost::SetCurrentTask(nullptr);
}

// Answers one request of the shared area; false when the socket is released.
bool AnswerShared(Conn& c, uint32_t seq) {
    usock_shm* shm = c.shm;
    __atomic_store_n(&shm->host_cpu, sched_getcpu(), __ATOMIC_RELAXED);
    usock_req req;
    memcpy(&req, &shm->req, sizeof req);
    usock_rep rep{};
    bool go_on = true;
    std::vector<std::shared_ptr<Conn>> delivered;
    if (req.op == USOCK_RELEASE) {
        Release(c);
        go_on = false;
    } else {
        if (req.addrlen > USOCK_ADDR_MAX)
            req.addrlen = USOCK_ADDR_MAX;
        if (req.len > USOCK_DATA_MAX)
            req.len = USOCK_DATA_MAX;
        std::vector<unsigned char> out;
        {
            RequestSection k(req.op);
            Quor::Khost::SetCurrentTask(&c.task);
            t_serving = true;
            rep.result = Dispatch(c, req, shm->data, rep, out);
            t_serving = false;
            Quor::Khost::SetCurrentTask(nullptr);
            // What the request delivered is taken off its sockets while the processor is
            // held anyway (taking it again after the reply would cost the next request
            // on this socket a wait for the processor).
            delivered = TakeDeferred();
        }
        rep.len = (uint32_t)std::min(out.size(), sizeof shm->out);
        if (rep.len)
            memcpy(shm->out, out.data(), rep.len);
    }
    memcpy(&shm->rep, &rep, sizeof rep);
    __atomic_store_n(&shm->rep_seq, seq, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&shm->client_waiting, __ATOMIC_SEQ_CST))
        syscall(SYS_futex, &shm->rep_seq, FUTEX_WAKE, 1, nullptr, nullptr, 0);
    DrainAll(delivered);
    PumpDeferred();  // what a release delivered
    return go_on;
}

// Requests through the shared area: looked for actively right after one was
// answered, otherwise the process kicks the control connection.
void ServeShared(Conn& c) {
    usock_shm* shm = c.shm;
    // The last request answered (a request may already wait when this starts).
    uint32_t seen = __atomic_load_n(&shm->rep_seq, __ATOMIC_SEQ_CST);
    auto last = std::chrono::steady_clock::now();
    // When the last answer went (last is put back after a sleep), and how long to look
    // for the next request after it.
    auto answered = last;
    std::chrono::steady_clock::duration window = std::chrono::microseconds(kSpinMicros);
    std::optional<QuorSpinning> spinning;
    for (;;) {
        uint32_t seq = __atomic_load_n(&shm->req_seq, __ATOMIC_ACQUIRE);
        if (seq != seen) {
            seen = seq;
            auto gap = std::chrono::steady_clock::now() - answered;
            window = std::chrono::microseconds(kSpinMicros);
            if (gap <= std::chrono::microseconds(kSpinMaxMicros))
                window = std::clamp<std::chrono::steady_clock::duration>(
                    2 * gap, std::chrono::microseconds(kSpinMicros),
                    std::chrono::microseconds(kSpinMaxMicros));
            if (!AnswerShared(c, seq))
                return;
            last = answered = std::chrono::steady_clock::now();
            continue;
        }
        auto idle = std::chrono::steady_clock::now() - last;
        bool worthwhile = QuorSpinWorthwhile();
        if (idle >= window || !worthwhile)
            spinning.reset();
        else if (!spinning)
            spinning.emplace(QuorSpinning::kSocket);
        if (spinning && spinning->held()) {
            // A request that comes in during the pause is taken at once, not after it.
            for (int i = 0; i < 64 && __atomic_load_n(&shm->req_seq, __ATOMIC_RELAXED) == seen; ++i)
                __builtin_ia32_pause();
            if (__atomic_load_n(&shm->req_seq, __ATOMIC_RELAXED) != seen)
                continue;
            // The process this thread just answered, or the one it delivered to, may be
            // queued on this processor: looking for work must not keep them off it.
            int cpu = sched_getcpu();
            __atomic_store_n(&shm->host_cpu, cpu, __ATOMIC_RELAXED);
            if (idle >= std::chrono::microseconds(kBusyMicros) ||
                __atomic_load_n(&shm->client_cpu, __ATOMIC_RELAXED) == cpu)
                sched_yield();
            continue;
        }
        spinning.reset();
        __atomic_store_n(&shm->host_waiting, worthwhile ? USOCK_HOST_IDLE : USOCK_HOST_BUSY,
                         __ATOMIC_SEQ_CST);
        if (__atomic_load_n(&shm->req_seq, __ATOMIC_SEQ_CST) != seen) {
            __atomic_store_n(&shm->host_waiting, 0, __ATOMIC_SEQ_CST);
            continue;
        }
        pollfd fds[3] = {{c.ctrl, POLLIN, 0}, {c.wake, POLLIN, 0}, {c.data, POLLOUT, 0}};
        int nfds = c.blocked ? 3 : 2;
        int r = poll(fds, (nfds_t)nfds, -1);
        __atomic_store_n(&shm->host_waiting, 0, __ATOMIC_SEQ_CST);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        ServeWakeAndData(c, fds, nfds);
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char kicks[64];
            ssize_t n = recv(c.ctrl, kicks, sizeof kicks, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return;  // the process is gone
        }
        last = std::chrono::steady_clock::now() - window;
    }
}

void Serve(int ctrl) {
    auto conn = std::make_shared<Conn>();
    Conn& c = *conn;
    c.ctrl = ctrl;
    ucred cred{};
    socklen_t clen = sizeof cred;
    getsockopt(ctrl, SOL_SOCKET, SO_PEERCRED, &cred, &clen);
    bool privileged = cred.uid == 0 || InGroup(cred.pid, cred.gid, g_privileged_gid.load());
    Quor::Khost::FillProcessTask(&c.task, cred.pid, cred.uid, cred.gid, privileged);

    std::vector<unsigned char> buf(sizeof(usock_req) + USOCK_DATA_MAX + 64);
    // The create request, with the data end of the process's descriptor.
    {
        char cbuf[CMSG_SPACE(2 * sizeof(int))];
        iovec iov = {buf.data(), buf.size()};
        msghdr m{};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = cbuf;
        m.msg_controllen = sizeof cbuf;
        ssize_t n = recvmsg(ctrl, &m, MSG_CMSG_CLOEXEC);
        cmsghdr* cm = CMSG_FIRSTHDR(&m);
        if (cm && cm->cmsg_type == SCM_RIGHTS) {
            int fds[2] = {-1, -1};
            size_t nfds = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            memcpy(fds, CMSG_DATA(cm), (nfds > 2 ? 2 : nfds) * sizeof(int));
            c.data = fds[0];
            if (nfds >= 2 && fds[1] >= 0) {
                struct stat st;
                if (fstat(fds[1], &st) == 0 && (size_t)st.st_size >= sizeof(usock_shm)) {
                    void* p = mmap(nullptr, sizeof(usock_shm), PROT_READ | PROT_WRITE, MAP_SHARED,
                                   fds[1], 0);
                    if (p != MAP_FAILED)
                        c.shm = static_cast<usock_shm*>(p);
                }
                close(fds[1]);
            }
        }
        usock_req req{};
        if (n >= (ssize_t)sizeof req)
            memcpy(&req, buf.data(), sizeof req);
        usock_rep rep{};
        if (n < (ssize_t)sizeof req || req.op != USOCK_CREATE || c.data < 0) {
            rep.result = -EINVAL;
        } else {
            KernelSection k;
            Quor::Khost::SetCurrentTask(&c.task);
            struct net_proto_family* fam = QuorFindFamily(req.a);
            if (!fam) {
                rep.result = -EAFNOSUPPORT;
            } else {
                c.sock = static_cast<struct socket*>(kmalloc(sizeof(struct socket), GFP_KERNEL));
                memset(c.sock, 0, sizeof *c.sock);
                c.sock->state = SS_UNCONNECTED;
                c.sock->type = (short)req.b;
                init_waitqueue_head(&c.sock->wait);
                rep.result = fam->create(c.sock, req.c);
                if (rep.result < 0) {
                    kfree(c.sock);
                    c.sock = nullptr;
                } else {
                    c.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
                    c.sock->quor_host = &c;
                    g_live_conns.insert(&c);
                }
            }
            Quor::Khost::SetCurrentTask(nullptr);
        }
        SendReply(ctrl, rep, nullptr, 0);
        if (rep.result < 0)
            return;
        fcntl(c.data, F_SETFL, fcntl(c.data, F_GETFL) | O_NONBLOCK);
    }

    if (c.shm) {
        ServeShared(c);
        Release(c);
        munmap(c.shm, sizeof(usock_shm));
        c.shm = nullptr;
        return;
    }

    for (;;) {
        // Right after a request the next one is likely close behind: look for it
        // for a moment before sleeping in poll.
        ssize_t n = -1;
        if (!c.blocked) {
            for (int spin = 0; spin < kRequestSpins; ++spin) {
                n = recv(ctrl, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n >= 0 || (errno != EAGAIN && errno != EINTR))
                    break;
            }
        }
        if (n < 0 && (c.blocked || errno == EAGAIN || errno == EINTR)) {
            pollfd fds[3] = {{ctrl, POLLIN, 0}, {c.wake, POLLIN, 0}, {c.data, POLLOUT, 0}};
            int nfds = c.blocked ? 3 : 2;
            if (poll(fds, (nfds_t)nfds, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            ServeWakeAndData(c, fds, nfds);
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            n = recv(ctrl, buf.data(), buf.size(), 0);
        }
        if (n <= 0)
            break;
        usock_req req{};
        if ((size_t)n < sizeof req)
            break;
        memcpy(&req, buf.data(), sizeof req);
        if (req.op == USOCK_RELEASE) {
            Release(c);
            usock_rep rep{};
            SendReply(ctrl, rep, nullptr, 0);
            break;
        }
        if (req.addrlen > USOCK_ADDR_MAX)
            req.addrlen = USOCK_ADDR_MAX;
        if (sizeof req + req.len > (size_t)n)
            req.len = (uint32_t)((size_t)n - sizeof req);
        usock_rep rep{};
        std::vector<unsigned char> out;
        {
            RequestSection k(req.op);
            Quor::Khost::SetCurrentTask(&c.task);
            t_serving = true;
            rep.result = Dispatch(c, req, buf.data() + sizeof req, rep, out);
            t_serving = false;
            Quor::Khost::SetCurrentTask(nullptr);
        }
        rep.len = (uint32_t)out.size();
        bool sent = SendReply(ctrl, rep, out.data(), out.size());
        PumpDeferred();
        if (!sent)
            break;
    }
    Release(c);
}

}  // namespace

// Called in the delivering context (the processor held): the datagram is taken off the
// socket at once and written to the process's descriptor as soon as this thread gives
// the processor up; only when the descriptor is full does the socket's own thread take
// over, waiting for room.
void QuorUsersockReadable(struct socket* sock) {
    auto* c = static_cast<Conn*>(sock->quor_host);
    if (t_serving) {
        // Delivered during a process's request: the requester gets its reply first and
        // the descriptor is filled right after (PumpDeferred), so the sender's next
        // request overlaps with the receiver's wake-up instead of waiting for it.
        if (std::find(t_to_pump.begin(), t_to_pump.end(), c) == t_to_pump.end())
            t_to_pump.push_back(c);
        return;
    }
    Collect(*c);
    WriteLater(*c);
}

// Writes out what this thread took off sockets while it held the processor; called by
// the virtual processor once the thread has given it up.
void QuorUsersockWriteDeferred() {
    if (t_to_write.empty())
        return;
    std::vector<std::shared_ptr<Conn>> ready;
    ready.swap(t_to_write);
    for (auto& c : ready)
        Drain(*c);
}

bool QuorUsersockWritesDeferred() {
    return !t_to_write.empty();
}

void QuorUsersockSyncCounts() {
    auto& charged = ChargedConns();
    for (auto it = charged.begin(); it != charged.end();) {
        if (t_sending && !NearLimit(**it))
            ++it;
        else if (SyncCount(**it))
            ++it;
        else
            it = charged.erase(it);
    }
}

namespace Quor::Khost {

void SetPrivilegedGroup(long gid) {
    g_privileged_gid = gid;
}

int StartUsersockServer(const std::string& path, std::string* error) {
    unlink(path.c_str());
    g_listen_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        *error = "socket path too long: " + path;
        return -ENAMETOOLONG;
    }
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    if (bind(g_listen_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(g_listen_fd, 128) != 0) {
        *error = "cannot listen on " + path + ": " + strerror(errno);
        close(g_listen_fd);
        g_listen_fd = -1;
        return -errno;
    }
    chmod(path.c_str(), 0666);
    g_stopping = false;
    g_accept_thread = std::thread([] {
        for (;;) {
            int fd = accept4(g_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (g_stopping)
                    return;
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            {
                std::lock_guard<std::mutex> lock(g_conns_mutex);
                g_conn_fds.insert(fd);
            }
            g_conn_threads++;
            std::thread([fd] {
                Serve(fd);
                {
                    std::lock_guard<std::mutex> lock(g_conns_mutex);
                    g_conn_fds.erase(fd);
                }
                close(fd);
                g_conn_threads--;
            }).detach();
        }
    });
    return 0;
}

void StopUsersockServer() {
    if (g_listen_fd < 0)
        return;
    g_stopping = true;
    shutdown(g_listen_fd, SHUT_RDWR);
    if (g_accept_thread.joinable())
        g_accept_thread.join();
    close(g_listen_fd);
    g_listen_fd = -1;
    {
        std::lock_guard<std::mutex> lock(g_conns_mutex);
        for (int fd : g_conn_fds)
            shutdown(fd, SHUT_RDWR);
    }
    for (int i = 0; i < 500 && g_conn_threads.load() > 0; ++i)
        usleep(10000);
}

}  // namespace Quor::Khost
