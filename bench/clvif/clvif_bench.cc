// The AP table of clvif, linked onto the kernel layer: the per-frame look-up
// (ats_demux) of APs in a table of 1,000 records against one of 10, side by side in one
// run.  The index should keep the full table's look-up within 1.2 times the small one's.
// A third figure looks up 10 APs of a full table of 1,000: the index of a full table
// with the working set of a small one.
// The look-up answers from the table's compact index without reading the record; a
// last figure adds what every caller does next, the first read of the record (the
// receive path compares its MAC with the frame's source), whose cache misses with
// 1,000 records the record's fixed layout decides.
// The figures are CPU time: the look-up is an in-process loop that never waits, and on
// a loaded machine the wall clock mostly measures how long the thread was not running.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <linux/spinlock.h>

#include "../bench_targets.h"
#include "../median_reporter.h"

extern "C" {
int clvif_demux_init(void);
int clvif_register_interface(uint16_t node_id, const uint8_t* mac, const uint8_t* ifmac,
                             uint16_t flags, uint32_t mode);
const uint8_t* ats_demux(const uint8_t* mac);  // the record, whose MAC is at offset 2
void clvif_flush(void);
extern spinlock_t ats_demux_lock;
}

namespace {

// APs of one maker: the same first three bytes, the rest random.
std::vector<std::array<uint8_t, 6>> Fleet(size_t n) {
    std::mt19937 rng(42);
    std::vector<std::array<uint8_t, 6>> macs;
    while (macs.size() < n) {
        uint32_t r = rng();
        std::array<uint8_t, 6> m = {0x00,      0x0b, 0x0c, (uint8_t)(r >> 16), (uint8_t)(r >> 8),
                                    (uint8_t)r};
        if (!ats_demux(m.data()) &&
            clvif_register_interface((uint16_t)macs.size(), m.data(), m.data(), 0, 0) == 0)
            macs.push_back(m);
    }
    return macs;
}

// The look-ups of one run: bare, as the packet paths make them (under the table's lock
// with bottom halves off), or followed by the caller's first read of the record.
enum class Use { kBare, kLocked, kRead };
constexpr size_t kRecordMac = 2;

template <Use kUse>
void Demux(benchmark::State& state) {
    clvif_flush();
    // A negative size -N: N records, frames from 10 of them.
    std::vector<std::array<uint8_t, 6>> macs = Fleet((size_t)std::labs(state.range(0)));
    if (state.range(0) < 0)
        macs.resize(10);
    // Frames arrive from the APs in no particular order: the same 4,096 random picks
    // for both table sizes.
    std::mt19937 rng(7);
    std::vector<const uint8_t*> order(4096);
    for (auto& p : order)
        p = macs[rng() % macs.size()].data();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k) {
            if (kUse == Use::kLocked) {
                spin_lock_bh(&ats_demux_lock);
                found += ats_demux(order[i]) != nullptr;
                spin_unlock_bh(&ats_demux_lock);
            } else if (kUse == Use::kRead) {
                const uint8_t* rec = ats_demux(order[i]);
                found += rec && rec[kRecordMac + 5] == order[i][5];
            } else {
                found += ats_demux(order[i]) != nullptr;
            }
            i = (i + 1) & 4095;
        }
    }
    if (found != (size_t)state.iterations() * 1000)
        state.SkipWithError("an AP was not found");
    state.counters["lookups/s"] =
        benchmark::Counter((double)state.iterations() * 1000, benchmark::Counter::kIsRate);
    clvif_flush();
}
void BM_Demux(benchmark::State& state) {
    Demux<Use::kBare>(state);
}
void BM_DemuxLocked(benchmark::State& state) {
    Demux<Use::kLocked>(state);
}
void BM_DemuxRead(benchmark::State& state) {
    Demux<Use::kRead>(state);
}
// Short runs of each kind in turn, so that load on the machine falls on all alike; their
// medians are compared.
void Register() {
    for (int i = 0; i < 7; ++i) {
        for (long size : {10L, 1000L, -1000L})
            benchmark::RegisterBenchmark("BM_Demux", BM_Demux)->Arg(size)->MinTime(0.05);
        for (long size : {10L, 1000L}) {
            benchmark::RegisterBenchmark("BM_DemuxLocked", BM_DemuxLocked)
                ->Arg(size)
                ->MinTime(0.05);
            benchmark::RegisterBenchmark("BM_DemuxRead", BM_DemuxRead)->Arg(size)->MinTime(0.05);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (clvif_demux_init() != 0) {
        fprintf(stderr, "clvif_bench: no allocator for the AP records\n");
        return 1;
    }
    Register();
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    QuorBench::Targets t("clvif_bench");
    t.Check("ats_demux look-up with 1,000 APs, against 10",
            runs.CpuMedian("BM_Demux/1000") / runs.CpuMedian("BM_Demux/10"),
            QuorBench::Goal::kAtMost, 1.2, "x");
    t.Report("ats_demux look-up with 1,000 APs, frames from 10 of them, against 10",
             runs.CpuMedian("BM_Demux/-1000") / runs.CpuMedian("BM_Demux/10"), "x");
    t.Report("ats_demux look-up under the table lock with 1,000 APs, against 10",
             runs.CpuMedian("BM_DemuxLocked/1000") / runs.CpuMedian("BM_DemuxLocked/10"), "x");
    t.Report("ats_demux look-up and the first read of the record with 1,000 APs, against 10",
             runs.CpuMedian("BM_DemuxRead/1000") / runs.CpuMedian("BM_DemuxRead/10"), "x");
    return t.ExitCode();
}
