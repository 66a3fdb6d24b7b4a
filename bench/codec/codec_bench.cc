// Write and read of one record into a message buffer, against a plain memcpy of the same
// number of wire bytes there and back.
#include <benchmark/benchmark.h>

#include <cstring>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "nms/nms_mib.h"

namespace {

_mib_ess_t MakeEss() {
    _mib_ess_t ess;
    memset(&ess, 0, sizeof ess);
    ess.m_FieldMask = ~0ull;
    ess.m_EssIdNumber = 3;
    ess.m_EssId = "corp-guest";
    ess.m_SsId = "CorpGuest";
    ess.m_SecurityProfileName = "wpa2-psk";
    ess.m_PrimaryAccountingRadiusName = "radius-a";
    ess.m_PrimaryAccountingRadiusIp = 0x0A000001;
    ess.m_EncryptedPskKey.m_Length = 32;
    for (int i = 0; i < 32; ++i) {
        ess.m_EncryptedPskKey.m_Buf[i] = static_cast<uint8_t>(i * 7);
    }
    return ess;
}

_mib_if_802_11_stats_t MakeStats() {
    _mib_if_802_11_stats_t s;
    memset(&s, 0x11, sizeof s);
    s.m_FieldMask = ~0ull;
    s.m_NodeName = "ap-17";
    s.m_ProfileBeaconDataRate = "1,2,5.5,11";
    return s;
}

template <typename Rec, int (*Write)(_nms_buffer_t*, const Rec*),
          void (*Read)(_nms_buffer_t*, Rec*)>
void WriteRead(benchmark::State& state, const Rec& rec) {
    static _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    Rec back;
    for (auto _ : state) {
        NmsBufClear(&buf);
        Write(&buf, &rec);
        NmsBufSetPos(&buf, 0);
        Read(&buf, &back);
        benchmark::DoNotOptimize(back);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["wire_bytes"] = NmsBufSize(&buf);
}

template <typename Rec, int (*Write)(_nms_buffer_t*, const Rec*)>
void Memcpy(benchmark::State& state, const Rec& rec) {
    static _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    Write(&buf, &rec);
    const size_t n = NmsBufSize(&buf);
    static uint8_t src[NMS_BUFFER_SIZE];
    static uint8_t dst[NMS_BUFFER_SIZE];
    memcpy(src, buf.m_Data, n);
    for (auto _ : state) {
        memcpy(buf.m_Data, src, n);
        benchmark::ClobberMemory();
        memcpy(dst, buf.m_Data, n);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["wire_bytes"] = static_cast<double>(n);
}

void BM_EssWriteRead(benchmark::State& state) {
    WriteRead<_mib_ess_t, nms_msg_ess_write, nms_msg_ess_read>(state, MakeEss());
}
void BM_EssMemcpy(benchmark::State& state) {
    Memcpy<_mib_ess_t, nms_msg_ess_write>(state, MakeEss());
}
void BM_If80211StatsWriteRead(benchmark::State& state) {
    WriteRead<_mib_if_802_11_stats_t, nms_msg_if_802_11_stats_write, nms_msg_if_802_11_stats_read>(
        state, MakeStats());
}
void BM_If80211StatsMemcpy(benchmark::State& state) {
    Memcpy<_mib_if_802_11_stats_t, nms_msg_if_802_11_stats_write>(state, MakeStats());
}

BENCHMARK(BM_EssWriteRead);
BENCHMARK(BM_EssMemcpy);
BENCHMARK(BM_If80211StatsWriteRead);
BENCHMARK(BM_If80211StatsMemcpy);

}  // namespace

int main(int argc, char** argv) {
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("codec_bench");
    // Rates of the CPU time: the target is for one core, whatever else the machine runs.
    auto rate = [&](const char* name) { return runs.Counter(name, "items_per_second"); };
    t.Check("class 26 (ess) record write+read on one core", rate("BM_EssWriteRead"), Goal::kAtLeast,
            2e6, "/s");
    t.Report("class 26 write+read time, against a memcpy of its wire bytes there and back",
             rate("BM_EssMemcpy") / rate("BM_EssWriteRead"), "x");
    t.Check("class 31 record write+read on one core", rate("BM_If80211StatsWriteRead"),
            Goal::kAtLeast, 1e6, "/s");
    t.Report("class 31 write+read time, against a memcpy of its wire bytes there and back",
             rate("BM_If80211StatsMemcpy") / rate("BM_If80211StatsWriteRead"), "x");
    return t.ExitCode();
}
