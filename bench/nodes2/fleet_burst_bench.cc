// The AP manager when thousands of APs arrive or leave at once, against peerd's fleet on a
// second node (UDP routes), at a small fleet (the yardstick, 500 APs) and a large one (6,000):
//   burst   - every AP announced by discovery back to back, without waiting for the manager:
//             the time per AP from the first announcement until the last AP is ENABLED (its
//             notification at the observer), and the messages the manager discarded (its
//             "exceeded threshold" lines);
//   GET     - an operator's GET of one AP row (class 20): its round trip on the idle manager
//             (the median of five) and while half the fleet goes down (asked at a quarter,
//             half and three quarters of the downs; the median of the three);
//   alarms  - the "AP DOWN" alarms of that half of the fleet, as the SNMP agent receives them:
//             alarms per second from the first discovery DELETE until the last alarm.
// Targets, after the runs: the per-AP burst time at the large fleet at most 1.5 times that at
// the small one, nothing discarded, the GET during the downs at most 3 times its idle round
// trip at the large fleet, and the alarm rate at the large fleet at least 0.8 times that at
// the small one.  --aps=N,M chooses other sizes (the first is the yardstick).  The small
// fleet's runs take seconds, and from one to the next they swing by half on a busy machine:
// the yardstick runs three times (before the large fleet and twice after it), its figures
// are the medians, and each ratio shows their run-to-run spread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../median.h"
#include "../peerd_log.h"
#include "fleet_nodes.h"

namespace QuorBench {
namespace {

struct Figures {
    double burstMsPerAp = NAN, getIdleMs = NAN, getDuringMs = NAN, alarmsPerSecond = NAN;
    size_t discarded = 0;
};
// Every run's figures, by fleet size.
std::map<int, std::vector<Figures>>& Results() {
    static std::map<int, std::vector<Figures>> results;
    return results;
}

// One figure of every run at a size: their median and their spread.
struct Runs {
    double median, spread;
};
Runs Of(int aps, double Figures::*figure) {
    std::vector<double> v;
    for (const Figures& f : Results()[aps])
        if (!std::isnan(f.*figure))
            v.push_back(f.*figure);
    return {Median(v), QuorBench::Targets::Spread(v)};
}

const std::string kFleetRules =
    "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
    "on ap ats_entry set_request\nreply\n";

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

void BM_FleetBurst(benchmark::State& state) {
    const int aps = static_cast<int>(state.range(0));
    const int down = aps / 2;
    for (auto _ : state) {
        FleetNodes nodes;
        std::string failed = nodes.Start(aps, kFleetRules, "mailbox 27 snmp\n");
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        QuorTest::Node& ctl = nodes.ctl;
        // The SNMP agent registers, so that the alarms are forwarded to it.
        ctl.Peer("peerd", "sendraw 27 0:0:29 01000000");
        const int waitMs = std::max(120000, aps * 200);
        const std::string ctlLog = "/var/log/peerd.jsonl";

        LogCounter enabled = nodes.Enabled();
        enabled.Skip();
        double t0 = WallNow();
        for (int ap = 1; ap <= aps; ++ap)
            ctl.Peer("peerd", "discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" +
                                  std::to_string(ap) + " APHW=ATS2 NUMIF=1");
        bool found = enabled.Wait(static_cast<size_t>(aps), waitMs);
        double burst = enabled.last() - t0;

        int transaction = 1000;
        auto getRow = [&](int ap) { return nodes.OperatorGet(++transaction, ap); };
        std::vector<double> idle, during;
        for (int i = 0; i < 5 && found; ++i)
            idle.push_back(getRow(aps - i));

        // Half the fleet goes down at once; the GETs ask for APs that stay up.
        LogCounter alarms = ControllerCounter(
            ctl, ctl, ctlLog, {"\"peer\": \"snmp\"", "\"Operation\": \"ALARM INDICATION\""});
        alarms.Skip();
        double d0 = WallNow();
        for (int ap = 1; ap <= down && found; ++ap)
            ctl.Peer("peerd", "discovery delete 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" +
                                  std::to_string(ap));
        bool raised = found;
        for (int k = 1; k <= 3 && raised; ++k) {
            raised = alarms.Wait(static_cast<size_t>(down * k / 4), waitMs);
            during.push_back(getRow(aps - k));
        }
        raised = raised && alarms.Wait(static_cast<size_t>(down), waitMs);
        double alarmTime = alarms.last() - d0;

        Results()[aps].emplace_back();
        Figures& f = Results()[aps].back();
        f.discarded = Count(QuorTest::ReadFile(ctl.Path("/var/log/harness/cfgagent.out")),
                            "exceeded threshold");
        if (!found || !raised) {
            state.SkipWithError(!found ? "not every AP came on line"
                                       : "not every AP DOWN alarm was forwarded");
            return;
        }
        f.burstMsPerAp = burst * 1000.0 / aps;
        f.getIdleMs = Median(idle) * 1000;
        f.getDuringMs = Median(during) * 1000;
        f.alarmsPerSecond = down / alarmTime;
        state.SetIterationTime(burst + alarmTime);
        state.counters["burst_ms_per_ap"] = f.burstMsPerAp;
        state.counters["get_idle_ms"] = f.getIdleMs;
        state.counters["get_during_downs_ms"] = f.getDuringMs;
        state.counters["alarms_per_s"] = f.alarmsPerSecond;
        state.counters["discarded"] = static_cast<double>(f.discarded);
    }
}

int Summary(const std::vector<int>& sizes) {
    QuorBench::Targets t("fleet_burst_bench");
    const int small = sizes.front(), large = sizes.back();
    const std::string at = " at " + std::to_string(large) + " APs";
    for (int n : sizes) {
        const std::string here = " at " + std::to_string(n) + " APs";
        const std::string runs = Results()[n].size() > 1
                                     ? " (median of " + std::to_string(Results()[n].size()) + ")"
                                     : "";
        t.Report("burst time per AP until on line" + here + runs,
                 Of(n, &Figures::burstMsPerAp).median, "ms");
        t.Report("GET of an AP row, idle round trip" + here + runs,
                 Of(n, &Figures::getIdleMs).median, "ms");
        t.Report("GET of an AP row while half the fleet goes down" + here + runs,
                 Of(n, &Figures::getDuringMs).median, "ms");
        t.Report("AP DOWN alarms raised" + here + runs, Of(n, &Figures::alarmsPerSecond).median,
                 "/s");
        size_t discarded = 0;
        for (const Figures& f : Results()[n])
            discarded = std::max(discarded, f.discarded);
        t.Check("messages discarded in the burst" + here, static_cast<double>(discarded),
                QuorBench::Goal::kAtMost, 0);
    }
    const Runs smallBurst = Of(small, &Figures::burstMsPerAp);
    const Runs smallAlarms = Of(small, &Figures::alarmsPerSecond);
    t.Check("burst time per AP" + at + " against " + std::to_string(small),
            Of(large, &Figures::burstMsPerAp).median / smallBurst.median, QuorBench::Goal::kAtMost,
            1.5, "x", smallBurst.spread);
    t.Check("GET while " + std::to_string(large / 2) + " APs go down against idle" + at,
            Of(large, &Figures::getDuringMs).median / Of(large, &Figures::getIdleMs).median,
            QuorBench::Goal::kAtMost, 3, "x");
    t.Check("AP DOWN alarm rate" + at + " against " + std::to_string(small),
            Of(large, &Figures::alarmsPerSecond).median / smallAlarms.median,
            QuorBench::Goal::kAtLeast, 0.8, "x", smallAlarms.spread);
    return t.ExitCode();
}

}  // namespace
}  // namespace QuorBench

int main(int argc, char** argv) {
    std::vector<int> sizes = {500, 6000};
    int runs = 1;
    if (int code =
            QuorBench::InitializeFleetBench(argc, argv, "fleet_burst_bench", sizes, runs, 9999))
        return code;
    for (int r = 0; r < runs; ++r)
        for (int n : sizes)
            QuorBench::RegisterFleetRun("BM_FleetBurst", QuorBench::BM_FleetBurst, n);
    // The yardstick twice more, after the large fleet.
    if (sizes.size() > 1)
        for (int r = 0; r < 2 * runs; ++r)
            QuorBench::RegisterFleetRun("BM_FleetBurst", QuorBench::BM_FleetBurst, sizes.front());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return QuorBench::Summary(sizes);
}
