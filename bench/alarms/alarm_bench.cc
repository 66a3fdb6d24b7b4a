// The alarm handler of a running agent (cfgagent with its test modules on a real kernel
// host), fed by a client mailbox on 92 with the SNMP agent played by a client mailbox on
// 27 that has registered:
//   - time per alarm of a burst of 100 new alarm indications, each stored and forwarded,
//     with 1,000 alarms stored against 100 stored (at most 1.5 times);
//   - a burst of 1,000 distinct indications: every one forwarded, none lost;
//   - GET-ALL of 1,000 stored alarms: time per reply against the agent's own GET round
//     trip on mailbox 29, measured in the same run (at most 1 times).
// Each target is checked after the runs (bench_targets.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/monitor/alarm_messages.h"
#include "../bench_targets.h"
#include "../median_reporter.h"

namespace {

using QuorTest::AgentNode;
using QuorTest::Client;
using QuorTest::Message;
using QuorTest::Reply;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kNodeType = 5;  // alarms of outside nodes: no node alarm state to report
constexpr uint32_t kQosVars = 5;

struct Setup {
    AgentNode node;
    std::unique_ptr<Client> source, snmp, cli;
    bool up = false;
    uint32_t stamp = 1;  // time stamps of the alarms sent, always newer
    Setup() {
        up = node.StartHost() && node.StartAgent(1000);
        if (!up)
            return;
        source = std::make_unique<Client>(92);
        snmp = std::make_unique<Client>(27);
        cli = std::make_unique<Client>(43);
        up = source->bound() && snmp->bound() && cli->bound() &&
             snmp->SendBytes(std::string("\x01\x00\x00\x00", 4), 29) && GetRoundTrip();
    }
    bool GetRoundTrip() {
        Reply r;
        return cli->SendBytes(Message(NMS_OPERATION_TYPE_GET_REQUEST, kQosVars, 2)) &&
               cli->Recv(r, 5000) && r.hdr.m_OpStatus == 0;
    }
    // Sends alarms (or their clears) for nodes first..first+count-1 back to back; the
    // number forwarded to 27.
    size_t Burst(uint16_t first, size_t count, uint32_t severity) {
        for (size_t i = 0; i < count; ++i) {
            _mib_alarm_entry_t a =
                QuorTest::Alarm(ALARM_AP_TEMPERATURE, severity, stamp++, "bench alarm");
            source->SendBytes(QuorTest::Indication(kNodeType, static_cast<uint16_t>(first + i),
                                                   NMS_CLASS_TYPE_NO_ENTRY, 0, a),
                              31);
        }
        size_t forwarded = 0;
        Reply r;
        while (forwarded < count && snmp->Recv(r, 5000))
            ++forwarded;
        return forwarded;
    }
};

Setup* g_Setup = nullptr;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// With `stored` alarms in the store, a timed burst of 100 new ones (manual time: per
// alarm); the store is emptied again afterwards.
void AlarmBurstWithStored(benchmark::State& state, size_t stored) {
    Setup& s = *g_Setup;
    if (!s.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    constexpr size_t kTimed = 100;
    for (auto _ : state) {
        if (s.Burst(1, stored, ALARM_SEV_MINOR) != stored) {
            state.SkipWithError("an alarm was not forwarded");
            return;
        }
        Clock::time_point t0 = Clock::now();
        size_t forwarded = s.Burst(static_cast<uint16_t>(stored + 1), kTimed, ALARM_SEV_MINOR);
        state.SetIterationTime(Seconds(t0) / kTimed);
        if (forwarded != kTimed ||
            s.Burst(1, stored + kTimed, ALARM_SEV_CLEAR) != stored + kTimed) {
            state.SkipWithError("an alarm was not forwarded");
            return;
        }
    }
}
void AlarmAt100(benchmark::State& state) {
    AlarmBurstWithStored(state, 100);
}
void AlarmAt1000(benchmark::State& state) {
    AlarmBurstWithStored(state, 1000);
}

int64_t g_Lost = 0;
void Burst1000(benchmark::State& state) {
    Setup& s = *g_Setup;
    if (!s.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    for (auto _ : state) {
        g_Lost += 1000 - static_cast<int64_t>(s.Burst(1, 1000, ALARM_SEV_MAJOR));
        state.PauseTiming();
        g_Lost += 1000 - static_cast<int64_t>(s.Burst(1, 1000, ALARM_SEV_CLEAR));
        state.ResumeTiming();
    }
    state.counters["lost"] = static_cast<double>(g_Lost);
    state.SetItemsProcessed(state.iterations() * 1000);
}

// GET-ALL of 1,000 stored alarms (manual time: per reply).
void GetAllPerReply(benchmark::State& state) {
    Setup& s = *g_Setup;
    if (!s.up || s.Burst(1, 1000, ALARM_SEV_MAJOR) != 1000) {
        state.SkipWithError("the store could not be filled");
        return;
    }
    std::string request =
        Message(NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_ALARM_ENTRY, 5);
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        s.cli->SendBytes(request, 31);
        size_t replies = 0;
        Reply r;
        while (s.cli->Recv(r, 5000)) {
            ++replies;
            if (r.hdr.m_MoreFlag == 0)
                break;
        }
        state.SetIterationTime(Seconds(t0) / 1000);
        if (replies != 1000) {
            state.SkipWithError("the list did not have 1,000 replies");
            break;
        }
    }
    s.Burst(1, 1000, ALARM_SEV_CLEAR);
}

// The agent's own GET round trip on mailbox 29.
void AgentGet(benchmark::State& state) {
    Setup& s = *g_Setup;
    if (!s.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    for (auto _ : state)
        if (!s.GetRoundTrip()) {
            state.SkipWithError("a GET was not answered");
            return;
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    QuorBench::Args args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    g_Setup = new Setup();
    if (!g_Setup->up)
        fprintf(stderr, "alarm_bench: the agent did not start under %s\n",
                g_Setup->node.Path("").c_str());
    // Alternate the kinds so that load on the machine falls on all of them alike.
    for (int i = 0; i < 5; ++i) {
        benchmark::RegisterBenchmark("AlarmAt100", AlarmAt100)->Iterations(5)->UseManualTime();
        benchmark::RegisterBenchmark("AlarmAt1000", AlarmAt1000)->Iterations(5)->UseManualTime();
        benchmark::RegisterBenchmark("GetAllPerReply", GetAllPerReply)
            ->Iterations(5)
            ->UseManualTime();
        benchmark::RegisterBenchmark("AgentGet", AgentGet)->MinTime(0.2)->UseRealTime();
    }
    benchmark::RegisterBenchmark("Burst1000", Burst1000)->Iterations(3)->UseRealTime();
    QuorBench::MedianReporter collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double at100 = collector.Median("AlarmAt100"), at1000 = collector.Median("AlarmAt1000");
    double perReply = collector.Median("GetAllPerReply"), get = collector.Median("AgentGet");
    printf(
        "median: %.1f us per alarm with 100 stored, %.1f us with 1,000 stored; %.1f us per "
        "list reply, %.1f us per GET round trip on 29\n",
        at100 / 1000, at1000 / 1000, perReply / 1000, get / 1000);
    QuorBench::Targets t("alarm_bench");
    if (!g_Setup->up) {
        t.NotMeasured("time per alarm with 1,000 stored, against 100 stored");
        t.NotMeasured("GET-ALL of 1,000 alarms per reply, against the GET round trip on 29");
        t.NotMeasured("alarms lost of a burst of 1,000");
    } else {
        t.Check("time per alarm with 1,000 stored, against 100 stored", at1000 / at100,
                QuorBench::Goal::kAtMost, 1.5, "x");
        t.Check("GET-ALL of 1,000 alarms per reply, against the GET round trip on 29",
                perReply / get, QuorBench::Goal::kAtMost, 1.0, "x");
        t.Check("alarms lost of a burst of 1,000", static_cast<double>(g_Lost),
                QuorBench::Goal::kAtMost, 0);
    }
    delete g_Setup;
    benchmark::Shutdown();
    return t.ExitCode();
}
