/* The CLI server and kivcli against the test daemon, through real sockets and processes. */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../harness/median_time.h"
#include "cli_test_support.h"
#include "util/cli_core.h"
#include "util/quor_root.h"

using CliTest::Client;
using CliTest::Daemon;
using CliTest::Kivcli;
using CliTest::Result;
using CliTest::RunOptions;

namespace {

constexpr int32_t kFailed = -131071;

RunOptions WithEnv(std::vector<std::string> env, uid_t uid = 0) {
    RunOptions o;
    o.env = std::move(env);
    o.uid = uid;
    return o;
}

RunOptions WithInput(std::string input) {
    RunOptions o;
    o.input = std::move(input);
    return o;
}

const char kLabConsole[] =
    "VLAN Name   : lab\n"
    "Tag        *: 10\n"
    "IP Address *: 0.0.0.0\n"
    "Comment    *: \n"
    "\n";

TEST(CliSystem, TableCommandsThroughKivcli) {
    Daemon d;
    Result r = Kivcli(d, {"-c", "vlan new lab tag = 10"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");

    r = Kivcli(d, {"-c", "vlan get lab"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kLabConsole);

    /* Quotes in the value come back escaped in the script style, ready to be typed in. */
    r = Kivcli(d, {"-c", "vlan set lab comment = \"it's a \\ path\""}, WithEnv({"PRV_LVL=3"}));
    EXPECT_EQ(r.status, 0) << r.out;
    r = Kivcli(d, {"--style", "script", "-c", "vlan get lab"});
    EXPECT_EQ(r.out,
              "tag     = '10'\n"
              "ip      = '0.0.0.0'\n"
              "comment = 'it\\'s a \\\\ path'\n"
              "\n");

    /* The support level also sees the read-only state; HTML frames the row. */
    r = Kivcli(d, {"--style", "html", "-c", "vlan get lab"}, WithEnv({"PRV_LVL=3"}));
    EXPECT_EQ(r.out,
              "<tr>\n<td>lab</td>\n<td>10</td>\n<td>0.0.0.0</td>\n<td>it's a \\ path</td>\n"
              "<td>up</td>\n</tr>\n");

    r = Kivcli(d, {"-c", "vlan set lab"});
    EXPECT_EQ(r.out, "Warning: No values were requested to be set.\n");
    EXPECT_EQ(r.status, 1); /* QRET_FAILED, low byte */

    r = Kivcli(d, {"-c", "vlan new lab tag = 11"});
    EXPECT_EQ(r.out, "Error: Entry already exists.\n");
    r = Kivcli(d, {"-c", "vlan new lab2 tag = 5000"});
    EXPECT_EQ(r.out, "Error: Value '5000' is not between 1 and 4094.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(CliSystem, ExitStatusIsTheFirstFailureAndScriptsRunWithoutPrompt) {
    Daemon d;
    Result r = Kivcli(d, {"-c", "test echo a", "-c", "vlan get none", "-c", "test echo 'b  c'"});
    EXPECT_EQ(r.out, "a\nError: No such instance.\nb  c\n");
    EXPECT_EQ(r.status, 1);

    r = Kivcli(d, {}, WithInput("vlan new v1 tag = 1\n\nvlan ids\nnosuch\ntest echo \"x\n"));
    EXPECT_EQ(r.out,
              "v1\nnosuch: Command category not found.\nError: Unterminated double quote.\n");
    EXPECT_EQ(r.status, 1);

    std::string file = d.Root() + "/cmds";
    FILE* f = fopen(file.c_str(), "w");
    fputs("vlan del v1\nvlan ids\ntest echo done\n", f);
    fclose(f);
    r = Kivcli(d, {"-f", file});
    EXPECT_EQ(r.out, "done\n");
    EXPECT_EQ(r.status, 0);
}

TEST(CliSystem, HelpLayoutAt80And40Columns) {
    Daemon d;
    for (const char* cols : {"80", "40"}) {
        Result r = Kivcli(d, {"--columns", cols, "-c", "vlan ?"});
        std::string golden =
            CliTest::ReadFile(std::string(CLI_GOLDEN_DIR) + "/vlan_help_" + cols + ".txt");
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(r.out, golden) << "at " << cols << " columns";
        EXPECT_EQ(r.status, 0);
    }
}

TEST(CliSystem, PrivilegeZeroFindsNoCategory) {
    Daemon d;
    Result r = Kivcli(d, {"-c", "vlan get lab", "-c", "test dev"}, WithEnv({"PRV_LVL=0"}));
    EXPECT_EQ(r.out, "vlan: Command category not found.\ntest: Command category not found.\n");

    /* A front end that sends no context at all has level 0 too. */
    Client c(d.SocketPath());
    std::string out;
    int32_t st = 0;
    c.Command({"vlan", "ids"});
    ASSERT_TRUE(c.WaitEnd(&out, &st));
    EXPECT_EQ(out, "vlan: Command category not found.\n");
    EXPECT_EQ(st, kFailed);
    out.clear();
    c.Command({"test", "echo", "level", "0"});
    ASSERT_TRUE(c.WaitEnd(&out, &st));
    EXPECT_EQ(out, "level 0\n");
    EXPECT_EQ(st, 0);
}

/* While a handler waits, the other connections' input is served (b's category list is
 * answered) but their commands wait in order until the waiting handler has returned:
 * b's wake-up command cannot end a's wait, only its own wake descriptor (the signal) does. */
TEST(CliSystem, WaitingHandlerServesOtherConnectionsAndRunsTheirCommandsAfterIt) {
    Daemon d;
    Client a(d.SocketPath()), b(d.SocketPath());
    a.SetContext(2);
    b.SetContext(2);
    a.Command({"test", "wait"});
    ASSERT_TRUE(a.Quiet(100)); /* waiting */

    EXPECT_EQ(b.Categories(), (std::vector<std::string>{"test", "(t)", "vlan [many]"}));
    b.Command({"test", "echo", "one"});
    b.Command({"test", "wake"});
    b.Command({"test", "echo", "two"});
    EXPECT_TRUE(b.Quiet(300)) << "b's commands ran while a waited";
    ASSERT_EQ(kill(d.Pid(), SIGUSR1), 0);

    std::string out;
    int32_t st = 1;
    ASSERT_TRUE(a.WaitEnd(&out, &st, 2000));
    EXPECT_EQ(out, "woken\n");
    EXPECT_EQ(st, 0);
    for (const char* want : {"one\n", "sent\n", "two\n"}) {
        out.clear();
        ASSERT_TRUE(b.WaitEnd(&out, &st, 2000)) << want;
        EXPECT_EQ(out, want);
    }
}

/* A wait's time-out counts from its start, however busy the other connections keep the
 * server meanwhile; their commands run after it, in the order they came. */
TEST(CliSystem, WaitEndsAtItsDeadlineWhileAnotherConnectionKeepsSending) {
    Daemon d;
    Client a(d.SocketPath()), b(d.SocketPath());
    a.SetContext(2);
    b.SetContext(2);
    auto start = std::chrono::steady_clock::now();
    a.Command({"test", "wait"});
    ASSERT_TRUE(a.Quiet(100)); /* waiting */
    std::string out;
    int32_t st = 0;
    int sent = 0;
    bool ended = false;
    /* A command every 100 ms; each pass that reads one would once have restarted the wait. */
    while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(12)) {
        b.Command({"test", "echo", std::to_string(sent++)});
        ended = a.WaitEnd(&out, &st, 100);
    }
    ASSERT_TRUE(ended) << "a's wait did not end";
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
    EXPECT_EQ(out, "timed out\n");
    EXPECT_GE(waited, 4900);
    EXPECT_LE(waited, 6000);
    for (int i = 0; i < sent; i++) {
        out.clear();
        ASSERT_TRUE(b.WaitEnd(&out, &st, 2000)) << i;
        EXPECT_EQ(out, std::to_string(i) + "\n");
    }
}

/* Whether a thread of the process is blocked reading this many bytes (from
 * /proc/PID/task/TID/syscall: the call's number, then its arguments). */
bool ThreadReads(pid_t pid, size_t count) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::istringstream in(CliTest::ReadFile(dir + "/" + e->d_name + "/syscall"));
        long nr = -1;
        std::string fd, buf, len;
        if (in >> nr >> fd >> buf >> len && nr == SYS_read &&
            strtoul(len.c_str(), nullptr, 16) == count)
            found = true;
    }
    closedir(d);
    return found;
}

/* A pass of the server that saw a new connection waiting, and then ran a command whose
 * output let a nested pass accept that connection, goes on serving afterwards. */
TEST(CliSystem, ConnectionAcceptedDuringACommandLeavesTheServerServing) {
    Daemon d;
    Client a(d.SocketPath()), slow(d.SocketPath());
    a.SetContext(2);
    slow.SetContext(2);
    std::string out;
    int32_t st = 1;
    for (Client* c : {&a, &slow}) {
        c->Command({"test", "echo", "ready"});
        ASSERT_TRUE(c->WaitEnd(&out, &st, 5000));
    }
    /* The server reads half a message and waits for the rest: meanwhile a command comes
     * in and a new connection waits, so its next pass sees both at once. */
    int32_t head[2] = {int32_t(Quor::CliMsgSetContext), int32_t(getpid())};
    ASSERT_EQ(write(slow.Fd(), head, sizeof head), ssize_t(sizeof head));
    const size_t kSettings = 5 * sizeof(int32_t);
    bool blocked = false;
    for (int i = 0; i < 500 && !(blocked = ThreadReads(d.Pid(), kSettings)); i++)
        usleep(10000);
    ASSERT_TRUE(blocked) << "the server did not wait for the rest of the message";
    a.Command({"test", "echo", "one"});
    Client b(d.SocketPath());
    ASSERT_GE(b.Fd(), 0);
    int32_t rest[6] = {24, 80, 10, 1, 2, 0}; /* rows, columns, radix, style, level, no folder */
    ASSERT_EQ(write(slow.Fd(), rest, sizeof rest), ssize_t(sizeof rest));

    out.clear();
    ASSERT_TRUE(a.WaitEnd(&out, &st, 5000)) << "output so far: " << out;
    EXPECT_EQ(out, "one\n");
    b.SetContext(2);
    for (Client* c : {&b, &slow, &a}) {
        out.clear();
        c->Command({"test", "echo", "after"});
        ASSERT_TRUE(c->WaitEnd(&out, &st, 5000));
        EXPECT_EQ(out, "after\n");
    }
}

TEST(CliSystem, BreakDropsQueuedCommands) {
    Daemon d;
    Client a(d.SocketPath());
    a.SetContext(2);
    a.Command({"test", "wait"});
    a.Command({"test", "echo", "one"});
    a.Command({"test", "echo", "two"});
    ASSERT_TRUE(a.Quiet(100));
    a.Break();
    std::string out;
    int32_t st = 0;
    ASSERT_TRUE(a.WaitEnd(&out, &st));
    EXPECT_EQ(out, "interrupted\n");
    EXPECT_EQ(st, kFailed);
    /* The queued commands got no end message: the next answer is the next command's. */
    out.clear();
    a.Command({"test", "echo", "three"});
    ASSERT_TRUE(a.WaitEnd(&out, &st));
    EXPECT_EQ(out, "three\n");
}

TEST(CliSystem, CategoryListAndBroadcastsFromAnotherThread) {
    Daemon d;
    Client a(d.SocketPath()), b(d.SocketPath());
    a.SetContext(1);
    b.SetContext(1);
    EXPECT_EQ(a.Categories(), (std::vector<std::string>{"test", "(t)", "vlan [many]"}));

    std::string out;
    int32_t st = 1;
    b.Command({"t", "subscribe"});
    ASSERT_TRUE(b.WaitEnd(&out, &st));
    a.Command({"test", "notify", "hello"});
    ASSERT_TRUE(a.WaitEnd(&out, &st));
    EXPECT_EQ(out, "notifying\n");

    /* The note reaches the idle subscriber; the other connection gets nothing. */
    out.clear();
    b.Command({"test", "echo", "x"});
    ASSERT_TRUE(b.WaitEnd(&out, &st));
    usleep(100000);
    b.Command({"test", "echo", "y"});
    ASSERT_TRUE(b.WaitEnd(&out, &st));
    EXPECT_EQ(out, "x\nnote: hello\ny\n");
    EXPECT_TRUE(a.Quiet(50));

    b.Command({"test", "unsubscribe"});
    ASSERT_TRUE(b.WaitEnd(&out, &st));
    a.Command({"test", "notify", "again"});
    out.clear();
    ASSERT_TRUE(a.WaitEnd(&out, &st));
    usleep(100000);
    out.clear();
    b.Command({"test", "echo", "z"});
    ASSERT_TRUE(b.WaitEnd(&out, &st));
    EXPECT_EQ(out, "z\n");
}

/* Raw messages that no front end may send; each closes only its own connection. */
struct Malformed {
    const char* what;
    std::vector<uint32_t> words; /* header and payload, 32-bit words */
    std::string tail;            /* bytes after the words */
};

TEST(CliSystem, MalformedMessageClosesOnlyThatConnection) {
    Daemon d;
    const Malformed cases[] = {
        {"fewer terminators than words", {1, 0, 3, 4}, std::string("ab\0c", 4)},
        {"no words", {1, 0, 0, 2}, std::string("a\0", 2)},
        {"word block beyond its bound", {1, 0, 1, 0x7fffffff}, "x"},
        {"directory beyond its bound", {3, 0, 24, 80, 10, 1, 2, 0xffffffff}, ""},
        {"output text beyond its bound", {0, 0, 0xfffffff0}, ""},
        {"kind outside 0 to 7", {8, 0}, ""},
    };
    Client good(d.SocketPath());
    good.SetContext(2);
    for (const Malformed& m : cases) {
        Client bad(d.SocketPath());
        ASSERT_GE(bad.Fd(), 0);
        std::string bytes(reinterpret_cast<const char*>(m.words.data()), m.words.size() * 4);
        bytes += m.tail;
        ASSERT_EQ(write(bad.Fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
        EXPECT_TRUE(bad.WaitClosed()) << m.what;

        std::string out;
        int32_t st = 1;
        good.Command({"test", "echo", m.what});
        ASSERT_TRUE(good.WaitEnd(&out, &st)) << m.what;
        EXPECT_EQ(out, std::string(m.what) + "\n");
    }
    EXPECT_TRUE(d.Alive());
}

TEST(CliSystem, SocketModesAndPeerLevelCap) {
    {
        Daemon d;
        struct stat st;
        ASSERT_EQ(stat((d.Root() + "/tmp/cli").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        ASSERT_EQ(stat(d.SocketPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        /* The daemon's umask is left alone. */
        std::string status = CliTest::ReadFile("/proc/" + std::to_string(d.Pid()) + "/status");
        EXPECT_EQ(status.find("Umask:\t0000"), std::string::npos);
    }
    Daemon d({"QUOR_CLI_SOCKET_MODE=0777", "QUOR_CLI_PEER_AUTH_MAX=2"});
    struct stat st;
    ASSERT_EQ(stat(d.SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    ASSERT_EQ(chmod(d.Root().c_str(), 0755), 0);

    const uid_t nobody = 65534;
    Result r = Kivcli(d, {"-c", "test whoami"}, WithEnv({"PRV_LVL=4"}, nobody));
    EXPECT_EQ(r.out.substr(0, 8), "level 2 ") << r.out;
    r = Kivcli(d, {"-c", "test dev"}, WithEnv({"PRV_LVL=4"}, nobody));
    EXPECT_EQ(r.out, "test: Command category not found.\n");
    r = Kivcli(d, {"-c", "test whoami"}, WithEnv({"PRV_LVL=15"}));
    EXPECT_EQ(r.out.substr(0, 9), "level 15 ") << r.out;
}

TEST(CliSystem, ServerStartsOncePerProcess) {
    char tmpl[] = "/tmp/clitest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    setenv("QUOR_ROOT", tmpl, 1);
    quor_root_reload();
    ASSERT_EQ(cli_init(), 0);
    EXPECT_EQ(cli_init(), QRET_FAILED);
    std::string path = std::string(tmpl) + "/tmp/cli/" + std::to_string(getpid());
    struct stat st;
    bool found = false;
    for (int i = 0; i < 200 && !(found = stat(path.c_str(), &st) == 0); i++)
        usleep(10000);
    EXPECT_TRUE(found);
    unsetenv("QUOR_ROOT");
    quor_root_reload();
    std::string cmd = std::string("rm -rf ") + tmpl;
    EXPECT_EQ(system(cmd.c_str()), 0);
}

/* Reads from the pty until the text appears or the time runs out. */
bool ReadUntil(int fd, std::string* seen, const std::string& text, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen->find(text) == std::string::npos) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           end - std::chrono::steady_clock::now())
                           .count());
        if (left <= 0)
            return false;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            return false;
        char buf[1024];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        seen->append(buf, size_t(n));
    }
    return true;
}

TEST(CliSystem, InteractiveSessionOnATerminal) {
    Daemon d;
    std::string bin = CliTest::BuildDir() + "/bin/kivcli";
    std::string pid = std::to_string(d.Pid());
    struct winsize ws = {};
    ws.ws_row = 30;
    ws.ws_col = 100;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QUOR_ROOT", d.Root().c_str(), 1);
        setenv("TERM", "dumb", 1);
        setenv("PRV_LVL", "2", 1);
        execl(bin.c_str(), bin.c_str(), "--pid", pid.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::string seen;
    auto type = [&](const std::string& s) {
        ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size()));
    };
    EXPECT_TRUE(ReadUntil(master, &seen, "kivcli> ")) << seen;
    type("vlan new lab tag = 10\r");
    seen.clear();
    EXPECT_TRUE(ReadUntil(master, &seen, "kivcli> ")) << seen;
    type("test whoami\r");
    EXPECT_TRUE(ReadUntil(master, &seen, "columns 100 rows 30")) << seen;
    type("vlan get lab\r");
    EXPECT_TRUE(ReadUntil(master, &seen, "IP Address *: 0.0.0.0")) << seen;
    /* Ctrl-C interrupts the running command and returns to the prompt. */
    type("test wait\r");
    ASSERT_TRUE(ReadUntil(master, &seen, "test wait"));
    usleep(200000);
    seen.clear();
    type("\x03");
    EXPECT_TRUE(ReadUntil(master, &seen, "interrupted")) << seen;
    EXPECT_TRUE(ReadUntil(master, &seen, "kivcli> ")) << seen;
    type("exit\r");
    int st = -1;
    for (int i = 0; i < 500 && waitpid(child, &st, WNOHANG) == 0; i++) {
        char buf[256];
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(master, buf, sizeof buf) <= 0)
            usleep(10000);
    }
    if (waitpid(child, &st, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &st, 0);
        ADD_FAILURE() << "kivcli did not end on exit";
    }
    close(master);
    EXPECT_TRUE(WIFEXITED(st));
}

}  // namespace

namespace {

/* The median time of count "test echo" commands of the connection, one at a time. */
double MedianEchoMs(Client& c, int count) {
    return QuorTest::MedianRunMs(count, [&] {
        c.Command({"test", "echo", "probe"});
        std::string out;
        int32_t st = 1;
        return c.WaitEnd(&out, &st, 30000) && out == "probe\n";
    });
}

}  // namespace

/* Six connections whose output nobody reads (each has asked for about 1.3 MB) delay no
 * other: a probe's command is answered about as fast as with the server idle.  The bound
 * is twice the idle time, with a floor for the scheduling of a busy machine; a server that
 * waits on one stalled peer answers in seconds or never. */
TEST(CliSystem, PeersThatDoNotReadDelayOnlyThemselves) {
    Daemon d;
    Client probe(d.SocketPath());
    probe.SetContext(2);
    double idle = MedianEchoMs(probe, 21);
    std::vector<std::unique_ptr<Client>> stalled;
    for (int i = 0; i < 6; i++) {
        stalled.push_back(std::make_unique<Client>(d.SocketPath()));
        int small = 2048;
        setsockopt(stalled.back()->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        stalled.back()->SetContext(2);
        stalled.back()->Command({"test", "lines", "20000"});
    }
    double busy = MedianEchoMs(probe, 21);
    EXPECT_LE(busy, std::max(2 * idle, 100.0)) << "idle " << idle << " ms";
    EXPECT_TRUE(d.Alive());
}

/* A peer that leaves more than the bound of output unread is closed, with a line on the
 * daemon's standard error; the others go on. */
TEST(CliSystem, PeerOverItsOutputBoundIsClosedWithALogLine) {
    Daemon d;
    Client probe(d.SocketPath());
    probe.SetContext(2);
    Client stalled(d.SocketPath());
    stalled.SetContext(2);
    stalled.Command({"test", "lines", "100000"}); /* 6.5 MB, not read until closed */
    const std::string line = "left more than 4194304 bytes of output unread\n";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (d.Errors().find(line) == std::string::npos && std::chrono::steady_clock::now() < end)
        ASSERT_TRUE(probe.Quiet(20));
    EXPECT_NE(d.Errors().find(line), std::string::npos) << d.Errors();
    EXPECT_TRUE(stalled.WaitClosed(30000));
    EXPECT_LT(MedianEchoMs(probe, 3), 1e9);
}

/* A line longer than a command may be is answered, and the connection stays. */
TEST(CliSystem, LineTooLongIsAnsweredAndTheSessionKept) {
    Daemon d;
    std::string words;
    for (int i = 0; i < 10000; i++)
        words += " word" + std::to_string(i % 10) + "....";
    Result r = Kivcli(d, {"-c", "test echo" + words, "-c", "test echo still here"});
    /* The words with their terminators: "test", "echo" and 10,000 of 9 characters. */
    EXPECT_EQ(r.out, "Error: Line too long: 100010 bytes, at most 65536.\nstill here\n");
    EXPECT_EQ(r.status, 1);
}
