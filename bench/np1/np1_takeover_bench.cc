/* Takeover time of the N+1 standby: from the master's last advertisement (as received
 * in the standby's namespace) to the master's address being up on the standby.  One
 * master and one standby in two network namespaces; after the stabilisation ticks each
 * iteration silences the master, waits for the address, then restores the master and
 * clears its wait-to-restore so that it can fail over again. */
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "np1_node.h"

using namespace np1test;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kBin = BuildDir() + "/bin/";

struct Setup {
    NetPair net;
    Root master, standby;
    int adv_fd = -1;
    int probe_fd = -1;
    std::atomic<int64_t> last_adv_ns{0};
    std::atomic<bool> stop{false};
    std::thread listener;

    std::string Cli(std::vector<std::string> args) {
        std::vector<std::string> argv = {kBin + "sparecli", "-i", "eth0", "-a", "10.77.0.2"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        np1test::Run(net.standby(), standby, argv, &out);
        return out;
    }

    bool AddressUp() {
        ifreq ifr{};
        strcpy(ifr.ifr_name, "quor");
        if (ioctl(probe_fd, SIOCGIFADDR, &ifr) < 0)
            return false;
        return reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr)->sin_addr.s_addr ==
               inet_addr("10.77.0.1");
    }

    bool Start() {
        MakeMasterFiles(master, "mc1", "10.77.0.1");
        MakeStandbyFiles(standby, "spare1", "10.77.0.2");
        WriteFile(standby / "/root/.ssh/known_hosts", "10.77.0.1 " + master.path() + "\n");
        std::filesystem::copy_file("/bin/sleep", standby / "/opt/wlan/bin/cfgagent");
        Spawn(net.standby(), standby, {standby / "/opt/wlan/bin/cfgagent", "3600"});
        adv_fd = SocketIn(net.standby(), AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        probe_fd = SocketIn(net.standby(), AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(adv_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9980);
        if (bind(adv_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0)
            return false;
        listener = std::thread([this] {
            char buf[128];
            while (!stop) {
                pollfd p{adv_fd, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                if (recv(adv_fd, buf, sizeof buf, 0) == 64)
                    last_adv_ns = Clock::now().time_since_epoch().count();
            }
        });
        Spawn(net.standby(), standby, {kBin + "sparesrv"});
        WaitFor([&] { return std::filesystem::exists(standby / "/opt/wlan/var/run/sparesrv.cli"); },
                5);
        WaitFor([&] { return Cli({"-c", "add", "-m", "10.77.0.1", "-n", "mc1"}).empty(); }, 10);
        Spawn(net.master(), master, {kBin + "spareadvert"});
        return WaitFor([&] { return standby.Role() == "NP1ROLE=passive\n"; }, 45) && WaitForUp();
    }

    bool WaitForUp() {
        return WaitFor(
            [&] {
                return Cli({"-c", "status"}).find("Yes   ") != std::string::npos;
            },
            15);
    }

    ~Setup() {
        stop = true;
        if (listener.joinable())
            listener.join();
        if (adv_fd >= 0)
            close(adv_fd);
        if (probe_fd >= 0)
            close(probe_fd);
    }
};

void BM_TakeoverTime(benchmark::State& state) {
    auto s = std::make_unique<Setup>();
    if (!s->Start()) {
        state.SkipWithError("standby did not reach passive with the master up");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        kill(s->master.PidOf("spareadvert.pid"), SIGKILL);
        if (!WaitFor([&] { return s->AddressUp(); }, 15)) {
            state.SkipWithError("no takeover");
            return;
        }
        auto up = Clock::now().time_since_epoch().count();
        double took = (double)(up - s->last_adv_ns.load()) / 1e9;
        worst = std::max(worst, took);
        state.SetIterationTime(took);
        // Hand back and make the master eligible again.
        Spawn(s->net.master(), s->master, {kBin + "spareadvert"});
        WaitFor([&] { return s->standby.Role() == "NP1ROLE=passive\n"; }, 10);
        WaitFor([&] { return s->Cli({"-c", "wtrclear", "-m", "10.77.0.1"}).empty(); }, 5);
        s->WaitForUp();
        sleep(2);  // a few advertisements before the next silence
    }
    state.counters["worst_s"] = worst;
}

}  // namespace

BENCHMARK(BM_TakeoverTime)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    // The standby takes over at the seventh silent tick of its server (one second each);
    // one more second is allowed for the work of the takeover.
    constexpr double kTickS = 1.0;
    QuorBench::Targets t("np1_takeover_bench");
    t.Check("N+1 takeover, last advertisement to address up (worst of 3)",
            runs.Counter("BM_TakeoverTime", "worst_s"), QuorBench::Goal::kAtMost, 7 * kTickS + 1,
            "s");
    return t.ExitCode();
}
