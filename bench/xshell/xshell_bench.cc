// Form reads through the XML CLI daemon, against the test agent of bench/agent and its
// one-record class 5 (the QoS settings), side by side in one run:
//   BM_MailboxGet       - the yardstick: a GET of class 5 from a mailbox of this process
//                         and its answer, one at a time;
//   BM_XShellFormRead/1 - one client of xshell's socket reading the qos_vars form, one
//                         read at a time (the request, the agent's answer, the XML);
//   BM_XShellFormRead/8 - eight clients at once, each reading one at a time;
//   BM_MailboxGetWindow8 - (reported) GETs of class 5 with 8 in flight from one mailbox:
//                         what the agent itself gains from overlapping requests;
//   BM_XShellFormReadBesideStalled - one client's reads beside six clients that asked for
//                         1,000 reads each and read none of the answers (their sockets hold about
//                         400).
// Targets: one client's read at most 2 x the mailbox GET; eight clients together at least
// 4 x one client's rate (the daemon serves the others while one waits for the agent); one
// client beside the six stalled ones at most 1.5 x one client alone.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/agent/agent_fixture.h"

#include "../agent_bench_node.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../stalled_clients.h"
#include "../xshell_session.h"

namespace {

using QuorTest::AgentNode;
using QuorTest::Client;
using QuorTest::Message;
using QuorTest::Process;
using QuorTest::Reply;

constexpr uint32_t kQosVars = 5;
constexpr int kReadsPerClient = 40;  // per client and iteration

struct Node {
    AgentNode node;
    Process xshell;
    std::unique_ptr<Client> client;
    bool up = false;
    Node() {
        up = node.StartHost() && node.StartAgent(1000) && StartXShell();
        if (up)
            client = std::make_unique<Client>(43);
        up = up && client->bound();
        if (!up)
            fprintf(stderr, "xshell_bench: the node did not start\n%s%s", node.Stderr().c_str(),
                    QuorTest::ReadFile(node.Path("/xshell.err")).c_str());
    }
    ~Node() { xshell.Term(); }
    std::string Socket() const { return node.Path("/opt/quor/var/run/xshell-pipe/pipe"); }
    // build/lib's libQpapi where the daemon loads it, then the daemon.
    bool StartXShell() {
        std::string dir = node.Path("/opt/quor/lib");
        std::string dirs = "mkdir -p '" + dir + "' '" + node.Path("/opt/wlan/var/run") + "' '" +
                           node.Path("/opt/quor/var/run") + "'";
        if (system(dirs.c_str()) != 0 ||
            symlink((QuorTest::BuildDir() + "/lib/libQpapi.so").c_str(),
                    (dir + "/libQpapi.so").c_str()) != 0)
            return false;
        if (!xshell.Start({node.Bin("xshell")}, {}, node.Path("/xshell.err")))
            return false;
        std::string pidfile = node.Path("/opt/wlan/var/run/xshell.pid");
        return QuorTest::WaitUntil([&] {
                   return xshell.Exited() || (!QuorTest::ReadFile(pidfile).empty() &&
                                              access(Socket().c_str(), F_OK) == 0);
               }) &&
               !xshell.Exited();
    }
};

Node& TheNode() {
    static Node n;
    return n;
}

void BM_MailboxGet(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the node did not start");
        return;
    }
    std::string get = Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 2);
    Reply r;
    for (auto _ : state) {
        if (!n.client->SendBytes(get) || !n.client->Recv(r, 5000) ||
            r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
    }
}

// GETs with 8 in flight from one mailbox: how much the agent itself gains from requests
// that overlap, beside the eight xshell clients.
void BM_MailboxGetWindow8(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the node did not start");
        return;
    }
    std::string get = Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 4);
    QuorBench::KeepInFlight<Reply>(state, *n.client, get, 8);
}

// Every iteration: each client makes kReadsPerClient reads, one at a time, all clients at
// once; the figure is the time per read of one client (real time / kReadsPerClient).
void BM_XShellFormRead(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the node did not start");
        return;
    }
    size_t clients = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<QuorBench::XShellSession>> sessions;
    for (size_t i = 0; i < clients; ++i) {
        sessions.push_back(std::make_unique<QuorBench::XShellSession>());
        if (!sessions.back()->Open(n.Socket())) {
            state.SkipWithError("a client could not open its session");
            return;
        }
    }
    std::atomic<bool> failed{false};
    auto run = [&](QuorBench::XShellSession* s) {
        for (int k = 0; k < kReadsPerClient && !failed; ++k)
            if (!s->ReadForm("qos_vars", "QosMaxCallsPerAp"))
                failed = true;
    };
    for (auto _ : state) {
        if (clients == 1) {
            run(sessions[0].get());
        } else {
            std::vector<std::thread> threads;
            for (auto& s : sessions)
                threads.emplace_back(run, s.get());
            for (auto& t : threads)
                t.join();
        }
        if (failed) {
            state.SkipWithError("a form read was not answered");
            return;
        }
    }
    state.counters["reads_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kReadsPerClient * static_cast<double>(clients),
        benchmark::Counter::kIsRate);
}

// One client's reads, one at a time, beside six clients whose sockets are full of answers
// they do not read; the six are made anew for each run (the daemon closes a client that
// reads nothing for 5 s).
void BM_XShellFormReadBesideStalled(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the node did not start");
        return;
    }
    QuorBench::XShellSession probe;
    if (!probe.Open(n.Socket())) {
        state.SkipWithError("the client could not open its session");
        return;
    }
    std::string reads = "<Session>";
    for (int i = 1; i <= 1000; ++i)
        reads += "<Transaction id=\"" + std::to_string(i) +
                 "\"><Form name=\"qos_vars\" action=\"read\"/></Transaction>";
    QuorBench::StalledClients stalled;
    size_t least = 0;
    if (!stalled.Open(n.Socket(), 6, reads) || !stalled.WaitFull(80000, 4000, &least)) {
        state.SkipWithError(
            ("the stalled clients' sockets did not fill: " + std::to_string(least) + " bytes")
                .c_str());
        return;
    }
    // The agent answers the stalled clients' reads first: the probe is timed once it has.
    auto warm = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < warm)
        if (!probe.ReadForm("qos_vars", "QosMaxCallsPerAp")) {
            state.SkipWithError("a form read was not answered");
            return;
        }
    for (auto _ : state) {
        for (int k = 0; k < kReadsPerClient; ++k)
            if (!probe.ReadForm("qos_vars", "QosMaxCallsPerAp")) {
                state.SkipWithError("a form read was not answered");
                return;
            }
    }
}

// Alternated, so that load on the machine falls on all of them alike; each run short, the
// ratios taken within each round and their medians compared.
void Register() {
    for (int i = 0; i < 7; ++i) {
        benchmark::RegisterBenchmark("BM_MailboxGet", BM_MailboxGet)->MinTime(0.2)->UseRealTime();
        benchmark::RegisterBenchmark("BM_MailboxGetWindow8", BM_MailboxGetWindow8)
            ->MinTime(0.2)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_XShellFormRead", BM_XShellFormRead)
            ->Arg(1)
            ->MinTime(0.2)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_XShellFormRead", BM_XShellFormRead)
            ->Arg(8)
            ->MinTime(0.2)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_XShellFormReadBesideStalled",
                                     BM_XShellFormReadBesideStalled)
            ->MinTime(0.2)
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The daemon loads build/lib's libQpapi through a link under the node's root.
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    Register();
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("xshell_bench");
    // Each ratio is the median of the ratios within the rounds.
    t.Check("form read through xshell, one at a time, against a mailbox GET",
            runs.PairedRatio("BM_XShellFormRead/1", "BM_MailboxGet") / kReadsPerClient,
            Goal::kAtMost, 2, "x");
    t.Check("form reads of 8 clients at once, rate against one client's",
            runs.PairedCounterRatio("BM_XShellFormRead/8", "BM_XShellFormRead/1", "reads_per_s"),
            Goal::kAtLeast, 4, "x");
    t.Check("form read of one client beside 6 stalled clients, against one client alone",
            runs.PairedRatio("BM_XShellFormReadBesideStalled", "BM_XShellFormRead/1"),
            Goal::kAtMost, 1.5, "x");
    t.Report("form read through xshell, one client",
             runs.Counter("BM_XShellFormRead/1", "reads_per_s"), "/s");
    t.Report("form reads of 8 clients at once", runs.Counter("BM_XShellFormRead/8", "reads_per_s"),
             "/s");
    t.Report("mailbox GETs with 8 in flight, rate against one at a time",
             runs.PairedRatio("BM_MailboxGet", "BM_MailboxGetWindow8"), "x");
    return t.ExitCode();
}
