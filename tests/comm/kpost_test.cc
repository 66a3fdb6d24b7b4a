// The transport through the kernel host: mailbox sockets of family 30 from this
// process and from the mbx tool, the mailbox listing, and kernel mailboxes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../harness/khost_fixture.h"
#include "comm/kpost.h"
#include "util/quor_root.h"

using QuorTest::KernelHost;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

namespace {

// The thread ids of a process.
std::set<pid_t> Threads(pid_t pid) {
    std::set<pid_t> out;
    if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                out.insert(static_cast<pid_t>(atoi(e->d_name)));
        closedir(d);
    }
    return out;
}

class Kpost : public ::testing::Test {
  protected:
    KernelHost host;
    std::vector<int> fds;
    void SetUp() override {
        ASSERT_TRUE(
            host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1", "kposttest"}));
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        for (int fd : fds)
            close(fd);
    }
    static sockaddr_quor_kpost Addr(int16_t node, int16_t inst, int16_t mbx) {
        sockaddr_quor_kpost a{};
        a.smk_family = AF_QUOR_KPOST;
        a.smk_node = node;
        a.smk_node_instance = inst;
        a.smk_mailbox = mbx;
        return a;
    }
    int Socket() {
        int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        if (fd >= 0)
            fds.push_back(fd);
        return fd;
    }
    void Close(int fd) {
        close(fd);
        fds.erase(std::find(fds.begin(), fds.end(), fd));
    }
    int Bind(int fd, int16_t mbx, int16_t node = 0, int16_t inst = 0) {
        sockaddr_quor_kpost a = Addr(node, inst, mbx);
        return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
    }
    int SendTo(int fd, const std::string& data, int16_t mbx, int flags = 0) {
        sockaddr_quor_kpost a = Addr(0, 0, mbx);
        return sendto(fd, data.data(), data.size(), flags, reinterpret_cast<sockaddr*>(&a),
                      sizeof a) == 0
                   ? 0
                   : errno;
    }
    std::string Row(int mbx) {
        std::string text = ReadFile(host.Path("/proc/quor/kpost/mailboxes"));
        char key[32];
        snprintf(key, sizeof key, "    1     1 %3d ", mbx);
        size_t at = text.find(key);
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }
    std::string Run(const std::string& cmd, int* status = nullptr) {
        std::string out = host.Path("/cmd.out");
        int st = system(("QUOR_ROOT=" + host.root() + " " + QuorTest::BuildDir() + "/bin/" + cmd +
                         " > " + out + " 2>&1")
                            .c_str());
        if (status)
            *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return ReadFile(out);
    }
};

TEST_F(Kpost, ListingShowsHeaderAndEveryMailbox) {
    std::string text = ReadFile(host.Path("/proc/quor/kpost/mailboxes"));
    EXPECT_EQ(text.substr(0, text.find("    1")),
              "Address         Stats                                   Info\n"
              "NodeT NodeI Mbx Rx        RxErr     Tx        TxErr\n"
              "----- ----- --- --------- --------- --------- --------- "
              "----------------------------------\n");
    EXPECT_EQ(Row(200), "    1     1 200         0         0         0         0 refuser");
    EXPECT_EQ(Row(201), "    1     1 201         0         0         0         0 echoer");
}

TEST_F(Kpost, ListenAndSendWithTheTool) {
    std::string out = host.Path("/listen.out");
    std::string cmd = "QUOR_ROOT=" + host.root() + " " + QuorTest::BuildDir() +
                      "/bin/mbx listen --count 1 100 > " + out + " 2>&1 &";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_TRUE(WaitUntil([&] { return !Row(100).empty(); }));
    EXPECT_NE(Row(100).find("socket readqlen: 0 name: mbx"), std::string::npos) << Row(100);
    int status = -1;
    Run("mbx send --from 101 0:0:100 hello", &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(out) == "from 1:1:101 len 5: hello\n"; }))
        << ReadFile(out);
    ASSERT_TRUE(WaitUntil([&] { return Row(100).empty(); }));  // the listener ended and closed

    Run("mbx send --from 101 0:0:100 hello", &status);
    EXPECT_EQ(status, ENOENT);
    EXPECT_EQ(Run("mbx request --from 101 0:0:201 --hex 00ff"),
              "from 1:1:201 len 2: 00ff\n");  // kernel echo
    Run("mbx request --timeout 100 --from 101 0:0:200 x", &status);
    EXPECT_EQ(status, ETIMEDOUT);
}

TEST_F(Kpost, BindRules) {
    int a = Socket(), b = Socket();
    ASSERT_GE(a, 0);
    ASSERT_EQ(Bind(a, 100), 0);
    EXPECT_EQ(Bind(b, 100), EADDRINUSE);
    EXPECT_EQ(SendTo(b, "x", 100), EOPNOTSUPP);  // left unbound
    Close(b);
    EXPECT_FALSE(Row(100).empty());  // the first socket's mailbox is untouched

    int c = Socket(), d = Socket(), e = Socket();
    ASSERT_EQ(Bind(c, 16384), 0);
    ASSERT_EQ(Bind(d, 16385), 0);
    ASSERT_EQ(Bind(e, 16384), 0);
    sockaddr_quor_kpost name{};
    socklen_t len = sizeof name;
    ASSERT_EQ(getsockname(e, reinterpret_cast<sockaddr*>(&name), &len), 0);
    EXPECT_EQ(len, 16u);
    EXPECT_EQ(name.smk_mailbox, 16386);
    EXPECT_EQ(name.smk_node, 1);
    EXPECT_EQ(name.smk_node_instance, 1);

    int f = Socket();
    EXPECT_EQ(Bind(f, 300, 1, 2), EADDRNOTAVAIL);
    EXPECT_EQ(Bind(f, 300, 1, 1), 0);
    EXPECT_EQ(getpeername(f, reinterpret_cast<sockaddr*>(&name), &len), -1);
    EXPECT_EQ(errno, ENOTCONN);
    sockaddr_quor_kpost peer = Addr(0, 0, 100);
    ASSERT_EQ(connect(f, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);
    ASSERT_EQ(send(f, "hi", 2, 0), 0);  // a successful send returns 0
    char buf[64];
    sockaddr_quor_kpost from{};
    socklen_t flen = sizeof from;
    ASSERT_EQ(recvfrom(a, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen), 2);
    EXPECT_EQ(from.smk_mailbox, 300);

    int g = Socket();
    EXPECT_EQ(SendTo(g, "x", 100), EOPNOTSUPP);
    EXPECT_EQ(socket(AF_QUOR_KPOST, SOCK_STREAM, 0), -1);
    EXPECT_EQ(errno, ESOCKTNOSUPPORT);
    EXPECT_EQ(socket(AF_QUOR_KPOST, SOCK_DGRAM, 5), -1);
    EXPECT_EQ(errno, EPROTONOSUPPORT);
}

TEST_F(Kpost, SendErrorsAndCounters) {
    int s = Socket();
    ASSERT_EQ(Bind(s, 101), 0);
    EXPECT_EQ(SendTo(s, "x", 555), ENOENT);
    EXPECT_EQ(Row(101),
              "    1     1 101         0         0         1         1 socket readqlen: 0 name: "
              "kpost_tests");
    EXPECT_EQ(SendTo(s, "x", 100, MSG_OOB), EOPNOTSUPP);
    // A remote node without a route.
    sockaddr_quor_kpost far = Addr(3, 7, 28);
    EXPECT_EQ(sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&far), sizeof far), -1);
    EXPECT_EQ(errno, ENETDOWN);
    EXPECT_EQ(ioctl(s, 99, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(Kpost, TruncationPollAndReceiveBuffer) {
    int rx = Socket(), tx = Socket();
    ASSERT_EQ(Bind(rx, 110), 0);
    ASSERT_EQ(Bind(tx, 111), 0);
    pollfd p = {rx, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    ASSERT_EQ(SendTo(tx, std::string(1500, 'a'), 110), 0);
    ASSERT_EQ(SendTo(tx, "next", 110), 0);
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buf[1400];
    sockaddr_quor_kpost from{};
    iovec iov = {buf, sizeof buf};
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    EXPECT_EQ(recvmsg(rx, &m, 0), 1400);
    EXPECT_TRUE(m.msg_flags & MSG_TRUNC);
    EXPECT_EQ(from.smk_mailbox, 111);
    m.msg_namelen = sizeof from;
    EXPECT_EQ(recvmsg(rx, &m, 0), 4);
    EXPECT_FALSE(m.msg_flags & MSG_TRUNC);
    EXPECT_EQ(recv(rx, buf, sizeof buf, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);

    int v = 1000, got = 0;
    socklen_t len = sizeof got;
    ASSERT_EQ(setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &v, sizeof v), 0);
    ASSERT_EQ(getsockopt(rx, SOL_SOCKET, SO_RCVBUF, &got, &len), 0);
    EXPECT_EQ(got, 2000);  // the platform doubles what it is given
}

TEST_F(Kpost, NodeInstanceIoctl) {
    int s = Socket();
    ASSERT_EQ(Bind(s, 120), 0);
    ASSERT_EQ(ioctl(s, KPOST_IOCTL_SET_NODE_INSTANCE, 7), 0);
    sockaddr_quor_kpost name{};
    socklen_t len = sizeof name;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&name), &len), 0);
    EXPECT_EQ(name.smk_node_instance, 7);
    int t = Socket();
    EXPECT_EQ(Bind(t, 121, 1, 7), 0);
}

TEST_F(Kpost, UnprivilegedProcessMayNotTakeSystemIdsOrAddress) {
    chmod(host.root().c_str(), 0755);
    int status = -1;
    std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    std::string out = Run("mbx send --from 101 0:0:200 x", &status);
    EXPECT_EQ(status, 0) << out;  // root may
    std::string cmd =
        "QUOR_ROOT=" + host.root() + " " + nobody + QuorTest::BuildDir() + "/bin/mbx send --from ";
    EXPECT_EQ(WEXITSTATUS(system((cmd + "101 0:0:200 x 2>/dev/null").c_str())), EPERM);
    // Nor the searched ids, which the system's libraries take for their sessions.
    EXPECT_EQ(WEXITSTATUS(system((cmd + "20000 0:0:200 x 2>/dev/null").c_str())), EPERM);
    EXPECT_EQ(WEXITSTATUS(system((cmd + "3000 0:0:200 x 2>/dev/null").c_str())), 0);
}

TEST_F(Kpost, RefusedKernelDeliveryIsFreedOnce) {
    int s = Socket();
    ASSERT_EQ(Bind(s, 130), 0);
    std::string before = ReadFile(host.Path("/proc/skbuffs"));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(SendTo(s, "refuse me", 200), 0);
    ASSERT_TRUE(WaitUntil([&] { return Row(200).find("   50        50 ") != std::string::npos; }))
        << Row(200);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(host.Path("/proc/skbuffs")) == before; }))
        << before << ReadFile(host.Path("/proc/skbuffs"));
    EXPECT_NE(before.find("bad_frees 0"), std::string::npos);
    // The echo mailbox sends the same message back from inside its delivery.
    ASSERT_EQ(SendTo(s, "ping", 201), 0);
    char buf[64];
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 16 + 4);  // without an address: record in front
    EXPECT_EQ(std::string(buf + 16, 4), "ping");
}

TEST_F(Kpost, InKernelCallsKeepTheOneOwnerRule) {
    std::string report = ReadFile(host.Path("/proc/quor/kposttest"));
    EXPECT_EQ(report,
              "create_without_handle -22\n"
              "create_taken -98\n"
              "handle_left 0\n"
              "close_none -2\n"
              "alloc0_len 0\n"
              "alloc0_send 0\n"
              "absent_send -2\n"
              "short_send 0\n"
              "shared_rcv 0\n"
              "shared_was_copy 1\n"
              "lens 0 10 20\n");
    EXPECT_EQ(host.KernLog().find("QASSERT"), std::string::npos) << host.KernLog();
    std::string log = host.KernLog();
    size_t at = log.find("<7>dump follows\n");
    ASSERT_NE(at, std::string::npos);
    std::string dump = log.substr(at);
    EXPECT_NE(dump.find("kernel: <7>\n"), std::string::npos);
    EXPECT_NE(dump.find("kernel: <4>  addr      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"),
              std::string::npos);
    EXPECT_NE(dump.find(" 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\n"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find(" 67                                             \n"), std::string::npos)
        << dump;
    EXPECT_NE(ReadFile(host.Path("/proc/skbuffs")).find("bad_frees 0"), std::string::npos);
    EXPECT_EQ(Row(203), "    1     1 203         3         0         3         1 recorder");
}

TEST_F(Kpost, SlowReaderIsBoundedAndDropsAreLogged) {
    int rx = Socket(), tx = Socket();
    ASSERT_EQ(Bind(rx, 140), 0);
    ASSERT_EQ(Bind(tx, 141), 0);
    std::string payload(1400, 'f');
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(SendTo(tx, payload, 140), 0);  // local sends always queue
    ASSERT_TRUE(WaitUntil([&] {
        return host.KernLog().find("dropped due to lack of buffer space") != std::string::npos;
    }));
    EXPECT_NE(host.KernLog().find("<7>kpost: msg from mbox 141 to mbox 140 dropped due to lack of "
                                  "buffer space in receiver"),
              std::string::npos);
    std::string row = Row(140);
    unsigned long readq = std::stoul(row.substr(row.find("readqlen: ") + 10));
    EXPECT_LE(readq, (unsigned long)KPOST_SOCKET_RCVBUF);
    EXPECT_GT(readq, 1000000ul);
}

// Several senders at once to one reader that does not read until they are done: its
// descriptor fills, the rest waits in the kernel socket, and once it reads, every
// datagram arrives once, each sender's in the order sent.
TEST_F(Kpost, ConcurrentSendersThroughAFullDescriptorKeepEachSendersOrder) {
    constexpr int kSenders = 4, kEach = 600;
    int rx = Socket();
    ASSERT_EQ(Bind(rx, 170), 0);
    std::vector<int> tx;
    for (int i = 0; i < kSenders; ++i) {
        tx.push_back(Socket());
        ASSERT_EQ(Bind(tx.back(), (int16_t)(171 + i)), 0);
    }
    std::vector<std::thread> senders;
    std::atomic<int> failed{0};
    for (int i = 0; i < kSenders; ++i) {
        senders.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n) {
                if (SendTo(tx[i], std::to_string(n), 170) != 0)
                    failed++;
            }
        });
    }
    for (auto& t : senders)
        t.join();
    ASSERT_EQ(failed.load(), 0);
    std::vector<int> next(kSenders, 0);
    int got = 0;
    pollfd p = {rx, POLLIN, 0};
    while (got < kSenders * kEach && poll(&p, 1, 5000) == 1) {
        char buf[64];
        sockaddr_quor_kpost from{};
        socklen_t flen = sizeof from;
        ssize_t n = recvfrom(rx, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        ASSERT_GT(n, 0);
        buf[n] = 0;
        int sender = from.smk_mailbox - 171;
        ASSERT_TRUE(sender >= 0 && sender < kSenders) << from.smk_mailbox;
        ASSERT_EQ(atoi(buf), next[sender]) << "sender " << sender;
        ++next[sender];
        ++got;
    }
    EXPECT_EQ(got, kSenders * kEach);
    char extra[8];
    EXPECT_EQ(recv(rx, extra, sizeof extra, MSG_DONTWAIT), -1);  // nothing twice
}

// A host that stops (one SIGTERM) ends its sockets before it unloads; a killed host
// ends them too.  Either way a socket gives the datagrams delivered before, then
// EHOSTDOWN on every call, at once, and closes without waiting.
TEST_F(Kpost, SocketsReportTheHostGone) {
    for (int sig : {SIGTERM, SIGKILL}) {
        if (sig == SIGKILL) {
            ASSERT_TRUE(host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"}));
        }
        int s = Socket();
        ASSERT_EQ(Bind(s, 150), 0) << sig;
        ASSERT_EQ(SendTo(s, "before", 150), 0) << sig;
        ASSERT_TRUE(WaitUntil([&] {
            pollfd p = {s, POLLIN, 0};
            return poll(&p, 1, 0) == 1;
        }));
        kill(host.pid(), sig);
        ASSERT_TRUE(host.WaitExit(5000)) << sig;
        if (sig == SIGTERM) {
            EXPECT_TRUE(WIFEXITED(host.status()) && WEXITSTATUS(host.status()) == 0);
            EXPECT_EQ(host.KernLog().find("in use"), std::string::npos) << host.KernLog();
        }
        char buf[64];
        sockaddr_quor_kpost from{};
        socklen_t flen = sizeof from;
        EXPECT_EQ(recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen), 6)
            << sig;
        EXPECT_EQ(recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen), -1);
        EXPECT_EQ(errno, EHOSTDOWN) << sig;
        EXPECT_EQ(recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr), -1);
        EXPECT_EQ(errno, EHOSTDOWN) << sig;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(SendTo(s, "after", 150), EHOSTDOWN) << sig;
        }
        sockaddr_quor_kpost self{};
        socklen_t slen = sizeof self;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&self), &slen), -1);
        EXPECT_EQ(errno, EHOSTDOWN) << sig;
        Close(s);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << sig;
        // No kernel host: the family is not there.
        EXPECT_EQ(socket(AF_QUOR_KPOST, SOCK_DGRAM, 0), -1);
    }
}

// A process killed with SIGKILL holds no mailbox once it is reaped, as in a kernel, even
// when the host's thread of its socket has not yet seen the hang-up (here it is held
// stopped): a daemon restarted at once opens its mailbox again.
TEST_F(Kpost, AKilledProcessesMailboxIsFreeAtOnce) {
    std::set<pid_t> before = Threads(host.pid());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int s = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
        sockaddr_quor_kpost a = Addr(0, 0, 120);
        char ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (write(ready[1], &ok, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    // The child and the held threads go whatever the outcome.
    std::vector<pid_t> held;
    struct Cleanup {
        pid_t& child;
        std::vector<pid_t>& held;
        ~Cleanup() {
            for (pid_t t : held)
                ptrace(PTRACE_DETACH, t, nullptr, nullptr);
            if (child > 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
    } cleanup{child, held};
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_TRUE(ok);
    // The socket's thread is one of the host's new threads, waiting in poll (holding
    // nothing then): each such thread is held by ptrace, which stops that thread alone.
    auto waiting = [&](pid_t t) {
        return ReadFile("/proc/" + std::to_string(host.pid()) + "/task/" + std::to_string(t) +
                        "/wchan") == "do_sys_poll";
    };
    std::vector<pid_t> polling;
    ASSERT_TRUE(WaitUntil([&] {
        polling.clear();
        for (pid_t t : Threads(host.pid()))
            if (!before.count(t) && waiting(t))
                polling.push_back(t);
        return !polling.empty();
    }));
    for (pid_t t : polling) {
        ASSERT_EQ(ptrace(PTRACE_SEIZE, t, nullptr, nullptr), 0) << strerror(errno);
        held.push_back(t);
        ASSERT_EQ(ptrace(PTRACE_INTERRUPT, t, nullptr, nullptr), 0) << strerror(errno);
        int st = 0;
        ASSERT_EQ(waitpid(t, &st, __WALL), t);
    }
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    child = -1;

    int s = Socket();
    int bound = Bind(s, 120);
    for (pid_t t : held)
        ptrace(PTRACE_DETACH, t, nullptr, nullptr);
    held.clear();
    EXPECT_EQ(bound, 0) << strerror(bound);
    EXPECT_NE(Row(120).find("socket"), std::string::npos) << Row(120);
    // A live holder still keeps its mailbox.
    EXPECT_EQ(Bind(Socket(), 120), EADDRINUSE);
}

}  // namespace
