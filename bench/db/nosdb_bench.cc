// The configuration database against plain SQLite on the same disk, in one run:
//   - a one-row durable commit through Nos and through a bare connection with the same
//     journal and sync settings, in turn (Nos is to reach at least 70 % of the plain rate);
//   - fetches by key through a table action, each with its commit (at least 100,000 a second);
//   - a one-row commit into a table of 10,000 rows and into one of 10 rows, in turn (at most
//     20 % slower).
// The files live in a fresh directory under $QUOR_BENCH_DIR (default /tmp); the summary at
// the end prints the figures and the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../plain_sqlite.h"

namespace {

std::string g_Dir;

// A fresh database for every run of a benchmark function (it runs more than once).
void OpenNos(const std::string& name) {
    static int runs = 0;
    std::filesystem::path dir = g_Dir + "/" + name + "-" + std::to_string(++runs);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    Nos::instance().setPoolSize(2560);
    if (!Nos::instance().Init()) {
        std::fprintf(stderr, "cannot open the database in %s\n", dir.c_str());
        std::exit(1);
    }
}

void InsertPort(int port) {
    _mib_udp_bcast_upstream_t rec{};
    rec.m_Port = static_cast<uint32_t>(port);
    NosUdpBcastUpstreamAction action;
    action.Insert(&rec);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The table the plain connection writes, like the one Nos writes.
constexpr const char* kPlainSchema =
    "CREATE TABLE IF NOT EXISTS t (m_Port INTEGER);"
    "CREATE INDEX IF NOT EXISTS t_m_Port ON t(m_Port);";

// Nos and the bare connection commit one row each in turn, so that the load the shared disk
// carries at any moment weighs on both alike.
void BM_OneRowDurableCommit_NosVsPlain(benchmark::State& state) {
    static int runs = 0;
    OpenNos("commit");
    QuorBench::PlainDb plain(g_Dir + "/plain-" + std::to_string(++runs) + ".db", kPlainSchema);
    double nos = 0;
    double bare = 0;
    int port = 0;
    for (auto _ : state) {
        ++port;
        Clock::time_point t0 = Clock::now();
        InsertPort(port);
        Nos::instance().CommitOrReport();
        nos += Seconds(t0);
        t0 = Clock::now();
        plain.CommitOneRow(port);
        bare += Seconds(t0);
    }
    Nos::instance().Close();
    double n = static_cast<double>(state.iterations());
    state.counters["nos_per_s"] = n / nos;
    state.counters["plain_per_s"] = n / bare;
    state.counters["nos_pct_of_plain"] = 100 * bare / nos;
}

void BM_NosFetchByKey(benchmark::State& state) {
    OpenNos("fetch");
    constexpr int kRows = 1000;
    std::vector<std::string> names;
    for (int i = 0; i < kRows; i++) {
        names.push_back("vlan-" + std::to_string(i));
    }
    for (int i = 0; i < kRows; i++) {
        _mib_vlan_t rec{};
        rec.m_Name = names[i].c_str();
        rec.m_Tag = static_cast<uint32_t>(i);
        NosVlanAction vlan;
        vlan.Insert(&rec);
    }
    Nos::instance().CommitOrReport();
    int i = 0;
    int64_t found = 0;
    // Each fetch is a module's whole read: key, fetch, first row, commit.
    for (auto _ : state) {
        NosVlanAction vlan;
        vlan.SetSearchKey(names[i++ % kRows].c_str());
        if (vlan.Fetch() == 1) {
            found += vlan.GetFirst()->m_Tag >= 0;
        }
        Nos::instance().CommitOrReport();
    }
    if (found != state.iterations()) {
        state.SkipWithError("a key was not found");
    }
    Nos::instance().Close();
    state.SetItemsProcessed(state.iterations());
}

// One-row commits into a table of 10 rows and into one of 10,000 rows of the same database,
// in turn; each row committed is removed again outside the timing, so the sizes stay.
void BM_OneRowCommit_10RowsVs10000Rows(benchmark::State& state) {
    OpenNos("size");
    for (int i = 0; i < 10; i++) {
        _mib_udp_bcast_downstream_t rec{};
        rec.m_Port = static_cast<uint32_t>(1000000 + i);
        NosUdpBcastDownstreamAction small;
        small.Insert(&rec);
    }
    for (int i = 0; i < 10000; i++) {
        InsertPort(1000000 + i);
    }
    Nos::instance().CommitOrReport();
    double small = 0;
    double large = 0;
    int port = 0;
    for (auto _ : state) {
        ++port;
        Clock::time_point t0 = Clock::now();
        _mib_udp_bcast_downstream_t rec{};
        rec.m_Port = static_cast<uint32_t>(port);
        NosUdpBcastDownstreamAction add;
        add.Insert(&rec);
        Nos::instance().CommitOrReport();
        small += Seconds(t0);
        t0 = Clock::now();
        InsertPort(port);
        Nos::instance().CommitOrReport();
        large += Seconds(t0);

        state.PauseTiming();
        NosUdpBcastDownstreamAction delSmall;
        delSmall.SetSearchKey(port);
        delSmall.FetchForUpdate();
        delSmall.DeleteSelected();
        NosUdpBcastUpstreamAction delLarge;
        delLarge.SetSearchKey(port);
        delLarge.FetchForUpdate();
        delLarge.DeleteSelected();
        Nos::instance().CommitOrReport();
        state.ResumeTiming();
    }
    Nos::instance().Close();
    double n = static_cast<double>(state.iterations());
    state.counters["ms_at_10"] = 1000 * small / n;
    state.counters["ms_at_10000"] = 1000 * large / n;
    state.counters["slower_pct"] = 100 * (large / small - 1);
}

BENCHMARK(BM_OneRowDurableCommit_NosVsPlain)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_NosFetchByKey)->MinTime(1.0);
BENCHMARK(BM_OneRowCommit_10RowsVs10000Rows)->MinTime(3.0)->UseRealTime();

int Summary(const QuorBench::MedianReporter& runs) {
    using QuorBench::Goal;
    std::printf("\nfiles under %s\n", g_Dir.c_str());
    QuorBench::Targets t("nosdb_bench");
    std::printf("one-row durable commit: Nos %.0f/s, plain SQLite %.0f/s\n",
                runs.Counter("BM_OneRowDurableCommit_NosVsPlain", "nos_per_s"),
                runs.Counter("BM_OneRowDurableCommit_NosVsPlain", "plain_per_s"));
    t.Check("one-row durable commit through Nos, rate against plain SQLite",
            runs.Counter("BM_OneRowDurableCommit_NosVsPlain", "nos_pct_of_plain"), Goal::kAtLeast,
            70, "%");
    t.Check("fetch by key (with its commit)", 1e9 / runs.Median("BM_NosFetchByKey"), Goal::kAtLeast,
            100000, "/s");
    std::printf("one-row commit at 10 rows %.3f ms, at 10000 rows %.3f ms\n",
                runs.Counter("BM_OneRowCommit_10RowsVs10000Rows", "ms_at_10"),
                runs.Counter("BM_OneRowCommit_10RowsVs10000Rows", "ms_at_10000"));
    t.Check("one-row commit into 10,000 rows, slower than into 10 rows by",
            runs.Counter("BM_OneRowCommit_10RowsVs10000Rows", "slower_pct"), Goal::kAtMost, 20,
            "%");
    return t.ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
    const char* base = std::getenv("QUOR_BENCH_DIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/nosdb-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_Dir = pattern;
    std::filesystem::path start = std::filesystem::current_path();
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    int status = Summary(runs);
    std::filesystem::current_path(start);
    std::filesystem::remove_all(g_Dir);
    return status;
}
