// The AP manager against peerd's fleet of N simulated APs on a second node, reached over
// UDP routes: the time per AP of
//   discovery  - from the first discovery ADD until the manager has taken the last AP's
//                answer to its GET (the AP ENABLED, its notification at the observer),
//   GET-ALL    - from the request until its last answer,
//   GET-ALL in windows - the table walked in windows of 50 rows (start and end record
//                numbers), the sum of the windows' times,
//   broadcast  - from the request until the last AP has the reboot.
// Each phase ends at the time peerd logged its last awaited message, so the figures do not
// carry the polling step of the wait.  The phases run one after the other, each on an idle
// manager.  After the runs a summary gives the median per-AP time of each phase at 100 and
// 1,000 APs and their ratio (1,000/100), which should stay near 1: the cost per AP must not
// grow with the fleet.  Unless told otherwise, the two sizes run 5 times each, interleaved.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../tests/harness/node_fixture.h"

using namespace QuorTest;

namespace {

double WallNow() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Counts the JSON lines of a growing peerd log that hold a text, reading each byte once,
// and keeps the logged time of the last one counted.
class LogCounter {
  public:
    LogCounter(Node& n, const std::string& log, std::vector<std::string> texts)
        : path_(n.Path(log)), texts_(std::move(texts)) {}
    // Waits until want lines have appeared since the counter was made (or last skipped).
    bool Wait(size_t want, int ms) {
        return WaitUntil(
            [&] {
                Read();
                return count_ >= want;
            },
            ms);
    }
    void Skip() {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        offset_ = in ? static_cast<size_t>(in.tellg()) : 0;
        count_ = 0;
    }
    double last() const { return last_; }

  private:
    void Read() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t begin = 0;
        for (size_t end; (end = fresh.find('\n', begin)) != std::string::npos; begin = end + 1) {
            std::string line = fresh.substr(begin, end - begin);
            bool all = std::all_of(texts_.begin(), texts_.end(), [&](const std::string& t) {
                return line.find(t) != std::string::npos;
            });
            if (all) {
                ++count_;
                last_ = std::atof(line.c_str() + std::strlen("{\"time\": "));
            }
        }
        offset_ += begin;
    }

    std::string path_;
    std::vector<std::string> texts_;
    size_t offset_ = 0, count_ = 0;
    double last_ = 0;
};

// The per-AP milliseconds of every run, by fleet size and phase.
std::map<int, std::map<std::string, std::vector<double>>>& Figures() {
    static std::map<int, std::map<std::string, std::vector<double>>> figures;
    return figures;
}

const char* const kPhases[] = {"discovery", "getall", "getall_windows", "broadcast"};
// The rows a client asks for at a time when it walks the table in windows.
constexpr int kWindow = 50;

void BM_ApFleet(benchmark::State& state) {
    const int aps = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Node ctl, fleet;
        Node::Options o;
        o.node = 3;
        o.instance = 1;
        if (!ctl.Start() || !fleet.Start(o) ||
            !Node::Connect(ctl, "10.79.0.1/24", fleet, "10.79.0.2/24")) {
            state.SkipWithError("nodes");
            return;
        }
        // Mailbox 113 is one of the daemons told of AP changes: its log shows when the
        // manager has taken an AP's answer.
        if (mkdir(ctl.Path("/db").c_str(), 0755) != 0 ||
            !fleet.StartPeerd("aps", "ap listen 10.79.0.2:5000\nap add 1 " + std::to_string(aps) +
                                         "\non ap ats_entry get_request\n"
                                         "reply record mask=4096 m_OperationalState=1\n"
                                         "on ap ats_entry set_request\nreply\n") ||
            !ctl.StartPeerd("peerd", "mailbox 38 discovery\nmailbox 43 clid\n") ||
            !ctl.StartPeerd("observer", "mailbox 113 observer\n")) {
            state.SkipWithError("peerd");
            return;
        }
        int fd = open(ctl.NsPath("/proc/quor/kpost/rt_config").c_str(), O_WRONLY);
        for (int ap = 1; ap <= aps && fd >= 0; ++ap) {
            std::string route = "add 3 " + std::to_string(ap) + " 0 10.79.0.2\n";
            if (write(fd, route.data(), route.size()) < 0)
                break;
        }
        if (fd >= 0)
            close(fd);
        if (!ctl.StartDaemon(
                "cfgagent", {BuildDir() + "/bin/cfgagent", ctl.Path("/db")},
                [&] {
                    return ReadFile(ctl.Path("/var/log/peerd.jsonl")).find("ClassType") !=
                           std::string::npos;
                },
                15000)) {
            state.SkipWithError("agent");
            return;
        }
        const std::string fleetLog = "/var/log/aps.jsonl", ctlLog = "/var/log/peerd.jsonl";
        const size_t want = static_cast<size_t>(aps);

        LogCounter enabled(ctl, "/var/log/observer.jsonl",
                           {"\"Operation\": \"AVC NOTIF\"", "\"Class\": \"ATS_ENTRY\""});
        enabled.Skip();
        double t0 = WallNow();
        for (int ap = 1; ap <= aps; ++ap)
            ctl.Peer("peerd", "discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" +
                                  std::to_string(ap) + " APHW=ATS2 NUMIF=1");
        bool found = enabled.Wait(want, 120000);
        double discovery = enabled.last() - t0;

        LogCounter answers(ctl, ctlLog, {"\"Operation\": \"GET RESPONSE\""});
        answers.Skip();
        t0 = WallNow();
        ctl.Peer("peerd", "send 43 0:0:29 ats_entry get_all_request");
        bool listed = answers.Wait(want, 60000);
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
            listed = answers.Wait(walked, 60000);
            windows += answers.last() - t0;
        }

        LogCounter sets(fleet, fleetLog, {"\"Operation\": \"SET REQUEST\""});
        sets.Skip();
        t0 = WallNow();
        ctl.Peer("peerd",
                 "send 43 0:0:29 ats_entry set_request record mask=2048 m_AdministrativeState=3");
        bool broadcast = sets.Wait(want, 60000);
        double bcast = sets.last() - t0;

        if (!found || !listed || !broadcast) {
            state.SkipWithError("not every AP was reached");
            return;
        }
        state.SetIterationTime(discovery + getAll + windows + bcast);
        const double perAp[] = {discovery * 1000.0 / aps, getAll * 1000.0 / aps,
                                windows * 1000.0 / aps, bcast * 1000.0 / aps};
        for (size_t i = 0; i < std::size(kPhases); ++i) {
            state.counters[std::string(kPhases[i]) + "_ms_per_ap"] = perAp[i];
            Figures()[aps][kPhases[i]].push_back(perAp[i]);
        }
    }
}

BENCHMARK(BM_ApFleet)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of the runs and the ratio of each phase's per-AP time at 1,000 to that at 100.
void PrintSummary() {
    auto& f = Figures();
    if (f.count(100) == 0 || f.count(1000) == 0)
        return;
    std::printf("\nper-AP time, medians of %zu and %zu runs (ms per AP)\n",
                f[100]["discovery"].size(), f[1000]["discovery"].size());
    std::printf("%-15s %10s %10s %8s\n", "phase", "100 APs", "1000 APs", "ratio");
    for (const char* phase : kPhases) {
        double small = Median(f[100][phase]), large = Median(f[1000][phase]);
        std::printf("%-15s %10.4f %10.4f %8.2f\n", phase, small, large,
                    small > 0 ? large / small : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitions = false;
    for (int i = 1; i < argc; ++i)
        repetitions = repetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char defaultRuns[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!repetitions) {
        args.push_back(defaultRuns);
        args.push_back(interleave);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
