// The demo's controller (scripts/run-demo) with 1,000 discovered APs, operated as an operator
// would, each against a yardstick measured side by side in the same run:
//   - kivcli -c 'ap ids' and kivcli -c 'ap all' (cmdd's listings of the AP table, with the
//     process start of kivcli) against nmsmsg request ... ats_entry --op get_all_request of
//     the same rows (with its own process start), each run through the demo's ctl wrapper,
//     in rounds that take one of each in turn;
//   - a read of the wnc_vars form through the XML CLI's socket (one session, one read at a
//     time) against a GET of class 8 from a mailbox of this process, alternating in
//     batches.
// Medians are compared.  Targets: 'ap ids' at most 2 x and 'ap all' at most 5 x the nmsmsg
// listing; the form read at most 3 x the mailbox GET.  The milliseconds per printed line of
// each listing are reported.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/e2e/demo_runner.h"
#include "../bench_targets.h"
#include "../median.h"
#include "../monotonic_clock.h"
#include "../xshell_session.h"
#include "util/quor_root.h"

namespace {

constexpr int kAps = 1000;
constexpr int kRounds = 15;           // listings: rounds of one of each
constexpr int kBatches = 20;          // form reads and GETs: batches of each in turn
constexpr int kPerBatch = 25;         // reads (or GETs) per batch
constexpr int16_t kOwnMailbox = 201;  // this process's mailbox on the controller

using QuorBench::Median;
using QuorBench::NowMs;

size_t LinesOf(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One listing command: its times and the lines it printed (the same every time).
struct Listing {
    Listing(const char* w, std::string c) : what(w), command(std::move(c)) {}
    const char* what;
    std::string command;
    std::vector<double> ms;
    size_t lines = 0;
    bool failed = false;

    void RunOnce() {
        int status = -1;
        double t0 = NowMs();
        std::string out = QuorTest::Shell(command, &status);
        ms.push_back(NowMs() - t0);
        if (status != 0 || (lines != 0 && LinesOf(out) != lines)) {
            fprintf(stderr, "e2e_bench: %s failed (status %d):\n%.400s\n", what, status,
                    out.c_str());
            failed = true;
        }
        lines = LinesOf(out);
    }
};

}  // namespace

QUOR_BENCH_USAGE("",
                 "the demo's listings of its APs through nmsmsg and kivcli, with a large fleet");

int main() {
    QuorBench::Targets targets("e2e_bench");
    setenv("QUOR_DEMO_APS", std::to_string(kAps).c_str(), 1);
    setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    setenv("QUOR_SOURCE_DIR", QUOR_BENCH_SOURCE_DIR, 1);
    QuorTest::Demo demo;
    if (!demo.Started(300000)) {
        fprintf(stderr, "e2e_bench: the demo did not start:\n%s\n", demo.Output().c_str());
        return 2;
    }
    const std::string root = demo.root();
    const std::string ctl = root + "/ctl";

    std::vector<Listing> listings = {
        {"nmsmsg get-all of ats_entry",
         ctl + " nmsmsg request --from 44 --to 0:0:29 ats_entry --op get_all_request"},
        {"kivcli ap ids", "PRV_LVL=2 " + ctl + " kivcli -c 'ap ids'"},
        {"kivcli ap all", "PRV_LVL=2 " + ctl + " kivcli -c 'ap all'"},
    };
    for (Listing& l : listings)
        l.RunOnce();  // warm-up: caches, the agent's first walk of the table
    for (Listing& l : listings)
        l.ms.clear();
    for (int r = 0; r < kRounds; ++r)
        for (Listing& l : listings)
            l.RunOnce();
    for (const Listing& l : listings)
        if (l.failed)
            return 2;
    const double yard = Median(listings[0].ms);
    for (const Listing& l : listings) {
        double m = Median(l.ms);
        printf("%-28s median %8.2f ms, %6zu lines, %.4f ms per line\n", l.what, m, l.lines,
               m / static_cast<double>(std::max<size_t>(l.lines, 1)));
        targets.Report(std::string(l.what) + ": ms per printed line",
                       m / static_cast<double>(std::max<size_t>(l.lines, 1)), "ms");
    }
    targets.Report("nmsmsg get-all of 1,000 APs", yard, "ms");
    targets.Check("kivcli 'ap ids' / nmsmsg get-all", Median(listings[1].ms) / yard,
                  QuorBench::Goal::kAtMost, 2.0, "x");
    targets.Check("kivcli 'ap all' / nmsmsg get-all", Median(listings[2].ms) / yard,
                  QuorBench::Goal::kAtMost, 5.0, "x");

    // The form read against a mailbox GET of this process on the controller.
    setenv("QUOR_ROOT", root.c_str(), 1);
    quor_root_reload();
    QuorTest::Client client(kOwnMailbox);
    QuorBench::XShellSession form;
    if (!client.bound() || !form.Open(root + "/opt/quor/var/run/xshell-pipe/pipe")) {
        fprintf(stderr, "e2e_bench: no mailbox or no XML CLI session on the controller\n");
        return 2;
    }
    std::vector<double> gets, reads;
    std::string get = QuorTest::Message(NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_WNC_VARS);
    QuorTest::Reply reply;
    for (int b = 0; b < kBatches; ++b) {
        for (int i = 0; i < kPerBatch; ++i) {
            double t0 = NowMs();
            if (!client.SendBytes(get) || !client.Recv(reply, 5000) ||
                reply.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
                fprintf(stderr, "e2e_bench: a GET of class 8 was not answered SUCCESS\n");
                return 2;
            }
            gets.push_back(NowMs() - t0);
        }
        for (int i = 0; i < kPerBatch; ++i) {
            double t0 = NowMs();
            if (!form.ReadForm("wnc_vars", "<Field name=\"SoftwareVersion\">")) {
                fprintf(stderr, "e2e_bench: a form read through the XML CLI failed\n");
                return 2;
            }
            reads.push_back(NowMs() - t0);
        }
    }
    double g = Median(gets), x = Median(reads);
    printf("%-28s median %8.3f ms\n%-28s median %8.3f ms\n", "mailbox GET of wnc_vars", g,
           "xshell form read of wnc_vars", x);
    targets.Report("mailbox GET of class 8", g, "ms");
    targets.Report("xshell form read of wnc_vars", x, "ms");
    targets.Check("xshell form read / mailbox GET", x / g, QuorBench::Goal::kAtMost, 3.0, "x");
    return targets.ExitCode();
}
