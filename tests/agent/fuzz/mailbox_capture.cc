// The family-30 socket calls of mailbox_capture.h.  A mailbox socket is one end of a
// local datagram socket pair whose other end nobody writes to: select and poll on it
// behave as on an idle mailbox.
#include "mailbox_capture.h"

#include <errno.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

#include "comm/kpost.h"
#include "libc_calls.h"

namespace {

constexpr int kFamily = AF_QUOR_KPOST;

Linux24::LibcCalls& R() {
    return Linux24::Libc();
}

struct Box {
    int peer;             // the other end of the pair
    int16_t mailbox = 0;  // 0 until bound
    int16_t defaultNode = 0, defaultInstance = 0, defaultMailbox = 0;
    int rcvbuf = 65536;
};

std::mutex g_lock;
std::unordered_map<int, Box>& Boxes() {
    static auto* b = new std::unordered_map<int, Box>();
    return *b;
}
std::vector<MailboxCapture::Sent>& Sends() {
    static auto* s = new std::vector<MailboxCapture::Sent>();
    return *s;
}
int16_t g_node = 1, g_instance = 1;

bool IsBox(int fd) {
    std::lock_guard<std::mutex> l(g_lock);
    return Boxes().count(fd) != 0;
}

int Fail(int err) {
    errno = err;
    return -1;
}

// Loopback, or no Internet address at all.
bool Allowed(const sockaddr* to, socklen_t len) {
    if (to == nullptr)
        return true;
    if (to->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
        uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(to)->sin_addr.s_addr);
        return (a >> 24) == 127;
    }
    if (to->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(to)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&a);
    }
    return true;
}

ssize_t Capture(int fd, const void* buf, size_t len, const sockaddr* to) {
    std::lock_guard<std::mutex> l(g_lock);
    auto it = Boxes().find(fd);
    if (it == Boxes().end())
        return Fail(EBADF);
    MailboxCapture::Sent s;
    s.fromMailbox = it->second.mailbox;
    if (to != nullptr) {
        const auto* a = reinterpret_cast<const sockaddr_quor_kpost*>(to);
        if (a->smk_family != kFamily)
            return Fail(EAFNOSUPPORT);
        s.node = a->smk_node;
        s.instance = a->smk_node_instance;
        s.mailbox = a->smk_mailbox;
    } else {
        s.node = it->second.defaultNode;
        s.instance = it->second.defaultInstance;
        s.mailbox = it->second.defaultMailbox;
    }
    s.bytes.assign(static_cast<const char*>(buf), len);
    Sends().push_back(std::move(s));
    return static_cast<ssize_t>(len);
}

}  // namespace

namespace MailboxCapture {

void SetOwnAddress(int16_t node, int16_t instance) {
    std::lock_guard<std::mutex> l(g_lock);
    g_node = node;
    g_instance = instance;
}

std::vector<Sent> Take() {
    std::lock_guard<std::mutex> l(g_lock);
    std::vector<Sent> out;
    out.swap(Sends());
    return out;
}

}  // namespace MailboxCapture

extern "C" {

int socket(int domain, int type, int protocol) {
    if (domain != kFamily)
        return R().socket(domain, type, protocol);
    if ((type & 0xf) != SOCK_DGRAM)
        return Fail(ESOCKTNOSUPPORT);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    std::lock_guard<std::mutex> l(g_lock);
    Boxes()[pair[0]] = Box{pair[1]};
    return pair[0];
}

int bind(int fd, const sockaddr* addr, socklen_t len) {
    if (!IsBox(fd))
        return R().bind(fd, addr, len);
    if (addr == nullptr || len < sizeof(sockaddr_quor_kpost))
        return Fail(EINVAL);
    const auto* a = reinterpret_cast<const sockaddr_quor_kpost*>(addr);
    std::lock_guard<std::mutex> l(g_lock);
    for (const auto& b : Boxes())
        if (b.second.mailbox == a->smk_mailbox && a->smk_mailbox != 0)
            return Fail(EADDRINUSE);
    Boxes()[fd].mailbox = a->smk_mailbox;
    return 0;
}

int connect(int fd, const sockaddr* addr, socklen_t len) {
    if (!IsBox(fd)) {
        if (!Allowed(addr, len))
            return Fail(ENETUNREACH);
        return R().connect(fd, addr, len);
    }
    if (addr == nullptr || len < sizeof(sockaddr_quor_kpost))
        return Fail(EINVAL);
    const auto* a = reinterpret_cast<const sockaddr_quor_kpost*>(addr);
    std::lock_guard<std::mutex> l(g_lock);
    Box& b = Boxes()[fd];
    b.defaultNode = a->smk_node;
    b.defaultInstance = a->smk_node_instance;
    b.defaultMailbox = a->smk_mailbox;
    return 0;
}

ssize_t sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to,
               socklen_t tolen) {
    if (!IsBox(fd)) {
        if (!Allowed(to, tolen))
            return Fail(ENETUNREACH);
        return R().sendto(fd, buf, len, flags, to, tolen);
    }
    return Capture(fd, buf, len, to);
}

ssize_t send(int fd, const void* buf, size_t len, int flags) {
    return IsBox(fd) ? Capture(fd, buf, len, nullptr) : R().send(fd, buf, len, flags);
}

ssize_t write(int fd, const void* buf, size_t len) {
    return IsBox(fd) ? Capture(fd, buf, len, nullptr) : R().write(fd, buf, len);
}

ssize_t sendmsg(int fd, const msghdr* msg, int flags) {
    if (!IsBox(fd)) {
        if (msg != nullptr &&
            !Allowed(static_cast<const sockaddr*>(msg->msg_name), msg->msg_namelen))
            return Fail(ENETUNREACH);
        return R().sendmsg(fd, msg, flags);
    }
    std::string bytes;
    for (size_t i = 0; i < msg->msg_iovlen; ++i)
        bytes.append(static_cast<const char*>(msg->msg_iov[i].iov_base), msg->msg_iov[i].iov_len);
    return Capture(fd, bytes.data(), bytes.size(), static_cast<const sockaddr*>(msg->msg_name));
}

ssize_t recvfrom(int fd, void* buf, size_t len, int flags, sockaddr* from, socklen_t* fromlen) {
    if (!IsBox(fd))
        return R().recvfrom(fd, buf, len, flags, from, fromlen);
    // Nothing is ever delivered: the pair's other end stays silent.
    if (flags & MSG_OOB)
        return Fail(EAGAIN);
    return R().recvfrom(fd, buf, len, flags & ~MSG_OOB, nullptr, nullptr);
}

ssize_t recvmsg(int fd, msghdr* msg, int flags) {
    if (!IsBox(fd))
        return R().recvmsg(fd, msg, flags);
    return Fail(EAGAIN);
}

int getsockname(int fd, sockaddr* addr, socklen_t* len) {
    if (!IsBox(fd))
        return R().getsockname(fd, addr, len);
    if (addr == nullptr || len == nullptr || *len < sizeof(sockaddr_quor_kpost))
        return Fail(EINVAL);
    sockaddr_quor_kpost a{};
    a.smk_family = kFamily;
    std::lock_guard<std::mutex> l(g_lock);
    a.smk_node = g_node;
    a.smk_node_instance = g_instance;
    a.smk_mailbox = Boxes()[fd].mailbox;
    memcpy(addr, &a, sizeof a);
    *len = sizeof a;
    return 0;
}

int getpeername(int fd, sockaddr* addr, socklen_t* len) {
    if (!IsBox(fd))
        return R().getpeername(fd, addr, len);
    return Fail(ENOTCONN);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (!IsBox(fd))
        return R().ioctl(fd, request, arg);
    return Fail(ENOTTY);
}

int setsockopt(int fd, int level, int name, const void* value, socklen_t len) {
    if (!IsBox(fd))
        return R().setsockopt(fd, level, name, value, len);
    if (level == SOL_SOCKET && name == SO_RCVBUF && value != nullptr && len >= sizeof(int)) {
        std::lock_guard<std::mutex> l(g_lock);
        Boxes()[fd].rcvbuf = 2 * *static_cast<const int*>(value);
    }
    return 0;
}

int getsockopt(int fd, int level, int name, void* value, socklen_t* len) {
    if (!IsBox(fd))
        return R().getsockopt(fd, level, name, value, len);
    if (level != SOL_SOCKET || name != SO_RCVBUF || value == nullptr || len == nullptr ||
        *len < sizeof(int))
        return Fail(ENOPROTOOPT);
    std::lock_guard<std::mutex> l(g_lock);
    *static_cast<int*>(value) = Boxes()[fd].rcvbuf;
    *len = sizeof(int);
    return 0;
}

int listen(int fd, int backlog) {
    return IsBox(fd) ? Fail(EOPNOTSUPP) : R().listen(fd, backlog);
}

int shutdown(int fd, int how) {
    return IsBox(fd) ? 0 : R().shutdown(fd, how);
}

int close(int fd) {
    int peer = -1;
    {
        std::lock_guard<std::mutex> l(g_lock);
        auto it = Boxes().find(fd);
        if (it != Boxes().end()) {
            peer = it->second.peer;
            Boxes().erase(it);
        }
    }
    if (peer >= 0)
        R().close(peer);
    return R().close(fd);
}

}  // extern "C"
