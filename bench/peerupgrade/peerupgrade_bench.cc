// The AP status poll of PeerUpgrade against peerd playing the agent's class-47 table on
// one node.  One run is "PeerUpgrade upgrade status repeat 0" over APs whose activity
// never changes: 181 polls, then the time-out; its time over 181 is the cost of a poll
// (the program's start shared out).  Each figure against a yardstick of the same round,
// the median of the rounds' ratios:
//   log  - 1,000 rows with a 10,000-line upgrade.log that holds their lines, against the
//          same rows with an empty log: at most 1.5 times (the log is read once a poll);
//   rows - a poll of 1,000 rows per row, against one of 100 rows: at most 1.5 times.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"

using namespace QuorTest;

namespace {

constexpr int kPolls = 181;
constexpr int kRowsPerReply = 10;
constexpr int kLogLines = 10000;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double MedianOf(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// peerd answers the table with rows entries, kRowsPerReply to a message.
bool SetRows(Node& n, int rows) {
    if (n.Peer("agent", "clear") != "ok" ||
        n.Peer("agent", "on 29 upgrade_status get_all_request") != "ok")
        return false;
    for (int first = 1; first <= rows; first += kRowsPerReply) {
        std::string reply = "reply";
        for (int id = first; id < first + kRowsPerReply && id <= rows; ++id)
            reply += " record m_NodeId=" + std::to_string(id) + " m_NodeName=ap-" +
                     std::to_string(id) +
                     " \"m_StateDesc=Writing Flash\" m_ActivityCount=9 m_Progress=300";
        if (n.Peer("agent", reply) != "ok")
            return false;
    }
    return true;
}

// The event log: empty, or kLogLines lines holding each AP's start and state line.
bool SetLog(Node& n, int rows, bool full) {
    std::string text;
    if (full) {
        for (int i = 0; i < kLogLines; ++i) {
            int ap = i / 2 + 1;
            if (ap <= rows)
                text += "1700000000l | upgrade | info | UPG | Upgrade AP " + std::to_string(ap) +
                        (i % 2 ? " Writing Flash\n" : " START \n");
            else
                text += "1700000000l | upgrade | info | UPG | Upgrade AP(s) to:5.0 " +
                        std::to_string(i) + "\n";
        }
    }
    FILE* f = fopen(n.Path("/opt/quor/images/upgrade.log").c_str(), "w");
    if (f == nullptr)
        return false;
    fwrite(text.data(), 1, text.size(), f);
    return fclose(f) == 0;
}

// Milliseconds per poll of one run, or NaN.
double PollMs(Node& n, int rows, bool fullLog) {
    if (!SetRows(n, rows) || !SetLog(n, rows, fullLog))
        return NAN;
    std::string out;
    double t0 = Now();
    int rc = n.Run({BinPath("PeerUpgrade"), "upgrade", "status", "repeat", "0"}, &out, 300000);
    double t = Now() - t0;
    if (rc != 0 || out.find("AP(s) upgrade is timed out") == std::string::npos) {
        fprintf(stderr, "peerupgrade_bench: the status run failed (%d): %s\n", rc,
                out.substr(out.size() > 500 ? out.size() - 500 : 0).c_str());
        return NAN;
    }
    return t * 1000.0 / kPolls;
}

}  // namespace

QUOR_BENCH_USAGE("[--runs=K]",
                 "PeerUpgrade's AP status poll: its cost with a long upgrade log and with "
                 "1,000 rows, each against a yardstick (K rounds, 5 unless given)");

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, atoi(argv[i] + 7));
    QuorBench::Targets t("peerupgrade_bench");
    Node n;
    std::vector<double> logRatio, rowRatio, empty, full, small;
    if (n.Start() &&
        system(("mkdir -p '" + n.Path("/opt/quor/images") + "' '" + n.Path("/opt/quor/etc") + "'")
                   .c_str()) == 0 &&
        n.StartPeerd("agent", "mailbox 29 agent\n")) {
        FILE* v = fopen(n.Path("/opt/quor/etc/version").c_str(), "w");
        if (v != nullptr) {
            fputs("4.1-61\n", v);
            fclose(v);
        }
        for (int r = 0; r < runs; ++r) {
            double e = PollMs(n, 1000, false), f = PollMs(n, 1000, true), s = PollMs(n, 100, false);
            empty.push_back(e);
            full.push_back(f);
            small.push_back(s);
            logRatio.push_back(f / e);
            rowRatio.push_back((e / 1000) / (s / 100));
        }
    } else {
        fprintf(stderr, "peerupgrade_bench: the node did not start\n");
    }
    printf(
        "\nmedians of %d runs (ms per poll): 1000 rows %.3f, with a %d-line log %.3f; 100 "
        "rows %.3f\n",
        runs, MedianOf(empty), kLogLines, MedianOf(full), MedianOf(small));
    t.Check("status poll of 1000 rows with a 10000-line upgrade.log, against an empty log",
            MedianOf(logRatio), QuorBench::Goal::kAtMost, 1.5, "x");
    t.Check("status poll per row of 1000 rows, against 100 rows", MedianOf(rowRatio),
            QuorBench::Goal::kAtMost, 1.5, "x");
    return t.ExitCode();
}
