// The controller settings against yardsticks measured side by side in the same run:
//   - a GET of the settings (class 8) through the agent, in turn with a GET of one AP's
//     row (class 20): at least half its rate;
//   - GetStatPollingPeriod() on a second thread, in turn with a prepared one-row select
//     on a bare SQLite connection with the database's settings: at least half its rate.
// The node lives under a fresh directory below /tmp; the agent is cfgagent, started as a
// process; the getter runs in this process on a database file of its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "../../tests/agent/agent_fixture.h"
#include "modules/system/WncCmWncVars.h"
#include "nms/nms_registry.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../plain_sqlite.h"

namespace {

using Quor::WncCmWncVars;
using QuorTest::AgentNode;
using QuorTest::Client;
using QuorTest::Reply;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWncVars = 8;
constexpr uint32_t kAts = 20;

// A request of one record of the class.
std::string Request(uint32_t op, uint32_t cls, uint16_t tx, const void* record) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, cls, 0);
    h.m_SessionId = 7;
    h.m_TransactionId = tx;
    h.m_NumOfRecords = 1;
    nms_msg_hdr_write(&b, &h);
    Quor::Nms::FindClass(cls)->write(&b, record);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

bool RoundTrip(Client& c, const std::string& request) {
    Reply r;
    return c.SendBytes(request) && c.Recv(r, 5000) && r.hdr.m_OpStatus == 0;
}

// The agent with one pre-configured AP.
struct Node {
    AgentNode node;
    std::unique_ptr<Client> client;
    bool up = false;
    Node() {
        up = node.StartHost() && node.StartAgent(1000, {}, 0, "cfgagent");
        if (up)
            client = std::make_unique<Client>(43);
        up = up && client->bound();
        if (!up)
            return;
        _mib_ats_entry_t ap{};
        ap.m_FieldMask = M_ATS_ENTRY_SERIAL_NUMBER;
        ap.m_SerialNumber = "SER-BENCH";
        Reply r;
        up = client->SendBytes(Request(NMS_OPERATION_TYPE_CREATE, kAts, 1, &ap)) &&
             client->Recv(r, 5000) && r.hdr.m_OpStatus == 0;
    }
};

Node& TheNode() {
    static Node n;
    return n;
}

void BM_SettingsGetVsApGet(benchmark::State& state) {
    Node& n = TheNode();
    if (!n.up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    _mib_wnc_vars_t vars{};
    vars.m_FieldMask = M_WNC_VARS_NODE_ID;
    vars.m_NodeId = 1;
    _mib_ats_entry_t ap{};
    ap.m_FieldMask = M_ATS_ENTRY_NODE_ID;
    ap.m_NodeId = 1;
    std::string settings = Request(NMS_OPERATION_TYPE_GET_REQUEST, kWncVars, 2, &vars);
    std::string one = Request(NMS_OPERATION_TYPE_GET_REQUEST, kAts, 3, &ap);
    double a = 0, b = 0;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        if (!RoundTrip(*n.client, settings)) {
            state.SkipWithError("a settings GET was not answered SUCCESS");
            return;
        }
        a += Seconds(t0);
        t0 = Clock::now();
        if (!RoundTrip(*n.client, one)) {
            state.SkipWithError("an AP GET was not answered SUCCESS");
            return;
        }
        b += Seconds(t0);
    }
    state.counters["pct_of_ap_get"] = 100 * b / a;
    state.counters["settings_get_per_s"] = state.iterations() / a;
}

// The getter's database: a settings row in a fresh directory.
struct GetterDb {
    std::string dir;
    bool up = false;
    GetterDb() {
        char tmpl[] = "/tmp/quor-sysbench.XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        std::filesystem::current_path(dir);
        Nos::instance().setPoolSize(2560);
        if (!Nos::instance().Init())
            return;
        _mib_wnc_vars_t rec{};
        rec.m_FieldMask = ~uint64_t{0};
        rec.m_NodeId = 1;
        rec.m_StatPollingPeriod = 60;
        NosWncVarsAction add;
        up = add.Insert(&rec) && Nos::instance().Commit();
    }
    // The directory goes when the bench ends.
    ~GetterDb() {
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

constexpr const char* kPlainSchema =
    "CREATE TABLE IF NOT EXISTS t (m_Port INTEGER);"
    "CREATE TABLE IF NOT EXISTS v (m_NodeId INTEGER PRIMARY KEY, m_StatPollingPeriod INTEGER);"
    "INSERT OR REPLACE INTO v VALUES (1, 60);";

void BM_PollingPeriodGetterVsPlainSelect(benchmark::State& state) {
    static GetterDb db;
    if (!db.up) {
        state.SkipWithError("the database did not open");
        return;
    }
    static int runs = 0;
    QuorBench::PlainDb plain(db.dir + "/plain-" + std::to_string(++runs) + ".db", kPlainSchema);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(plain.db, "SELECT m_StatPollingPeriod FROM v WHERE m_NodeId = ?", -1,
                       &select, nullptr);
    constexpr int kBatch = 200;
    double getter = 0, bare = 0;
    uint64_t sum = 0;
    WncCmWncVars* vars = WncCmWncVars::Instance();
    for (auto _ : state) {
        // Both on a thread other than the one that opened the database.
        std::thread([&] {
            Nos::instance().Attach();
            Clock::time_point t0 = Clock::now();
            for (int i = 0; i < kBatch; ++i)
                sum += vars->GetStatPollingPeriod();
            getter += Seconds(t0);
            t0 = Clock::now();
            for (int i = 0; i < kBatch; ++i) {
                sqlite3_bind_int(select, 1, 1);
                if (sqlite3_step(select) == SQLITE_ROW)
                    sum += static_cast<uint64_t>(sqlite3_column_int(select, 0));
                sqlite3_reset(select);
            }
            bare += Seconds(t0);
        }).join();
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
    state.counters["pct_of_plain"] = 100 * bare / getter;
    state.counters["getter_per_s"] = state.iterations() * kBatch / getter;
}

BENCHMARK(BM_SettingsGetVsApGet)->MinTime(1.0)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_PollingPeriodGetterVsPlainSelect)->MinTime(0.5)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("system_bench");
    t.Check("settings GET round trip, rate against an AP GET",
            runs.Counter("BM_SettingsGetVsApGet", "pct_of_ap_get"), Goal::kAtLeast, 50, "%");
    t.Check("GetStatPollingPeriod on a second thread, rate against a plain select",
            runs.Counter("BM_PollingPeriodGetterVsPlainSelect", "pct_of_plain"), Goal::kAtLeast, 50,
            "%");
    return t.ExitCode();
}
