// Mailbox datagrams through the kernel host against raw Unix sockets, in alternating
// rounds: the round trip of a 100-byte echo and the one-way rate of 100-byte datagrams.
#include <benchmark/benchmark.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "comm/kpost.h"
#include "util/quor_root.h"

extern char** environ;

namespace {

constexpr size_t kPayload = 100;
pid_t g_khost = -1;
std::string g_root;

sockaddr_quor_kpost Addr(int16_t mbx) {
    sockaddr_quor_kpost a{};
    a.smk_family = AF_QUOR_KPOST;
    a.smk_mailbox = mbx;
    return a;
}

int Mailbox(int16_t id) {
    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    sockaddr_quor_kpost a = Addr(id);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        perror("mailbox");
        exit(1);
    }
    return fd;
}

// Echoes every datagram on a mailbox back to its sender until "stop" arrives.
void MailboxEcho(int fd) {
    char buf[2048];
    for (;;) {
        sockaddr_quor_kpost from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0 || (n == 4 && memcmp(buf, "stop", 4) == 0))
            return;
        sendto(fd, buf, (size_t)n, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

void BM_MailboxRoundTrip(benchmark::State& state) {
    int echo = Mailbox(16500), client = Mailbox(16501);
    std::thread t(MailboxEcho, echo);
    sockaddr_quor_kpost to = Addr(16500);
    char msg[kPayload] = {1}, buf[2048];
    for (auto _ : state) {
        sendto(client, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sockaddr_quor_kpost from{};
        socklen_t len = sizeof from;
        if (recvfrom(client, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) !=
            (ssize_t)kPayload)
            state.SkipWithError("short echo");
    }
    sendto(client, "stop", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    t.join();
    close(client);
    close(echo);
}

void BM_UnixSeqpacketRoundTrip(benchmark::State& state) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv);
    std::thread t([fd = sv[1]] {
        char buf[2048];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
            send(fd, buf, (size_t)n, 0);
    });
    char msg[kPayload] = {1}, buf[2048];
    for (auto _ : state) {
        send(sv[0], msg, sizeof msg, 0);
        if (recv(sv[0], buf, sizeof buf, 0) != (ssize_t)kPayload)
            state.SkipWithError("short echo");
    }
    shutdown(sv[0], SHUT_RDWR);
    t.join();
    close(sv[0]);
    close(sv[1]);
}

// One-way: the sender keeps at most a window of datagrams ahead of the receiver, so
// nothing is dropped and the figure is the sustained delivery rate.
constexpr long kWindow = 256;

template <typename Recv>
void Drain(std::atomic<long>& received, std::atomic<bool>& done, Recv recv_one) {
    while (!done.load()) {
        if (recv_one())
            received++;
    }
}

void BM_MailboxOneWay(benchmark::State& state) {
    int rx = Mailbox(16502), tx = Mailbox(16503);
    std::atomic<long> received{0};
    std::atomic<bool> done{false};
    std::thread t([&] {
        char buf[2048];
        Drain(received, done, [&] {
            sockaddr_quor_kpost from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(rx, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            return n == (ssize_t)kPayload;
        });
    });
    sockaddr_quor_kpost to = Addr(16502);
    char msg[kPayload] = {2};
    long sent = 0;
    for (auto _ : state) {
        while (sent - received.load() >= kWindow)
            std::this_thread::yield();
        sendto(tx, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sent++;
    }
    while (received.load() < sent)
        std::this_thread::yield();
    state.SetItemsProcessed(sent);
    done = true;
    sendto(tx, "stop", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    t.join();
    close(tx);
    close(rx);
}

void BM_UnixDgramOneWay(benchmark::State& state) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_DGRAM, 0, sv);
    std::atomic<long> received{0};
    std::atomic<bool> done{false};
    std::thread t([&] {
        char buf[2048];
        Drain(received, done, [&] { return recv(sv[1], buf, sizeof buf, 0) == (ssize_t)kPayload; });
    });
    char msg[kPayload] = {2};
    long sent = 0;
    for (auto _ : state) {
        while (sent - received.load() >= kWindow)
            std::this_thread::yield();
        send(sv[0], msg, sizeof msg, 0);
        sent++;
    }
    while (received.load() < sent)
        std::this_thread::yield();
    state.SetItemsProcessed(sent);
    done = true;
    send(sv[0], "stop", 4, 0);
    t.join();
    close(sv[0]);
    close(sv[1]);
}

// One call to the kernel host and back, without a datagram (the floor of a send).
void BM_MailboxHostCall(benchmark::State& state) {
    int fd = Mailbox(16504);
    sockaddr_quor_kpost name{};
    for (auto _ : state) {
        socklen_t len = sizeof name;
        getsockname(fd, reinterpret_cast<sockaddr*>(&name), &len);
    }
    close(fd);
}

// Each figure and its yardstick run in turn, in short runs over seven rounds, and each
// ratio is the median of the ratios within the rounds: a burst of other work on the
// machine falls on both sides of one round, not on one side of the whole figure.
constexpr int kRounds = 7;
constexpr double kRoundSeconds = 0.2;

void Register() {
    benchmark::RegisterBenchmark("BM_MailboxHostCall", BM_MailboxHostCall)->UseRealTime();
    for (int i = 0; i < kRounds; ++i) {
        struct Run {
            const char* name;
            void (*fn)(benchmark::State&);
        };
        for (const Run& r : {Run{"BM_MailboxRoundTrip", BM_MailboxRoundTrip},
                             Run{"BM_UnixSeqpacketRoundTrip", BM_UnixSeqpacketRoundTrip},
                             Run{"BM_MailboxOneWay", BM_MailboxOneWay},
                             Run{"BM_UnixDgramOneWay", BM_UnixDgramOneWay}})
            benchmark::RegisterBenchmark(r.name, r.fn)->MinTime(kRoundSeconds)->UseRealTime();
    }
}

bool StartHost() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return false;
    exe[n] = 0;
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    char tmpl[] = "/tmp/quor-bench.XXXXXX";
    g_root = mkdtemp(tmpl);
    std::string khost = dir + "/khost";
    const char* argv[] = {khost.c_str(),
                          "--root",
                          g_root.c_str(),
                          "knmsmsg",
                          "kpost:g_our_node_instance=1,g_our_node=1",
                          nullptr};
    if (posix_spawn(&g_khost, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    for (int i = 0; i < 500; ++i) {
        if (access((g_root + "/var/run/khost.pid").c_str(), F_OK) == 0)
            break;
        usleep(10000);
    }
    setenv("QUOR_ROOT", g_root.c_str(), 1);
    quor_root_reload();
    return access((g_root + "/var/run/khost.pid").c_str(), F_OK) == 0;
}

void StopHost() {
    if (g_khost > 0) {
        kill(g_khost, SIGTERM);
        int st;
        for (int i = 0; i < 500 && waitpid(g_khost, &st, WNOHANG) == 0; ++i)
            usleep(10000);
        kill(g_khost, SIGKILL);
        waitpid(g_khost, &st, 0);
    }
    umount2((g_root + "/proc").c_str(), MNT_DETACH);
    std::string cmd = "rm -rf '" + g_root + "'";
    if (system(cmd.c_str()) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartHost()) {
        fprintf(stderr, "kpost_bench: the kernel host did not start\n");
        StopHost();
        return 1;
    }
    Register();
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    StopHost();
    using QuorBench::Goal;
    QuorBench::Targets t("kpost_bench");
    t.Check("mailbox round trip, against a raw Unix seqpacket echo",
            runs.PairedRatio("BM_MailboxRoundTrip", "BM_UnixSeqpacketRoundTrip"), Goal::kAtMost, 3,
            "x");
    t.Check("mailbox one-way rate, against raw Unix datagrams",
            100 * runs.PairedRatio("BM_UnixDgramOneWay", "BM_MailboxOneWay"), Goal::kAtLeast, 40,
            "%");
    return t.ExitCode();
}
