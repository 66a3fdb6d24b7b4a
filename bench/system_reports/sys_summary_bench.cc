// The system summary in process, against yardsticks run side by side in the same program:
//   - Collect() at 1,000 AP rows, 5,000 stations with AP-station rows (500 of them phones),
//     500 alarms and 64 ESS profiles, per item (APs, stations, alarms and ESS profiles),
//     against the same at a tenth of each: at most 1.5 times;
//   - the statistics manager's class-61 GET-ALL of those AP-station rows (decoded under the
//     statistics lock as its message thread does, the answers counted by an answer sink)
//     while another thread runs summaries back to back, against its rate alone in the same
//     run: at least 60 %.
// The owners are the agent's own (the alarm handler, the station database, the statistics
// manager); each run fills them for its size and empties them again, outside the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/ess/ess_rows.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "modules/system/WncCmSysSummary.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncStatMgr.h"
#include "monitor/WncStationMain.h"
#include "nms/nms_all_mibs.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kAlarmNodeType = 5;  // a node type whose alarm state goes nowhere
constexpr int kGapMs = 5;               // between two GET-ALLs, untimed

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct Size {
    int aps, stations, phones, alarms, ess;
    double Items() const { return aps + stations + alarms + ess; }
};
const Size kBig{1000, 5000, 500, 500, 64};
const Size kSmall{100, 500, 50, 50, 6};

NmsMacAddress_t StationMac(int i) {
    NmsMacAddress_t m{};
    m.data[0] = 2;
    m.data[3] = static_cast<uint8_t>(i >> 16);
    m.data[4] = static_cast<uint8_t>(i >> 8);
    m.data[5] = static_cast<uint8_t>(i);
    return m;
}
uint32_t StationIp(int i) {
    return 0x0A000000u + static_cast<uint32_t>(i);
}

// Standard error out of the way while summaries run: without the controller's interface
// names every summary writes the byte counter's error line.
class QuietStderr {
  public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }

  private:
    int saved_;
};

// A database of a size's AP rows and ESS profiles in a directory of its own.
struct Rows {
    std::string dir;
    explicit Rows(const Size& s) {
        char tmpl[] = "/tmp/summarybenchXXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        EssTest::Db db(dir);
        for (int n = 1; n <= s.aps; ++n)
            db.ApStates(static_cast<uint16_t>(n), "S", OPERATIONAL_STATE_ENABLED,
                        n % 3 ? AVAIL_STATUS_ONLINE : AVAIL_STATUS_OFFLINE,
                        static_cast<NmsAlarmState_t>(1 + n % 4));
        _mib_threshold_vars_t t{};
        t.m_StationLossThreshold = 20;
        t.m_StationRSSIThreshold = -70;
        db.Thresholds(t);
        db.ModesProfile("open", L2_SECURITY_MODE_OPEN);
        db.ModesProfile("psk", L2_SECURITY_MODE_WPA2_PSK, CAPTIVE_PORTAL_MODE_WEBAUTH);
        for (int e = 1; e <= s.ess; ++e) {
            std::string name = "ess" + std::to_string(e);
            db.Ess(static_cast<uint16_t>(e), name.c_str(), name.c_str(), e % 2 ? "open" : "psk");
        }
    }
    ~Rows() {
        std::string rm = "rm -rf '" + dir + "'";
        if (!dir.empty() && system(rm.c_str()) != 0)
            perror("rm");
    }
};

Rows* g_Rows[2] = {nullptr, nullptr};

template <class Rec>
void Decode(int16_t from, NmsClassType_t cls, _NmsOperationType_t op, const std::vector<Rec>& recs,
            int (*write)(_nms_buffer_t*, const Rec*)) {
    _nms_message_header_t h{};
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_OperationType = op;
    h.m_Id.m_ClassType = cls;
    h.m_NumOfRecords = static_cast<uint32_t>(recs.size());
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    for (const Rec& r : recs)
        write(&buf, &r);
    auto* payload = new UcommMailBoxMsg(NmsBufSize(&buf));
    payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    NmsMailboxMsg m(30, 0, 0, from, payload);
    WncStatMgr* stats = WncStatMgr::Instance();
    stats->LockStats();
    stats->DecodeNmsMsg(&m);
    stats->UnlockStats();
}

// Fills the owners for a size (its database open on this thread) and empties them.
class Owners {
  public:
    Owners(const Size& s, const Rows& rows) : size_(s) {
        if (getcwd(old_, sizeof old_) == nullptr || chdir(rows.dir.c_str()) != 0 ||
            !Nos::instance().Init())
            return;
        WncAlarmHandler* alarms = WncAlarmHandler::Instance();
        for (int i = 0; i < s.alarms; ++i) {
            _mib_alarm_entry_t a{};
            a.m_AlarmType = ALARM_AP_TEMPERATURE;
            a.m_Severity = static_cast<AlarmSeverityType_t>(1 + i % 3);
            a.m_TimeStamp = static_cast<uint32_t>(1000 + i);
            alarms->PostAlarm(kAlarmNodeType, static_cast<uint16_t>(1 + i),
                              NMS_CLASS_TYPE_ATS_ENTRY, 0, &a);
        }
        WncStationMain* db = WncStationMain::Instance();
        for (int i = 1; i <= s.stations; ++i) {
            auto* r = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
            r->m_MacAddress = StationMac(i);
            r->m_IpAddress = StationIp(i);
            r->m_AtsId = static_cast<CommNodeInstance_t>(1 + i % s.aps);
            r->m_RadioType = static_cast<NmsAtsIfModeType_t>(i % 16);
            StationLock lock(db);
            db->CreateStationDB(r);
        }
        WncStatMgr* stats = WncStatMgr::Instance();
        stats->LockStats();
        for (int i = 1; i <= s.stations; ++i) {
            _mib_ap_station_stats_t a{};
            a.m_StationMacAddress = StationMac(i);
            a.m_NmsApNodeId = static_cast<uint16_t>(1 + i % s.aps);
            stats->StoreApStationSample(a, 0);
        }
        stats->UnlockStats();
        std::vector<_mib_phone_entry_t> phones;
        for (int i = 1; i <= s.phones; ++i) {
            _mib_phone_entry_t p{};
            p.m_FieldMask = M_PHONE_ENTRY_IP | M_PHONE_ENTRY_TYPE;
            p.m_Ip = StationIp(i);
            p.m_Type = QosProtocolSip;
            phones.push_back(p);
            if (phones.size() == 20 || i == s.phones) {
                Decode<_mib_phone_entry_t>(17, NMS_CLASS_TYPE_PHONE_ENTRY,
                                           NMS_OPERATION_TYPE_CREATE_NOTIF, phones,
                                           nms_msg_phone_entry_write);
                phones.clear();
            }
        }
        ready_ = stats->ApStationStatsCount() == static_cast<size_t>(s.stations) &&
                 stats->PhoneStatsCount() == static_cast<size_t>(s.phones) &&
                 alarms->GetNumOfStoredAlarms() == static_cast<size_t>(s.alarms);
    }
    ~Owners() {
        WncAlarmHandler* alarms = WncAlarmHandler::Instance();
        for (int i = 0; i < size_.alarms; ++i)
            alarms->RemoveAlarmsForNode(kAlarmNodeType, static_cast<int16_t>(1 + i));
        WncStatMgr* stats = WncStatMgr::Instance();
        for (int i = 1; i <= size_.stations; ++i)
            stats->RemoveStationStats(StationMac(i));
        stats->ProcessMessageQueue();
        stats->LockStats();
        stats->CleanupPhoneStatsTable(QosProtocolSip);
        stats->UnlockStats();
        {
            WncStationMain* db = WncStationMain::Instance();
            StationLock lock(db);
            WncStationMain::CleanupStaMap(db->GetStationContainer());
        }
        Nos::instance().Close();
        if (chdir(old_) != 0)
            perror("chdir");
    }
    bool Ready() const { return ready_; }

  private:
    Size size_;
    char old_[4096] = "";
    bool ready_ = false;
};

// A summary's counts against the filled owners (a summary that counted nothing measures
// nothing).
bool Plausible(const _mib_sys_summary_t& s, const Size& size) {
    return s.m_TotalAlarms == static_cast<uint32_t>(size.alarms) &&
           s.m_gr3_f1 + s.m_gr3_f2 == static_cast<uint32_t>(size.aps) &&
           s.m_gr4_f2 == static_cast<uint32_t>(size.phones) &&
           s.m_gr4_f1 + s.m_gr4_f2 == static_cast<uint32_t>(size.stations) &&
           s.m_clear + s.m_secure == static_cast<uint32_t>(size.ess);
}

void BM_Collect(benchmark::State& state, int which) {
    const Size& size = which == 0 ? kBig : kSmall;
    Owners owners(size, *g_Rows[which]);
    if (!owners.Ready()) {
        state.SkipWithError("the owners were not filled");
        return;
    }
    QuietStderr quiet;
    WncCmSysSummary* summary = WncCmSysSummary::Instance();
    bool ok = Plausible(summary->Collect(), size);
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        summary->Collect();
        state.SetIterationTime(Seconds(t0) / size.Items());
    }
    if (!ok)
        state.SkipWithError("the summary's counts do not match the owners");
}

int32_t CountAnswer(void* context, const NmsMailboxMsg&, _nms_buffer_t&) {
    ++*static_cast<size_t*>(context);
    return 0;
}

// GET-ALLs of class 61 for a while, alone or with a thread running summaries back to back:
// GET-ALLs per second.
void BM_GetAll61(benchmark::State& state, bool contended) {
    Owners owners(kBig, *g_Rows[0]);
    if (!owners.Ready()) {
        state.SkipWithError("the owners were not filled");
        return;
    }
    QuietStderr quiet;
    WncStatMgr* stats = WncStatMgr::Instance();
    size_t answers = 0;
    stats->SetAnswerSink(CountAnswer, &answers);
    std::atomic<bool> stop{false};
    std::atomic<long> summaries{0};
    std::thread other;
    if (contended)
        other = std::thread([&] {
            Nos::instance().Attach();
            while (!stop.load()) {
                WncCmSysSummary::Instance()->Collect();
                ++summaries;
            }
            Nos::instance().CommitOrReport();
        });
    double elapsed = 0;
    long requests = 0;
    for (auto _ : state) {
        _nms_message_header_t h{};
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_OperationType = NMS_OPERATION_TYPE_GET_ALL_REQUEST;
        h.m_Id.m_ClassType = NMS_CLASS_TYPE_AP_STATION_STATS;
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        auto* payload = new UcommMailBoxMsg(NmsBufSize(&buf));
        payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
        NmsMailboxMsg m(30, 0, 0, 43, payload);
        Clock::time_point t0 = Clock::now();
        stats->LockStats();
        stats->DecodeNmsMsg(&m);
        stats->UnlockStats();
        double s = Seconds(t0);
        elapsed += s;
        ++requests;
        state.SetIterationTime(s);
        // Requests come with gaps, as from a front end paging through the rows: the other
        // thread's summaries get the statistics lock between them (back to back, an
        // unfair mutex would leave them starving and the comparison empty).
        std::this_thread::sleep_for(std::chrono::milliseconds(kGapMs));
    }
    stop = true;
    if (other.joinable())
        other.join();
    stats->SetAnswerSink(nullptr, nullptr);
    state.counters["getall_per_s"] = elapsed > 0 ? requests / elapsed : 0;
    state.counters["summaries"] = static_cast<double>(summaries.load());
    if (answers != static_cast<size_t>(requests) * kBig.stations)
        state.SkipWithError("a GET-ALL did not answer every row");
    // Enough summaries for the GET-ALLs to meet them: one per gap at least.
    if (contended && summaries.load() < requests)
        state.SkipWithError("too few summaries ran beside the GET-ALLs");
}

}  // namespace

int main(int argc, char** argv) {
    QuorBench::Args args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    char tmpl[] = "/tmp/summaryrootXXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        perror("mkdtemp");
        return 1;
    }
    std::string root = tmpl;
    setenv("QUOR_ROOT", root.c_str(), 1);
    quor_root_reload();
    g_Rows[0] = new Rows(kBig);
    g_Rows[1] = new Rows(kSmall);
    // Alternated so that load on the machine falls on both alike.
    for (int i = 0; i < 5; ++i) {
        benchmark::RegisterBenchmark("SummaryBig", BM_Collect, 0)->Iterations(20)->UseManualTime();
        benchmark::RegisterBenchmark("SummarySmall", BM_Collect, 1)
            ->Iterations(200)
            ->UseManualTime();
        benchmark::RegisterBenchmark("GetAll61Alone", BM_GetAll61, false)
            ->Iterations(20)
            ->UseManualTime();
        benchmark::RegisterBenchmark("GetAll61BesideSummaries", BM_GetAll61, true)
            ->Iterations(20)
            ->UseManualTime();
    }
    QuorBench::MedianReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();
    using QuorBench::Goal;
    QuorBench::Targets t("sys_summary_bench");
    t.Report("system summary per item at 1,000 APs, 5,000 stations, 500 alarms, 64 ESS",
             runs.Median("SummaryBig"), "ns");
    t.Report("system summary per item at a tenth of each", runs.Median("SummarySmall"), "ns");
    t.Check("system summary per item, full size against a tenth",
            runs.PairedRatio("SummaryBig", "SummarySmall"), Goal::kAtMost, 1.5, "x");
    t.Report("class-61 GET-ALL of 5,000 rows alone", runs.Counter("GetAll61Alone", "getall_per_s"),
             "/s");
    t.Report("class-61 GET-ALL of 5,000 rows beside summaries back to back",
             runs.Counter("GetAll61BesideSummaries", "getall_per_s"), "/s");
    t.Check(
        "class-61 GET-ALL rate beside summaries against alone",
        100.0 * runs.PairedCounterRatio("GetAll61BesideSummaries", "GetAll61Alone", "getall_per_s"),
        Goal::kAtLeast, 60, "%");
    delete g_Rows[0];
    delete g_Rows[1];
    std::string rm = "rm -rf '" + root + "'";
    if (system(rm.c_str()) != 0)
        perror("rm");
    return t.ExitCode();
}
