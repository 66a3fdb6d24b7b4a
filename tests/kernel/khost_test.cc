// The kernel host with knmsmsg and a test module: /proc through FUSE, command files,
// use counts, parameters, timers, tasklets, the script runner and restarts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "../harness/khost_fixture.h"

using QuorTest::KernelHost;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

namespace {

std::string ReadFd(int fd, size_t chunk = 4096) {
    std::string out;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, chunk)) > 0)
        out.append(buf, (size_t)n);
    return out;
}

std::string Command(KernelHost& h, const std::string& cmd) {
    int fd = open(h.Path("/proc/quor/ktest/cmd").c_str(), O_RDWR);
    if (fd < 0)
        return "open failed";
    ssize_t w = write(fd, cmd.data(), cmd.size());
    std::string answer = w < 0 ? std::string("error ") + strerror(errno) : ReadFd(fd);
    close(fd);
    return answer;
}

int ShellStatus(const std::string& cmd) {
    int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Khost, ProcQuorAppearsAndGoesAway) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg"}));
    struct stat st;
    ASSERT_EQ(stat(h.Path("/proc/quor").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(ReadFile(h.Path("/proc/modules")).find("knmsmsg"), std::string::npos);
    EXPECT_EQ(ReadFile(h.Path("/var/run/khost.pid")), std::to_string(h.pid()) + "\n");
    EXPECT_NE(h.KernLog().find("<6>khost: module knmsmsg loaded"), std::string::npos);

    kill(h.pid(), SIGTERM);
    ASSERT_TRUE(h.WaitExit(5000));
    EXPECT_TRUE(WIFEXITED(h.status()) && WEXITSTATUS(h.status()) == 0);
    struct statfs fs;
    ASSERT_EQ(statfs(h.Path("/proc").c_str(), &fs), 0);
    EXPECT_NE(fs.f_type, 0x65735546);  // not a FUSE mount any more
    EXPECT_NE(access(h.Path("/var/run/khost.pid").c_str(), F_OK), 0);
}

// A mount namespace made while the host runs (as the nodes of other tests make theirs)
// holds a copy of the FUSE /proc mount: the host still ends at its signal, and that copy
// is left without a server rather than holding the host's workers.
TEST(Khost, EndsWhileAnotherMountNamespaceHoldsACopyOfProc) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg"}));
    char self_ns[64] = "";
    ASSERT_GT(readlink("/proc/self/ns/mnt", self_ns, sizeof self_ns - 1), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        execl("/usr/bin/unshare", "unshare", "--mount", "--propagation", "private", "sleep", "60",
              (char*)nullptr);
        _exit(127);
    }
    // The copy exists once the holder runs sleep in its own mount namespace.
    EXPECT_TRUE(WaitUntil([&] {
        char ns[64] = "";
        std::string link = "/proc/" + std::to_string(holder) + "/ns/mnt";
        return readlink(link.c_str(), ns, sizeof ns - 1) > 0 && strcmp(ns, self_ns) != 0 &&
               ReadFile("/proc/" + std::to_string(holder) + "/comm") == "sleep\n";
    }));
    kill(h.pid(), SIGTERM);
    bool ended = h.WaitExit(5000);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(h.status()) && WEXITSTATUS(h.status()) == 0);
    struct statfs fs;
    ASSERT_EQ(statfs(h.Path("/proc").c_str(), &fs), 0);
    EXPECT_NE(fs.f_type, 0x65735546);
}

TEST(Khost, CommandFileAnswersOnTheSameOpen) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg", "ktestmod"}));
    int fd = open(h.Path("/proc/quor/ktest/cmd").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadFd(fd), "ready\n");
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    const std::string cmd = "echo hello world\n";
    ASSERT_EQ(write(fd, cmd.data(), cmd.size()), (ssize_t)cmd.size());
    EXPECT_EQ(ReadFd(fd), "hello world\n");  // the write did not move the position
    char buf[64] = {0};
    EXPECT_EQ(pread(fd, buf, sizeof buf, 0), 12);
    EXPECT_STREQ(buf, "hello world\n");
    close(fd);

    // Another open starts from its own first answer; writes and reads through the shell.
    EXPECT_EQ(ShellStatus("echo 'echo via shell' > " + h.Path("/proc/quor/ktest/cmd")), 0);
    EXPECT_EQ(ReadFile(h.Path("/proc/quor/ktest/cmd")), "ready\n");
}

TEST(Khost, RefusedCommandGivesErrnoAndExplanation) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg", "ktestmod"}));
    std::string err = h.Path("/echo.err");
    // bash names the errno it got (dash reports every write error as an I/O error).
    EXPECT_NE(
        ShellStatus("bash -c \"echo 'fail 22' > " + h.Path("/proc/quor/ktest/cmd") + "\" 2>" + err),
        0);
    EXPECT_NE(ReadFile(err).find("Invalid argument"), std::string::npos) << ReadFile(err);

    int fd = open(h.Path("/proc/quor/ktest/cmd").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::string cmd = "fail 93\n";
    EXPECT_EQ(write(fd, cmd.data(), cmd.size()), -1);
    EXPECT_EQ(errno, EPROTONOSUPPORT);
    EXPECT_EQ(ReadFd(fd), "refused: 93\n");
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    const std::string unknown = "bogus\n";
    EXPECT_EQ(write(fd, unknown.data(), unknown.size()), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ReadFd(fd), "Unknown command 'bogus'\n");
    close(fd);
}

TEST(Khost, UnloadRefusedWhileFileOpen) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg", "ktestmod"}));
    int fd = open(h.Path("/proc/quor/ktest/cmd").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    kill(h.pid(), SIGTERM);
    EXPECT_TRUE(WaitUntil(
        [&] { return h.KernLog().find("ktestmod is in use") != std::string::npos; }, 5000));
    // The host retries the unload for a moment; once it waits for the next signal, the
    // file's close no longer lets it go by itself.
    EXPECT_TRUE(WaitUntil(
        [&] { return h.KernLog().find("waiting for the next signal") != std::string::npos; },
        5000));
    EXPECT_FALSE(h.Exited());
    EXPECT_EQ(ReadFd(fd), "ready\n");  // still served
    close(fd);
    // The release reaches the host after close returns.
    ASSERT_TRUE(WaitUntil([&] {
        std::string m = ReadFile(h.Path("/proc/modules"));
        return m.find("ktestmod") != std::string::npos &&
               m.find("ktestmod                0") != std::string::npos;
    }));
    kill(h.pid(), SIGTERM);
    ASSERT_TRUE(h.WaitExit(5000));
    EXPECT_TRUE(WIFEXITED(h.status()) && WEXITSTATUS(h.status()) == 0);
    std::string log = h.KernLog();
    EXPECT_LT(log.find("module ktestmod unloaded"), log.find("module knmsmsg unloaded"));
}

TEST(Khost, WindowedReadProcAtAnyChunkSize) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg", "ktestmod"}));
    std::string expected;
    char line[16];
    for (int i = 0; i < 500; ++i) {
        snprintf(line, sizeof line, "line %04d\n", i);
        expected += line;
    }
    EXPECT_EQ(ReadFile(h.Path("/proc/quor/ktest/big")), expected);
    for (size_t chunk : {7u, 10u, 3000u}) {
        int fd = open(h.Path("/proc/quor/ktest/big").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(ReadFd(fd, chunk), expected) << chunk;
        close(fd);
    }
}

TEST(Khost, ParametersAppliedInOrder) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg", "ktestmod:value=1,name=abc,value=2"}));
    EXPECT_EQ(ReadFile(h.Path("/proc/quor/ktest/params")), "value=2 name=abc\n");
}

TEST(Khost, BadModuleOrParameterFailsTheStart) {
    struct Case {
        std::vector<std::string> modules;
        const char* why;
    } cases[] = {
        {{"knmsmsg", "ktestmod:nosuch=1"}, "unknown parameter"},
        {{"knmsmsg", "ktestmod:value=abc"}, "bad value"},
        {{"ktestmod"}, "knmsmsg's symbols missing"},
        {{"knmsmsg", "nosuchmodule"}, "no such module"},
    };
    for (auto& c : cases) {
        KernelHost h;
        EXPECT_FALSE(h.Start(c.modules)) << c.why;
        EXPECT_TRUE(WIFEXITED(h.status()) && WEXITSTATUS(h.status()) == 1) << c.why;
        struct statfs fs;
        ASSERT_EQ(statfs(h.Path("/proc").c_str(), &fs), 0);
        EXPECT_NE(fs.f_type, 0x65735546) << c.why;  // no FUSE mount left
    }
}

TEST(Khost, TimersTaskletsAndBottomHalfLocks) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg", "ktestmod"}));
    EXPECT_EQ(Command(h, "timer 5\n"), "scheduled\n");
    EXPECT_EQ(Command(h, "tasklets\n"), "scheduled\n");
    std::string status;
    ASSERT_TRUE(WaitUntil([&] {
        status = Command(h, "status\n");
        return status.find("timer: 1") != std::string::npos;
    }));
    unsigned long delta = std::stoul(status.substr(status.find("timer: 1 ") + 9));
    EXPECT_GE(delta, 5u);
    EXPECT_LT(delta, 100u);
    EXPECT_NE(status.find("order: hi,normal\n"), std::string::npos) << status;
    // A tasklet scheduled under a (re-entered) bottom-half lock waits for its release.
    EXPECT_EQ(Command(h, "bhlock\n"), "ran during lock: 0\n");
}

TEST(Khost, ScriptRunnerFromProcessAndBottomHalf) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg", "ktestmod"}));
    std::ofstream(h.Path("/s.sh"))
        << "echo \"$@\" > \"$1\"\n[ \"$2\" = slow ] && sleep 0.3\necho end >> \"$1\"\n";
    std::string out = h.Path("/out1");
    EXPECT_EQ(Command(h, "script /s.sh " + out + " fast\n"), "script done\n");
    EXPECT_EQ(ReadFile(out), out + " fast\nend\n");  // waited for the script

    std::string out2 = h.Path("/out2");
    EXPECT_EQ(Command(h, "script_bh /s.sh " + out2 + " slow\n"), "queued\n");
    ASSERT_TRUE(WaitUntil(
        [&] { return Command(h, "status\n").find("script_bh returned") != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(out2) == out2 + " slow\nend\n"; }));
}

TEST(Khost, RestartAfterKillRemovesStaleMount) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg"}));
    h.Kill();
    struct stat st;
    EXPECT_NE(stat(h.Path("/proc/quor").c_str(), &st), 0);  // the dead mount
    ASSERT_TRUE(h.Start({"knmsmsg"}));
    ASSERT_EQ(stat(h.Path("/proc/quor").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The demo's stop clears the mount a killed host left, which answers every look with
// ENOTCONN (so mountpoint(1) says it is none).
TEST(Khost, ClearMountRemovesADeadMount) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg"}));
    h.Kill();
    struct stat st;
    ASSERT_NE(stat(h.Path("/proc").c_str(), &st), 0);
    EXPECT_EQ(errno, ENOTCONN);
    EXPECT_NE(ShellStatus("mountpoint -q " + h.Path("/proc")), 0);
    const char* src = getenv("QUOR_SOURCE_DIR");
    std::string clear = std::string(src ? src : ".") + "/scripts/clear-mount " + h.Path("/proc");
    EXPECT_EQ(ShellStatus(clear), 0);
    ASSERT_EQ(stat(h.Path("/proc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    struct statfs fs;
    ASSERT_EQ(statfs(h.Path("/proc").c_str(), &fs), 0);
    EXPECT_NE(fs.f_type, 0x65735546);
    EXPECT_EQ(ShellStatus(clear), 0);  // no mount: nothing to do
}

TEST(Khost, SecondHostForOneRootIsRefused) {
    KernelHost h;
    ASSERT_TRUE(h.Start({"knmsmsg"}));
    std::string cmd =
        QuorTest::BuildDir() + "/bin/khost --root " + h.root() + " knmsmsg 2>/dev/null";
    EXPECT_EQ(ShellStatus(cmd), 1);
    struct stat st;
    EXPECT_EQ(stat(h.Path("/proc/quor").c_str(), &st), 0);
}

}  // namespace
