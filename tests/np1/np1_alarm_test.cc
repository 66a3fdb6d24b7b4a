/* The alarm bridge waits for the agent: run in a PID namespace of its own, so only the
 * agent this test starts there is visible to it. */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "np1_node.h"

using namespace np1test;

namespace {

/* Starts argv as the first process of a new PID and mount namespace with its own /proc;
 * returns the pid of the helper that waits for it. */
pid_t SpawnIsolated(const Root& root, const std::vector<std::string>& argv, pid_t* inner) {
    int p[2];
    if (pipe(p) != 0)
        return -1;
    pid_t helper = fork();
    if (helper == 0) {
        close(p[0]);
        if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            _exit(120);
        pid_t child = fork();
        if (child == 0) {
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
            mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
            setenv("QUOR_ROOT", root.path().c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        ssize_t w = write(p[1], &child, sizeof child);
        (void)w;
        int st = 0;
        waitpid(child, &st, 0);
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 126);
    }
    close(p[1]);
    ssize_t r = read(p[0], inner, sizeof *inner);
    (void)r;
    close(p[0]);
    return helper;
}

/* Starts argv inside the PID namespace of process pid. */
void SpawnInside(pid_t pid, const Root& root, const std::vector<std::string>& argv) {
    pid_t helper = fork();
    if (helper == 0) {
        int fd = open(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), O_RDONLY);
        if (fd < 0 || setns(fd, CLONE_NEWPID) != 0)
            _exit(120);
        if (fork() == 0) {
            setenv("QUOR_ROOT", root.path().c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        _exit(0);
    }
    waitpid(helper, nullptr, 0);
}

}  // namespace

TEST(Np1AlarmBridge, WaitsForTheAgentThenSends) {
    Root root;
    std::filesystem::copy_file("/bin/sleep", root / "/opt/wlan/bin/cfgagent");
    pid_t inner = 0;
    pid_t helper = SpawnIsolated(
        root, {root / "/opt/wlan/bin/sparealarm", "-a", "1", "mc1", "10.0.0.1"}, &inner);
    ASSERT_GT(helper, 0);
    ASSERT_GT(inner, 0);
    sleep(3);
    EXPECT_EQ(root.Alarms(), "");
    SpawnInside(inner, root, {root / "/opt/wlan/bin/cfgagent", "30"});
    ASSERT_TRUE(WaitFor([&] { return !root.Alarms().empty(); }, 5));
    EXPECT_NE(root.Alarms().find("\"description\":\"Master Controller "
                                 "Down\",\"content\":\"HostName=mc1, IP Address=10.0.0.1\""),
              std::string::npos);
    int st = -1;
    waitpid(helper, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
}

TEST(Np1AlarmBridge, RefusesABadKindWithoutWaiting) {
    Root root;
    auto t0 = std::chrono::steady_clock::now();
    std::string out;
    EXPECT_EQ(np1test::Run("", root,
                           {root / "/opt/wlan/bin/sparealarm", "-a", "3", "h", "10.0.0.1"}, &out),
              1);
    EXPECT_EQ(
        np1test::Run("", root,
                     {BuildDir() + "/bin/sparealarm", "-a", "1", "mc1;reboot", "10.0.0.1"}, &out),
        1);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
}
