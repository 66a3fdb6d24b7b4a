/* Takeover time of the N+1 standby: from the master's last advertisement (as received
 * in the standby's namespace) to the master's address being up on the standby.  One
 * master and one standby in two network namespaces; after the stabilisation ticks each
 * iteration silences the master, waits for the address, then restores the master and
 * clears its wait-to-restore so that it can fail over again.
 *
 * Twice, side by side: with a stand-in agent that holds no database (the takeover has
 * nothing to stop), the yardstick; and with the real agent on a standby node, which the
 * takeover stops, puts on the master's database and starts again: there also the time to
 * the agent's start, and the agent's own start time measured on the same node. */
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
#include "np1_standby_node.h"

using namespace np1test;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kBin = BuildDir() + "/bin/";

// The last advertisement as received on the standby's side, from a socket of its network
// namespace (opened by the caller), and the master's address on "quor" there.
class AdvertWatch {
  public:
    bool Start(int adv_fd, int probe_fd) {
        adv_fd_ = adv_fd;
        probe_fd_ = probe_fd;
        int one = 1;
        setsockopt(adv_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9980);
        if (bind(adv_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0)
            return false;
        listener_ = std::thread([this] {
            char buf[128];
            while (!stop_) {
                pollfd p{adv_fd_, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                if (recv(adv_fd_, buf, sizeof buf, 0) == 64)
                    last_adv_ns_ = Clock::now().time_since_epoch().count();
            }
        });
        return true;
    }
    ~AdvertWatch() {
        stop_ = true;
        if (listener_.joinable())
            listener_.join();
        if (adv_fd_ >= 0)
            close(adv_fd_);
        if (probe_fd_ >= 0)
            close(probe_fd_);
    }
    int64_t LastNs() const { return last_adv_ns_.load(); }
    bool AddressUp() {
        ifreq ifr{};
        strcpy(ifr.ifr_name, "quor");
        if (ioctl(probe_fd_, SIOCGIFADDR, &ifr) < 0)
            return false;
        return reinterpret_cast<sockaddr_in*>(&ifr.ifr_addr)->sin_addr.s_addr ==
               inet_addr("10.77.0.1");
    }

  private:
    int adv_fd_ = -1, probe_fd_ = -1;
    std::atomic<int64_t> last_adv_ns_{0};
    std::atomic<bool> stop_{false};
    std::thread listener_;
};

double Seconds(int64_t from_ns, int64_t to_ns) {
    return (double)(to_ns - from_ns) / 1e9;
}

struct Setup {
    NetPair net;
    Root master, standby;
    AdvertWatch watch;

    std::string Cli(std::vector<std::string> args) {
        std::vector<std::string> argv = {kBin + "sparecli", "-i", "eth0", "-a", "10.77.0.2"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        np1test::Run(net.standby(), standby, argv, &out);
        return out;
    }

    bool Start() {
        MakeMasterFiles(master, "mc1", "10.77.0.1");
        MakeStandbyFiles(standby, "spare1", "10.77.0.2");
        WriteFile(standby / "/root/.ssh/known_hosts", "10.77.0.1 " + master.path() + "\n");
        std::filesystem::copy_file("/bin/sleep", standby / "/opt/wlan/bin/cfgagent");
        Spawn(net.standby(), standby, {standby / "/opt/wlan/bin/cfgagent", "3600"});
        if (!watch.Start(SocketIn(net.standby(), AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0),
                         SocketIn(net.standby(), AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)))
            return false;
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
};

// What both setups offer the measuring loop.
struct Standby {
    virtual ~Standby() = default;
    virtual bool AddressUp() = 0;
    virtual int64_t LastAdvertNs() = 0;
    virtual void Silence() = 0;
    virtual void Advertise() = 0;
    virtual std::string Role() = 0;
    virtual bool Cli(const std::vector<std::string>& args) = 0;
    virtual bool WaitForUp() = 0;
    // Called once the address is up: waits for what else the takeover brings (true when it
    // came).
    virtual bool AfterAddress(benchmark::State&) { return true; }
};

void RunTakeovers(benchmark::State& state, Standby& s) {
    double worst = 0;
    for (auto _ : state) {
        s.Silence();
        if (!WaitFor([&] { return s.AddressUp(); }, 15)) {
            state.SkipWithError("no takeover");
            return;
        }
        double took = Seconds(s.LastAdvertNs(), Clock::now().time_since_epoch().count());
        worst = std::max(worst, took);
        state.SetIterationTime(took);
        if (!s.AfterAddress(state))
            return;
        // Hand back and make the master eligible again.
        s.Advertise();
        WaitFor([&] { return s.Role() == "NP1ROLE=passive\n"; }, 10);
        WaitFor([&] { return s.Cli({"-c", "wtrclear", "-m", "10.77.0.1"}); }, 5);
        s.WaitForUp();
        sleep(2);  // a few advertisements before the next silence
    }
    state.counters["worst_s"] = worst;
}

// Today's takeover: the stand-in agent holds no database.
struct StandInStandby : Standby, Setup {
    bool AddressUp() override { return watch.AddressUp(); }
    int64_t LastAdvertNs() override { return watch.LastNs(); }
    void Silence() override { kill(master.PidOf("spareadvert.pid"), SIGKILL); }
    void Advertise() override { Spawn(net.master(), master, {kBin + "spareadvert"}); }
    std::string Role() override { return standby.Role(); }
    bool Cli(const std::vector<std::string>& args) override { return Setup::Cli(args).empty(); }
    bool WaitForUp() override { return Setup::WaitForUp(); }
};

void BM_TakeoverTime(benchmark::State& state) {
    auto s = std::make_unique<StandInStandby>();
    if (!s->Start()) {
        state.SkipWithError("standby did not reach passive with the master up");
        return;
    }
    RunTakeovers(state, *s);
}

// The real agent on a standby node, stopped and started again by the takeover.
class AgentStandby : public Standby {
  public:
    // "" when the standby is passive with the master up, else the step that failed.
    std::string Start(double* agent_start_s) {
        if (!node_.Start())
            return "node";
        if (!pair_.Lay())
            return "master's namespace and files";
        if (!node_.StartPeerd("peerd",
                              "mailbox 38 discovery\nmailbox 6 wncreg\nmailbox 27 snmp\n"
                              "mailbox 41 auth\nmailbox 43 clid\nmailbox 71 xshell\n"
                              "mailbox 100 lumo\nmailbox 26 coord\nmailbox 73 smm\n"))
            return "peerd";
        auto t0 = Clock::now();
        if (!node_.StartDaemon("cfgagent",
                               {BuildDir() + "/bin/cfgagent", node_.Path(np1test::kStandbyDbDir)},
                               [&] { return AgentStarts() >= 1; }, 30000, {"CFGAGENT_TICK_MS=10"}))
            return "agent";
        *agent_start_s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!watch_.Start(node_.NetSocket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC),
                          node_.NetSocket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC)))
            return "advertisement watch";
        if (!pair_.StartServer() || pair_.Advertise() <= 0)
            return "standby server or master's advertiser";
        if (!WaitFor([&] { return Role() == "NP1ROLE=passive\n"; }, 45))
            return "passive role";
        return WaitForUp() ? "" : "master up";
    }
    bool AddressUp() override { return watch_.AddressUp(); }
    int64_t LastAdvertNs() override { return watch_.LastNs(); }
    void Silence() override {
        starts_before_ = AgentStarts();
        pair_.Silence();
    }
    void Advertise() override { pair_.Advertise(); }
    std::string Role() override { return pair_.Role(); }
    bool Cli(const std::vector<std::string>& args) override { return pair_.Cli(args) == 0; }
    bool WaitForUp() override {
        return WaitFor(
            [&] {
                std::string out;
                node_.Run(
                    {BuildDir() + "/bin/sparecli", "-i", "eth0", "-a", "10.77.0.2", "-c", "status"},
                    &out);
                return out.find("Yes   ") != std::string::npos;
            },
            15);
    }
    bool AfterAddress(benchmark::State& state) override {
        if (!WaitFor([&] { return AgentStarts() > starts_before_; }, 30)) {
            state.SkipWithError("the agent did not start again");
            return false;
        }
        serving_ =
            std::max(serving_, Seconds(LastAdvertNs(), Clock::now().time_since_epoch().count()));
        state.counters["agent_started_s"] = serving_;
        return true;
    }

  private:
    // How often the agent has logged the end of its start.
    size_t AgentStarts() {
        const std::string log = ReadFile(node_.Path("/opt/quor/var/log/cfgagent.log"));
        size_t n = 0;
        for (size_t at = log.find("CfgAgent Audit Thread PID"); at != std::string::npos;
             at = log.find("CfgAgent Audit Thread PID", at + 1))
            ++n;
        return n;
    }

    QuorTest::Node node_;
    np1test::StandbyPair pair_{node_};
    AdvertWatch watch_;
    size_t starts_before_ = 0;
    double serving_ = 0;
};

void BM_TakeoverBesideAgent(benchmark::State& state) {
    auto s = std::make_unique<AgentStandby>();
    double agent_start = 0;
    const std::string failed = s->Start(&agent_start);
    if (!failed.empty()) {
        state.SkipWithError(("standby node not ready: " + failed).c_str());
        return;
    }
    RunTakeovers(state, *s);
    state.counters["agent_start_s"] = agent_start;
}

}  // namespace

BENCHMARK(BM_TakeoverTime)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TakeoverBesideAgent)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
    // Beside the real agent, which is stopped and put on the master's database before the
    // address is taken: still within the same second, and, against today's takeover run
    // beside it, at most that second longer.
    t.Check("N+1 takeover beside the real agent, last advertisement to address up (worst of 3)",
            runs.Counter("BM_TakeoverBesideAgent", "worst_s"), QuorBench::Goal::kAtMost,
            7 * kTickS + 1, "s");
    t.Check("N+1 takeover beside the real agent against today's takeover (paired ratio)",
            runs.PairedRatio("BM_TakeoverBesideAgent", "BM_TakeoverTime"), QuorBench::Goal::kAtMost,
            (7 * kTickS + 1) / (7 * kTickS), "x");
    // The agent serves again once it has started: the seventh tick, the second, and the
    // agent's own start (measured on the same node).
    t.Check(
        "N+1 takeover beside the real agent, last advertisement to the agent started again "
        "less its own start time (worst of 3)",
        runs.Counter("BM_TakeoverBesideAgent", "agent_started_s") -
            runs.Counter("BM_TakeoverBesideAgent", "agent_start_s"),
        QuorBench::Goal::kAtMost, 7 * kTickS + 1, "s");
    return t.ExitCode();
}
