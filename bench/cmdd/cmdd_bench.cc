// The CLI daemon's listings against a plain request for the same replies, in one run and
// one node: a 1,000-row "alarms" and a 1,000-row "ap all" typed through kivcli -c, each
// beside `nmsmsg request` fetching the same 1,000 replies from the same peerd, with the
// replies sent back to back and paced 1 ms apart; and a 40-row "ap all" whose replies
// come 2 ms apart; a 1,000-entry "rogueap blocked all" and "wlandevices all" over 3 x
// 1,000 reports beside the same requests.  Prints the ratios, the time per printed line, and the
// burst of 65,535 replies to one session, all of which must arrive.  The 1,000-row
// "alarms" runs also beside six CLI connections whose sockets are full of output they do
// not read, against the same without them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../median_reporter.h"
#include "../stalled_clients.h"
#include "cmdd_bench_peer.h"
#include "util/CliIpc.h"

namespace {

using namespace CmddBench;

constexpr int kRows = 1000;
constexpr int kApRows = 40;
constexpr int kBurst = 65535;

const char kAlarm[] =
    "record m_AlarmType=2 m_Severity=3 m_TimeStamp=1700000000 m_Content=\"link down\"";
const char kAp[] =
    "record m_NodeId=7 m_Descr=lobby m_CommNodeId=5 m_SerialNumber=00:0a:0b:0c:0d:07 "
    "m_UpTime=3725 m_Location=hall m_Contact=ops m_OperationalState=1 m_AvailabilityStatus=3 "
    "m_HighDensity=1 m_LedMode=2 m_BootVersion=1.0 m_FPGAVersion=2.0 m_RuntimeVersion=3.1";

// The wireless-device reports and the blocked BSS ids, one record a reply.
const char kSibling[] =
    "record m_NmsAtsNodeId=2 m_ApMac=00:0c:29:00:02:02 m_ApDeviceType=2 m_Essid=corp "
    "m_LastActivity=5 m_PrevRssi=30 m_CurrentRssi=31";
const char kAssigned[] =
    "record m_NmsAtsNodeId=3 m_ApMac=00:0c:29:00:01:01 m_ApDeviceType=1 m_LastActivity=12 "
    "m_PrevRssi=40 m_CurrentRssi=45 m_RxPackets=100 m_TxPackets=200 m_dbState=2 m_AuthState=1 "
    "m_AuthKeyType=1";
const char kDiscovered[] =
    "record m_NmsAtsNodeId=4 m_ApMac=00:0c:29:00:03:03 m_ApDeviceType=2 m_LastActivity=7 "
    "m_PrevRssi=20 m_CurrentRssi=21 m_RxPackets=1 m_TxPackets=2 m_Bssid=00:0c:29:00:03:04 "
    "m_Channel=11";
const char kBlocked[] =
    "record m_BssId=00:0c:29:00:00:01 m_CreationDate=1700000000 m_LastReported=1700000100";

// peerd's answers: rows records of each kind, pace ms apart.
bool AllRules(int rows, int pace) {
    return Rules({{"on 31 alarm_entry get_all_request", kAlarm},
                  {"on 29 ats_entry get_all_request", kAp},
                  {"on 29 ap_sibling get_all_request", kSibling},
                  {"on 29 ap_assigned get_all_request", kAssigned},
                  {"on 29 ap_discovered get_all_request", kDiscovered},
                  {"on 29 rogueap_block_entry get_all_request", kBlocked}},
                 rows, pace);
}

// Runs run in the node once per iteration and times it, with rows replies of each kind.
template <typename Run>
void Timed(benchmark::State& state, int rows, int pace, Run run) {
    CmddBench::Timed(
        state, pace, [rows](int p) { return AllRules(rows, p); }, run);
}

std::string Kivcli(const std::string& command) {
    return g_Node->Kivcli(1, command);
}

void Alarms(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] { return Kivcli("alarms"); });
}
void AlarmsRequest(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] { return Request("31", "alarm_entry"); });
}
void ApAll(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] { return Kivcli("ap all"); });
}
void ApRequest(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] { return Request("29", "ats_entry"); });
}
void Blocked(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] { return g_Node->Kivcli(2, "rogueap blocked all"); });
}
void BlockedRequest(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] { return Request("29", "rogueap_block_entry"); });
}
void WlanDevices(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] { return Kivcli("wlandevices all"); });
}
// The three report classes fetched one after the other, as "wlandevices all" does.
void WlanRequests(benchmark::State& s) {
    Timed(s, kRows, int(s.range(0)), [] {
        return Request("29", "ap_sibling") + Request("29", "ap_assigned") +
               Request("29", "ap_discovered");
    });
}
// The messages of a CLI connection that sets its level and asks for the ap group's help
// 400 times (about 800 KB of output, within what cmdd keeps for a connection; no request
// to the agent).
std::string StalledRequests() {
    std::string bytes;
    Quor::CliSetContext context;
    context.m_Auth = 2;
    Quor::CliMessage::Encode(&context, &bytes);
    char block[] = "ap\0help";
    char* words[] = {block, block + 3};
    for (int i = 0; i < 400; ++i) {
        Quor::CliCommand help;
        help.Set(2, words);
        Quor::CliMessage::Encode(&help, &bytes);
    }
    return bytes;
}

// "alarms" beside six connections that do not read; they are made anew for each run.
void AlarmsBesideStalled(benchmark::State& s) {
    QuorBench::StalledClients stalled;
    std::string pid = QuorTest::ReadFile(g_Node->node.Path("/opt/wlan/var/run/cmdd.pid"));
    size_t least = 0;
    if (!stalled.Open(g_Node->node.Path("/tmp/cli/" + pid), 6, StalledRequests()) ||
        !stalled.WaitFull(20000, 5000, &least)) {
        s.SkipWithError(
            ("the stalled connections did not fill: " + std::to_string(least) + " bytes").c_str());
        return;
    }
    // Timed once cmdd has run their commands: their output waits, nothing else.
    if (!QuorTest::WaitIdle(std::stoi(pid), 200, 10000)) {
        s.SkipWithError("cmdd did not go idle beside the stalled connections");
        return;
    }
    Timed(s, kRows, int(s.range(0)), [] { return Kivcli("alarms"); });
    if (g_Node->CmddOutput().find("output unread") != std::string::npos)
        s.SkipWithError("cmdd closed a stalled connection: the figure is not beside six");
}

void ApAll40(benchmark::State& s) {
    Timed(s, kApRows, 2, [] { return Kivcli("ap all"); });
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    QuorBench::Targets targets("cmdd_bench");
    g_Node = new QuorTest::CmddNode;
    if (!g_Node->Start(QuorTest::CmddNode::Mode::Peers)) {
        fprintf(stderr, "cmdd_bench: the node did not start: %s\n", g_Node->CmddOutput().c_str());
        targets.NotMeasured("alarms / request");
        delete g_Node;
        return 1;
    }
    // Each pacing's rules are made once; the kinds alternate within it.
    for (int pace : {0, 1}) {
        for (int i = 0; i < 3; ++i) {
            benchmark::RegisterBenchmark("Alarms", Alarms)
                ->Arg(pace)
                ->Iterations(1)
                ->UseManualTime();
            benchmark::RegisterBenchmark("AlarmsRequest", AlarmsRequest)
                ->Arg(pace)
                ->Iterations(1)
                ->UseManualTime();
            benchmark::RegisterBenchmark("ApAll", ApAll)->Arg(pace)->Iterations(1)->UseManualTime();
            if (pace == 0)
                benchmark::RegisterBenchmark("AlarmsBesideStalled", AlarmsBesideStalled)
                    ->Arg(pace)
                    ->Iterations(1)
                    ->UseManualTime();
            using Run = void (*)(benchmark::State&);
            const std::pair<const char*, Run> more[] = {{"Blocked", Blocked},
                                                        {"BlockedRequest", BlockedRequest},
                                                        {"WlanDevices", WlanDevices},
                                                        {"WlanRequests", WlanRequests}};
            for (const auto& [name, run] : more)
                benchmark::RegisterBenchmark(name, run)->Arg(pace)->Iterations(1)->UseManualTime();
            benchmark::RegisterBenchmark("ApRequest", ApRequest)
                ->Arg(pace)
                ->Iterations(1)
                ->UseManualTime();
        }
    }
    for (int i = 0; i < 3; ++i)
        benchmark::RegisterBenchmark("ApAll40", ApAll40)->Iterations(1)->UseManualTime();
    QuorBench::MedianReporter collector;
    collector.RunAll(argc, argv);

    for (int pace : {0, 1}) {
        std::string p = "/" + std::to_string(pace);
        std::string how = pace ? " (replies 1 ms apart)" : " (replies back to back)";
        double alarms = collector.Median("Alarms" + p);
        double alarmsReq = collector.Median("AlarmsRequest" + p);
        double ap = collector.Median("ApAll" + p);
        double apReq = collector.Median("ApRequest" + p);
        targets.Check("1000-row alarms / nmsmsg request" + how, alarms / alarmsReq,
                      QuorBench::Goal::kAtMost, 3, "x");
        targets.Check("1000-row ap all / nmsmsg request" + how, ap / apReq,
                      QuorBench::Goal::kAtMost, 10, "x");
        targets.Check("1000-entry rogueap blocked all / nmsmsg request" + how,
                      collector.Median("Blocked" + p) / collector.Median("BlockedRequest" + p),
                      QuorBench::Goal::kAtMost, 3, "x");
        targets.Check("wlandevices all over 3 x 1000 reports / the three requests" + how,
                      collector.Median("WlanDevices" + p) / collector.Median("WlanRequests" + p),
                      QuorBench::Goal::kAtMost, 3, "x");
        // The medians are in nanoseconds; per line in microseconds.
        targets.Report("alarms time per printed line" + how,
                       alarms / 1e3 / collector.Counter("Alarms" + p, "lines"), "us");
        targets.Report("ap all time per printed line" + how,
                       ap / 1e3 / collector.Counter("ApAll" + p, "lines"), "us");
    }
    targets.Check("1000-row alarms beside 6 stalled connections / alone (replies back to back)",
                  collector.PairedRatio("AlarmsBesideStalled/0", "Alarms/0"),
                  QuorBench::Goal::kAtMost, 1.5, "x");
    targets.Check("40-row ap all, replies 2 ms apart", collector.Median("ApAll40") / 1e6,
                  QuorBench::Goal::kAtMost, 1000, "ms");
    // Reliability: a burst of 65,535 replies to one session loses none.
    double rows = NAN;
    if (AllRules(0, 0) && Peer("on 31 alarm_entry get_all_request")) {
        bool ok = true;
        for (int i = 0; ok && i < kBurst; ++i)
            ok = Peer(std::string("reply ") + kAlarm);
        if (ok)
            rows = double(Lines(Kivcli("alarms"))) - 2; /* the heading's two lines */
    }
    targets.Check("alarm rows printed of a burst of 65535 replies", rows, QuorBench::Goal::kAtLeast,
                  kBurst);
    delete g_Node;
    return targets.ExitCode();
}
