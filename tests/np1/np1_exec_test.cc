// A command forked while another thread of the process holds a lock: the system log's
// writer, with the listener's queue full, lets one thread at a time wait for room, under
// a lock.  A forked process inherits that lock held by a thread it does not have, for
// ever; it must reach its exec without logging, and its failed exec is still reported.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "np1_error.h"
#include "np1_exec.h"
#include "np1_unit_fixture.h"

namespace {

// The system call a thread or process sleeps in ("/proc/.../syscall" begins with its
// number), -1 when it runs or has gone.
long SleepingIn(const std::string& proc_dir) {
    std::string s = np1test::ReadFile(proc_dir + "/syscall");
    if (s.empty() || s.rfind("running", 0) == 0)
        return -1;
    return strtol(s.c_str(), nullptr, 10);
}

char StateOf(pid_t pid) {
    std::string s = np1test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t at = s.rfind(')');
    return at == std::string::npos || at + 2 >= s.size() ? 0 : s[at + 2];
}

// This process's children (orphans come to it while it is their subreaper).
std::vector<pid_t> Children() {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
        pid_t pid = atoi(e->d_name);
        std::string s = pid > 0 ? np1test::ReadFile("/proc/" + std::to_string(pid) + "/stat") : "";
        size_t at = s.rfind(')');
        if (at != std::string::npos && atoi(s.c_str() + at + 4) == getpid())
            out.push_back(pid);
    }
    if (d)
        closedir(d);
    return out;
}

// A listener at the root's /dev/log whose queue is filled to its limit, then read on
// request.
class FullListener {
  public:
    explicit FullListener(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        unlink(path.c_str());
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return;
        // Each sender may queue only so much; a fresh sender refused at once is refused
        // for the queue's length.
        for (int senders = 0; senders < 1000 && !full_; ++senders) {
            int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(s);
                return;
            }
            fillers_.push_back(s);
            int sent = 0;
            while (send(s, "x", 1, MSG_DONTWAIT) == 1)
                ++sent;
            full_ = sent == 0 && errno == EAGAIN;
        }
    }
    ~FullListener() {
        Drain();
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        for (int s : fillers_)
            close(s);
        close(fd_);
    }
    bool full() const { return full_; }
    // Reads everything from now on.
    void Drain() {
        if (reader_.joinable())
            return;
        reader_ = std::thread([this] {
            char buf[4096];
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) <= 0)
                    continue;
                ssize_t n = recv(fd_, buf, sizeof buf, 0);
                if (n > 0) {
                    std::lock_guard<std::mutex> l(mutex_);
                    text_.append(buf, (size_t)n).append("\n");
                }
            }
        });
    }
    std::string Text() {
        std::lock_guard<std::mutex> l(mutex_);
        return text_;
    }

  private:
    int fd_ = -1;
    bool full_ = false;
    std::vector<int> fillers_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::string text_;
};

TEST_F(Np1Unit, AForkedCommandDoesNotWaitForALockHeldAtTheFork) {
    FullListener listener(P("/dev/log"));
    ASSERT_TRUE(listener.full());
    np1_daemon_proc = 1;
    np1_log_open("np1test");
    ASSERT_TRUE(np1_dbg_set(1));
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    // A thread waits for room in the queue, holding the writer's lock.
    std::atomic<pid_t> holder{0};
    std::thread waiting([&] {
        holder = (pid_t)syscall(SYS_gettid);
        np1_err_msg("a line that waits for room");
    });
    const std::string holder_dir = [&] {
        while (holder == 0)
            std::this_thread::yield();
        return "/proc/self/task/" + std::to_string(holder);
    }();
    ASSERT_TRUE(np1test::WaitFor([&] { return SleepingIn(holder_dir) == SYS_sendto; }, 10));

    std::atomic<pid_t> forker{0};
    std::atomic<bool> returned{false};
    std::thread forking([&] {
        forker = (pid_t)syscall(SYS_gettid);
        np1_spawn({"/opt/wlan/np1/bin/missing-program"}, true);
        returned = true;
    });
    while (forker == 0)
        std::this_thread::yield();
    const std::string forker_dir = "/proc/self/task/" + std::to_string(forker);
    // The queue is read once the forking thread waits for the lock itself, or once it has
    // forked and every process it left has ended or sleeps.
    auto settled = [&] {
        if (SleepingIn(forker_dir) == SYS_futex)
            return true;
        if (!returned)
            return false;
        for (pid_t c : Children())
            if (StateOf(c) != 'Z' && SleepingIn("/proc/" + std::to_string(c)) < 0)
                return false;
        return true;
    };
    EXPECT_TRUE(np1test::WaitFor(settled, 10));
    listener.Drain();

    const std::string failed =
        "Could not exec process with /opt/wlan/np1/bin/missing-program. errno: 2(No such file "
        "or directory)";
    EXPECT_TRUE(np1test::WaitFor(
        [&] { return returned && listener.Text().find(failed) != std::string::npos; }, 10))
        << listener.Text();
    EXPECT_NE(listener.Text().find("Forking command: /opt/wlan/np1/bin/missing-program"),
              std::string::npos)
        << listener.Text();
    // A forked process still there has hung before its exec.
    for (pid_t c : Children()) {
        EXPECT_EQ(StateOf(c), 'Z') << "process " << c << " hangs in system call "
                                   << SleepingIn("/proc/" + std::to_string(c));
        kill(c, SIGKILL);
        waitpid(c, nullptr, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    forking.join();
    waiting.join();
}

}  // namespace
