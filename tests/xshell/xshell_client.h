// A small client of the XML CLI socket, as a local management tool would be: connects,
// writes request text and reads the daemon's answers.
#ifndef QUOR_TESTS_XSHELL_XSHELL_CLIENT_H
#define QUOR_TESTS_XSHELL_XSHELL_CLIENT_H

#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace QuorTest {

class XShellClient {
  public:
    XShellClient() = default;
    ~XShellClient() { Close(); }
    XShellClient(const XShellClient&) = delete;
    XShellClient& operator=(const XShellClient&) = delete;

    bool Connect(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (fd_ < 0 || path.size() >= sizeof a.sun_path)
            return false;
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    // Whether all of text was sent; a daemon that closed the session before taking it all
    // makes it false (and raises no SIGPIPE).
    bool Send(const std::string& text) {
        return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // Reads until what was received holds text (at or after from), the daemon closed, or
    // ms passed; all received so far.
    const std::string& ReadUntil(const std::string& text, int ms = 10000, size_t from = 0) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!eof_ && got_.find(text, from) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0)
                break;
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0)
                continue;
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0)
                eof_ = true;
            else
                got_.append(buf, static_cast<size_t>(n));
        }
        return got_;
    }
    // Reads until the daemon closes (at most ms); whether it did.
    bool ReadToEof(int ms = 10000) {
        ReadUntil(std::string(1, '\0'), ms);
        return eof_;
    }
    const std::string& Got() const { return got_; }
    int Fd() const { return fd_; }
    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    bool eof_ = false;
    std::string got_;
};

// How often text occurs in s.
inline size_t Count(const std::string& s, const std::string& text) {
    size_t n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size()))
        ++n;
    return n;
}

}  // namespace QuorTest

#endif
