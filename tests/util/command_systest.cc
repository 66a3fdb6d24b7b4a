#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sandbox.h"
#include "test_output.h"
#include "util/NmsCmdUtils.h"

namespace fs = std::filesystem;
using namespace Quor;

namespace {

class CommandTest : public Sandbox {
  protected:
    void SetUp() override {
        Sandbox::SetUp();
        // Small programs under the root prefix.
        Write(R("/bin/both"), "#!/bin/sh\necho out; echo err >&2; exit 3\n", 0755);
        Write(R("/bin/outonly"), "#!/bin/sh\necho \"$@\"; exit 0\n", 0755);
        Write(R("/bin/spew"), "#!/bin/sh\nexec yes\n", 0755);
        Write(R("/bin/prompter"),
              "#!/bin/sh\necho hello; printf 'Name: '; read n; echo \"Hi $n\"\n", 0755);
        Write(R("/bin/limits"), "#!/bin/sh\nulimit -f > \"$1\"; ulimit -c >> \"$1\"\n", 0755);
        Write(R("/bin/pwdw"), "#!/bin/sh\npwd > \"$1\"\n", 0755);
    }

    struct Run {
        bool started;
        std::string output;
        int which;
        int status;
    };
    static Run Open(const std::string& command) {
        int which = -1, status = -1;
        char* out = NmsOpenCommand(command.c_str(), &which, &status);
        Run r{out != nullptr, out ? out : "", which, status};
        free(out);
        return r;
    }
    static double Seconds(std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
};

}  // namespace

TEST_F(CommandTest, OpenCommandCapturesOneStreamAndTheExitCode) {
    Write(R("/tmp/a.txt"), "");
    Write(R("/tmp/b.txt"), "");
    struct Case {
        std::string command;
        std::string output;
        int which;
        int status;
    };
    const Case cases[] = {
        {"/bin/both", "err\n", 2, 3},  // standard error wins when it holds anything
        {"/bin/outonly x  y\tz", "x y z\n", 1, 0},
        {"/bin/outonly " + R("/tmp/*.txt"), R("/tmp/a.txt") + " " + R("/tmp/b.txt") + "\n", 1, 0},
        {"/bin/outonly " + R("/tmp/{b,a}.txt"), R("/tmp/b.txt") + " " + R("/tmp/a.txt") + "\n", 1,
         0},
        {"/bin/outonly " + R("/tmp/*.none"), R("/tmp/*.none") + "\n", 1, 0},
        {"/bin/nosuch arg", "No such file or directory", 2, 1},
    };
    for (const Case& c : cases) {
        Run r = Open(c.command);
        EXPECT_TRUE(r.started) << c.command;
        EXPECT_EQ(r.output, c.output) << c.command;
        EXPECT_EQ(r.which, c.which) << c.command;
        EXPECT_EQ(r.status, c.status) << c.command;
    }
    EXPECT_EQ(NmsOpenCommand(nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(Open("  \t").started);
    std::string many = "/bin/outonly";
    for (int i = 0; i < 100; i++)
        many += " w";
    EXPECT_FALSE(Open(many).started);  // 101 words
    EXPECT_FALSE(Open("/bin/outonly " + std::string(1020, 'x')).started);
}

TEST_F(CommandTest, OpenCommandStopsAtAFullPipe) {
    // A program that writes more than a pipe holds is not waited for until it ends: its
    // output so far is returned, and it stops when the pipe closes.
    auto start = std::chrono::steady_clock::now();
    Run r = Open("/bin/spew");
    EXPECT_TRUE(r.started);
    EXPECT_GT(r.output.size(), 4095u);
    EXPECT_EQ(r.output.substr(0, 4), "y\ny\n");
    EXPECT_EQ(r.which, 1);
    EXPECT_LT(Seconds(start), 10.0);
}

TEST_F(CommandTest, OpenCommandTerminatesALongCommand) {
    auto start = std::chrono::steady_clock::now();
    Run r = Open("/bin/sleep 60");
    double took = Seconds(start);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.status, 0);  // ended by a signal
    EXPECT_GE(took, 25.0);
    EXPECT_LT(took, 32.0);
}

TEST_F(CommandTest, HostReachable) {
    EXPECT_TRUE(NmsIsHostReachable("127.0.0.1"));
    for (std::string host : {std::string("127.0.0.1;touch x"), std::string("127.0.0.1 -f"),
                             std::string("-f"), std::string(""), std::string(65, 'a')}) {
        EXPECT_FALSE(NmsIsHostReachable(host.c_str())) << host;
    }
    EXPECT_FALSE(NmsIsHostReachable(nullptr));
}

TEST_F(CommandTest, ForkExecJoinsStreamsInTheChildOnly) {
    // Capture this process's standard output in a file for the duration.
    fflush(stdout);
    int savedOut = dup(STDOUT_FILENO);
    struct stat errBefore, errAfter;
    fstat(STDERR_FILENO, &errBefore);
    std::string capture = R("/tmp/stdout");
    int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDOUT_FILENO);
    close(fd);

    TestOutput out;
    std::string both = "both";
    char* argv[] = {both.data(), nullptr};
    int rc = NmsForkExec(out, "/bin/both", argv, nullptr);
    int wait = NmsForkExecWait(out, "/bin/both", argv, nullptr);
    int missing = NmsForkExecWait(out, "/bin/nosuch", argv, nullptr);
    int rcMissing = NmsForkExec(out, "/bin/nosuch", argv, nullptr);

    fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    fstat(STDERR_FILENO, &errAfter);

    EXPECT_EQ(rc, 0);  // whatever the program's status
    EXPECT_EQ(rcMissing, 0);
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 3) << wait;
    EXPECT_TRUE(WIFEXITED(missing) && WEXITSTATUS(missing) == 1) << missing;
    EXPECT_EQ(Read(capture), "out\nerr\nout\nerr\n");
    EXPECT_EQ(errBefore.st_ino, errAfter.st_ino);  // the caller's own standard error stays
    EXPECT_EQ(errBefore.st_dev, errAfter.st_dev);

    // The program runs in the directory given; a directory that cannot be entered fails it.
    // (The argument vector may also be one of constant texts.)
    std::string where = R("/tmp/where");
    const char* pargv[] = {"pwdw", where.c_str(), nullptr};
    EXPECT_EQ(NmsForkExecWait(out, "/bin/pwdw", pargv, R("/opt/quor/images").c_str()), 0);
    EXPECT_EQ(Read(where), R("/opt/quor/images") + "\n");
    EXPECT_NE(NmsForkExecWait(out, "/bin/pwdw", pargv, R("/nosuch").c_str()), 0);
}

TEST_F(CommandTest, PipesAndPromptsOfAnInteractiveProgram) {
    TestOutput out;
    std::string cat = "cat";
    char* argv[] = {cat.data(), nullptr};
    int outFd = -1, inFd = -1, pid = -1;
    ASSERT_EQ(NmsForkExecIO(out, "/bin/cat", argv, &outFd, &inFd, &pid, R("/tmp").c_str()), 0);
    ASSERT_EQ(write(inFd, "line one\nline two\npartial", 25), 25);
    close(inFd);
    int which = -1;
    EXPECT_FALSE(NmsWaitPrompt(out, outFd, nullptr, &which));  // ends with the output
    close(outFd);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(out.text, "line one\nline two\n");

    // On a pseudo-terminal: wait for a prompt, answer it, read the reply.
    std::string prompter = "prompter", namePrompt = "Name: ", reply = "Hi bob";
    char* pargv[] = {prompter.data(), nullptr};
    char* prompts[] = {namePrompt.data(), nullptr};
    char* replies[] = {reply.data(), nullptr};
    int tty = -1;
    TestOutput term;
    ASSERT_EQ(NmsForkExecPtyIO(term, "/bin/prompter", pargv, &tty, &pid, nullptr), 0);
    ASSERT_TRUE(NmsWaitPrompt(term, tty, prompts, &which));
    EXPECT_EQ(which, 0);
    ASSERT_EQ(write(tty, "bob\n", 4), 4);
    EXPECT_TRUE(NmsWaitPrompt(term, tty, replies, &which));
    close(tty);
    waitpid(pid, nullptr, 0);

    // A line longer than the buffer without newline or prompt ends the wait.
    Write(R("/bin/longline"), "#!/bin/sh\nhead -c 300 /dev/zero | tr '\\0' x; sleep 5\n", 0755);
    std::string ll = "longline";
    char* largv[] = {ll.data(), nullptr};
    ASSERT_EQ(NmsForkExecIO(out, "/bin/longline", largv, &outFd, &inFd, &pid, nullptr), 0);
    close(inFd);
    EXPECT_FALSE(NmsWaitPrompt(out, outFd, prompts, &which));
    close(outFd);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

TEST_F(CommandTest, DownloadLimitsApplyToTheStartedProgramsOnly) {
    struct rlimit before, after;
    getrlimit(RLIMIT_FSIZE, &before);
    std::string cwd = fs::current_path();
    fs::current_path(R("/opt/quor/backup"));
    TestOutput out;
    struct rlimit savedFsize, savedCore;
    bool isImage = true, inImageDir = true;
    unsigned long maxSize = 0;
    ASSERT_EQ(NmsSetRlimits(out, "notes.txt", savedFsize, savedCore, isImage, inImageDir, maxSize),
              0);
    fs::current_path(cwd);
    EXPECT_FALSE(isImage);
    EXPECT_FALSE(inImageDir);

    std::string limits = "limits", file = R("/tmp/limits");
    char* argv[] = {limits.data(), file.data(), nullptr};
    ASSERT_EQ(NmsForkExecWait(out, "/bin/limits", argv, nullptr), 0);
    // The shell shows both limits in 512-byte blocks; 7 bytes of core round down to 0.
    EXPECT_EQ(Read(file), std::to_string(maxSize / 512) + "\n0\n");
    getrlimit(RLIMIT_FSIZE, &after);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);

    NmsRestoreRlimits(out, savedFsize, savedCore);
    ASSERT_EQ(NmsForkExecWait(out, "/bin/limits", argv, nullptr), 0);
    EXPECT_EQ(Read(file).substr(0, 9), before.rlim_cur == RLIM_INFINITY ? "unlimited" : "");
}
