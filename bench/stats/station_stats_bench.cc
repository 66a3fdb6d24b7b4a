// The statistics manager's station and call-admission families, in process on a manager of
// the bench's own whose answers go to a sink that copies each one as a send would, with
// 10,000 stations in the station database (1,000 APs of 10 stations):
//   merge     - one class-61 AP answer of 5 station records read, merged and passed to the
//               station database, against the plain codec decode of the same bytes
//               (nms_msg_hdr_read and nms_msg_ap_station_stats_read) in the same run;
//   top10     - the class-63 list over 1,000 and 10,000 AP-station rows, per row;
//   getall61  - the class-61 GET-ALL over 1,000 and 10,000 rows, per row;
//   getall90  - the class-90 GET-ALL over 100 and 1,000 coordinator AP rows, per row;
//               the two sizes of each in turn within one loop (see RunScaled).
// Each runs 7 times, interleaved (--runs=K chooses another count), after a warm-up.  The
// summary checks the targets on the CPU time of the benchmark's thread: the merge at most 3
// times the decode (the median of the ratios within each round), the per-row times of the
// larger tables at most 1.5 times those of the smaller (the median of the runs' ratios).
// The answers yield the processor after every message, so on a loaded machine their real
// time holds other programs' time too.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "comm/NmsMailboxMsg.h"
#include "monitor/WncStatMgr.h"
#include "monitor/WncStationMain.h"
#include "nms/nms_mib.h"
#include "util/quor_root.h"

namespace {

using Quor::WncStatMgr;

constexpr int kStations = 10000;
constexpr int kPerAp = 10;
constexpr int kSampleRecords = 5;
constexpr uint32_t kPeriod = 30;

NmsMacAddress_t StationMac(int i) {
    NmsMacAddress_t m{};
    m.data[0] = 2;
    m.data[3] = static_cast<uint8_t>(i >> 16);
    m.data[4] = static_cast<uint8_t>(i >> 8);
    m.data[5] = static_cast<uint8_t>(i);
    return m;
}

// What a send costs the handler: the answer copied into a message of its size.
int32_t CopySink(void* context, const Quor::NmsMailboxMsg&, _nms_buffer_t& answer) {
    Quor::UcommMailBoxMsg msg(NmsBufSize(&answer));
    msg.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&answer)), NmsBufSize(&answer));
    benchmark::DoNotOptimize(msg.GetMsgPtr());
    ++*static_cast<uint64_t*>(context);
    return 0;
}

_mib_ap_station_stats_t Sample(int i) {
    _mib_ap_station_stats_t s{};
    s.m_FieldMask = ~0ULL;
    s.m_NmsApNodeId = static_cast<uint16_t>(i / kPerAp + 1);
    s.m_IfIndex = 1;
    s.m_StationMacAddress = StationMac(i);
    s.m_EssId = i % 2 ? "corp" : "guest";
    s.m_BssId = StationMac(i / kPerAp + 0x100000);
    s.m_RxPacketCount = static_cast<uint64_t>(i * 7 % 9973);
    s.m_TxPacketCount = 3;
    s.m_RxByteCount = 1000;
    s.m_TxByteCount = 2000;
    s.m_WepErrors = static_cast<uint64_t>(i % 13);
    return s;
}

// A request of the class and operation from mailbox 44, as the message thread holds it.
Quor::NmsMailboxMsg* Request(NmsClassType_t cls, _NmsOperationType_t op, _nms_message_header_t& h) {
    h = _nms_message_header_t{};
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_OperationType = op;
    h.m_Id.m_ClassType = cls;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    auto* payload = new Quor::UcommMailBoxMsg(NmsBufSize(&buf));
    payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    return new Quor::NmsMailboxMsg(30, 0, 0, 44, payload);
}

struct Setup {
    Setup() {
        char tmpl[] = "/tmp/station-bench-XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            root = tmpl;
            setenv("QUOR_ROOT", root.c_str(), 1);
            quor_root_reload();
        }
        Quor::WncStationMain* db = Quor::WncStationMain::Instance();
        db->MutexLock();
        for (int i = 0; i < kStations; ++i) {
            auto* r = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
            r->m_MacAddress = StationMac(i);
            r->m_IpAddress = 0x0A000000u + static_cast<uint32_t>(i);
            r->m_AtsId = static_cast<CommNodeInstance_t>(i / kPerAp + 1);
            db->CreateStationDB(r);
        }
        db->MutexUnlock();
        for (int rows : {1000, 10000}) {
            WncStatMgr*& mgr = stations[rows];
            mgr = new WncStatMgr();
            mgr->SetAnswerSink(CopySink, &sent);
            mgr->LockStats();
            for (int i = 0; i < rows; ++i)
                mgr->StoreApStationSample(Sample(i), kPeriod);
            mgr->UnlockStats();
        }
        for (int rows : {100, 1000}) {
            WncStatMgr*& mgr = cac[rows];
            mgr = new WncStatMgr();
            mgr->SetAnswerSink(CopySink, &sent);
            _nms_message_header_t h{};
            h.m_Version = NMS_MSG_HDR_VERSION;
            h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
            h.m_Id.m_ClassType = NMS_CLASS_TYPE_CAC_AP_STATS;
            for (int first = 1; first <= rows; first += 50) {
                h.m_NumOfRecords = 50;
                _nms_buffer_t buf;
                NmsBufInitForWriting(&buf);
                nms_msg_hdr_write(&buf, &h);
                for (int ap = first; ap < first + 50; ++ap) {
                    _mib_cac_ap_stats_t r{};
                    r.m_FieldMask = 7;
                    r.m_NmsAtsNodeId = static_cast<uint16_t>(ap);
                    r.m_CurrentCalls = 2;
                    nms_msg_cac_ap_stats_write(&buf, &r);
                }
                auto* payload = new Quor::UcommMailBoxMsg(NmsBufSize(&buf));
                payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)),
                                    NmsBufSize(&buf));
                Quor::NmsMailboxMsg m(30, 1, 1, 26, payload);
                mgr->LockStats();
                mgr->DecodeNmsMsg(&m);
                mgr->UnlockStats();
            }
        }
        // The AP answer of 5 stations that the merge takes.
        _nms_message_header_t h{};
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
        h.m_Id.m_ClassType = NMS_CLASS_TYPE_AP_STATION_STATS;
        h.m_NumOfRecords = kSampleRecords;
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        for (int i = 0; i < kSampleRecords; ++i) {
            _mib_ap_station_stats_t s = Sample(5000 + i);
            nms_msg_ap_station_stats_write(&buf, &s);
        }
        answer.assign(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    }
    ~Setup() {
        for (auto& [n, mgr] : stations)
            delete mgr;
        for (auto& [n, mgr] : cac)
            delete mgr;
        if (!root.empty() && std::system(("rm -rf " + root).c_str()) != 0)
            fprintf(stderr, "could not remove %s\n", root.c_str());
    }
    std::map<int, WncStatMgr*> stations, cac;
    std::string root, answer;
    uint64_t sent = 0;
};
Setup& S() {
    static Setup setup;
    return setup;
}

void Decode(const std::string& bytes, _mib_ap_station_stats_t* recs) {
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
    _nms_message_header_t h;
    nms_msg_hdr_read(&buf, &h);
    for (uint32_t i = 0; i < h.m_NumOfRecords && i < kSampleRecords; ++i)
        nms_msg_ap_station_stats_read(&buf, &recs[i]);
}

void BM_ApStationDecode(benchmark::State& state) {
    Setup& s = S();
    for (auto _ : state) {
        _mib_ap_station_stats_t recs[kSampleRecords];
        Decode(s.answer, recs);
        benchmark::DoNotOptimize(recs);
    }
}

// The manager's own handler of the answer: the records read, merged into their rows and
// passed to the station database.
void BM_ApStationMerge(benchmark::State& state) {
    Setup& s = S();
    WncStatMgr* mgr = s.stations[kStations];
    _nms_message_header_t unused;
    Quor::NmsMailboxMsg* m =
        Request(NMS_CLASS_TYPE_AP_STATION_STATS, NMS_OPERATION_TYPE_GET_RESPONSE, unused);
    for (auto _ : state) {
        _nms_buffer_t buf;
        NmsBufInitCopyForReading(&buf, s.answer.data(), static_cast<uint32_t>(s.answer.size()));
        _nms_message_header_t h;
        nms_msg_hdr_read(&buf, &h);
        mgr->LockStats();
        mgr->ProcessGetResponseApStationStats(*m, h, buf);
        mgr->UnlockStats();
    }
    delete m;
}

// The running thread's CPU time in ns.
double ThreadNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

typedef uint32_t (WncStatMgr::*Handler)(Quor::NmsMailboxMsg&, _nms_message_header_t&,
                                        _nms_buffer_t&);

// One request to mgr, answered into the sink; its CPU time in ns.
double TimedRequest(WncStatMgr* mgr, Handler handler, Quor::NmsMailboxMsg& m,
                    const _nms_message_header_t& h0) {
    _nms_message_header_t h = h0;
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    double t0 = ThreadNs();
    mgr->LockStats();
    (mgr->*handler)(m, h, b);
    mgr->UnlockStats();
    return ThreadNs() - t0;
}

// Requests of cls to the managers of the smaller and the larger table in turn, each timed
// on the thread's CPU clock: both sizes are measured on the machine of the same moment, so
// that the ratio of their times per row does not follow the load of other programs from one
// benchmark to the next.  The counters: each size's time per row and their ratio.
void RunScaled(benchmark::State& state, std::map<int, WncStatMgr*>& mgrs, Handler handler,
               NmsClassType_t cls, _NmsOperationType_t op) {
    const int small = static_cast<int>(state.range(0)), large = static_cast<int>(state.range(1));
    _nms_message_header_t h0;
    Quor::NmsMailboxMsg* m = Request(cls, op, h0);
    double tSmall = 0, tLarge = 0;
    bool smallFirst = true;
    for (auto _ : state) {
        // Alternately first, so that neither always finds the other's rows in the caches.
        if (smallFirst) {
            tSmall += TimedRequest(mgrs[small], handler, *m, h0);
            tLarge += TimedRequest(mgrs[large], handler, *m, h0);
        } else {
            tLarge += TimedRequest(mgrs[large], handler, *m, h0);
            tSmall += TimedRequest(mgrs[small], handler, *m, h0);
        }
        smallFirst = !smallFirst;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ns_row"] = tSmall / n / small;
    state.counters["large_ns_row"] = tLarge / n / large;
    state.counters["ratio"] = (tLarge / large) / (tSmall / small);
    delete m;
}

void BM_Top10Rxtx(benchmark::State& state) {
    RunScaled(state, S().stations, &WncStatMgr::ProcessGetTop10ApStationRxtxStats,
              NMS_CLASS_TYPE_TOP10_AP_STATION_RXTX, NMS_OPERATION_TYPE_GET_REQUEST);
}
void BM_ApStationGetAll(benchmark::State& state) {
    RunScaled(state, S().stations, &WncStatMgr::ProcessGetAllApStationStats,
              NMS_CLASS_TYPE_AP_STATION_STATS, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
}
void BM_CacApGetAll(benchmark::State& state) {
    RunScaled(state, S().cac, &WncStatMgr::ProcessCACAPStatsMsg, NMS_CLASS_TYPE_CAC_AP_STATS,
              NMS_OPERATION_TYPE_GET_ALL_REQUEST);
}

int Summary(const QuorBench::MedianReporter& rep) {
    QuorBench::Targets t("station_stats_bench");
    t.Check("class-61 answer of 5 stations merged into 10,000 rows, against its plain decode",
            rep.PairedCpuRatio("BM_ApStationMerge", "BM_ApStationDecode"), QuorBench::Goal::kAtMost,
            3, "x");
    struct {
        const char* name;
        const char* what;
        int small, large;
    } scaled[] = {
        {"BM_Top10Rxtx", "top-10 class 63 per station row", 1000, 10000},
        {"BM_ApStationGetAll", "GET-ALL class 61 per station row", 1000, 10000},
        {"BM_CacApGetAll", "GET-ALL class 90 per coordinator row", 100, 1000},
    };
    for (const auto& c : scaled) {
        const std::string name =
            std::string(c.name) + "/" + std::to_string(c.small) + "/" + std::to_string(c.large);
        t.Report(std::string(c.what) + " at " + std::to_string(c.small),
                 rep.Counter(name, "small_ns_row"), "ns");
        t.Report(std::string(c.what) + " at " + std::to_string(c.large),
                 rep.Counter(name, "large_ns_row"), "ns");
        t.Check(std::string(c.what) + " at " + std::to_string(c.large) + ", against " +
                    std::to_string(c.small),
                rep.Counter(name, "ratio"), QuorBench::Goal::kAtMost, 1.5, "x");
    }
    return t.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    std::vector<char*> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::atoi(argv[i] + 7);
        else
            rest.push_back(argv[i]);
    }
    if (runs < 1) {
        std::fprintf(stderr, "station_stats_bench: bad --runs\n");
        return 2;
    }
    S();
    // Each benchmark warms up first: the rows and the station database in the caches, and
    // the allocator's arena sized by the first requests.
    const double warmUp = 0.05;
    for (int r = 0; r < runs; ++r) {
        benchmark::RegisterBenchmark("BM_ApStationDecode", BM_ApStationDecode)
            ->MinWarmUpTime(warmUp);
        benchmark::RegisterBenchmark("BM_ApStationMerge", BM_ApStationMerge)->MinWarmUpTime(warmUp);
        benchmark::RegisterBenchmark("BM_Top10Rxtx", BM_Top10Rxtx)
            ->Args({1000, 10000})
            ->MinWarmUpTime(warmUp)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_ApStationGetAll", BM_ApStationGetAll)
            ->Args({1000, 10000})
            ->MinWarmUpTime(warmUp)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("BM_CacApGetAll", BM_CacApGetAll)
            ->Args({100, 1000})
            ->MinWarmUpTime(warmUp)
            ->Unit(benchmark::kMicrosecond);
    }
    QuorBench::MedianReporter rep;
    rep.RunAll(static_cast<int>(rest.size()), rest.data());
    return Summary(rep);
}
