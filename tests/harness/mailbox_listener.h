// A plain family-30 socket bound to one mailbox of the test's kernel host, standing in
// for a daemon that receives datagrams there.  The test process must be linked with the
// runtime library (its socket calls reach the kernel host) and have QUOR_ROOT set.
#ifndef QUOR_TESTS_HARNESS_MAILBOX_LISTENER_H
#define QUOR_TESTS_HARNESS_MAILBOX_LISTENER_H

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "comm/kpost.h"

namespace QuorTest {

struct MailboxDatagram {
    sockaddr_quor_kpost from{};
    std::string data;
};

class MailboxListener {
  public:
    MailboxListener() = default;
    MailboxListener(const MailboxListener&) = delete;
    MailboxListener& operator=(const MailboxListener&) = delete;
    ~MailboxListener() {
        if (fd_ >= 0)
            close(fd_);
    }

    // True once the socket is bound to mailbox id.
    bool Bind(int16_t id) {
        fd_ = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        if (fd_ < 0)
            return false;
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_mailbox = id;
        return bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }

    // Sends one datagram from the bound mailbox; false when it could not be sent.
    bool SendTo(const void* data, size_t length, const sockaddr_quor_kpost& to) {
        return fd_ >= 0 && sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to),
                                  sizeof to) >= 0;  // 0 for a sent datagram
    }

    // The next datagram within ms milliseconds; false when none came.
    bool Receive(MailboxDatagram* out, int ms = 5000) {
        pollfd p = {fd_, POLLIN, 0};
        if (fd_ < 0 || poll(&p, 1, ms) != 1)
            return false;
        char buf[2048];
        socklen_t flen = sizeof out->from;
        ssize_t n =
            recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&out->from), &flen);
        if (n < 0)
            return false;
        out->data.assign(buf, (size_t)n);
        return true;
    }

  private:
    int fd_ = -1;
};

}  // namespace QuorTest

#endif
