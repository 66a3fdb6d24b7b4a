// The VLAN module of a running agent with 512 stored VLAN interfaces (every interface
// index taken), against yardsticks run side by side in the same program:
//   GetAllRow      - a GET-ALL of the 512 VLANs from a mailbox of this process, the time
//                    per row until the last reply has arrived;
//   GetRoundTrip   - one GET of a VLAN by name and its reply (512 of them in turn);
//   StartupReplay  - the agent's start-up bring-up of the 512 interfaces through the
//                    interface script's stand-in: from its first call to its 512th, as the
//                    stand-in logged them (one call's share added for the first);
//   DirectForkExec - 512 fork/exec/wait of the same stand-in from this process.
// Targets: GetAllRow at most 0.5 x GetRoundTrip; StartupReplay at most 1.5 x DirectForkExec.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tests/harness/mailbox_listener.h"
#include "../../tests/harness/node_fixture.h"
#include "../median_reporter.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace QuorTest;

namespace {

constexpr int kRows = 512;

std::string VlanName(int i) {
    return "vlan" + std::to_string(i);
}

// The controller: 512 VLAN rows, the script stand-ins, peerd as the discovery service,
// and the agent.
struct Setup {
    Node node;
    std::vector<double> replays;  // seconds, one per agent start
    bool ok = false;

    Setup() {
        if (!node.Start())
            return;
        std::string dirs = "mkdir -p '" + node.Path("/db") + "' '" +
                           node.Path("/opt/quor/var/log") + "' '" +
                           node.Path("/opt/quor/var/run/running-db") + "'";
        if (system(dirs.c_str()) != 0 || !node.InstallScriptStubs({"/etc/init.d/vlan"}))
            return;
        FillRows();
        if (!node.StartPeerd("peerd", "mailbox 38 discovery\n"))
            return;
        ok = StartAgent();
    }

    void FillRows() {
        char old[4096];
        if (getcwd(old, sizeof old) == nullptr || chdir(node.Path("/db").c_str()) != 0)
            return;
        Nos::instance().Init();
        std::vector<std::string> names;
        for (int i = 1; i <= kRows; ++i)
            names.push_back(VlanName(i));
        NosVlanAction act;
        for (int i = 1; i <= kRows; ++i) {
            _mib_vlan_t v{};
            v.m_FieldMask = ~0ULL;
            v.m_Name = names[i - 1].c_str();
            v.m_Index = static_cast<uint32_t>(i);
            v.m_Tag = static_cast<uint32_t>(i);
            v.m_InterfaceIndex = 1;
            v.m_IpAddress = (10u << 24) | static_cast<uint32_t>(i) << 8 | 5;
            v.m_NetMask = 0xFFFFFF00u;
            v.m_DefaultGateway = (10u << 24) | static_cast<uint32_t>(i) << 8 | 1;
            act.Insert(&v);
        }
        Nos::instance().Commit();
        Nos::instance().Close();
        if (chdir(old) != 0)
            perror("chdir");
    }

    // Starts the agent and records the time its start-up bring-up took.
    bool StartAgent() {
        size_t before = node.ScriptCalls().size();
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        if (!node.StartDaemon(
                "cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
                [&] {
                    return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos;
                },
                30000))
            return false;
        std::vector<std::string> calls;
        if (!WaitUntil([&] { return (calls = node.ScriptCalls()).size() >= before + kRows; },
                       60000))
            return false;
        double first = std::atof(calls[before].c_str() + std::strlen("{\"time\": "));
        double last = std::atof(calls[before + kRows - 1].c_str() + std::strlen("{\"time\": "));
        replays.push_back((last - first) * kRows / (kRows - 1));
        return true;
    }
    bool Restart() {
        node.Stop("cfgagent");
        return StartAgent();
    }
};

Setup* g_Setup = nullptr;

// The CLI's mailbox of this process, talking to the agent's configuration manager.
class Cli {
  public:
    Cli() { bound_ = box_.Bind(43); }
    bool bound() const { return bound_; }
    bool Send(_NmsOperationType_t op, const char* name) {
        _nms_message_header_t h;
        nms_msg_hdr_set(&h, op, NMS_CLASS_TYPE_VLAN, 0);
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        if (name != nullptr)
            h.m_NumOfRecords = 1;
        nms_msg_hdr_write(&b, &h);
        if (name != nullptr) {
            _mib_vlan_t v{};
            v.m_FieldMask = M_VLAN_NAME;
            v.m_Name = name;
            nms_msg_vlan_write(&b, &v);
        }
        sockaddr_quor_kpost to{};
        to.smk_family = AF_QUOR_KPOST;
        to.smk_mailbox = 29;
        return box_.SendTo(NmsBufGetData(&b), NmsBufSize(&b), to);
    }
    // The next reply: false when none came in time; more set from its header.
    bool Receive(bool* more, bool* success) {
        MailboxDatagram d;
        if (!box_.Receive(&d, 5000))
            return false;
        _nms_buffer_t b;
        NmsBufInitCopyForReading(&b, d.data.data(), static_cast<uint32_t>(d.data.size()));
        _nms_message_header_t h;
        nms_msg_hdr_read(&b, &h);
        *more = h.m_MoreFlag != 0;
        *success = h.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS;
        return true;
    }

  private:
    MailboxListener box_;
    bool bound_ = false;
};

void GetAllRow(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    for (auto _ : state) {
        cli.Send(NMS_OPERATION_TYPE_GET_ALL_REQUEST, nullptr);
        int rows = 0;
        bool more = true, success = true;
        while (more && cli.Receive(&more, &success) && success)
            ++rows;
        if (rows != kRows) {
            state.SkipWithError("not every row came");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void GetRoundTrip(benchmark::State& state) {
    Cli cli;
    if (!g_Setup->ok || !cli.bound()) {
        state.SkipWithError("setup");
        return;
    }
    std::vector<std::string> names;
    for (int i = 1; i <= kRows; ++i)
        names.push_back(VlanName(i));
    size_t next = 0;
    for (auto _ : state) {
        cli.Send(NMS_OPERATION_TYPE_GET_REQUEST, names[next++ % names.size()].c_str());
        bool more = false, success = false;
        if (!cli.Receive(&more, &success) || !success) {
            state.SkipWithError("no answer");
            return;
        }
    }
}

void StartupReplay(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = g_Setup->replays.size();
        if (!g_Setup->Restart() || g_Setup->replays.size() != n + 1) {
            state.SkipWithError("restart");
            return;
        }
        state.SetIterationTime(g_Setup->replays.back());
    }
}

void DirectForkExec(benchmark::State& state) {
    std::string script = g_Setup->node.Path("/etc/init.d/vlan");
    for (auto _ : state) {
        for (int i = 1; i <= kRows; ++i) {
            std::string index = std::to_string(i);
            pid_t pid = fork();
            if (pid == 0) {
                const char* argv[] = {
                    "/etc/init.d/vlan", "vif_up",   index.c_str(), index.c_str(), "10.0.0.5",
                    "255.255.255.0",    "10.0.0.1", "1",           "vlan",        nullptr};
                execv(script.c_str(), const_cast<char**>(argv));
                _exit(127);
            }
            int st = 0;
            if (pid < 0 || waitpid(pid, &st, 0) != pid) {
                state.SkipWithError("fork");
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    benchmark::Initialize(&argc, argv);
    g_Setup = new Setup();
    // This process's mailbox sockets and the stand-in it runs belong to the node.
    setenv("QUOR_ROOT", g_Setup->node.root().c_str(), 1);
    // Alternate the kinds so that load on the machine falls on all of them alike.
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("GetAllRow", GetAllRow)->Iterations(4)->UseRealTime();
        benchmark::RegisterBenchmark("GetRoundTrip", GetRoundTrip)
            ->Iterations(kRows)
            ->UseRealTime();
        benchmark::RegisterBenchmark("StartupReplay", StartupReplay)
            ->Iterations(1)
            ->UseManualTime();
        benchmark::RegisterBenchmark("DirectForkExec", DirectForkExec)
            ->Iterations(1)
            ->UseRealTime();
    }
    QuorBench::MedianReporter collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The replays of every start of the agent, the first one included.
    std::vector<double> replays = g_Setup->replays;
    std::sort(replays.begin(), replays.end());
    double perRow = collector.Median("GetAllRow") / kRows;
    double get = collector.Median("GetRoundTrip");
    double replay = replays.empty() ? 0 : replays[replays.size() / 2] * 1e9;
    double direct = collector.Median("DirectForkExec");
    if (perRow > 0 && get > 0) {
        double r = perRow / get;
        printf("GET-ALL per row %.0f ns, GET round trip %.0f ns: ratio %.3f, target 0.5, %s\n",
               perRow, get, r, r <= 0.5 ? "met" : "MISSED");
    } else {
        printf("GET-ALL per row against a GET round trip: not measured, target 0.5, MISSED\n");
    }
    if (replay > 0 && direct > 0) {
        double r = replay / direct;
        printf(
            "start-up replay of %d interfaces %.1f ms, %d direct fork/execs %.1f ms: ratio "
            "%.3f, target 1.5, %s\n",
            kRows, replay / 1e6, kRows, direct / 1e6, r, r <= 1.5 ? "met" : "MISSED");
    } else {
        printf("start-up replay against direct fork/execs: not measured, target 1.5, MISSED\n");
    }
    delete g_Setup;
    benchmark::Shutdown();
    return 0;
}
