// A private network namespace and a root prefix with the host programs the utilities
// start, plus servers that the test owns, for the system tests of this folder.
#ifndef QUOR_TESTS_UTIL_SANDBOX_H
#define QUOR_TESTS_UTIL_SANDBOX_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "util/appliance_tree.h"
#include "util/quor_root.h"

class Sandbox : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test runs in a network namespace of its own with only loopback up, so
        // servers on the well-known ports never meet another test's.
        ASSERT_EQ(unshare(CLONE_NEWNET), 0) << strerror(errno);
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        struct ifreq ifr = {};
        strcpy(ifr.ifr_name, "lo");
        ASSERT_EQ(ioctl(s, SIOCGIFFLAGS, &ifr), 0);
        ifr.ifr_flags |= IFF_UP;
        ASSERT_EQ(ioctl(s, SIOCSIFFLAGS, &ifr), 0);
        close(s);

        char tmpl[] = "/tmp/quor-sys-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        chmod(root_.c_str(), 0755);  // servers that drop privileges read below it
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        ASSERT_EQ(Quor::LayApplianceTree(root_), "");
        std::filesystem::create_directories(root_ + "/srv");
        // The host programs, where the system looks for them under the root prefix.
        for (const char* p : {"/usr/bin/ftp", "/usr/bin/tftp", "/usr/bin/wget", "/bin/tar",
                              "/bin/ping", "/bin/sleep", "/bin/cat", "/bin/ls", "/bin/sh"}) {
            std::string real = Which(std::filesystem::path(p).filename());
            if (!real.empty())
                std::filesystem::create_symlink(real, root_ + p);
        }
    }

    void TearDown() override {
        for (pid_t pid : servers_)
            Kill(pid);
        servers_.clear();
        KillStragglers();
        unsetenv("QUOR_ROOT");
        quor_root_reload();
        std::filesystem::remove_all(root_);
    }

    static std::string Which(const std::string& name) {
        for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
            std::string p = std::string(dir) + "/" + name;
            if (access(p.c_str(), X_OK) == 0)
                return p;
        }
        return "";
    }

    // Starts a server (argv[0] a full path); stopped by pid in TearDown.
    pid_t Start(std::vector<std::string> argv) {
        pid_t pid = fork();
        if (pid == 0) {
            // A group of its own, so that the processes a server forks stop with it, and no
            // stream of the test's: a stray child would hold the test runner's pipes.
            setpgid(0, 0);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> v;
            for (auto& a : argv)
                v.push_back(a.data());
            v.push_back(nullptr);
            execv(v[0], v.data());
            _exit(127);
        }
        setpgid(pid, pid);  // also here, so that the group exists before any kill
        servers_.push_back(pid);
        return pid;
    }

    // Stops a server started by Start.
    void Stop(pid_t pid) {
        for (auto it = servers_.begin(); it != servers_.end(); ++it) {
            if (*it == pid) {
                servers_.erase(it);
                Kill(pid);
                return;
            }
        }
    }

    // Every other process in this test's private network namespace was started by the
    // test (some servers fork children that leave the server's process group).
    static void KillStragglers() {
        struct stat self;
        if (stat("/proc/self/ns/net", &self) != 0)
            return;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            pid_t pid = std::stoi(name);
            struct stat ns;
            if (pid == getpid() || stat((e.path() / "ns/net").c_str(), &ns) != 0)
                continue;
            if (ns.st_ino == self.st_ino && ns.st_dev == self.st_dev) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, WNOHANG);
            }
        }
    }

    static void Kill(pid_t pid) {
        kill(-pid, SIGTERM);
        bool reaped = false;
        for (int i = 0; i < 100 && !reaped; i++) {
            reaped = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!reaped)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(-pid, SIGKILL);  // the server itself if it hangs, and what it forked
        if (!reaped)
            waitpid(pid, nullptr, 0);
    }

    // Waits until something listens on a TCP port of 127.0.0.1.
    // Waits until a TCP port on the loopback answers, or the server started last has
    // ended; a loaded machine may take seconds to start one.
    bool WaitTcp(int port) {
        return WaitServer([port] {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            struct sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(s);
            return ok;
        });
    }

    // Waits until a UDP port is taken, or the server started last has ended.
    bool WaitUdp(int port) {
        return WaitServer([port] {
            int s = socket(AF_INET, SOCK_DGRAM, 0);
            struct sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            bool taken = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
            close(s);
            return taken;
        });
    }

    // Polls ready every 20 ms until it holds (true), the server started last has ended or
    // 30 seconds have passed (false).
    template <typename Ready>
    bool WaitServer(Ready ready) {
        for (int i = 0; i < 1500; i++) {
            if (ready())
                return true;
            int st;
            if (!servers_.empty() && waitpid(servers_.back(), &st, WNOHANG) == servers_.back()) {
                servers_.pop_back();
                return ready();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
        std::ofstream(path, std::ios::binary) << text;
        chmod(path.c_str(), mode);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static int Sh(const std::string& cmd) { return system(cmd.c_str()); }

    std::string R(const std::string& p) const { return root_ + p; }

    std::string root_;
    std::vector<pid_t> servers_;
};

#endif
