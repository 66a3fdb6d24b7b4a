// Round trip of a 100-byte message between two nodes (two kernel hosts in two network
// namespaces joined by a veth pair): through mailboxes over the UDP transport, and as a
// plain UDP echo between the same namespaces, side by side in one run.  The echo at the
// far end is a process in both cases.  The median of the pairs' ratios is checked (at
// most 2 times) with the spread of the raw echo's runs beside it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../node_bench.h"
#include "comm/kpost.h"
#include "node_fixture.h"
#include "util/quor_root.h"

namespace {

constexpr size_t kPayload = 100;
constexpr int16_t kEchoMbx = 100, kClientMbx = 101;
constexpr uint16_t kUdpEchoPort = 7000;

QuorTest::Node* g_a = nullptr;  // 1/1, 10.0.0.1: the client end (this process)
QuorTest::Node* g_b = nullptr;  // 3/7, 10.0.0.2: the echo processes

// The echo processes (this program again, started inside node b).
int MailboxEcho() {
    quor_root_reload();
    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    sockaddr_quor_kpost me{};
    me.smk_family = AF_QUOR_KPOST;
    me.smk_mailbox = kEchoMbx;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0)
        return 1;
    char buf[2048];
    for (;;) {
        sockaddr_quor_kpost from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return 0;
        sendto(fd, buf, (size_t)n, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

int UdpEcho() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_port = htons(kUdpEchoPort);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0)
        return 1;
    char buf[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return 0;
        sendto(fd, buf, (size_t)n, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

void MailboxRoundTrip(benchmark::State& state) {
    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    sockaddr_quor_kpost me{}, to{};
    me.smk_family = to.smk_family = AF_QUOR_KPOST;
    me.smk_mailbox = kClientMbx;
    to.smk_node = 3;
    to.smk_node_instance = 7;
    to.smk_mailbox = kEchoMbx;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
        state.SkipWithError("mailbox");
        return;
    }
    std::string payload(kPayload, 'm');
    char buf[2048];
    for (auto _ : state) {
        sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (recv(fd, buf, sizeof buf, 0) <= 0) {
            state.SkipWithError("no answer");
            break;
        }
    }
    close(fd);
}

void RawUdpRoundTrip(benchmark::State& state) {
    int fd = g_a->NetSocket(AF_INET, SOCK_DGRAM);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kUdpEchoPort);
    inet_pton(AF_INET, "10.0.0.2", &to.sin_addr);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        state.SkipWithError("udp socket");
        return;
    }
    std::string payload(kPayload, 'u');
    char buf[2048];
    for (auto _ : state) {
        send(fd, payload.data(), payload.size(), 0);
        if (recv(fd, buf, sizeof buf, 0) <= 0) {
            state.SkipWithError("no answer");
            break;
        }
    }
    close(fd);
}

// A round trip measured while this program keeps one thread busy per processor, as a
// parallel build would: the kernel hosts' threads then find no processor to spare.
void Busy(benchmark::State& state, void (*roundTrip)(benchmark::State&)) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> hogs;
    cpu_set_t set;
    CPU_ZERO(&set);
    int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    for (int i = 0; i < processors; ++i)
        hogs.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    roundTrip(state);
    stop = true;
    for (auto& h : hogs)
        h.join();
}

bool Setup(const std::string& self) {
    g_a = new QuorTest::Node();
    g_b = new QuorTest::Node();
    QuorTest::Node::Options oa, ob;
    ob.node = 3;
    ob.instance = 7;
    if (!g_a->Start(oa) || !g_b->Start(ob) ||
        !QuorTest::Node::Connect(*g_a, "10.0.0.1/24", *g_b, "10.0.0.2/24"))
        return false;
    std::string out;
    if (g_a->Run({"/bin/sh", "-c",
                  "echo 'add 3 7 0 10.0.0.2' > " + g_a->Path("/proc/quor/kpost/rt_config")},
                 &out) != 0 ||
        g_b->Run({"/bin/sh", "-c",
                  "echo 'add 1 1 0 10.0.0.1' > " + g_b->Path("/proc/quor/kpost/rt_config")},
                 &out) != 0)
        return false;
    if (!g_b->StartDaemon("mbxecho", {self, "--mailbox-echo"}, g_b->MailboxReady(kEchoMbx)) ||
        !g_b->StartDaemon("udpecho", {self, "--udp-echo"}, [] { return true; }))
        return false;
    setenv("QUOR_ROOT", g_a->root().c_str(), 1);
    quor_root_reload();
    usleep(100000);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--mailbox-echo") == 0)
        return MailboxEcho();
    if (argc == 2 && strcmp(argv[1], "--udp-echo") == 0)
        return UdpEcho();
    std::string self = QuorBench::NodeBenchSelf(QUOR_BENCH_BUILD_DIR);
    if (self.empty())
        return 1;
    QuorBench::Args args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    QuorBench::Targets t("transport_bench");
    if (!Setup(self)) {
        fprintf(stderr, "transport_bench: the two nodes did not come up\n");
        t.NotMeasured("mailbox round trip between two nodes, against raw UDP");
        delete g_a;
        delete g_b;
        return 1;
    }
    // Alternate the kinds so that load on the machine falls on both alike.
    // Eleven pairs, each compared within itself: one slow moment of the machine falls into
    // one pair, not into the figure.
    for (int i = 0; i < 11; ++i) {
        benchmark::RegisterBenchmark("RawUdpRoundTrip", RawUdpRoundTrip)
            ->MinTime(0.2)
            ->UseRealTime();
        benchmark::RegisterBenchmark("MailboxRoundTrip", MailboxRoundTrip)
            ->MinTime(0.2)
            ->UseRealTime();
    }
    // Then three pairs beside a busy machine, reported only.
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("RawUdpRoundTripBusy", Busy, RawUdpRoundTrip)
            ->MinTime(0.2)
            ->UseRealTime();
        benchmark::RegisterBenchmark("MailboxRoundTripBusy", Busy, MailboxRoundTrip)
            ->MinTime(0.2)
            ->UseRealTime();
    }
    QuorBench::MedianReporter collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double raw = collector.Median("RawUdpRoundTrip");
    double mbx = collector.Median("MailboxRoundTrip");
    printf("median round trip between two nodes: raw UDP %.0f ns, mailbox over UDP %.0f ns\n", raw,
           mbx);
    double rawBusy = collector.Median("RawUdpRoundTripBusy");
    double mbxBusy = collector.Median("MailboxRoundTripBusy");
    printf("beside one busy thread per processor: raw UDP %.0f ns, mailbox over UDP %.0f ns\n",
           rawBusy, mbxBusy);
    // Each mailbox run over the raw run just before it: the machine's load, which moves the
    // raw round trip by a quarter from one run to the next, falls on both alike.
    t.Check("mailbox round trip between two nodes, against raw UDP",
            collector.PairedRatio("MailboxRoundTrip", "RawUdpRoundTrip"), QuorBench::Goal::kAtMost,
            2, "x", QuorBench::Targets::Spread(collector.Times("RawUdpRoundTrip")));
    t.Report("the same beside one busy thread per processor", mbxBusy / rawBusy, "x");
    delete g_b;
    delete g_a;
    benchmark::Shutdown();
    return t.ExitCode();
}
