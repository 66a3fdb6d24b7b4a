// The two nodes of the AP fleet benchmarks: the controller (its agent, peerd as the discovery
// service and the operator's CLI mailbox 43, an observer on mailbox 113, one of the daemons
// told of AP changes) and, behind a veth link (10.79.0.1 and .2), peerd's fleet of APs 1..N
// reached over UDP routes; and an operator's GET of one AP row.
#ifndef QUOR_BENCH_NODES2_FLEET_NODES_H
#define QUOR_BENCH_NODES2_FLEET_NODES_H

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../peerd_log.h"

namespace QuorBench {

// The APs answer the manager's questions for their interfaces, radios and addresses, as APs
// do, that they have none to report: requests left unanswered would hold the manager's
// transaction ids (4,096 of them) until they time out, which a fleet of thousands of APs
// exhausts within minutes.
inline const std::string kNothingToReport =
    "on ap if_entry get_all_request\nreply status no_such_instance\n"
    "on ap if_802_11_entry get_all_request\nreply status no_such_instance\n"
    "on ap ipaddr_entry get_all_request\nreply status no_such_instance\n";

struct FleetNodes {
    QuorTest::Node ctl, fleet;

    // Starts the nodes, the fleet of aps APs answering by apRules (kNothingToReport added),
    // the controller's peerd with the mailboxes of daemons besides 38 and 43, the routes and
    // the agent, with the automatic AP upgrade off (the APs announce no software: the
    // manager would upgrade each one as it takes it, which the benchmarks do not time).
    // "" or the step that failed.
    std::string Start(int aps, const std::string& apRules, const std::string& daemons = "") {
        QuorTest::Node::Options o;
        o.node = 3;
        o.instance = 1;
        if (!ctl.Start() || !fleet.Start(o) ||
            !QuorTest::Node::Connect(ctl, "10.79.0.1/24", fleet, "10.79.0.2/24"))
            return "nodes";
        if (mkdir(ctl.Path("/db").c_str(), 0755) != 0 ||
            !fleet.StartPeerd("aps", "ap listen 10.79.0.2:5000\nap add 1 " + std::to_string(aps) +
                                         "\n" + apRules + kNothingToReport) ||
            !ctl.StartPeerd("peerd", "mailbox 38 discovery\nmailbox 43 clid\n" + daemons) ||
            !ctl.StartPeerd("observer", "mailbox 113 observer\n"))
            return "peerd";
        if (!RouteApsTo(ctl, aps, "10.79.0.2"))
            return "routes";
        if (!StartAgentForPeerd(ctl) || !AutoApUpgradeOff(ctl))
            return "agent";
        return "";
    }

    // The counter of the AP-record notifications at the observer: one as each AP is ENABLED.
    LogCounter Enabled() {
        return ControllerCounter(ctl, ctl, "/var/log/observer.jsonl",
                                 {"\"Operation\": \"AVC NOTIF\"", "\"Class\": \"ATS_ENTRY\""});
    }

    // An operator's GET of AP row ap (class 20) under the transaction id: its round trip (s),
    // NaN when it is not answered; answeredAt (when given) the time peerd logged the answer.
    double OperatorGet(int transaction, int ap, double* answeredAt = nullptr) {
        LogCounter answer =
            ControllerCounter(ctl, ctl, "/var/log/peerd.jsonl",
                              {"\"Operation\": \"GET RESPONSE\"",
                               "\"TransactionId\": " + std::to_string(transaction) + ","});
        answer.Skip();
        double at = WallNow();
        ctl.Peer("peerd", "send 43 0:0:29 ats_entry get_request transaction " +
                              std::to_string(transaction) +
                              " record mask=1 m_NodeId=" + std::to_string(ap));
        if (!answer.Wait(1, 30000))
            return NAN;
        if (answeredAt != nullptr)
            *answeredAt = answer.last();
        return answer.last() - at;
    }
};

// Reads the fleet options (--aps, --runs; ReadFleetArgs) and gives the rest to the benchmark
// library, unless the sizes go past maxAps; 0, or the program's exit code.
inline int InitializeFleetBench(int argc, char** argv, const char* program, std::vector<int>& sizes,
                                int& runs, int maxAps) {
    std::vector<char*> rest;
    if (!ReadFleetArgs(argc, argv, program, sizes, runs, rest))
        return 2;
    for (int n : sizes)
        if (n > maxAps) {
            std::fprintf(stderr, "%s: %d APs: the controller's AP ids end at %d\n", program, n,
                         maxAps);
            return 2;
        }
    // The library keeps the arguments it was given.
    static Args* args = new Args(static_cast<int>(rest.size()), rest.data());
    benchmark::Initialize(args->argc(), args->argv());
    return benchmark::ReportUnrecognizedArguments(*args->argc(), args->argv()) ? 1 : 0;
}

// One run of a fleet benchmark at aps APs: a single iteration, timed by the run itself.
inline void RegisterFleetRun(const char* name, void (*run)(benchmark::State&), int aps) {
    benchmark::RegisterBenchmark(name, run)->Arg(aps)->Iterations(1)->UseManualTime()->Unit(
        benchmark::kMillisecond);
}

}  // namespace QuorBench

#endif
