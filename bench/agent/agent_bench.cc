// The agent's request round trips through a real kernel host, with its real database file:
//   - a SET of the one-row QoS settings (a durable commit) from a client mailbox, in turn
//     with a plain SQLite one-row durable commit on the same disk (the agent is to reach at
//     least 70 % of the plain rate, the median of five runs, shown with the spread of the
//     plain rate over them);
//   - a GET of that row (at least 20,000 a second; the median of nine runs), one at a time,
//     and with 32 in flight;
//   - a burst of 4,096 GETs sent back to back, every one answered.
// The node lives under a fresh directory below /tmp; the agent is cfgagent with its test
// modules, started as a process.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "../../tests/agent/agent_fixture.h"

#include "../agent_bench_node.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../plain_sqlite.h"

namespace {

using QuorTest::AgentNode;
using QuorTest::Client;
using QuorTest::Message;
using QuorTest::Reply;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kQosVars = 5;

struct Node {
    AgentNode node;
    std::unique_ptr<Client> client;
    bool up = false;
    Node() {
        up = node.StartHost() && node.StartAgent(1000);
        if (up)
            client = std::make_unique<Client>(43);
        up = up && client->bound();
    }
};

Node& TheNode() {
    static Node n;
    return n;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The table the plain connection writes, like the one Nos writes.
constexpr const char* kPlainSchema = "CREATE TABLE IF NOT EXISTS t (m_Port INTEGER);";

bool RoundTrip(Client& c, const std::string& request, uint32_t wantStatus = 0) {
    Reply r;
    return c.SendBytes(request) && c.Recv(r, 5000) &&
           static_cast<uint32_t>(r.hdr.m_OpStatus) == wantStatus;
}

void BM_AgentSetVsPlainCommit(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    static int runs = 0;
    QuorBench::PlainDb plain(n.node.Path("/plain-" + std::to_string(++runs) + ".db"), kPlainSchema);
    double agent = 0, bare = 0;
    uint32_t value = 0;
    for (auto _ : state) {
        _mib_qos_vars_t rec{};
        rec.m_FieldMask = M_QOS_VARS_QosMaxCallsPerAp;
        rec.m_QosMaxCallsPerAp = ++value;
        std::string set = Message(NMS_OPERATION_TYPE_SET_REQUEST, kQosVars, 1, &rec);
        Clock::time_point t0 = Clock::now();
        if (!RoundTrip(*n.client, set)) {
            state.SkipWithError("a SET was not answered SUCCESS");
            return;
        }
        agent += Seconds(t0);
        t0 = Clock::now();
        plain.CommitOneRow(static_cast<int>(value));
        bare += Seconds(t0);
    }
    double it = static_cast<double>(state.iterations());
    state.counters["agent_set_per_s"] = it / agent;
    state.counters["plain_commit_per_s"] = it / bare;
    state.counters["agent_pct_of_plain"] = 100 * bare / agent;
}

void BM_AgentGetRoundTrip(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string get = Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 2);
    for (auto _ : state) {
        if (!RoundTrip(*n.client, get)) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// GETs with 32 in flight: the rate the agent answers at when the transport's latency is
// not paid once per request.
void BM_AgentGetWindow32(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string get = Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 4);
    QuorBench::KeepInFlight<Reply>(state, *n.client, get, 32);
    state.SetItemsProcessed(state.iterations());
}

void BM_AgentBurst4096(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    constexpr int kBurst = 4096;
    std::string get = Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 3);
    int64_t lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i)
            n.client->SendBytes(get);
        int answered = 0;
        Reply r;
        while (answered < kBurst && n.client->Recv(r, 5000))
            ++answered;
        lost += kBurst - answered;
    }
    state.counters["lost"] = static_cast<double>(lost);
    state.SetItemsProcessed(state.iterations() * kBurst);
}

// Five runs, the median of their percentages checked, with the spread of the plain
// commit's rate over them shown beside it.
BENCHMARK(BM_AgentSetVsPlainCommit)->MinTime(0.6)->Repetitions(5)->UseRealTime();
// Nine short runs, their median checked: one slow moment of the machine (another
// process's burst, a page-cache flush) falls into one run, not into the figure.
BENCHMARK(BM_AgentGetRoundTrip)->MinTime(0.25)->Repetitions(9)->UseRealTime();
BENCHMARK(BM_AgentGetWindow32)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_AgentBurst4096)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("agent_bench");
    t.Check("agent SET, rate against a plain SQLite durable commit",
            runs.Counter("BM_AgentSetVsPlainCommit", "agent_pct_of_plain"), Goal::kAtLeast, 70, "%",
            QuorBench::Targets::Spread(
                runs.Counters("BM_AgentSetVsPlainCommit", "plain_commit_per_s")));
    t.Check("agent GET round trip, one at a time", 1e9 / runs.Median("BM_AgentGetRoundTrip"),
            Goal::kAtLeast, 20000, "/s");
    t.Report("agent GET, 32 in flight", 1e9 / runs.Median("BM_AgentGetWindow32"), "/s");
    t.Check("agent burst of 4096 GETs, answers lost", runs.Counter("BM_AgentBurst4096", "lost"),
            Goal::kAtMost, 0);
    return t.ExitCode();
}
