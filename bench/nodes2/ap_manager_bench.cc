// The AP manager against peerd's fleet of N simulated APs on a second node, reached over
// UDP routes: the time per AP of
//   discovery  - from the first discovery ADD until the manager has taken the last AP's
//                answer to its GET (the AP ENABLED, its notification at the observer),
//   GET-ALL    - from the request until its last answer,
//   GET-ALL in windows - the table walked in windows of 50 rows (start and end record
//                numbers), the sum of the windows' times,
//   igmp_broadcast - an operator's SET of the IGMP snooping state (class 102), which goes to
//                every AP through the paced sender: from the request until the last AP has it,
//   broadcast  - from the request until the last AP has the reboot (and then, untimed, every
//                AP's row records it).
// After the GET-ALLs, the listing to a reader paused for 1 s halfway against the same
// reader unpaused (paused_listing.h).
// Beside the IGMP snooping broadcast, an operator's GET of one AP row (class 20): its round
// trip on the idle manager (the median of a few) and asked while the broadcast goes on (at a
// quarter, half and three quarters of the fleet told; the median of the three), and their
// ratio, checked at the largest fleet: at most 3 times.
// Beside them, reported without a target: the broadcast's time per AP until every AP's row
// records the reboot, taken from the database file's last write (the commit of the last
// rows), so it carries no polling step either (the file times' granularity is the kernel's
// tick, a few ms).
// Each phase ends at the time peerd logged its last awaited message, so the figures do not
// carry the polling step of the wait.  The phases run one after the other, each on an idle
// manager.  The fleet sizes are 100 (the yardstick), 1,000 and 9,999 (the last AP id a
// controller gives; one run, at the end, followed by one more of the yardstick); the smaller
// two run 5 times each, interleaved (--aps=N,M,... and --runs=K choose others).  After the runs a
// summary gives the median per-AP time of each phase at each size and checks the targets: per-AP
// time at each larger size at most 1.5 times that at 100, no AP lost, the GET asked during the
// IGMP snooping broadcast, and the agent's resident memory per AP reported.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../peerd_log.h"
#include "fleet_nodes.h"
#include "paused_listing.h"

using namespace QuorTest;
using QuorBench::ControllerCounter;
using QuorBench::LogCounter;
using QuorBench::Median;
using QuorBench::WallNow;

namespace {

// The per-AP milliseconds of every run, by fleet size and phase.
std::map<int, std::map<std::string, std::vector<double>>>& Figures() {
    static std::map<int, std::map<std::string, std::vector<double>>> figures;
    return figures;
}

// The per-AP milliseconds of every run's broadcast until every row recorded the reboot, by
// fleet size.
std::map<int, std::vector<double>>& Recorded() {
    static std::map<int, std::vector<double>> recorded;
    return recorded;
}

// The wall-clock time of the last write to the database file or its journal (0 if neither
// can be read).
double LastWrite(Node& ctl) {
    double last = 0;
    for (const char* file : {"/db/quordb.dbs", "/db/quordb.dbs-journal"}) {
        struct stat st;
        if (stat(ctl.Path(file).c_str(), &st) == 0)
            last = std::max(last, static_cast<double>(st.st_mtim.tv_sec) +
                                      static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
    }
    return last;
}

// Runs of each fleet size begun and those in which every AP was reached, and the agent's
// resident memory (KiB) after each complete run.
std::map<int, int>& Begun() {
    static std::map<int, int> begun;
    return begun;
}
std::map<int, int>& Complete() {
    static std::map<int, int> complete;
    return complete;
}
std::map<int, std::vector<double>>& Rss() {
    static std::map<int, std::vector<double>> rss;
    return rss;
}

double RssKib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6);
    return 0;
}

const char* const kPhases[] = {"discovery", "getall", "getall_windows", "igmp_broadcast",
                               "broadcast"};

// The round trips (ms) of an operator's GET of one AP row on the idle manager and during the
// IGMP snooping broadcast (the medians of each run), by fleet size, and the number of the
// GETs asked during it that were answered before its last SET reached the fleet.
struct GetDuringBroadcast {
    std::vector<double> idle, during, worst;
    std::vector<double> answeredDuring;
    // GETs (idle or during) left unanswered, over all runs.
    int unanswered = 0;
};
std::map<int, GetDuringBroadcast>& GetFigures() {
    static std::map<int, GetDuringBroadcast> figures;
    return figures;
}
// The GETs of one AP row asked on the idle manager, and during the broadcast.
constexpr int kIdleGets = 5;
constexpr int kGetsDuring = 3;

// The AP rows whose administrative state is SHUTTING_DOWN (-1 when the table cannot be read).
int RebootedRows(Node& ctl) {
    std::string command =
        "sqlite3 -batch -cmd '.timeout 3000' 'file:" + ctl.Path("/db/quordb.dbs") +
        "?mode=ro' 'select count(*) from NosAts where adminState=3' 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return -1;
    int n = -1;
    if (std::fscanf(p, "%d", &n) != 1)
        n = -1;
    pclose(p);
    return n;
}
// The last AP id a controller gives.
constexpr int kLastApId = 9999;
// The rows a client asks for at a time when it walks the table in windows.
constexpr int kWindow = 50;
// APs announced by discovery ahead of those the manager has taken.
constexpr int kDiscoveryWindow = 200;

void BM_ApFleet(benchmark::State& state) {
    const int aps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ++Begun()[aps];
        // Mailbox 113 is one of the daemons told of AP changes: its log shows when the
        // manager has taken an AP's answer.
        QuorBench::FleetNodes nodes;
        std::string failed = nodes.Start(aps,
                                         "on ap ats_entry get_request\n"
                                         "reply record mask=4096 m_OperationalState=1\n"
                                         "on ap ats_entry set_request\nreply\n"
                                         "on ap igmp_snoop set_request\nreply\n");
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        Node &ctl = nodes.ctl, &fleet = nodes.fleet;
        const std::string fleetLog = "/var/log/aps.jsonl", ctlLog = "/var/log/peerd.jsonl";
        const size_t want = static_cast<size_t>(aps);

        LogCounter enabled = nodes.Enabled();
        enabled.Skip();
        double t0 = WallNow();
        // The waits grow with the fleet: a discovery costs the manager several durable
        // commits per AP.
        const int discoveryMs = std::max(120000, aps * 200), phaseMs = std::max(60000, aps * 20);
        // At most kDiscoveryWindow APs are announced ahead of those the manager has taken:
        // each brings several messages into the manager's queue, which drops what comes
        // beyond 4,096.
        bool found = true;
        for (int ap = 1; ap <= aps && found; ++ap) {
            if (ap > kDiscoveryWindow)
                found = enabled.Wait(static_cast<size_t>(ap - kDiscoveryWindow), discoveryMs);
            ctl.Peer("peerd", "discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" +
                                  std::to_string(ap) + " APHW=ATS2 NUMIF=1");
        }
        found = found && enabled.Wait(want, discoveryMs);
        double discovery = enabled.last() - t0;

        LogCounter answers =
            ControllerCounter(ctl, ctl, ctlLog, {"\"Operation\": \"GET RESPONSE\""});
        answers.Skip();
        t0 = WallNow();
        ctl.Peer("peerd", "send 43 0:0:29 ats_entry get_all_request");
        bool listed = answers.Wait(want, phaseMs);
        double getAll = answers.last() - t0;

        // The same table walked in windows, one request after the other's last answer.
        double windows = 0;
        answers.Skip();
        size_t walked = 0;
        for (int start = 1; start <= aps && listed; start += kWindow) {
            int end = std::min(aps, start + kWindow - 1);
            t0 = WallNow();
            ctl.Peer("peerd", "send 43 0:0:29 ats_entry get_all_request start " +
                                  std::to_string(start) + " end " + std::to_string(end));
            walked += static_cast<size_t>(end - start + 1);
            listed = answers.Wait(walked, phaseMs);
            windows += answers.last() - t0;
        }

        // The listing to a reader that pauses (paused_listing.h).
        if (listed)
            QuorBench::PausedListing(ctl, aps, phaseMs);

        // An operator's GET of AP row ap under its own transaction id.
        int transaction = 1000;
        auto getRow = [&](int ap, double* answeredAt) {
            return nodes.OperatorGet(++transaction, ap, answeredAt);
        };
        std::vector<double> idle;
        for (int i = 0; i < kIdleGets && listed; ++i)
            idle.push_back(getRow(1 + i * aps / kIdleGets, nullptr));

        // The IGMP snooping state to every AP, with the operator's GETs asked along the way.
        LogCounter snoop = ControllerCounter(
            ctl, fleet, fleetLog, {"\"Operation\": \"SET REQUEST\"", "\"ClassType\": 102,"});
        snoop.Skip();
        t0 = WallNow();
        ctl.Peer("peerd",
                 "send 43 0:0:29 igmp_snoop set_request transaction 999 record mask=1 "
                 "m_IgmpSnoop=1");
        std::vector<double> during, duringAt;
        bool snooped = listed;
        for (int k = 1; k <= kGetsDuring && snooped; ++k) {
            snooped = snoop.Wait(want * static_cast<size_t>(k) / (kGetsDuring + 1), phaseMs);
            double at = 0;
            during.push_back(getRow(k * aps / (kGetsDuring + 1), &at));
            duringAt.push_back(at);
        }
        snooped = snooped && snoop.Wait(want, phaseMs);
        double igmp = snoop.last() - t0;

        LogCounter sets =
            ControllerCounter(ctl, fleet, fleetLog, {"\"Operation\": \"SET REQUEST\""});
        sets.Skip();
        t0 = WallNow();
        ctl.Peer("peerd",
                 "send 43 0:0:29 ats_entry set_request record mask=2048 m_AdministrativeState=3");
        bool broadcast = sets.Wait(want, phaseMs);
        double bcast = sets.last() - t0;
        // Nothing lost: every AP's answer was matched to its SET and its row records the
        // reboot (after the time is taken).
        bool recorded = broadcast && WaitUntil([&] { return RebootedRows(ctl) == aps; }, phaseMs);
        double rows = LastWrite(ctl) - t0;

        if (!found || !listed || !snooped || !broadcast || !recorded) {
            // The first phase that missed an AP.
            state.SkipWithError(!found       ? "not every AP was discovered"
                                : !listed    ? "not every AP was listed"
                                : !snooped   ? "not every AP got the IGMP snooping SET"
                                : !broadcast ? "not every AP got the broadcast's SET"
                                             : "not every AP's row records the reboot");
            return;
        }
        ++Complete()[aps];
        Rss()[aps].push_back(RssKib(ctl.Pid("cfgagent")));
        state.SetIterationTime(discovery + getAll + windows + igmp + bcast);
        const double perAp[] = {discovery * 1000.0 / aps, getAll * 1000.0 / aps,
                                windows * 1000.0 / aps, igmp * 1000.0 / aps, bcast * 1000.0 / aps};
        for (size_t i = 0; i < std::size(kPhases); ++i) {
            state.counters[std::string(kPhases[i]) + "_ms_per_ap"] = perAp[i];
            Figures()[aps][kPhases[i]].push_back(perAp[i]);
        }
        state.counters["broadcast_rows_ms_per_ap"] = rows * 1000.0 / aps;
        Recorded()[aps].push_back(rows * 1000.0 / aps);
        // An unanswered GET is counted, and left out of the round trips.
        GetDuringBroadcast& g = GetFigures()[aps];
        auto answered = [&g](std::vector<double> v) {
            auto nan = std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); });
            g.unanswered += static_cast<int>(v.end() - nan);
            v.erase(nan, v.end());
            return v;
        };
        idle = answered(idle);
        during = answered(during);
        g.idle.push_back(Median(idle) * 1000);
        g.during.push_back(Median(during) * 1000);
        g.worst.push_back(during.empty() ? NAN
                                         : *std::max_element(during.begin(), during.end()) * 1000);
        g.answeredDuring.push_back(
            static_cast<double>(std::count_if(duringAt.begin(), duringAt.end(), [&](double at) {
                return at > 0 && at <= snoop.last();
            })));
        state.counters["get_idle_ms"] = g.idle.back();
        state.counters["get_during_igmp_ms"] = g.during.back();
    }
}

// The medians of the runs, the ratio of each phase's per-AP time at each larger fleet to
// that at the smallest, and the targets: at most 1.5 times, nothing lost, the agent's
// memory reported, in all and per AP beyond the smallest fleet.
int Summary(const std::vector<int>& sizes) {
    auto& f = Figures();
    const int base = sizes.front();
    std::printf("\nper-AP time, medians of the runs (ms per AP)\n%-15s", "phase");
    for (int n : sizes)
        std::printf(" %9d APs", n);
    std::printf("\n");
    for (const char* phase : kPhases) {
        std::printf("%-15s", phase);
        for (int n : sizes)
            std::printf(" %13.4f", Median(f[n][phase]));
        std::printf("\n");
    }
    std::printf("%-15s", "broadcast_rows");
    for (int n : sizes)
        std::printf(" %13.4f", Median(Recorded()[n]));
    std::printf("\n");
    QuorBench::Targets t("ap_manager_bench");
    for (int n : sizes) {
        if (n == base)
            continue;
        for (const char* phase : kPhases)
            t.Check(std::string(phase) + " per AP at " + std::to_string(n) + " APs, against " +
                        std::to_string(base),
                    Median(f[n][phase]) / Median(f[base][phase]), QuorBench::Goal::kAtMost, 1.5,
                    "x");
    }
    // The GET asked during the IGMP snooping broadcast, against its idle round trip: checked
    // at the largest fleet, reported at the others (at the smallest the broadcast is over
    // within a few ms, before most of the GETs are asked).
    const int largest = sizes.back();
    if (largest != 6000)
        std::printf(
            "\nthe IGMP snooping broadcast's targets are taken at the largest fleet here, "
            "%d APs (they are set for 6,000)\n",
            largest);
    for (int n : sizes) {
        GetDuringBroadcast& g = GetFigures()[n];
        std::string at = " at " + std::to_string(n) + " APs";
        t.Report("GET of an AP row, idle round trip" + at, Median(g.idle), "ms");
        t.Report("GET of an AP row during the IGMP snooping broadcast" + at, Median(g.during),
                 "ms");
        t.Report("GET of an AP row during the IGMP snooping broadcast, worst of " +
                     std::to_string(kGetsDuring) + at,
                 Median(g.worst), "ms");
        t.Report("GETs answered before the IGMP snooping broadcast's last SET" + at,
                 Median(g.answeredDuring));
        std::string what = "GET of an AP row during the IGMP snooping broadcast" + at +
                           ", against its idle round trip";
        double ratio = Median(g.during) / Median(g.idle);
        if (n == largest && sizes.size() > 1)
            t.Check(what, ratio, QuorBench::Goal::kAtMost, 3, "x");
        else
            t.Report(what, ratio, "x");
        t.Check("GETs of an AP row left unanswered" + at, Begun()[n] == 0 ? NAN : g.unanswered,
                QuorBench::Goal::kAtMost, 0);
    }
    QuorBench::PausedListingSummary(t, sizes);
    for (int n : sizes)
        t.Report(
            "broadcast until every row records the reboot, per AP at " + std::to_string(n) + " APs",
            Median(Recorded()[n]), "ms");
    for (int n : sizes) {
        // A size that never ran has no figure.
        double lost = Begun()[n] == 0 ? NAN : Begun()[n] - Complete()[n];
        t.Check("runs at " + std::to_string(n) + " APs that failed or lost an AP", lost,
                QuorBench::Goal::kAtMost, 0);
        t.Report("agent resident memory at " + std::to_string(n) + " APs", Median(Rss()[n]) / 1024,
                 "MiB");
        if (n != base)
            t.Report("agent resident memory per AP beyond " + std::to_string(base) + ", at " +
                         std::to_string(n) + " APs",
                     (Median(Rss()[n]) - Median(Rss()[base])) / (n - base), "KiB");
    }
    return t.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
    // --aps=N,M,...: the fleet sizes (the first is the yardstick); --runs=K: runs of each
    // size but the largest, which runs once. The AP ids of a controller end at 9999.
    std::vector<int> sizes = {100, 1000, 9999};
    int runs = 5;
    // The controller refuses an AP beyond the last id: its run would wait for it in vain.
    if (int code =
            QuorBench::InitializeFleetBench(argc, argv, "ap_manager_bench", sizes, runs, kLastApId))
        return code;
    // The sizes interleaved, so that load on the machine falls on all alike; the largest
    // once, at the end.
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i + 1 < sizes.size() || (sizes.size() == 1 && i == 0); ++i)
            QuorBench::RegisterFleetRun("BM_ApFleet", BM_ApFleet, sizes[i]);
    // The largest once, with a run of the yardstick right after it: a run of minutes meets
    // the machine's load as it comes and goes, and the yardstick's median then holds a run
    // on each side of it.
    if (sizes.size() > 1)
        for (int n : {sizes.back(), sizes.front()})
            QuorBench::RegisterFleetRun("BM_ApFleet", BM_ApFleet, n);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return Summary(sizes);
}
