// AP software upgrades against peerd's fleet of 1,000 simulated APs on a second node,
// reached over UDP routes, each figure against a yardstick measured in the same run:
//   request - an upgrade request for all 1,000 APs (node type 0xFFFF), from the request
//             until the last AP has its command, per AP, against a request for the list
//             1-100 the same way: at most 1.5 times;
//   status  - a class-47 GET-ALL of the 1,000 entries that request left, from the request
//             until its last answer, per record, against a class-20 GET-ALL of the same
//             APs: at most 1.5 times.
// The phases run in turn, 5 times each (--runs=K); the medians are compared.  Each phase
// ends at the time peerd logged its last awaited message.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../peerd_log.h"

using namespace QuorTest;
using QuorBench::ControllerCounter;
using QuorBench::LogCounter;
using QuorBench::Median;
using QuorBench::WallNow;

namespace {

constexpr int kAps = 1000;
constexpr int kSmall = 100;
constexpr int kDiscoveryWindow = 200;

struct Figures {
    std::vector<double> small, all, status, aps;
};

// The fleet, the agent and the images; false (with the reason on stderr) when it could
// not be set up.
bool SetUp(Node& ctl, Node& fleet) {
    Node::Options o;
    o.node = 3;
    o.instance = 1;
    if (!ctl.Start() || !fleet.Start(o) ||
        !Node::Connect(ctl, "10.79.0.1/24", fleet, "10.79.0.2/24")) {
        std::fprintf(stderr, "system_upgrade_bench: the nodes did not start\n");
        return false;
    }
    std::string images = ctl.Path("/opt/quor/images/quor-5.0/mips/ats");
    if (std::system(("mkdir -p '" + images + "' '" + ctl.Path("/db") + "'").c_str()) != 0) {
        std::fprintf(stderr, "system_upgrade_bench: cannot make %s\n", images.c_str());
        return false;
    }
    std::ofstream(images + "/atssetup.cli") << "file download a.img\nfile download b.img\n";
    if (!fleet.StartPeerd("aps", "ap listen 10.79.0.2:5000\nap add 1 " + std::to_string(kAps) +
                                     "\non ap ats_entry get_request\n"
                                     "reply record mask=4096 m_OperationalState=1\n"
                                     "on ap ats_entry set_request\nreply\n") ||
        !ctl.StartPeerd("peerd", "mailbox 38 discovery\nmailbox 43 clid\n") ||
        !ctl.StartPeerd("observer", "mailbox 113 observer\n")) {
        std::fprintf(stderr, "system_upgrade_bench: peerd did not start\n");
        return false;
    }
    if (!QuorBench::RouteApsTo(ctl, kAps, "10.79.0.2")) {
        std::fprintf(stderr, "system_upgrade_bench: cannot route the APs\n");
        return false;
    }
    if (!QuorBench::StartAgentForPeerd(ctl)) {
        std::fprintf(stderr, "system_upgrade_bench: the agent did not start\n");
        return false;
    }
    // The controller upgrades no AP by itself while this runs.
    if (!QuorBench::AutoApUpgradeOff(ctl)) {
        std::fprintf(stderr, "system_upgrade_bench: automatic upgrade not switched off\n");
        return false;
    }
    LogCounter enabled =
        ControllerCounter(ctl, ctl, "/var/log/observer.jsonl",
                          {"\"Operation\": \"AVC NOTIF\"", "\"Class\": \"ATS_ENTRY\""});
    enabled.Skip();
    bool found = true;
    for (int ap = 1; ap <= kAps && found; ++ap) {
        if (ap > kDiscoveryWindow)
            found = enabled.Wait(static_cast<size_t>(ap - kDiscoveryWindow), 200000);
        ctl.Peer("peerd", "discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" +
                              std::to_string(ap) + " APHW=ATS4 NUMIF=2");
    }
    if (!found || !enabled.Wait(kAps, 200000)) {
        std::fprintf(stderr, "system_upgrade_bench: not every AP was discovered\n");
        return false;
    }
    return true;
}

// One upgrade request; the seconds until `want` APs have their command, or NAN.
double Upgrade(Node& ctl, Node& fleet, const std::string& fields, size_t want) {
    LogCounter commands =
        ControllerCounter(ctl, fleet, "/var/log/aps.jsonl", {"\"ClassType\": 48,"});
    commands.Skip();
    double t0 = WallNow();
    ctl.Peer("peerd", "send 43 0:0:29 upgrade_req set_request record " + fields);
    return commands.Wait(want, 60000) ? commands.last() - t0 : NAN;
}

// One GET-ALL of a class; the seconds until its `want` answers, or NAN.
double GetAll(Node& ctl, const std::string& cls, const std::string& classType, size_t want) {
    LogCounter answers =
        ControllerCounter(ctl, ctl, "/var/log/peerd.jsonl",
                          {"\"Operation\": \"GET RESPONSE\"", "\"ClassType\": " + classType + ","});
    answers.Skip();
    double t0 = WallNow();
    ctl.Peer("peerd", "send 43 0:0:29 " + cls + " get_all_request");
    return answers.Wait(want, 60000) ? answers.last() - t0 : NAN;
}

}  // namespace

QUOR_BENCH_USAGE("[--runs=K]",
                 "AP software upgrades of a fleet of 1,000 APs: the request and the status "
                 "listing, each against a yardstick (K runs, 5 unless given)");

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
    QuorBench::Targets t("system_upgrade_bench");
    Node ctl, fleet;
    Figures f;
    if (SetUp(ctl, fleet)) {
        for (int r = 0; r < runs; ++r) {
            // Each request purges the entries of the one before (no AP reported progress).
            f.small.push_back(
                Upgrade(ctl, fleet,
                        "m_NodeId=1-" + std::to_string(kSmall) + " m_NodeType=3 m_Version=5.0",
                        kSmall) *
                1000.0 / kSmall);
            f.all.push_back(Upgrade(ctl, fleet, "m_NodeType=65535 m_Version=5.0", kAps) * 1000.0 /
                            kAps);
            f.status.push_back(GetAll(ctl, "upgrade_status", "47", kAps) * 1000.0 / kAps);
            f.aps.push_back(GetAll(ctl, "ats_entry", "20", kAps) * 1000.0 / kAps);
        }
    }
    std::printf(
        "\nmedians of %d runs (ms per AP or record): request of %d APs %.4f, of all %d "
        "%.4f; class-47 GET-ALL %.4f, class-20 GET-ALL %.4f\n",
        runs, kSmall, Median(f.small), kAps, Median(f.all), Median(f.status), Median(f.aps));
    t.Check("upgrade request per AP for all " + std::to_string(kAps) + " APs, against " +
                std::to_string(kSmall),
            Median(f.all) / Median(f.small), QuorBench::Goal::kAtMost, 1.5, "x");
    t.Check("class-47 GET-ALL per record of " + std::to_string(kAps) + " entries, against class 20",
            Median(f.status) / Median(f.aps), QuorBench::Goal::kAtMost, 1.5, "x");
    return t.ExitCode();
}
