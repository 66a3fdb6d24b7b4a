// The system-services reports against yardsticks run side by side in the same program:
//   - the IGMP subscription table's GET-ALL answer (class 103) of 10,000 entries, per
//     entry, against the same of 1,000 entries: at most 1.5 times;
//   - a packet-capture profile CREATE's checks, row and distribution for the list "all"
//     at 1,000 APs, per AP, against the same at 100 APs: at most 1.5 times; also without
//     the row's insert and commit, whose fixed cost would hide how the rest grows.
// Both in process: the answers' sends are counted instead of sent, and the profile's
// distribution finds no mailbox to send from, so only the module's own work is timed.
#include <benchmark/benchmark.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "modules/system/WncCmIgmpSnoopReports.h"
#include "modules/system/WncCmPacketCapture.h"
#include "nms/nms_all_mibs.h"
#include "nodes/ap_manager.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The reports module with its answers counted, not sent.
class CountingReports : public WncCmIgmpSnoopReports {
  public:
    explicit CountingReports(int entries) {
        for (int i = 0; i < entries; ++i) {
            _mib_igmp_snoop_subscription_table_t r;
            memset(&r, 0, sizeof r);
            r.m_FieldMask = ~0ULL;
            r.m_EssId = static_cast<uint16_t>(1 + i % 16);
            r.m_MulticastGroup = 0xE0000000u + static_cast<uint32_t>(i / 16);
            r.m_ClientMac.data[4] = static_cast<uint8_t>(i >> 8);
            r.m_ClientMac.data[5] = static_cast<uint8_t>(i);
            r.m_ExpirationTime = static_cast<uint32_t>(time(nullptr) + 200);
            r.m_SourceList = "10.0.0.1";
            Subscriptions().Store(r, "corp");
        }
    }
    int SendMsg(short, short, short, char*, unsigned length) override {
        ++messages;
        bytes += length;
        return 0;
    }
    // One GET-ALL of the subscriptions, answered.
    bool AnswerOnce() {
        _nms_message_header_t h;
        memset(&h, 0, sizeof h);
        nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
                        NMS_CLASS_TYPE_IGMP_SNOOP_SUBSCRIPTION_TABLE, 0);
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        NmsMailboxMsg msg(29, 1, 0, 43, nullptr);
        size_t before = messages;
        ProcessMsg(msg, h, buf);
        return messages > before;
    }
    size_t messages = 0, bytes = 0;
};

void BM_IgmpGetAll10kVs1k(benchmark::State& state) {
    static CountingReports big(10000), small(1000);
    double a = 0, b = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        bool ok = big.AnswerOnce();
        a += Seconds(t0);
        t0 = Clock::now();
        for (int i = 0; i < 10; ++i)
            ok = small.AnswerOnce() && ok;
        b += Seconds(t0);
        if (!ok) {
            state.SkipWithError("a GET-ALL was not answered");
            return;
        }
    }
    double n = static_cast<double>(state.iterations()) * 10000;
    state.counters["ns_per_entry_10k"] = 1e9 * a / n;
    state.counters["ns_per_entry_1k"] = 1e9 * b / n;
    state.counters["ratio"] = a / b;
}

// A database of n APs and three profiles in a fresh directory.
struct Fleet {
    std::string dir;
    bool up = false;
    explicit Fleet(int n) {
        char tmpl[] = "/tmp/pcapbenchXXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        up = InDb([&] {
            NosAtsAction aps;
            for (int node = 1; node <= n; ++node) {
                _mib_ats_entry_t r{};
                r.m_NodeId = static_cast<uint16_t>(node);
                r.m_CommNodeId = static_cast<uint16_t>(node + 4);
                r.m_SerialNumber = "S";
                r.m_OperationalState = OPERATIONAL_STATE_ENABLED;
                r.m_AvailabilityStatus = AVAIL_STATUS_ONLINE;
                r.m_FieldMask = ~0ULL;
                aps.Insert(&r);
            }
            NosPacketCaptureAction profiles;
            const char* lists[][2] = {{"everywhere", "all"},
                                      {"some", "1,2,3,4,5,6,7,8,9,10"},
                                      {"others", "11,12,13,14,15,16,17,18,19,20"}};
            for (auto& l : lists) {
                _mib_packet_capture_profile_t p{};
                p.m_Name = l[0];
                p.m_ApList = l[1];
                p.m_FieldMask = ~0ULL;
                profiles.Insert(&p);
            }
            return true;
        });
    }
    template <class Fill>
    bool InDb(Fill fill) {
        char old[4096];
        if (getcwd(old, sizeof old) == nullptr || chdir(dir.c_str()) != 0)
            return false;
        bool ok = Nos::instance().Init() && fill();
        Nos::instance().CommitOrReport();
        Nos::instance().Close();
        return chdir(old) == 0 && ok;
    }
    ~Fleet() {
        std::string rm = "rm -rf '" + dir + "'";
        if (!dir.empty() && system(rm.c_str()) != 0)
            perror("rm");
    }
};

Fleet* g_Fleets[2] = {nullptr, nullptr};

// Each iteration: the CREATE of a profile for "all" (checks, row, distribution), timed
// per AP (checksOnly: without the row's insert and commit, the part that does not grow
// with the APs); then the row goes again.
void PcapCreateAll(benchmark::State& state, int which, int aps, bool checksOnly) {
    Fleet* f = g_Fleets[which];
    char old[4096];
    if (f == nullptr || !f->up || getcwd(old, sizeof old) == nullptr ||
        chdir(f->dir.c_str()) != 0) {
        state.SkipWithError("setup");
        return;
    }
    Nos::instance().Init();
    WncCmPacketCapture* module = WncCmPacketCapture::Instance();
    for (auto _ : state) {
        _mib_packet_capture_profile_t p{};
        p.m_Name = "bench";
        p.m_ApList = "all";
        p.m_PacketTruncationLength = 128;
        p.m_FieldMask = M_PACKET_CAPTURE_PROFILE_NAME | M_PACKET_CAPTURE_PROFILE_AP_LIST |
                        M_PACKET_CAPTURE_PROFILE_PACKET_TRUNCATION_LENGTH;
        char error[128] = "";
        Clock::time_point t0 = Clock::now();
        bool ok = module->ValidateProfile(p, error) && !module->IsProfileExists(p);
        double checks = Seconds(t0);
        Clock::time_point t1 = Clock::now();
        NosPacketCaptureAction insert;
        ok = ok && insert.Insert(&p);
        Nos::instance().CommitOrReport();
        double row = Seconds(t1);
        t1 = Clock::now();
        WncAtsMgr::Instance()->BroadcastPacketCaptureUpdate(p, NMS_OPERATION_TYPE_CREATE_NOTIF);
        checks += Seconds(t1);
        state.SetIterationTime((checksOnly ? checks : checks + row) / aps);
        if (!ok) {
            state.SkipWithError(error[0] ? error : "the profile was not stored");
            break;
        }
        NosPacketCaptureAction gone;
        gone.SetSearchKey("bench");
        gone.FetchForUpdate();
        gone.DeleteSelected();
        Nos::instance().CommitOrReport();
    }
    Nos::instance().Close();
    if (chdir(old) != 0)
        perror("chdir");
}

}  // namespace

int main(int argc, char** argv) {
    QuorBench::Args args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    g_Fleets[0] = new Fleet(1000);
    g_Fleets[1] = new Fleet(100);
    benchmark::RegisterBenchmark("BM_IgmpGetAll10kVs1k", BM_IgmpGetAll10kVs1k)
        ->MinTime(0.5)
        ->Repetitions(5)
        ->UseRealTime();
    // Alternated so that load on the machine falls on both alike.
    for (int i = 0; i < 5; ++i)
        for (bool checksOnly : {false, true}) {
            std::string kind = checksOnly ? "PcapChecksAll" : "PcapCreateAll";
            benchmark::RegisterBenchmark((kind + "1000").c_str(), PcapCreateAll, 0, 1000,
                                         checksOnly)
                ->Iterations(5)
                ->UseManualTime();
            benchmark::RegisterBenchmark((kind + "100").c_str(), PcapCreateAll, 1, 100, checksOnly)
                ->Iterations(20)
                ->UseManualTime();
        }
    QuorBench::MedianReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();
    using QuorBench::Goal;
    QuorBench::Targets t("system_reports_bench");
    t.Report("IGMP subscription GET-ALL per entry at 10,000 entries",
             runs.Counter("BM_IgmpGetAll10kVs1k", "ns_per_entry_10k"), "ns");
    t.Report("IGMP subscription GET-ALL per entry at 1,000 entries",
             runs.Counter("BM_IgmpGetAll10kVs1k", "ns_per_entry_1k"), "ns");
    t.Check("IGMP subscription GET-ALL per entry, 10,000 against 1,000 entries",
            runs.Counter("BM_IgmpGetAll10kVs1k", "ratio"), Goal::kAtMost, 1.5, "x");
    double big = runs.Median("PcapCreateAll1000"), small = runs.Median("PcapCreateAll100");
    t.Report("packet-capture CREATE for all APs, per AP at 1,000 APs", big, "ns");
    t.Report("packet-capture CREATE for all APs, per AP at 100 APs", small, "ns");
    t.Check("packet-capture CREATE for all APs per AP, 1,000 against 100 APs",
            small > 0 ? big / small : NAN, Goal::kAtMost, 1.5, "x");
    big = runs.Median("PcapChecksAll1000");
    small = runs.Median("PcapChecksAll100");
    t.Report("the same without the row's insert, per AP at 1,000 APs", big, "ns");
    t.Report("the same without the row's insert, per AP at 100 APs", small, "ns");
    t.Check("the same without the row's insert per AP, 1,000 against 100 APs",
            small > 0 ? big / small : NAN, Goal::kAtMost, 1.5, "x");
    delete g_Fleets[0];
    delete g_Fleets[1];
    return t.ExitCode();
}
