// The AP manager against peerd's fleet of N simulated APs on a second node, reached over
// UDP routes: the time per AP of discovery up to the AP's answer to the manager's GET, of
// a GET-ALL of the AP table, and of a broadcast (the reboot of every online AP).  The
// per-AP figures of 100 and 1,000 APs are meant to be compared.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "../../tests/harness/node_fixture.h"

using namespace QuorTest;

namespace {

size_t CountIn(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Counts lines with text in a growing log, reading each byte once.
class LogCounter {
  public:
    LogCounter(Node& n, const std::string& log, const std::string& text)
        : path_(n.Path(log)), text_(text) {}
    // Waits until want lines with the text have appeared since the counter was made.
    bool Wait(size_t want, int ms) {
        return WaitUntil(
            [&] {
                std::ifstream in(path_, std::ios::binary);
                in.seekg(static_cast<std::streamoff>(offset_));
                std::string fresh((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
                size_t end = fresh.rfind('\n');
                if (end != std::string::npos) {
                    count_ += CountIn(fresh.substr(0, end + 1), text_);
                    offset_ += end + 1;
                }
                return count_ >= want;
            },
            ms);
    }
    void Skip() {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        offset_ = in ? static_cast<size_t>(in.tellg()) : 0;
        count_ = 0;
    }

  private:
    std::string path_, text_;
    size_t offset_ = 0, count_ = 0;
};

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
        std::string dirs = "mkdir -p '" + ctl.Path("/db") + "' '" + ctl.Path("/opt/quor/var/log") +
                           "' '" + ctl.Path("/opt/quor/var/run/running-db") + "'";
        if (system(dirs.c_str()) != 0 ||
            !fleet.StartPeerd("aps", "ap listen 10.79.0.2:5000\nap add 1 " + std::to_string(aps) +
                                         "\non ap ats_entry get_request\n"
                                         "reply record mask=4096 m_OperationalState=1\n"
                                         "on ap ats_entry set_request\nreply\n") ||
            !ctl.StartPeerd("peerd", "mailbox 38 discovery\nmailbox 43 clid\n")) {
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
        std::string agentLog = ctl.Path("/opt/quor/var/log/cfgagent.log");
        if (!ctl.StartDaemon(
                "cfgagent", {BuildDir() + "/bin/cfgagent", ctl.Path("/db")},
                [&] {
                    return CountIn(ReadFile(ctl.Path("/var/log/peerd.jsonl")), "ClassType") > 0;
                },
                15000)) {
            state.SkipWithError("agent");
            return;
        }
        const std::string fleetLog = "/var/log/aps.jsonl", ctlLog = "/var/log/peerd.jsonl";

        auto t0 = std::chrono::steady_clock::now();
        for (int ap = 1; ap <= aps; ++ap)
            ctl.Peer("peerd", "discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" +
                                  std::to_string(ap) + " APHW=ATS2 NUMIF=1");
        LogCounter gets(fleet, fleetLog, "GET REQUEST");
        bool found = gets.Wait(static_cast<size_t>(aps), 120000);
        double discovery = Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        LogCounter answers(ctl, ctlLog, "GET RESPONSE");
        answers.Skip();
        ctl.Peer("peerd", "send 43 0:0:29 ats_entry get_all_request");
        bool listed = answers.Wait(static_cast<size_t>(aps), 60000);
        double getAll = Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        LogCounter sets(fleet, fleetLog, "SET REQUEST");
        sets.Skip();
        ctl.Peer("peerd",
                 "send 43 0:0:29 ats_entry set_request record mask=2048 m_AdministrativeState=3");
        bool broadcast = sets.Wait(static_cast<size_t>(aps), 60000);
        double bcast = Seconds(t0);

        if (!found || !listed || !broadcast) {
            state.SkipWithError("not every AP was reached");
            return;
        }
        state.SetIterationTime(discovery + getAll + bcast);
        state.counters["discovery_ms_per_ap"] = discovery * 1000.0 / aps;
        state.counters["getall_ms_per_ap"] = getAll * 1000.0 / aps;
        state.counters["broadcast_ms_per_ap"] = bcast * 1000.0 / aps;
    }
}

BENCHMARK(BM_ApFleet)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
