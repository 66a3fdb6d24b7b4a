// The statistics manager under its load:
//   fleet       - peerd's fleet of N APs with two radios each on a second node, reached over
//                 UDP routes, polled with a period of 60 ticks at a tick of 50 ms: the
//                 message thread's CPU time per AP answer over three cycles, whether every
//                 answer peerd sent was decoded (the rows' sums), the longest cycle (between
//                 two requests to the authenticator) and a GET-ALL of class 29 over every
//                 AP row, in time per row;
//   merge       - one class-31 GET-RESPONSE read and merged into a table of 2,000 radio rows,
//                 against the plain codec decode of the same bytes (nms_msg_hdr_read and
//                 nms_msg_if_802_11_stats_read) in the same run, run for run.
// The fleet runs at 100 (the yardstick) and 1,000 APs, 5 times each, interleaved
// (--aps=N,M and --runs=K choose others).  The summary checks the targets on the medians
// of the runs: CPU per answer and GET-ALL time per row at each larger fleet at most 1.3
// times that at the smallest, every answer decoded in every run, a run's longest cycle at
// most the period plus 1 s, and the merge at most 2.5 times the decode (the median of each
// merge run over the decode run before it, with the decode's run-to-run spread beside it).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../peerd_log.h"
#include "monitor/WncStatMgr.h"
#include "nms/nms_mib.h"
#include "util/quor_root.h"

using namespace QuorTest;
using QuorBench::Median;
using QuorBench::WallNow;

namespace {

constexpr int kTickMs = 50;
constexpr int kPeriodTicks = 60;
constexpr int kCycles = 3;
constexpr int kDiscoveryWindow = 200;
constexpr int kMergeRows = 2000;
constexpr int kMergePairs = 9;

struct FleetRun {
    double cpuPerAnswerUs = NAN;
    double getAllPerRowUs = NAN;
    double longestCycleS = NAN;
    bool allDecoded = false;
};
std::map<int, std::vector<FleetRun>>& Runs() {
    static std::map<int, std::vector<FleetRun>> runs;
    return runs;
}
std::map<int, int>& Begun() {
    static std::map<int, int> begun;
    return begun;
}

// User and system CPU seconds of the agent's thread named name.
double ThreadCpu(pid_t pid, const char* name) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    double cpu = NAN;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            std::string task = dir + "/" + e->d_name;
            if (ReadFile(task + "/comm") != std::string(name) + "\n")
                continue;
            std::string stat = ReadFile(task + "/stat");
            size_t at = stat.rfind(')');
            if (at == std::string::npos)
                continue;
            // Fields after the name: state is the 3rd, utime the 14th, stime the 15th.
            std::vector<std::string> f;
            size_t p = at + 2;
            while (p < stat.size()) {
                size_t q = stat.find(' ', p);
                f.push_back(stat.substr(p, q == std::string::npos ? q : q - p));
                if (q == std::string::npos)
                    break;
                p = q + 1;
            }
            if (f.size() > 12)
                cpu = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) /
                      static_cast<double>(sysconf(_SC_CLK_TCK));
        }
        closedir(d);
    }
    return cpu;
}

// The "sent N" figure of a peerd's stats.
long long PeerdSent(Node& n, const std::string& name) {
    std::string s = n.Peer(name, "stats");
    size_t at = s.find(" sent ");
    return at == std::string::npos ? -1 : std::atoll(s.c_str() + at + 6);
}

// The sum of a numeric field over the JSON lines of an answer stream.
long long SumField(const std::vector<std::string>& lines, const std::string& field) {
    long long sum = 0;
    std::string key = "\"" + field + "\": ";
    for (const std::string& l : lines)
        for (size_t at = l.find(key); at != std::string::npos; at = l.find(key, at + 1))
            sum += std::atoll(l.c_str() + at + key.size());
    return sum;
}

// The byte offset of the instance id in a message header as the codec writes it.
size_t InstanceOffset() {
    _nms_message_header_t a{}, b{};
    a.m_Id.m_InstanceId = 0x1234;
    b.m_Id.m_InstanceId = 0x4321;
    _nms_buffer_t ba, bb;
    NmsBufInitForWriting(&ba);
    NmsBufInitForWriting(&bb);
    nms_msg_hdr_write(&ba, &a);
    nms_msg_hdr_write(&bb, &b);
    for (size_t i = 0; i < NmsBufSize(&ba); ++i)
        if (NmsBufGetData(&ba)[i] != NmsBufGetData(&bb)[i])
            return i;
    return 0;
}

std::string Hex16(uint16_t v) {
    char buf[8];
    // The codec writes little-endian.
    std::snprintf(buf, sizeof buf, "%02x%02x", v & 0xff, v >> 8);
    return buf;
}

std::vector<std::string> Nms(Node& ctl, const std::vector<std::string>& args, int ms = 120000) {
    std::vector<std::string> argv = {
        BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--timeout", "20000"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    ctl.Run(argv, &out, ms);
    return Node::Lines(out);
}

void BM_StatsFleet(benchmark::State& state) {
    const int aps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ++Begun()[aps];
        FleetRun run;
        Node ctl, fleet;
        Node::Options o;
        o.node = 3;
        o.instance = 1;
        if (!ctl.Start() || !fleet.Start(o) ||
            !Node::Connect(ctl, "10.81.0.1/24", fleet, "10.81.0.2/24")) {
            state.SkipWithError("nodes");
            return;
        }
        const size_t inst = InstanceOffset();
        std::string rules = "ap listen 10.81.0.2:5000\nap add 1 " + std::to_string(aps) +
                            "\non ap ats_entry get_request\n"
                            "reply record mask=4096 m_OperationalState=1\n"
                            "on ap ats_entry set_request\nreply\n"
                            "on ap if_stats get_request\n"
                            "reply record m_IfNodeId=$ap m_IfNodeType=3 m_IfIndex=1 "
                            "m_IfInOctets=1\n";
        for (int radio = 1; radio <= 2; ++radio)
            rules += "on ap if_802_11_stats get_request\nmatch " + std::to_string(inst) + "=" +
                     Hex16(static_cast<uint16_t>(radio)) +
                     "\nreply record m_IfIndex=" + std::to_string(radio) +
                     " m_NodeType=3 m_NodeId=$ap m_FailedCount=1\n";
        if (mkdir(ctl.Path("/db").c_str(), 0755) != 0 || !fleet.StartPeerd("aps", rules) ||
            !ctl.StartPeerd("peerd",
                            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 41 auth\n"
                            "mailbox 26 coord\nmailbox 6 wncreg\n") ||
            !ctl.StartPeerd("observer", "mailbox 113 observer\n")) {
            state.SkipWithError("peerd");
            return;
        }
        std::ofstream(ctl.Path("/db/quor.conf")) << "UDP_IF=lo\nREAL_IF=lo\n";
        if (!QuorBench::RouteApsTo(ctl, aps, "10.81.0.2")) {
            state.SkipWithError("routes");
            return;
        }
        if (!QuorBench::StartAgentForPeerd(ctl, {"CFGAGENT_TICK_MS=" + std::to_string(kTickMs)})) {
            state.SkipWithError("agent");
            return;
        }
        // No polling while the fleet comes online; no upgrades behind the bench's back.
        Nms(ctl, {"--to", "0:0:29", "wnc_vars", "--op", "SET_REQUEST", "--field",
                  "m_AutoApUpgrade=0", "--field", "m_StatPollingPeriod=0"});
        // Every wait below also reads the controller's /dev/log: a full syslog socket would
        // hold up the agent's next line, and the collector with it.
        auto enabledCount = [&] {
            ctl.Syslog();
            size_t n = 0;
            for (auto& l : ctl.PeerLog("observer"))
                n += l.find("\"Operation\": \"AVC NOTIF\"") != std::string::npos &&
                     l.find("\"Class\": \"ATS_ENTRY\"") != std::string::npos;
            return n;
        };
        bool found = true;
        for (int ap = 1; ap <= aps && found; ++ap) {
            if (ap > kDiscoveryWindow)
                found = WaitUntil(
                    [&] { return enabledCount() >= static_cast<size_t>(ap - kDiscoveryWindow); },
                    std::max(120000, aps * 200));
            ctl.Peer("peerd", "discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" +
                                  std::to_string(ap) +
                                  " APMODEL=RN22 APHW=RN20 NUMIF=2 IF1TYPE=RF6 IF2TYPE=RF6");
        }
        found = found && WaitUntil([&] { return enabledCount() >= static_cast<size_t>(aps); },
                                   std::max(120000, aps * 200));
        if (!found) {
            state.SkipWithError("not every AP came online");
            return;
        }
        // A cycle begins with the collector's GET of the authenticator's statistics (class
        // 0); the agent tells the authenticator other things too.
        auto authTimes = [&] {
            ctl.Syslog();
            std::vector<double> t;
            for (auto& l : ctl.PeerLog("peerd"))
                if (l.find("\"peer\": \"auth\"") != std::string::npos &&
                    l.find("\"ClassType\": 0,") != std::string::npos &&
                    l.find("GET REQUEST") != std::string::npos)
                    t.push_back(std::atof(l.c_str() + std::strlen("{\"time\": ")));
            return t;
        };
        const size_t cycles0 = authTimes().size();
        const long long sent0 = PeerdSent(fleet, "aps");
        const double cpu0 = ThreadCpu(ctl.Pid("cfgagent"), "statmgr");
        Nms(ctl, {"--to", "0:0:29", "wnc_vars", "--op", "SET_REQUEST", "--field",
                  "m_StatPollingPeriod=" + std::to_string(kPeriodTicks)});
        const double period = kPeriodTicks * kTickMs / 1000.0;
        if (!WaitUntil([&] { return authTimes().size() >= cycles0 + kCycles + 1; },
                       static_cast<int>((kCycles + 3) * (period + 5) * 1000))) {
            state.SkipWithError("the collector did not run its cycles");
            return;
        }
        // Polling stops; the last answers are taken.
        Nms(ctl, {"--to", "0:0:29", "wnc_vars", "--op", "SET_REQUEST", "--field",
                  "m_StatPollingPeriod=0"});
        long long sent = 0;
        for (long long before = -1; (sent = PeerdSent(fleet, "aps")) != before;) {
            before = sent;
            ctl.Syslog();
            usleep(static_cast<useconds_t>(period * 1e6 + 500000));
        }
        const long long answers = sent - sent0;
        usleep(500000);
        const double cpu = ThreadCpu(ctl.Pid("cfgagent"), "statmgr") - cpu0;
        double t0 = WallNow();
        auto rows = Nms(ctl, {"--to", "0:0:30", "if_stats", "--op", "GET_ALL_REQUEST", "--mask",
                              "8", "--field", "IfNodeType=3"});
        double getAll = WallNow() - t0;
        auto radios = Nms(ctl, {"--to", "0:0:30", "if_802_11_stats", "--op", "GET_ALL_REQUEST"});
        const long long apSum = SumField(rows, "IfInOctets");
        const long long radioSum = SumField(radios, "FailedCount");
        const long long decoded = apSum + radioSum;
        if (decoded != answers)
            std::fprintf(stderr,
                         "run at %d APs: peerd sent %lld answers, the tables count %lld: %lld in "
                         "%zu AP rows, %lld in %zu radio rows\n",
                         aps, answers, decoded, apSum, rows.size(), radioSum, radios.size());
        auto times = authTimes();
        double longest = 0;
        for (size_t i = cycles0 + 1; i < times.size() && i <= cycles0 + kCycles; ++i)
            longest = std::max(longest, times[i] - times[i - 1]);
        state.counters["cycles"] = static_cast<double>(times.size() - cycles0);
        run.cpuPerAnswerUs = answers > 0 ? cpu * 1e6 / static_cast<double>(answers) : NAN;
        run.getAllPerRowUs = rows.size() == static_cast<size_t>(aps)
                                 ? getAll * 1e6 / static_cast<double>(rows.size())
                                 : NAN;
        run.longestCycleS = longest;
        run.allDecoded = answers > 0 && decoded == answers;
        state.counters["answers"] = static_cast<double>(answers);
        state.counters["decoded"] = static_cast<double>(decoded);
        state.counters["cpu_us_per_answer"] = run.cpuPerAnswerUs;
        state.counters["getall_us_per_row"] = run.getAllPerRowUs;
        state.counters["longest_cycle_s"] = longest;
        Runs()[aps].push_back(run);
    }
}

// A manager of the bench's own with 2,000 radio rows and one AP answer as bytes.
struct MergeSetup {
    MergeSetup() {
        char tmpl[] = "/tmp/stats-bench-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            root = tmpl;
            setenv("QUOR_ROOT", root.c_str(), 1);
            quor_root_reload();
        }
        mgr = new Quor::WncStatMgr();
        for (int i = 0; i < kMergeRows; ++i)
            mgr->CreateIf80211StatsEntry(static_cast<uint16_t>(i / 2 + 1),
                                         static_cast<uint16_t>(i % 2 + 1), "ap");
        _nms_message_header_t h{};
        h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
        h.m_Id.m_ClassType = NMS_CLASS_TYPE_IF_802_11_STATS;
        h.m_NumOfRecords = 1;
        _mib_if_802_11_stats_t r{};
        r.m_FieldMask = ~0ULL;
        r.m_IfIndex = 1;
        r.m_NodeType = static_cast<NmsNodeType_t>(3);
        r.m_NodeId = 500;
        r.m_FailedCount = 3;
        r.m_AssociatedStationCount = 10;
        r.m_TotalRxMgmtFrames = 7;
        r.m_ProfileBeaconDataRate = "6.0,12.0,24.0";
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        nms_msg_if_802_11_stats_write(&buf, &r);
        bytes.assign(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    }
    ~MergeSetup() {
        delete mgr;
        if (!root.empty() && std::system(("rm -rf " + root).c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", root.c_str());
    }
    Quor::WncStatMgr* mgr = nullptr;
    std::string root, bytes;
};
MergeSetup& Merge() {
    static MergeSetup setup;
    return setup;
}

// The answer's header and record read from its bytes, as the message thread reads them.
void DecodeAnswer(const MergeSetup& s, _mib_if_802_11_stats_t& rec) {
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()));
    _nms_message_header_t h;
    nms_msg_hdr_read(&buf, &h);
    nms_msg_if_802_11_stats_read(&buf, &rec);
}

void BM_If80211Decode(benchmark::State& state) {
    MergeSetup& s = Merge();
    for (auto _ : state) {
        _mib_if_802_11_stats_t rec;
        DecodeAnswer(s, rec);
        benchmark::DoNotOptimize(rec);
    }
}

void BM_If80211Merge(benchmark::State& state) {
    MergeSetup& s = Merge();
    for (auto _ : state) {
        _mib_if_802_11_stats_t rec;
        DecodeAnswer(s, rec);
        s.mgr->LockStats();
        s.mgr->StoreIf80211Reply(rec);
        s.mgr->UnlockStats();
    }
}

int Summary(const QuorBench::MedianReporter& rep, const std::vector<int>& sizes) {
    QuorBench::Targets t("stats_bench");
    auto median = [&](int n, double FleetRun::*field) {
        std::vector<double> v;
        for (const FleetRun& r : Runs()[n])
            v.push_back(r.*field);
        return Median(v);
    };
    const int base = sizes.front();
    const double period = kPeriodTicks * kTickMs / 1000.0;
    for (int n : sizes) {
        t.Report("message-thread CPU per AP answer at " + std::to_string(n) + " APs",
                 median(n, &FleetRun::cpuPerAnswerUs), "us");
        t.Report("GET-ALL of class 29 per AP row at " + std::to_string(n) + " APs",
                 median(n, &FleetRun::getAllPerRowUs), "us");
        int decoded = 0;
        double worst = Runs()[n].empty() ? NAN : 0;
        for (const FleetRun& r : Runs()[n]) {
            decoded += r.allDecoded;
            worst = std::max(worst, r.longestCycleS);
        }
        double lost = Begun()[n] == 0 ? NAN : Begun()[n] - decoded;
        t.Check("runs at " + std::to_string(n) + " APs with an answer not decoded or failed", lost,
                QuorBench::Goal::kAtMost, 0);
        t.Check("longest cycle of a run at " + std::to_string(n) + " APs, median of " +
                    std::to_string(Runs()[n].size()) + " runs (period " +
                    QuorBench::Targets::Number(period) + " s)",
                median(n, &FleetRun::longestCycleS), QuorBench::Goal::kAtMost, period + 1, "s");
        t.Report("longest cycle of all runs at " + std::to_string(n) + " APs", worst, "s");
        if (n == base)
            continue;
        t.Check("CPU per answer at " + std::to_string(n) + " APs, against " + std::to_string(base),
                median(n, &FleetRun::cpuPerAnswerUs) / median(base, &FleetRun::cpuPerAnswerUs),
                QuorBench::Goal::kAtMost, 1.3, "x");
        t.Check("GET-ALL time per row at " + std::to_string(n) + " APs, against " +
                    std::to_string(base),
                median(n, &FleetRun::getAllPerRowUs) / median(base, &FleetRun::getAllPerRowUs),
                QuorBench::Goal::kAtMost, 1.3, "x");
    }
    // Each merge run over the decode run beside it, so that the machine's load, which moves
    // the decode from one run to the next by more than the target's margin, cancels out.
    t.Check("class-31 answer merged into 2,000 rows, against its plain decode",
            rep.PairedRatio("BM_If80211Merge", "BM_If80211Decode"), QuorBench::Goal::kAtMost, 2.5,
            "x", QuorBench::Targets::Spread(rep.Times("BM_If80211Decode")));
    return t.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {100, 1000};
    int runs = 5;
    std::vector<char*> rest;
    if (!QuorBench::ReadFleetArgs(argc, argv, "stats_bench", sizes, runs, rest))
        return 2;
    // The merge and its yardstick, interleaved (at least nine pairs: they take a second
    // each), then the fleets interleaved.
    for (int r = 0; r < std::max(runs, kMergePairs); ++r) {
        benchmark::RegisterBenchmark("BM_If80211Decode", BM_If80211Decode);
        benchmark::RegisterBenchmark("BM_If80211Merge", BM_If80211Merge);
    }
    for (int r = 0; r < runs; ++r)
        for (int n : sizes)
            benchmark::RegisterBenchmark("BM_StatsFleet", BM_StatsFleet)
                ->Arg(n)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    QuorBench::MedianReporter rep;
    rep.RunAll(static_cast<int>(rest.size()), rest.data());
    return Summary(rep, sizes);
}
