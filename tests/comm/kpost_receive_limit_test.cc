// The receive limit of a mailbox socket counts every byte its process has not read yet,
// the bytes already handed to the process's descriptor included: a receiver that stops
// reading is refused at the limit (rx errors, the "dropped due to lack of buffer space"
// line), and once it reads, the room comes back.  Senders can ask how much room a local
// mailbox has left.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "../harness/khost_fixture.h"
#include "comm/kpost.h"
#include "util/quor_root.h"

using QuorTest::KernelHost;
using QuorTest::ProcessStopped;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

namespace {

constexpr int kReader = 160, kWriter = 161;
constexpr int kSize = 30000, kCount = 100;

sockaddr_quor_kpost Addr(int16_t mbx) {
    sockaddr_quor_kpost a{};
    a.smk_family = AF_QUOR_KPOST;
    a.smk_mailbox = mbx;
    return a;
}

struct Counters {
    unsigned long rx = 0, rx_errors = 0, readq = 0;
    bool found = false;
};

class KpostReceiveLimit : public ::testing::Test {
  protected:
    KernelHost host;
    pid_t child = -1;
    int go[2] = {-1, -1}, report[2] = {-1, -1};

    void SetUp() override {
        ASSERT_TRUE(
            host.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1", "kposttest"}));
        setenv("QUOR_ROOT", host.root().c_str(), 1);
        quor_root_reload();
    }
    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        for (int fd : {go[0], go[1], report[0], report[1]})
            if (fd >= 0)
                close(fd);
    }
    Counters Row(int mbx) {
        std::string text = ReadFile(host.Path("/proc/quor/kpost/mailboxes"));
        char key[32];
        snprintf(key, sizeof key, "    1     1 %3d ", mbx);
        Counters c;
        size_t at = text.find(key);
        if (at == std::string::npos)
            return c;
        std::string row = text.substr(at, text.find('\n', at) - at);
        unsigned long tx, txe;
        int node, inst, id;
        c.found = sscanf(row.c_str(), "%d %d %d %lu %lu %lu %lu socket readqlen: %lu", &node, &inst,
                         &id, &c.rx, &c.rx_errors, &tx, &txe, &c.readq) == 8;
        return c;
    }
    // A reader in its own process: binds kReader, says so, and reads nothing until told;
    // then reads until nothing came for a second and reports how many datagrams it got.
    void StartReader() {
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(report), 0);
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int s = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
            sockaddr_quor_kpost a = Addr(kReader);
            int ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 1 : 0;
            if (write(report[1], &ok, sizeof ok) != sizeof ok)
                _exit(1);
            for (;;) {
                char cmd;
                if (read(go[0], &cmd, 1) != 1)
                    _exit(0);
                int got = 0;
                static char buf[65536];
                pollfd p = {s, POLLIN, 0};
                while (poll(&p, 1, 1000) == 1 && recv(s, buf, sizeof buf, 0) > 0)
                    ++got;
                if (write(report[1], &got, sizeof got) != sizeof got)
                    _exit(1);
            }
        }
        int ok = 0;
        ASSERT_EQ(read(report[0], &ok, sizeof ok), (ssize_t)sizeof ok);
        ASSERT_EQ(ok, 1);
    }
    int ReadAll() {
        char cmd = 'r';
        if (write(go[1], &cmd, 1) != 1)
            return -1;
        int got = -1;
        if (read(report[0], &got, sizeof got) != sizeof got)
            return -1;
        return got;
    }
    bool Stopped() { return ProcessStopped(child); }
};

TEST_F(KpostReceiveLimit, AStoppedReaderIsRefusedAtTheLimitAndGetsItsRoomBackByReading) {
    ASSERT_NO_FATAL_FAILURE(StartReader());
    int tx = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    ASSERT_GE(tx, 0);
    sockaddr_quor_kpost self = Addr(kWriter);
    ASSERT_EQ(bind(tx, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
    EXPECT_EQ(ioctl(tx, KPOST_IOCTL_MAILBOX_ROOM, kReader), KPOST_SOCKET_RCVBUF);

    ASSERT_EQ(kill(child, SIGSTOP), 0);
    ASSERT_TRUE(WaitUntil([&] { return Stopped(); }));
    std::string payload(kSize, 'p');
    sockaddr_quor_kpost to = Addr(kReader);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(sendto(tx, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to),
                  0);  // a local send is taken at once; the receiver refuses it later
    ASSERT_TRUE(WaitUntil([&] { return Row(kReader).rx == (unsigned long)kCount; }))
        << ReadFile(host.Path("/proc/quor/kpost/mailboxes"));
    Counters full = Row(kReader);
    ASSERT_TRUE(full.found);
    // About 51 datagrams of 30,000 bytes fit in 1,536,000 bytes; the rest are refused.
    unsigned long accepted = kCount - full.rx_errors;
    EXPECT_GE(accepted, 40ul) << full.rx_errors;
    EXPECT_LE(accepted, 52ul) << full.rx_errors;
    // What the reader holds unread is shown as its queue: near the limit, not past it by
    // more than one datagram.
    EXPECT_GT(full.readq, (unsigned long)KPOST_SOCKET_RCVBUF - 2 * kSize) << full.readq;
    EXPECT_LT(full.readq, (unsigned long)KPOST_SOCKET_RCVBUF + kSize) << full.readq;
    EXPECT_LT(ioctl(tx, KPOST_IOCTL_MAILBOX_ROOM, kReader), kSize + 1024);
    EXPECT_TRUE(WaitUntil([&] {
        return host.KernLog().find(
                   "kpost: msg from mbox 161 to mbox 160 dropped due to lack of "
                   "buffer space in receiver") != std::string::npos;
    })) << host.KernLog();

    // Reading gives the room back: the reader gets exactly what was accepted, and then
    // takes a whole second round.
    ASSERT_EQ(kill(child, SIGCONT), 0);
    EXPECT_EQ(ReadAll(), (int)accepted);
    EXPECT_TRUE(WaitUntil([&] {
        return ioctl(tx, KPOST_IOCTL_MAILBOX_ROOM, kReader) == KPOST_SOCKET_RCVBUF;
    })) << ioctl(tx, KPOST_IOCTL_MAILBOX_ROOM, kReader);
    EXPECT_EQ(Row(kReader).readq, 0ul);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(sendto(tx, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof to),
                  0);
    EXPECT_EQ(ReadAll(), 30);
    EXPECT_EQ(Row(kReader).rx_errors, full.rx_errors);
    close(tx);
}

// The room asked for: a mailbox of kernel code keeps no queue (no limit); one nobody holds
// is an error.
TEST_F(KpostReceiveLimit, RoomOfKernelAndAbsentMailboxes) {
    int s = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_quor_kpost self = Addr(kWriter);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
    EXPECT_EQ(ioctl(s, KPOST_IOCTL_MAILBOX_ROOM, 201), INT_MAX);  // the test module's echo
    EXPECT_EQ(ioctl(s, KPOST_IOCTL_MAILBOX_ROOM, 999), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(ioctl(s, KPOST_IOCTL_MAILBOX_ROOM, kWriter), KPOST_SOCKET_RCVBUF);
    close(s);
}

}  // namespace
