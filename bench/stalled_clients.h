// Clients of a daemon's Unix socket that ask and never read, for the benchmarks that
// measure one client beside them: each connects with a 2 KB receive buffer, writes its
// requests and leaves the answers where they are.
#pragma once

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../tests/harness/process_idle.h"

namespace QuorBench {

class StalledClients {
  public:
    StalledClients() = default;
    ~StalledClients() {
        for (int fd : fds_)
            close(fd);
    }
    StalledClients(const StalledClients&) = delete;
    StalledClients& operator=(const StalledClients&) = delete;

    // count clients of the socket at path, each writing requests; false when one could
    // not connect or write.
    bool Open(const std::string& path, int count, const std::string& requests) {
        for (int i = 0; i < count; ++i) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return false;
            fds_.push_back(fd);
            int small = 2048;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            if (path.size() >= sizeof a.sun_path)
                return false;
            memcpy(a.sun_path, path.c_str(), path.size() + 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                write(fd, requests.data(), requests.size()) != ssize_t(requests.size()))
                return false;
        }
        return true;
    }
    // Waits (ms at most) until every client has at least bytes of answers unread and
    // no more arrive for 50 ms: the daemon's socket to it is full, and the rest waits at
    // the daemon.  The least any client has unread goes into *least.
    bool WaitFull(size_t bytes, int ms, size_t* least) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::vector<int> before(fds_.size(), -1);
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            bool full = true, same = true;
            *least = SIZE_MAX;
            for (size_t i = 0; i < fds_.size(); ++i) {
                int queued = 0;
                if (ioctl(fds_[i], FIONREAD, &queued) != 0)
                    queued = 0;
                *least = std::min(*least, size_t(queued));
                full = full && size_t(queued) >= bytes;
                same = same && queued == before[i];
                before[i] = queued;
            }
            auto now = std::chrono::steady_clock::now();
            if (!same)
                since = now;
            if (full && now - since >= std::chrono::milliseconds(50))
                return true;
            if (now >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

  private:
    std::vector<int> fds_;
};

}  // namespace QuorBench
