// One session on the XML CLI daemon's socket for the benchmarks: form reads, one at a
// time, each answered by one Transaction.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace QuorBench {

class XShellSession {
  public:
    XShellSession() = default;
    ~XShellSession() {
        if (fd_ >= 0)
            close(fd_);
    }
    XShellSession(const XShellSession&) = delete;
    XShellSession& operator=(const XShellSession&) = delete;

    bool Open(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (fd_ < 0 || path.size() >= sizeof a.sun_path)
            return false;
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
               ReadUntil("<Session>\n") && Write("<Session>");
    }
    // One read of the form; whether its answer came whole and names the field.
    bool ReadForm(const std::string& form, const std::string& field) {
        std::string tx = std::to_string(++tx_);
        if (!Write("<Transaction id=\"" + tx + "\"><Form name=\"" + form +
                   "\" action=\"read\"/></Transaction>"))
            return false;
        return ReadUntil("</Transaction>\n") &&
               got_.find("<Transaction id=\"" + tx + "\">") != std::string::npos &&
               got_.find(field) != std::string::npos;
    }

  private:
    bool Write(const std::string& text) {
        return write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Reads until got_ ends with text (the answer's last line); the text read.
    bool ReadUntil(const std::string& end) {
        got_.clear();
        while (!got_.ends_with(end)) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1)
                return false;
            char buf[8192];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0)
                return false;
            got_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    int fd_ = -1;
    unsigned tx_ = 0;
    std::string got_;
};

}  // namespace QuorBench
