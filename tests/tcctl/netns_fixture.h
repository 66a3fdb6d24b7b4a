// A private network namespace with one veth pair for kernel tests: the test
// thread enters it, so the library's sockets talk to that namespace's kernel,
// and `tc` runs in it through `ip netns exec`.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace tcctl_test {

// Runs argv (no shell), returns its exit status and standard output; kills it
// after timeout_ms.
inline int RunCommand(const std::vector<std::string>& argv, std::string* out = nullptr,
                      int timeout_ms = 10000) {
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipefd[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        if (out == nullptr)
            dup2(devnull, 1);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipefd[1]);
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        struct pollfd p = {pipefd[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(pipefd[0], buf, sizeof(buf));
        if (n <= 0)
            break;
        text.append(buf, (size_t)n);
    }
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class NetnsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        ns_ = "tcctl" + std::to_string(getpid()) + "x" + std::to_string(counter++);
        ASSERT_EQ(RunCommand({"ip", "netns", "add", ns_}), 0);
        created_ = true;
        ASSERT_EQ(RunCommand({"ip", "-n", ns_, "link", "add", "tqa", "type", "veth", "peer", "name",
                              "tqb"}),
                  0);
        origin_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(origin_, 0);
        int fd = open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
        close(fd);
        entered_ = true;
        ifA_ = (int)if_index("tqa");
        ifB_ = (int)if_index("tqb");
        ASSERT_GT(ifA_, 0);
        ASSERT_GT(ifB_, 0);
    }

    void TearDown() override {
        if (entered_) {
            setns(origin_, CLONE_NEWNET);
        }
        if (origin_ >= 0)
            close(origin_);
        if (created_)
            RunCommand({"ip", "netns", "del", ns_});
    }

    static unsigned if_index(const char* name);

    // tc inside the namespace; returns its exit status.
  public:
    int Tc(std::vector<std::string> args, std::string* out = nullptr) {
        std::vector<std::string> argv = {"ip", "netns", "exec", ns_, "tc"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunCommand(argv, out);
    }

    std::string ns_;
    bool created_ = false, entered_ = false;
    int origin_ = -1;
    int ifA_ = 0, ifB_ = 0;
};

}  // namespace tcctl_test

#include <net/if.h>
inline unsigned tcctl_test::NetnsFixture::if_index(const char* name) {
    return if_nametoindex(name);
}
