// The debug daemon, the debug tool and a traced daemon as real processes, in this
// binary's own IPC namespace with a private /dev/shm.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../harness/sanitizer_reports.h"
#include "fake_cli.h"
#include "qdebugd.h"
#include "qtrace_log.h"
#include "quor_debug.h"
#include "util/appliance_tree.h"
#include "util/qdebug_ipc.h"
#include "util/quor_root.h"
#include "util/trace_shmem.h"

using namespace Quor;
using namespace std::chrono_literals;

namespace {

std::string Bin(const std::string& name) {
    const char* b = getenv("QUOR_BUILD_DIR");
    return std::string(b ? b : ".") + "/bin/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool QueueExists(int key) {
    return msgget(key, 0) != -1;
}

int RegionCount() {
    int n = 0;
    DIR* d = opendir("/dev/shm");
    while (dirent* e = d ? readdir(d) : nullptr)
        n += strncmp(e->d_name, "qdebug_shm_", 11) == 0;
    if (d)
        closedir(d);
    return n;
}

class DebugSystem : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qdebugd_root_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ASSERT_EQ(Quor::LayApplianceTree(root_), "");
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        for (pid_t p : pids_)
            Stop(p, SIGKILL);
        int rc = system(("rm -rf " + root_).c_str());
        (void)rc;
    }

    // Starts a program in the root with stdin from a file (or /dev/null) and stdout and
    // stderr to files (stderr checked for a sanitizer's report once it has ended); the
    // test owns it.  The files are emptied before the program starts, so that what an
    // earlier program wrote to the same file is never taken for this one's output.
    pid_t Start(const std::vector<std::string>& args, const std::string& out,
                const std::string& in = "") {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int e = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const char* input = in.empty() ? "/dev/null" : in.c_str();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(root_.c_str()) != 0)
                _exit(126);
            int i = open(input, O_RDONLY);
            dup2(i, 0);
            dup2(o, 1);
            dup2(e, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(o);
        close(e);
        pids_.push_back(pid);
        errs_[pid] = out + ".err";
        return pid;
    }
    // Waits at most ms (5 s) for the process; its exit status, or -1.
    int Wait(pid_t pid, int ms = 5000) {
        for (int i = 0; i < ms / 10; ++i) {
            int st;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                Forget(pid);
                if (auto err = errs_.find(pid); err != errs_.end()) {
                    QuorTest::CheckSanitizerOutput(err->second, ReadFile(err->second));
                    errs_.erase(err);
                }
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    int Stop(pid_t pid, int sig = SIGTERM) {
        kill(pid, sig);
        int rc = Wait(pid);
        if (rc == -1) {
            kill(pid, SIGKILL);
            rc = Wait(pid);
        }
        return rc;
    }
    void Forget(pid_t pid) {
        for (auto it = pids_.begin(); it != pids_.end(); ++it) {
            if (*it == pid) {
                pids_.erase(it);
                return;
            }
        }
    }
    bool WaitFor(const std::string& file, const std::string& text, int ms = 5000) {
        for (int i = 0; i < ms / 10; ++i) {
            if (ReadFile(file).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Starts the daemon and waits until its pid file names it (a file an earlier daemon
    // left may hold a longer pid that contains this one).
    pid_t StartDaemon() {
        pid_t p = Start({Bin("qdebugd")}, root_ + "/qdebugd.out");
        std::string pidFile = root_ + "/opt/wlan/var/run/qdebugd.pid";
        bool named = false;
        for (int i = 0; i < 500 && !(named = ReadFile(pidFile) == std::to_string(p)); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(named) << ReadFile(pidFile);
        return p;
    }
    // Runs debugctl over the given input; its standard output.
    std::string Debugctl(const std::string& input, int* status = nullptr, int ms = 5000) {
        std::string in = root_ + "/debugctl.in";
        std::ofstream(in) << input;
        pid_t p = Start({Bin("debugctl")}, root_ + "/debugctl.out", in);
        int rc = Wait(p, ms);
        if (status)
            *status = rc;
        return ReadFile(root_ + "/debugctl.out");
    }

    std::string root_;
    std::vector<pid_t> pids_;
    std::map<pid_t, std::string> errs_;  // each started program's stderr file
};

TEST_F(DebugSystem, DebugctlFlipsAClientFlagAndTheErrorsReachTheTraceLog) {
    pid_t daemon = StartDaemon();
    pid_t client = Start({Bin("trace_test_client"), "run", "20000"}, root_ + "/client.out");
    // The client's registration is on the command queue before anything debugctl sends.
    ASSERT_TRUE(WaitFor(root_ + "/client.out", "registered 0"));

    std::string out = Debugctl("trmask nms\ntrmask nms =4\nq\n");
    EXPECT_NE(out.find("\nDEBUGCTL> "), std::string::npos);
    EXPECT_NE(out.find("        00000004  NMS Common\n"), std::string::npos) << out;
    EXPECT_NE(out.find("OK!\n"), std::string::npos) << out;
    EXPECT_FALSE(QueueExists(QCMD_OUT_Q_KEY));  // "q" removed the tool's queue

    ASSERT_TRUE(WaitFor(root_ + "/client.out", "flag on"));
    EXPECT_TRUE(WaitFor(root_ + "/qdebugd.out", "*****ERROR***** NMS: error tick"))
        << ReadFile(root_ + "/qdebugd.out");
    // Trace records are not kept in the log (they go to sessions that asked for them).
    EXPECT_EQ(ReadFile(root_ + "/qdebugd.out").find("NMS: tick"), std::string::npos);
    EXPECT_EQ(Stop(client), 0);

    // A later process of the module sees the mask the first one's region holds.
    pid_t late = Start({Bin("trace_test_client"), "mask"}, root_ + "/late.out");
    EXPECT_EQ(Wait(late), 0);
    EXPECT_NE(ReadFile(root_ + "/late.out").find("mask 00000004"), std::string::npos)
        << ReadFile(root_ + "/late.out");

    EXPECT_EQ(Stop(daemon), 0);
    EXPECT_FALSE(QueueExists(DBG_LOG_Q_KEY));
    EXPECT_FALSE(QueueExists(DEBUGCTL_Q_KEY));
    EXPECT_EQ(RegionCount(), 0);
}

// A client's default trace file sets its masks before it registers; the daemon's
// registration of the array keeps them.
TEST_F(DebugSystem, DaemonKeepsTheMasksOfAClientsDefaultFile) {
    std::ofstream(root_ + "/nms_default.trc") << "# the operator's defaults\ntrmask nms =110\n";
    pid_t daemon = StartDaemon();
    pid_t client = Start({Bin("trace_test_client"), "run", "20000"}, root_ + "/client.out");
    ASSERT_TRUE(WaitFor(root_ + "/client.out", "registered 0"));
    // The registration is on the command queue before debugctl's command.
    std::string out = Debugctl("trmask nms\nq\n");
    EXPECT_NE(out.find("     *  00000010  NMS Configuration Manager\n"), std::string::npos) << out;
    EXPECT_NE(out.find("     *  00000100  NMS Station Manager\n"), std::string::npos) << out;
    EXPECT_NE(out.find("        00000110  = Current Mask\n"), std::string::npos) << out;
    EXPECT_EQ(Stop(client), 0);
    EXPECT_EQ(Stop(daemon), 0);
}

TEST_F(DebugSystem, DebugctlCommandsAndAnswers) {
    pid_t daemon = StartDaemon();
    std::string out = Debugctl("help\n#not sent\n\nfoo\ntrace\ntrmask wnc 2\nexit\n");
    size_t local = out.find(
        "    ?, help              = this help\n"
        "    q, quit, exit, bye   = exit cmdline\n");
    size_t remote = out.find("\nTrace Masks (<mod>=ModuleType");
    EXPECT_NE(local, std::string::npos) << out;
    EXPECT_GT(remote, local);
    EXPECT_NE(out.find("DEBUGCTL> Invalid command - try help\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: Range of WNC instance is 0-1\nERROR: Command failed.\n"),
              std::string::npos)
        << out;
    // One prompt per line read; the comment and the empty line are not sent.
    size_t prompts = 0;
    for (size_t p = 0; (p = out.find("DEBUGCTL> ", p)) != std::string::npos; ++p)
        ++prompts;
    EXPECT_EQ(prompts, 7u);
    EXPECT_EQ(Stop(daemon), 0);

    // Without the daemon the first command fails, says why, and the tool ends.
    int status = -1;
    out = Debugctl("trmask\ntrmask\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(
        out.find("DEBUGCTL> ERROR: Command not sent: the debug daemon's queue: No such file or "
                 "directory (is qdebugd running?)\n"),
        std::string::npos)
        << out;
    size_t n = 0;
    for (size_t p = 0; (p = out.find("DEBUGCTL> ", p)) != std::string::npos; ++p)
        ++n;
    EXPECT_EQ(n, 1u);
}

// Each line is read whole: a long comment is one comment, however long, and a command line
// past the longest command is refused once, as one line.
TEST_F(DebugSystem, DebugctlReadsWholeLines) {
    pid_t daemon = StartDaemon();
    std::string comment = "#" + std::string(126, 'x') + "trmask nms =00000002";
    std::string longLine = "trmask " + std::string(70000, 'a');
    std::string out = Debugctl(comment + "\n" + longLine + "\nq\n");
    EXPECT_EQ(out,
              "\nSends commands to the debug daemon (which must be running).\n\n"
              "\nDEBUGCTL> "
              "\nDEBUGCTL> ERROR: Line too long: 70007 bytes, at most 127.\n"
              "\nDEBUGCTL> ");
    EXPECT_EQ(Stop(daemon), 0);
}

// The queues outlive a daemon that was killed, and a daemon stopped answers nothing: the
// tool's wait for an answer ends, says why and fails, rather than waiting for ever.
TEST_F(DebugSystem, DebugctlGivesUpOnADaemonThatIsGoneOrSilent) {
    struct Case {
        int signal;
        const char* said;
        int status;
    } const cases[] = {
        {SIGKILL,
         "DEBUGCTL> ERROR: Command not answered: the debug daemon is not running (no live "
         "qdebugd is named by ",
         ESRCH},
        {SIGSTOP,
         "DEBUGCTL> ERROR: Command not answered: no answer from the debug daemon in 10 s\n",
         ETIMEDOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        pid_t daemon = StartDaemon();
        kill(daemon, c.signal);
        if (c.signal == SIGKILL) {
            EXPECT_EQ(Wait(daemon), 128 + SIGKILL);
        }
        int status = -1;
        std::string out = Debugctl("trmask nms\nq\n", &status, 20000);
        EXPECT_EQ(status, c.status) << out;
        EXPECT_NE(out.find(c.said), std::string::npos) << out;
        if (c.signal == SIGSTOP) {
            EXPECT_EQ(Stop(daemon, SIGKILL), 128 + SIGKILL);
        }
    }
}

TEST_F(DebugSystem, CleanupRemovesWhatACrashedDaemonLeft) {
    pid_t daemon = StartDaemon();
    pid_t client = Start({Bin("trace_test_client"), "run", "20000"}, root_ + "/client.out");
    ASSERT_TRUE(WaitFor(root_ + "/client.out", "registered 0"));
    Stop(client);
    EXPECT_EQ(Stop(daemon, SIGKILL), 128 + SIGKILL);
    EXPECT_EQ(RegionCount(), 32);
    EXPECT_TRUE(QueueExists(DBG_LOG_Q_KEY));
    EXPECT_TRUE(QueueExists(DEBUGCTL_Q_KEY));

    // A new daemon starts over the stale queues and regions.
    daemon = StartDaemon();
    EXPECT_EQ(Stop(daemon, SIGKILL), 128 + SIGKILL);

    pid_t cleanup = Start({Bin("qdebugd"), "cleanup"}, root_ + "/cleanup.out");
    EXPECT_EQ(Wait(cleanup), 0);
    EXPECT_EQ(RegionCount(), 0);
    EXPECT_FALSE(QueueExists(DEBUGCTL_Q_KEY));
    EXPECT_FALSE(QueueExists(DBG_LOG_Q_KEY));
}

// A daemon started again, after it was killed or stopped while a client ran, knows the
// client's flag array again with the masks it holds and as many clients as registered it;
// its changes reach the client and the client's lines reach its trace log.
TEST_F(DebugSystem, ADaemonStartedAgainKnowsTheClientsThatKeptRunning) {
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        pid_t daemon = StartDaemon();
        pid_t client = Start({Bin("trace_test_client"), "run", "60000"}, root_ + "/client.out");
        ASSERT_TRUE(WaitFor(root_ + "/client.out", "registered 0"));
        EXPECT_NE(Debugctl("trmask nms =110\nq\n").find("OK!\n"), std::string::npos);
        Stop(daemon, sig);

        daemon = StartDaemon();
        std::string out = Debugctl("trmask nms\nq\n");
        EXPECT_NE(out.find("     *  00000010  NMS Configuration Manager\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("        00000110  = Current Mask\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

        // A second process registers and deregisters: the first one's registration stays.
        pid_t other = Start({Bin("trace_test_client"), "dereg"}, root_ + "/other.out");
        EXPECT_EQ(Wait(other), 0);
        EXPECT_NE(ReadFile(root_ + "/other.out").find("deregistered 0"), std::string::npos)
            << ReadFile(root_ + "/other.out");
        out = Debugctl("trmask nms =4\ntrmask nms\nq\n");
        EXPECT_NE(out.find("OK!\n"), std::string::npos) << out;
        EXPECT_NE(out.find("        00000004  = Current Mask\n"), std::string::npos) << out;
        EXPECT_TRUE(WaitFor(root_ + "/client.out", "flag on")) << ReadFile(root_ + "/client.out");
        EXPECT_TRUE(WaitFor(root_ + "/qdebugd.out", "*****ERROR***** NMS: error tick"))
            << ReadFile(root_ + "/qdebugd.out");

        EXPECT_EQ(Stop(client), 0);
        EXPECT_EQ(Stop(daemon), 0);
        EXPECT_EQ(RegionCount(), 0);
    }
}

// A second daemon (or a cleanup) while one runs refuses and leaves the running one's
// queues and regions alone; once that one died, the next start replaces it.
TEST_F(DebugSystem, SecondDaemonRefusesWhileOneRuns) {
    pid_t daemon = StartDaemon();
    pid_t client = Start({Bin("trace_test_client"), "run", "20000"}, root_ + "/client.out");
    ASSERT_TRUE(WaitFor(root_ + "/client.out", "registered 0"));
    int regions = RegionCount();
    for (std::vector<std::string> args : {std::vector<std::string>{Bin("qdebugd")},
                                          std::vector<std::string>{Bin("qdebugd"), "cleanup"}}) {
        pid_t second = Start(args, root_ + "/second.out");
        EXPECT_EQ(Wait(second), 1) << args.size();
        EXPECT_NE(ReadFile(root_ + "/second.out.err")
                      .find("qdebugd: another qdebugd is running (pid " + std::to_string(daemon) +
                            ", " + root_ + "/opt/wlan/var/run/qdebugd.pid); not started\n"),
                  std::string::npos)
            << ReadFile(root_ + "/second.out.err");
        EXPECT_TRUE(QueueExists(DBG_LOG_Q_KEY));
        EXPECT_TRUE(QueueExists(DEBUGCTL_Q_KEY));
        EXPECT_EQ(RegionCount(), regions);
        EXPECT_EQ(ReadFile(root_ + "/opt/wlan/var/run/qdebugd.pid"), std::to_string(daemon));
    }
    // The running daemon still serves the tool and the client.
    std::string out = Debugctl("trmask nms =4\nq\n");
    EXPECT_NE(out.find("OK!\n"), std::string::npos) << out;
    EXPECT_TRUE(WaitFor(root_ + "/client.out", "flag on"));
    EXPECT_EQ(Stop(client), 0);

    // A daemon that died leaves its pid file: the next one starts.
    EXPECT_EQ(Stop(daemon, SIGKILL), 128 + SIGKILL);
    daemon = StartDaemon();
    EXPECT_TRUE(WaitFor(root_ + "/opt/wlan/var/run/qdebugd.pid", std::to_string(daemon)));
    EXPECT_EQ(Stop(daemon), 0);
}

TEST_F(DebugSystem, ClientWithoutDaemonTracesToStandardError) {
    pid_t client = Start({Bin("trace_test_client"), "mask"}, root_ + "/client.out");
    EXPECT_EQ(Wait(client), 0);
    std::string err = ReadFile(root_ + "/client.out.err");
    EXPECT_NE(err.find("DBG: Can't open Qdebug Log Queue"), std::string::npos) << err;
    EXPECT_NE(ReadFile(root_ + "/client.out").find("mask 00000000"), std::string::npos);
}

// The daemon's commands through its CLI server and the CLI front end.
class DebugCliSystem : public DebugSystem {
  protected:
    void SetUp() override {
        DebugSystem::SetUp();
        setenv("PRV_LVL", "3", 1);  // the trace categories are of the support level
    }
    void TearDown() override {
        unsetenv("PRV_LVL");
        DebugSystem::TearDown();
    }
    pid_t StartDaemonWithCli() {
        pid_t p = StartDaemon();
        std::string sock = root_ + "/tmp/cli/" + std::to_string(p);
        struct stat st;
        for (int i = 0; i < 500 && stat(sock.c_str(), &st) != 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(S_ISSOCK(st.st_mode)) << sock;
        return p;
    }
    // Runs kivcli with the commands; its standard output.
    std::string Kivcli(pid_t daemon, const std::vector<std::string>& cmds, int* status) {
        std::vector<std::string> args = {Bin("kivcli"), "--pid", std::to_string(daemon)};
        for (const std::string& c : cmds) {
            args.push_back("-c");
            args.push_back(c);
        }
        pid_t p = Start(args, root_ + "/kivcli.out");
        *status = Wait(p);
        return ReadFile(root_ + "/kivcli.out");
    }
};

TEST_F(DebugCliSystem, SessionSeesTraceRecordsAsTheFlagIsFlippedAndListsTheLog) {
    pid_t daemon = StartDaemonWithCli();
    pid_t client = Start({Bin("trace_test_client"), "run", "20000"}, root_ + "/client.out");
    ASSERT_TRUE(WaitFor(root_ + "/client.out", "registered 0"));

    // An open session that asked for the real-time display; its input is a pipe.
    std::string fifo = root_ + "/session.in";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int in = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // the session's only writer
    ASSERT_GE(in, 0);
    std::string out = root_ + "/session.out";
    pid_t session = Start({Bin("kivcli"), "--pid", std::to_string(daemon)}, out, fifo);
    auto Send = [&](const std::string& line) {
        ASSERT_EQ(write(in, line.data(), line.size()), (ssize_t)line.size());
    };
    Send("trace on\n");
    ASSERT_TRUE(WaitFor(out, "Real-time trace display enabled for severity >= 0.\n"))
        << ReadFile(out);
    EXPECT_EQ(ReadFile(out).find("NMS: tick"), std::string::npos);

    EXPECT_NE(Debugctl("trmask nms =4\nq\n").find("OK!"), std::string::npos);
    ASSERT_TRUE(WaitFor(root_ + "/client.out", "flag on"));
    ASSERT_TRUE(WaitFor(root_ + "/qdebugd.out", "NMS: error tick 3"));
    // The front end shows what arrived meanwhile as it runs its next command.
    Send("trace off\n");
    close(in);
    EXPECT_EQ(Wait(session), 0);
    std::string shown = ReadFile(out);
    size_t on = shown.find("Real-time trace display enabled");
    size_t tick = shown.find("NMS: tick");
    size_t error = shown.find("*****ERROR***** NMS: error tick");
    size_t off = shown.find("Real-time trace display disabled.\n");
    EXPECT_LT(on, tick) << shown;
    EXPECT_LT(on, error) << shown;
    EXPECT_NE(off, std::string::npos) << shown;
    EXPECT_LT(tick, off) << shown;
    EXPECT_LT(error, off) << shown;
    EXPECT_EQ(Stop(client), 0);

    // The log holds the error records, not the trace records; "trmask" prints through the
    // CLI too.
    int status = -1;
    std::string listed = Kivcli(daemon, {"trace log", "trmask nms"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("*****ERROR***** NMS: error tick"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("NMS: tick"), std::string::npos) << listed;
    EXPECT_NE(listed.find("*  00000004  NMS Common\n"), std::string::npos) << listed;

    // A failing command ends the front end with a failure status.
    listed = Kivcli(daemon, {"trace on 5"}, &status);
    EXPECT_NE(listed.find("Error: Value '5' is not between 0 and 4.\n"), std::string::npos);
    EXPECT_NE(status, 0);

    // Every thread blocks SIGINT and SIGTERM but one of their own, which waits for them (the
    // kernel shows them unblocked while it waits), so that none comes between the command
    // thread's test of the stop and its wait; SIGTERM then ends the daemon with its CLI thread
    // running.
    std::string tasks = "/proc/" + std::to_string(daemon) + "/task";
    int others = 0;
    std::vector<std::string> taking;  // the threads that take the two signals
    DIR* d = opendir(tasks.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.')
            continue;
        std::string status = ReadFile(tasks + "/" + e->d_name + "/status");
        size_t at = status.find("SigBlk:");
        ASSERT_NE(at, std::string::npos);
        unsigned long long blocked = strtoull(status.c_str() + at + 7, nullptr, 16);
        const unsigned long long both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        if ((blocked & both) != both)
            taking.push_back(e->d_name);
        others += atoi(e->d_name) != daemon;
    }
    if (d)
        closedir(d);
    ASSERT_EQ(taking.size(), 1u);
    EXPECT_NE(taking[0], std::to_string(daemon));
#ifdef QUOR_TSAN
    const int sanitizer = 1;  // ThreadSanitizer's runtime's own thread (it blocks every signal)
#else
    const int sanitizer = 0;
#endif
    EXPECT_EQ(others, 3 + sanitizer);  // the log thread, the CLI thread and the signals' thread
    EXPECT_EQ(Stop(daemon), 0);
    EXPECT_FALSE(QueueExists(DEBUGCTL_Q_KEY));
}

TEST_F(DebugCliSystem, TraceCategoryCommandsAndErrors) {
    pid_t daemon = StartDaemonWithCli();
    int status = -1;
    std::string out =
        Kivcli(daemon, {"trace", "trace freeze 2", "trace unfreeze", "trace list"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Current trace status:\n"
                       "   Current log entries        : 0 (Out of 10000 max.)\n"
                       "   Log frozen?                : NO\n"
                       "   Auto-freeze severity       : -1 (Disabled)\n"
                       "   Real-time display severity : -1 (Disabled)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("Auto-freeze level set to 2.\nTrace log isn't frozen.\nTrace log is empty.\n"),
        std::string::npos)
        << out;

    // An unknown word goes to the category's own command, which lists the commands.
    out = Kivcli(daemon, {"trace foo"}, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("Error: Command 'foo' not recognized for 'trace' category. Valid commands "
                       "are:\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("unfreeze"), std::string::npos) << out;

    // The long help gives one line per severity level, without blank lines between them,
    // at any width.
    for (int columns : {80, 40}) {
        pid_t p = Start({Bin("kivcli"), "--pid", std::to_string(daemon), "--columns",
                         std::to_string(columns), "-c", "trace help"},
                        root_ + "/help.out");
        EXPECT_EQ(Wait(p), 0);
        std::string help = ReadFile(root_ + "/help.out");
        size_t from = help.find("Valid severity levels are:");
        size_t last = help.find("4 - Critical", from);
        ASSERT_NE(last, std::string::npos) << help;
        size_t to = help.find('\n', last);
        std::istringstream lines(help.substr(from, to - from));
        std::vector<std::string> levels;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_NE(line.find_first_not_of(' '), std::string::npos) << columns << " columns:\n"
                                                                      << help;
            size_t at = line.find_first_not_of(' ');
            if (at != std::string::npos &&
                line.compare(at, 4, std::string(1, line[at]) + " - ") == 0)
                levels.push_back(line.substr(at, 1));
        }
        EXPECT_EQ(levels, (std::vector<std::string>{"0", "1", "2", "3", "4"})) << help;
        if (columns == 80) {
            EXPECT_NE(help.find("are:\n      0 - Support level traces. Informational.\n      1 - "),
                      std::string::npos)
                << help;
        }
    }

    // Below the support level the category is not there.
    setenv("PRV_LVL", "2", 1);
    out = Kivcli(daemon, {"trace"}, &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("trace: Command category not found.\n"), std::string::npos) << out;
    EXPECT_EQ(Stop(daemon), 0);
}

// The daemon runs in this process with a stand-in CLI core, so a session can ask for the
// real-time display; clients and the debug tool are real processes.
class InProcessDaemon : public DebugSystem {
  protected:
    void SetUp() override {
#ifdef QUOR_TSAN
        // The test's thread reads the daemon's tables and its stand-in CLI's sessions while
        // the daemon's threads run, ordered only by the files the daemon writes: orders
        // that ThreadSanitizer cannot see.  The daemon as a process is tested above.
        GTEST_SKIP() << "the in-process daemon's checks are not ordered for ThreadSanitizer";
#endif
        DebugSystem::SetUp();
    }
    static void* Run(void* self) {
        auto* t = static_cast<InProcessDaemon*>(self);
        char name[] = "qdebugd";
        char* argv[] = {name, nullptr};
        t->rc_ = QdebugdMain(1, argv);
        return nullptr;
    }
    void StartInProcess() {
        DebugCliSet(&cli_);
        cli_.sessions = {&session_};
        ASSERT_EQ(pthread_create(&thread_, nullptr, Run, this), 0);
        ASSERT_TRUE(WaitFor(root_ + "/opt/wlan/var/run/qdebugd.pid", std::to_string(getpid())));
    }
    void StopInProcess() {
        QdebugdRequestStop();
        TraceExecCmd("trace", 0);  // wakes the command loop
        pthread_join(thread_, nullptr);
        DebugCliSet(nullptr);
        cli_.Unsubscribe(&session_);
    }
    int Clients(int module) {
        QdebugdArrayEntry* e = QdebugdFindArray(module);
        return e ? e->clients : 0;
    }
    bool WaitClients(int module, int n) {
        for (int i = 0; i < 500 && Clients(module) != n; ++i)
            std::this_thread::sleep_for(10ms);
        return Clients(module) == n;
    }
    FakeCli cli_;
    FakeSession session_;
    pthread_t thread_;
    int rc_ = -1;
};

TEST_F(InProcessDaemon, SessionSeesTraceRecordsAndClientsAreCounted) {
    testing::internal::CaptureStdout();
    StartInProcess();
    EXPECT_NE(std::find(cli_.categories.begin(), cli_.categories.end(), "trace"),
              cli_.categories.end());
    EXPECT_NE(std::find(cli_.categories.begin(), cli_.categories.end(), "trmask"),
              cli_.categories.end());
    ASSERT_EQ(RunCommand(QtraceLogCategory(), session_, {"on"}), 0);

    pid_t a = Start({Bin("trace_test_client"), "run", "20000"}, root_ + "/a.out");
    ASSERT_TRUE(WaitClients(MODULE_NMS, 1));
    pid_t b = Start({Bin("trace_test_client"), "run", "20000"}, root_ + "/b.out");
    ASSERT_TRUE(WaitClients(MODULE_NMS, 2));
    pid_t c = Start({Bin("trace_test_client"), "dereg"}, root_ + "/c.out");
    EXPECT_EQ(Wait(c), 0);
    EXPECT_TRUE(WaitFor(root_ + "/c.out", "deregistered 0"));
    EXPECT_TRUE(WaitClients(MODULE_NMS, 2));  // 3, then one removal

    // The daemon's own "trmask" category prints to the session that runs it.
    std::string w0 = "trmask", w1 = "nms";
    char* words[] = {w0.data(), w1.data()};
    EXPECT_EQ(QdebugdTrmaskCategory().defaultHandler(&session_, 2, words), 0);
    EXPECT_NE(cli_.Take(session_).find("00000004  NMS Common\n"), std::string::npos);

    std::string out = Debugctl("trmask nms =4\nq\n");
    EXPECT_NE(out.find("OK!"), std::string::npos) << out;
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard<std::mutex> g(cli_.mu);
        seen = session_.out.find("NMS: tick") != std::string::npos &&
               session_.out.find("*****ERROR***** NMS: error tick") != std::string::npos;
    }
    EXPECT_TRUE(seen) << cli_.Take(session_);

    RunCommand(QtraceLogCategory(), session_, {"off"});
    Stop(a);
    Stop(b);
    StopInProcess();
    EXPECT_EQ(rc_, 0);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("*****ERROR***** NMS: error tick"), std::string::npos);
}

// One reply of the daemon from a queue within a second; its type, or -1.
int ReplyWithin(int id, QdbgReplyMsg* m, int* received) {
    struct {
        long mtype;
        char text[QDBG_REPLY_MAX];
    } buf;
    for (int i = 0; i < 100; ++i) {
        ssize_t n = msgrcv(id, &buf, QDBG_REPLY_MAX - 4, 0, IPC_NOWAIT);
        if (n >= 0) {
            m->hdr.type = (int32_t)buf.mtype;
            memcpy((char*)m + 4, buf.text, n);
            *received = (int)n + 4;
            return m->hdr.type;
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

TEST_F(InProcessDaemon, OutputGoesOnlyToQueuesOfTheSendersUser) {
    const int ownKey = 0x5151, foreignKey = 0x5252;
    int own = msgget(ownKey, IPC_CREAT | 0600);
    // Made before the daemon thread runs: changing the user interrupts waiting threads.
    ASSERT_EQ(seteuid(65534), 0);
    int foreign = msgget(foreignKey, IPC_CREAT | 0666);
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_NE(own, -1);
    ASSERT_NE(foreign, -1);
    testing::internal::CaptureStdout();
    StartInProcess();

    ASSERT_EQ(TraceExecCmd("foo", foreignKey), 0);
    ASSERT_EQ(TraceExecCmd("foo", ownKey), 0);
    QdbgReplyMsg m;
    int received = 0;
    ASSERT_EQ(ReplyWithin(own, &m, &received), QDBG_REPLY_TEXT);
    EXPECT_STREQ(m.u.text, "Invalid command - try help\n");
    ASSERT_EQ(ReplyWithin(own, &m, &received), QDBG_REPLY_DONE);
    EXPECT_EQ(received, 20);
    EXPECT_EQ(m.hdr.length, 20);
    EXPECT_EQ(m.u.result, 0);

    StopInProcess();
    struct msqid_ds ds;
    ASSERT_EQ(msgctl(foreign, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.msg_qnum, 0u);  // nothing was written to the other user's queue
    msgctl(own, IPC_RMID, nullptr);
    msgctl(foreign, IPC_RMID, nullptr);
    testing::internal::GetCapturedStdout();
}

}  // namespace
