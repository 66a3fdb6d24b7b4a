// Round trip of one datagram between two processes through a kernel host:
//   RawRoundTrip    plain family-30 sockets at both ends (the transport's own cost);
//   UcommRoundTrip  a UcommMailBox at both ends: SendMsg and RecvMsg here, the peer's
//                   service thread and receive callback echoing with SendMsg;
//   UcommCallbackRoundTrip  as before, but the answer reaches this process through its
//                   own service thread and a receive callback (a hand-over to the
//                   benchmark thread included).
// After the runs the ratio of the mailbox round trips to the plain one is printed.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "../../tests/harness/daemon_fixture.h"
#include "../../tests/harness/khost_fixture.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "comm/UcommMailBox.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

constexpr int16_t kRawEcho = 50, kUcommEcho = 51;
constexpr int16_t kRawClient = 52, kUcommClient = 53, kCallbackClient = 54;
constexpr size_t kPayload = 200;

// The kernel host and the two echo peers, for the whole run.
class Setup {
  public:
    Setup() {
        if (!host_.Start({"knmsmsg", "kpost:g_our_node_instance=1,g_our_node=1"})) {
            fprintf(stderr, "ucomm_bench: kernel host did not start\n");
            exit(1);
        }
        setenv("QUOR_ROOT", host_.root().c_str(), 1);
        quor_root_reload();
        raw_peer_.Start({QuorTest::BuildDir() + "/bin/ucomm_echo_daemon", "--raw", "50"});
        ucomm_peer_.Start({QuorTest::BuildDir() + "/bin/ucomm_echo_daemon", "51"});
        bool up = QuorTest::WaitUntil([&] {
            std::string t = QuorTest::ReadFile(host_.Path("/proc/quor/kpost/mailboxes"));
            return t.find("    1     1  50 ") != std::string::npos &&
                   t.find("    1     1  51 ") != std::string::npos;
        });
        if (!up) {
            fprintf(stderr, "ucomm_bench: echo peers did not start\n");
            exit(1);
        }
    }

  private:
    QuorTest::KernelHost host_;
    QuorTest::Daemon raw_peer_, ucomm_peer_;  // stopped before the host
};

Setup* g_Setup = nullptr;

void RawRoundTrip(benchmark::State& state) {
    int fd = socket(AF_QUOR_KPOST, SOCK_DGRAM, 0);
    sockaddr_quor_kpost me{}, to{};
    me.smk_family = to.smk_family = AF_QUOR_KPOST;
    me.smk_mailbox = kRawClient;
    to.smk_mailbox = kRawEcho;
    if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
        state.SkipWithError("bind");
        return;
    }
    std::string out(kPayload, 'r');
    char in[1400];
    for (auto _ : state) {
        sendto(fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        sockaddr_quor_kpost from{};
        socklen_t flen = sizeof from;
        ssize_t n = recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &flen);
        benchmark::DoNotOptimize(n);
    }
    close(fd);
}

void UcommRoundTrip(benchmark::State& state) {
    auto* box = new UcommMailBox(kUcommClient, UCOMM_LOW, 0u);
    if (box->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) != 0) {
        state.SkipWithError("activate");
        delete box;
        return;
    }
    const Options_t options = {UCOMM_UNRELIABLE, 0, false};
    UcommMailBoxMsg out(UCOMM_RCV_MSG_SIZE);
    std::string payload(kPayload, 'u');
    out.SetMsgData(payload.data(), (uint32_t)payload.size());
    UcommMailBoxMsg in(UCOMM_RCV_MSG_SIZE);
    UcommMailBoxMsg* pin = &in;
    for (auto _ : state) {
        box->SendMsg(0, 0, kUcommEcho, &out, &options, false);
        int16_t node, inst, from;
        box->RecvMsg(&node, &inst, &from, &pin);
        benchmark::DoNotOptimize(in.GetDataLen());
    }
    delete box;
}

struct Reply {
    std::mutex mutex;
    std::condition_variable cond;
    UcommMailBoxMsg* msg = nullptr;
    static void Receive(void* arg, int16_t, int16_t, int16_t, int16_t, UcommMailBoxMsg* msg) {
        auto* self = static_cast<Reply*>(arg);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->msg = msg;
        }
        self->cond.notify_one();
    }
    UcommMailBoxMsg* Take() {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [&] { return msg != nullptr; });
        UcommMailBoxMsg* m = msg;
        msg = nullptr;
        return m;
    }
};

void UcommCallbackRoundTrip(benchmark::State& state) {
    Reply reply;
    CommRcvCallBackFunc rcv;
    rcv.m_pRcvFunc = Reply::Receive;
    rcv.m_arg = &reply;
    auto* box = new UcommMailBox(kCallbackClient, UCOMM_LOW, &rcv, nullptr);
    if (box->ActivateMailBox(SERVICE_THREAD_MODE, MB_RD_WR) != 0) {
        state.SkipWithError("activate");
        delete box;
        return;
    }
    const Options_t options = {UCOMM_UNRELIABLE, 0, false};
    UcommMailBoxMsg out(UCOMM_RCV_MSG_SIZE);
    std::string payload(kPayload, 'c');
    out.SetMsgData(payload.data(), (uint32_t)payload.size());
    for (auto _ : state) {
        box->SendMsg(0, 0, kUcommEcho, &out, &options, false);
        delete reply.Take();
    }
    delete box;
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    QuorBench::Args args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    g_Setup = new Setup();
    // Alternate the kinds so that load on the machine falls on all of them alike.
    for (int i = 0; i < 7; ++i) {
        benchmark::RegisterBenchmark("RawRoundTrip", RawRoundTrip)->MinTime(0.3)->UseRealTime();
        benchmark::RegisterBenchmark("UcommRoundTrip", UcommRoundTrip)->MinTime(0.3)->UseRealTime();
        benchmark::RegisterBenchmark("UcommCallbackRoundTrip", UcommCallbackRoundTrip)
            ->MinTime(0.3)
            ->UseRealTime();
    }
    QuorBench::MedianReporter collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double raw = collector.Median("RawRoundTrip");
    double ucomm = collector.Median("UcommRoundTrip");
    double callback = collector.Median("UcommCallbackRoundTrip");
    printf(
        "median round trip: raw %.0f ns, UcommMailBox %.0f ns, with callback at this end %.0f ns\n",
        raw, ucomm, callback);
    QuorBench::Targets t("ucomm_bench");
    t.Check("UcommMailBox round trip, against plain family-30 sockets", ucomm / raw,
            QuorBench::Goal::kAtMost, 1.2, "x");
    t.Report("UcommMailBox round trip with a callback, against plain sockets", callback / raw, "x");
    delete g_Setup;
    benchmark::Shutdown();
    return t.ExitCode();
}
