// The station database of a running agent, fed by the bench playing the client registrar
// (mailbox 6) through a real kernel host:
//   - a listing of 20,000 stations in GET_RESPONSEs of 10 (stations per second);
//   - a GET-ALL of class 109, one reply per station: its time per station is to be at most
//     that of one class-110 GET round trip of the same agent, measured beside it;
//   - 8,000 AVC_NOTIFs sent back to back: none discarded, each seen in a later GET-ALL;
//   - with 65,535 and with 65,536 stations every reply of a GET-ALL says the true total;
//   - a GET-ALL of class 38, one reply per station: its time per reply is to be at most
//     that of one class-38 GET round trip, measured beside it;
//   - a static-station CREATE (class 98) with 2,000 entries stored is to run at least at
//     half the rate with 10, and at least at 60 % of a plain SQLite durable one-row
//     commit measured beside it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "../../tests/agent/agent_fixture.h"

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../plain_sqlite.h"

namespace {

using QuorTest::AgentNode;
using QuorTest::Client;
using QuorTest::Reply;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kStation = 38, kStaticStation = 98, kStationAll = 109, kStationGen = 110;
constexpr int kPerMessage = 10;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

NmsMacAddress_t MacOf(uint32_t n) {
    NmsMacAddress_t m{};
    m.data[0] = 0x02;
    m.data[2] = static_cast<uint8_t>(n >> 24);
    m.data[3] = static_cast<uint8_t>(n >> 16);
    m.data[4] = static_cast<uint8_t>(n >> 8);
    m.data[5] = static_cast<uint8_t>(n);
    return m;
}

std::string Bytes(_nms_buffer_t& b) {
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

_nms_message_header_t Header(uint32_t op, uint32_t cls, uint16_t tx, uint32_t records) {
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, cls, 0);
    h.m_TransactionId = tx;
    h.m_NumOfRecords = records;
    return h;
}

// Drains a mailbox the agent sends to (the diagnostics daemon, the authenticators), so its
// sends never fail.
class Sink {
  public:
    explicit Sink(int16_t mailbox)
        : client_(mailbox), thread_([this] {
              Reply r;
              while (!stop_)
                  client_.Recv(r, 50);
          }) {}
    ~Sink() {
        stop_ = true;
        thread_.join();
    }

  private:
    Client client_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Node {
    AgentNode node;
    std::unique_ptr<Client> registrar, reader;
    std::unique_ptr<Sink> diag, auth, smm;
    uint32_t stations = 0;  // stations 0 .. stations-1 are stored
    uint16_t sequence = 1;
    bool up = false;
    Node() {
        up = node.StartHost() && node.StartAgent(1000);
        if (!up)
            return;
        registrar = std::make_unique<Client>(6);
        reader = std::make_unique<Client>(43);
        diag = std::make_unique<Sink>(111);
        auth = std::make_unique<Sink>(73);
        up = registrar->bound() && reader->bound();
    }

    // A listing from the registrar that adds stations up to count, in messages of 10;
    // true once the agent has taken its last message (it then asks mailbox 41).
    bool ListUpTo(uint32_t count) {
        Client done(41);
        while (stations < count) {
            uint32_t n = std::min<uint32_t>(kPerMessage, count - stations);
            _nms_buffer_t b;
            NmsBufInitForWriting(&b);
            _nms_message_header_t h =
                Header(NMS_OPERATION_TYPE_GET_RESPONSE, kStation, sequence, n);
            h.m_MoreFlag = stations + n < count ? 1 : 0;
            h.m_GetNextHandle = 1;
            nms_msg_hdr_write(&b, &h);
            for (uint32_t i = 0; i < n; ++i) {
                _mib_station_t s{};
                s.m_FieldMask = M_STATION_MAC_ADDRESS;
                s.m_MacAddress = MacOf(stations + i);
                nms_msg_station_write(&b, &s);
            }
            if (!registrar->SendBytes(Bytes(b)))
                return false;
            stations += n;
            DrainRegistrar();
        }
        Reply r;
        bool ok = done.Recv(r, 60000);
        DrainRegistrar();
        return ok;
    }
    // The agent's GET_NEXTs to the registrar.
    void DrainRegistrar() {
        Reply r;
        while (registrar->Recv(r, 0)) {
        }
    }

    // A GET-ALL of class cls in the window (0 0: all); the replies' MACs and whether every
    // reply said total.  False when the exchange did not end.
    bool GetAll(uint32_t cls, uint32_t start, uint32_t end, std::set<uint32_t>* macs,
                uint32_t* replies, uint32_t total, bool* totalsRight) {
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        _nms_message_header_t h = Header(NMS_OPERATION_TYPE_GET_ALL_REQUEST, cls, 9, 0);
        h.m_StartRecord = start;
        h.m_EndRecord = end;
        nms_msg_hdr_write(&b, &h);
        if (!reader->SendBytes(Bytes(b)))
            return false;
        Reply r;
        *replies = 0;
        if (totalsRight)
            *totalsRight = true;
        while (reader->Recv(r, 10000)) {
            ++*replies;
            if (totalsRight && r.hdr.m_TotalRecords != total)
                *totalsRight = false;
            if (macs && r.hdr.m_NumOfRecords == 1) {
                _mib_station_all_t rec{};
                nms_msg_station_all_read(&r.buf, &rec);
                const uint8_t* m = rec.m_MacAddress.data;
                macs->insert(uint32_t{m[2]} << 24 | uint32_t{m[3]} << 16 | uint32_t{m[4]} << 8 |
                             m[5]);
            }
            if (r.hdr.m_MoreFlag == 0)
                return true;
        }
        return false;
    }
};

Node& TheNode() {
    static Node n;
    return n;
}

void BM_StationListing20000(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        if (!n.ListUpTo(20000)) {
            state.SkipWithError("the listing was not taken");
            return;
        }
        state.counters["stations_per_s"] = 20000 / Seconds(t0);
    }
}

void BM_StationGetAll109(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up || n.stations < 20000) {
        state.SkipWithError("no stations");
        return;
    }
    for (auto _ : state) {
        std::set<uint32_t> macs;
        uint32_t replies = 0;
        Clock::time_point t0 = Clock::now();
        if (!n.GetAll(kStationAll, 0, 0, &macs, &replies, n.stations, nullptr) ||
            macs.size() != n.stations) {
            state.SkipWithError("the GET-ALL did not list every station");
            return;
        }
        double s = Seconds(t0);
        state.counters["us_per_station"] = 1e6 * s / n.stations;
        state.counters["stations_per_s"] = n.stations / s;
    }
}

// One request of class cls with one record written by write; its answer's status, or -1.
template <class Rec>
int RoundTrip(Client& c, uint32_t op, uint32_t cls, const Rec& rec,
              int (*write)(_nms_buffer_t*, const Rec*)) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h = Header(op, cls, 5, 1);
    nms_msg_hdr_write(&b, &h);
    write(&b, &rec);
    Reply r;
    if (!c.SendBytes(Bytes(b)) || !c.Recv(r, 5000))
        return -1;
    return static_cast<int>(r.hdr.m_OpStatus);
}

// GETs of class cls, one at a time, over the stored stations.
template <class Rec>
void GetRoundTrips(benchmark::State& state, uint32_t cls,
                   int (*write)(_nms_buffer_t*, const Rec*)) {
    Node& n = TheNode();
    if (!n.up || n.stations == 0) {
        state.SkipWithError("no stations");
        return;
    }
    uint32_t i = 0;
    for (auto _ : state) {
        Rec rec{};
        rec.m_MacAddress = MacOf(i++ % n.stations);
        if (RoundTrip(*n.reader, NMS_OPERATION_TYPE_GET_REQUEST, cls, rec, write) != 0) {
            state.SkipWithError("a GET was not answered");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_StationGet110RoundTrip(benchmark::State& state) {
    GetRoundTrips<_mib_station_gen_t>(state, kStationGen, nms_msg_station_gen_write);
}

void BM_StationGet38RoundTrip(benchmark::State& state) {
    GetRoundTrips<_mib_station_t>(state, kStation, nms_msg_station_write);
}

void BM_StationNotifications8000(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up || n.stations < 20000) {
        state.SkipWithError("no stations");
        return;
    }
    constexpr uint32_t kNotifs = 8000;
    for (auto _ : state) {
        uint32_t first = n.stations;
        Clock::time_point t0 = Clock::now();
        for (uint32_t i = 0; i < kNotifs; ++i) {
            _nms_buffer_t b;
            NmsBufInitForWriting(&b);
            _nms_message_header_t h =
                Header(NMS_OPERATION_TYPE_AVC_NOTIF, kStation, ++n.sequence, 1);
            nms_msg_hdr_write(&b, &h);
            _mib_station_t s{};
            s.m_FieldMask = M_STATION_MAC_ADDRESS;
            s.m_MacAddress = MacOf(first + i);
            nms_msg_station_write(&b, &s);
            n.registrar->SendBytes(Bytes(b));
        }
        // The station queue is one queue: the answer to a GET sent behind the
        // notifications comes once they are all taken.
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        _nms_message_header_t h = Header(NMS_OPERATION_TYPE_GET_REQUEST, kStationGen, 4, 1);
        nms_msg_hdr_write(&b, &h);
        _mib_station_gen_t rec{};
        rec.m_MacAddress = MacOf(first + kNotifs - 1);
        nms_msg_station_gen_write(&b, &rec);
        Reply r;
        n.reader->SendBytes(Bytes(b));
        bool answered = n.reader->Recv(r, 30000);
        double s = Seconds(t0);
        n.stations += kNotifs;
        std::set<uint32_t> macs;
        uint32_t replies = 0;
        n.GetAll(kStationAll, 0, 0, &macs, &replies, n.stations, nullptr);
        uint32_t seen = 0;
        for (uint32_t i = 0; i < kNotifs; ++i)
            seen += macs.count(first + i);
        state.counters["notifs_per_s"] = answered ? kNotifs / s : 0;
        state.counters["lost"] = kNotifs - seen;
    }
}

void BM_StationTotalsPast16Bits(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up || n.stations == 0) {
        state.SkipWithError("no stations");
        return;
    }
    for (auto _ : state) {
        uint32_t wrong = 0;
        for (uint32_t count : {65535u, 65536u}) {
            if (!n.ListUpTo(count)) {
                state.SkipWithError("the listing was not taken");
                return;
            }
            uint32_t replies = 0;
            bool right = false;
            bool ended = n.GetAll(kStationGen, count - 4, count, nullptr, &replies, count, &right);
            wrong += !ended || !right || replies != 5;
        }
        state.counters["wrong_totals"] = wrong;
    }
}

_mib_static_station_t StaticEntry(uint32_t n) {
    _mib_static_station_t s{};
    s.m_FieldMask = M_STATIC_STATION_MAC_ADDRESS | M_STATIC_STATION_IP_ADDRESS;
    s.m_MacAddress = MacOf(0x00A00000 + n);
    s.m_IpAddress = 0x0A000000 + n;
    return s;
}

uint32_t g_staticEntries = 0;  // entries 0 .. g_staticEntries-1 are stored

constexpr const char* kPlainSchema = "CREATE TABLE IF NOT EXISTS t (m_Port INTEGER);";

// CREATEs of a new static station with state.range(0) entries stored (each removed again,
// untimed), beside plain SQLite one-row commits.
void BM_StaticCreate(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    uint32_t stored = static_cast<uint32_t>(state.range(0));
    for (; g_staticEntries < stored; ++g_staticEntries)
        if (RoundTrip(*n.reader, NMS_OPERATION_TYPE_CREATE, kStaticStation,
                      StaticEntry(g_staticEntries), nms_msg_static_station_write) != 0) {
            state.SkipWithError("a static station was not created");
            return;
        }
    static int runs = 0;
    QuorBench::PlainDb plain(n.node.Path("/plain-" + std::to_string(++runs) + ".db"), kPlainSchema);
    double agent = 0, bare = 0;
    uint32_t extra = 100000;
    for (auto _ : state) {
        _mib_static_station_t s = StaticEntry(++extra);
        Clock::time_point t0 = Clock::now();
        int created = RoundTrip(*n.reader, NMS_OPERATION_TYPE_CREATE, kStaticStation, s,
                                nms_msg_static_station_write);
        agent += Seconds(t0);
        t0 = Clock::now();
        plain.CommitOneRow(static_cast<int>(extra));
        bare += Seconds(t0);
        state.PauseTiming();
        int deleted = RoundTrip(*n.reader, NMS_OPERATION_TYPE_DELETE, kStaticStation, s,
                                nms_msg_static_station_write);
        state.ResumeTiming();
        if (created != 0 || deleted != 0) {
            state.SkipWithError("a static station was not created and deleted");
            return;
        }
    }
    double it = static_cast<double>(state.iterations());
    state.counters["creates_per_s"] = it / agent;
    state.counters["plain_commits_per_s"] = it / bare;
    state.counters["pct_of_plain"] = 100 * bare / agent;
}

void BM_StationGetAll38(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up || n.stations < 20000) {
        state.SkipWithError("no stations");
        return;
    }
    for (auto _ : state) {
        uint32_t replies = 0;
        Clock::time_point t0 = Clock::now();
        if (!n.GetAll(kStation, 0, 0, nullptr, &replies, n.stations, nullptr) ||
            replies != n.stations) {
            state.SkipWithError("the GET-ALL did not list every station");
            return;
        }
        state.counters["us_per_reply"] = 1e6 * Seconds(t0) / replies;
    }
}

BENCHMARK(BM_StaticCreate)->Arg(10)->Arg(2000)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StationListing20000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StationGetAll109)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StationGet110RoundTrip)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StationGetAll38)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StationGet38RoundTrip)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StationNotifications8000)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StationTotalsPast16Bits)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QuorBench::Args args(argc, argv);
    benchmark::Initialize(args.argc(), args.argv());
    QuorBench::MedianReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();
    using QuorBench::Goal;
    QuorBench::Targets t("stations_bench");
    double getUs = runs.Median("BM_StationGet110RoundTrip") / 1000;
    t.Report("listing of 20000 stations", runs.Counter("BM_StationListing20000", "stations_per_s"),
             "stations/s");
    t.Report("class-110 GET round trip", getUs, "us");
    t.Check("class-109 GET-ALL, time per station against one class-110 GET",
            runs.Counter("BM_StationGetAll109", "us_per_station"), Goal::kAtMost, getUs, "us");
    t.Report("class-109 GET-ALL", runs.Counter("BM_StationGetAll109", "stations_per_s"),
             "stations/s");
    double get38Us = runs.Median("BM_StationGet38RoundTrip") / 1000;
    t.Report("class-38 GET round trip", get38Us, "us");
    t.Check("class-38 GET-ALL, time per reply against one class-38 GET",
            runs.Counter("BM_StationGetAll38", "us_per_reply"), Goal::kAtMost, get38Us, "us");
    t.Report("static-station CREATE with 10 entries",
             runs.Counter("BM_StaticCreate/10", "creates_per_s"), "/s");
    t.Report("static-station CREATE with 2000 entries",
             runs.Counter("BM_StaticCreate/2000", "creates_per_s"), "/s");
    // Each rate is taken against the plain commits measured beside it, so that a change
    // of the machine's disk load between the two runs does not enter the ratio.
    t.Check(
        "static-station CREATE with 2000 entries, rate against 10 entries (each against "
        "its plain commits)",
        100 * runs.Counter("BM_StaticCreate/2000", "pct_of_plain") /
            runs.Counter("BM_StaticCreate/10", "pct_of_plain"),
        Goal::kAtLeast, 50, "%");
    t.Check("static-station CREATE with 2000 entries, rate against a plain SQLite commit",
            runs.Counter("BM_StaticCreate/2000", "pct_of_plain"), Goal::kAtLeast, 60, "%");
    t.Report("8000 AVC_NOTIFs back to back",
             runs.Counter("BM_StationNotifications8000", "notifs_per_s"), "stations/s");
    t.Check("8000 AVC_NOTIFs, not seen in the next GET-ALL",
            runs.Counter("BM_StationNotifications8000", "lost"), Goal::kAtMost, 0);
    t.Check("65535 and 65536 stations, GET-ALLs with a wrong total",
            runs.Counter("BM_StationTotalsPast16Bits", "wrong_totals"), Goal::kAtMost, 0);
    return t.ExitCode();
}
