// Own address, listener and the sender of one message.
#include "rkiv_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ha_config.h"
#include "util/exact_io.h"

namespace Quor::PeerUpgrade {

namespace {

sockaddr_in Inet(in_addr a, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = a;
    sa.sin_port = htons(port);
    return sa;
}

// A socket bound to (self, port); -1 with *why.
int BoundSocket(in_addr self, uint16_t port, std::string* why) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = "socket";
        return -1;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = Inet(self, port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        *why = "bind";
        return -1;
    }
    return fd;
}

// connect within ms; 0 or -1 with errno.
int ConnectWithin(int fd, const sockaddr_in& to, int ms) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p = {fd, POLLOUT, 0};
        int n;
        while ((n = poll(&p, 1, ms)) < 0 && errno == EINTR) {
        }
        if (n == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        int err = 0;
        socklen_t len = sizeof err;
        if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return -1;
        if (err != 0) {
            errno = err;
            return -1;
        }
        rc = 0;
    }
    fcntl(fd, F_SETFL, flags);
    return rc;
}

}  // namespace

bool OwnAddress(in_addr* self, std::string* why) {
    struct utsname u;
    if (uname(&u) != 0) {
        *why = "uname";
        return false;
    }
    Debug("controller name = %s\n", u.nodename);
    hostent* h = gethostbyname(u.nodename);
    if (h == nullptr) {
        *why = "gethostbyname";
        return false;
    }
    if (h->h_addrtype != AF_INET || h->h_addr_list == nullptr || h->h_addr_list[0] == nullptr) {
        *why = "address";
        return false;
    }
    memcpy(self, h->h_addr_list[0], sizeof *self);
    return true;
}

int OpenListener(in_addr self, uint16_t port, std::string* why) {
    int fd = BoundSocket(self, port, why);
    if (fd < 0)
        return -1;
    if (listen(fd, 5) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        *why = "listen";
        return -1;
    }
    return fd;
}

void SetIoTimeouts(int fd, int ms) {
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int SendOneMessage(in_addr self, uint16_t sourcePort, in_addr peer, uint16_t port,
                   const std::string& bytes, std::string* why) {
    sockaddr_in to = Inet(peer, port);
    int fd = BoundSocket(self, sourcePort, why);
    if (fd < 0 && errno == EADDRINUSE)
        fd = BoundSocket(self, 0, why);
    if (fd < 0)
        return -1;
    int rc = ConnectWithin(fd, to, kIoTimeoutMs);
    if (rc != 0 && errno == EADDRNOTAVAIL) {
        // The fixed source port's last connection to this peer is still in TIME_WAIT.
        close(fd);
        fd = BoundSocket(self, 0, why);
        if (fd < 0)
            return -1;
        rc = ConnectWithin(fd, to, kIoTimeoutMs);
    }
    if (rc != 0) {
        int err = errno;
        close(fd);
        errno = err;
        *why = "connect";
        return -1;
    }
    SetIoTimeouts(fd, kIoTimeoutMs);
    if (np1writen(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        int err = errno;
        close(fd);
        errno = err;
        *why = "send";
        return -1;
    }
    close(fd);
    return 0;
}

}  // namespace Quor::PeerUpgrade
