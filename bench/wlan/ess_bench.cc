// The AP manager binding one ESS to every AP radio (JoinAllAts) on 500 APs against the
// same on 50 APs, run side by side in the same program, each as time per AP:
//   JoinAllAts500, JoinAllAts50 - in process over a real database file of APs with two
//                                 radios each.
// Target: JoinAllAts500 per AP at most 1.5 x JoinAllAts50 per AP.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/ess/ess_rows.h"
#include "../median_reporter.h"
#include "modules/wlan/WncCmEss.h"
#include "nms/nms_all_mibs.h"
#include "nodes/ap_manager.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

// A database of n APs with two radios each and one ESS that joins on discovery.
struct Fleet {
    std::string dir;
    explicit Fleet(int n) {
        char tmpl[] = "/tmp/essbenchXXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
        {
            EssTest::Db db(dir);
            db.PskProfile("psk", "a pass phrase");
            db.Ess(1, "corp", "corp", "psk", true);
            NosAtsAction aps;
            NosIf80211Action radios;
            for (int node = 1; node <= n; ++node) {
                _mib_ats_entry_t r{};
                r.m_NodeId = static_cast<uint16_t>(node);
                r.m_CommNodeId = static_cast<uint16_t>(node + 4);
                r.m_SerialNumber = "S";
                r.m_ApHwType = ATS_RN10;
                r.m_FieldMask = ~0ULL;
                aps.Insert(&r);
                for (uint16_t radio = 1; radio <= 2; ++radio) {
                    _mib_if_802_11_entry_t i{};
                    i.m_IfNodeId = static_cast<uint16_t>(node);
                    i.m_IfIndex = radio;
                    i.m_IfChannel = radio == 1 ? 1 : 11;
                    i.m_IfMode = ATS_CONFIG_BG_MODE;
                    i.m_IfPhysAddress.data[3] = static_cast<uint8_t>(node >> 8);
                    i.m_IfPhysAddress.data[4] = static_cast<uint8_t>(node);
                    i.m_IfPhysAddress.data[5] = static_cast<uint8_t>(radio);
                    i.m_FieldMask = ~0ULL;
                    radios.Insert(&i);
                }
            }
        }
    }
    ~Fleet() {
        std::string rm = "rm -rf '" + dir + "'";
        if (system(rm.c_str()) != 0)
            perror("rm");
    }
};

Fleet* g_Fleets[2] = {nullptr, nullptr};

// Each iteration: JoinAllAts of the ESS on every AP (timed, per AP), then DisjoinAllAts.
void JoinAllAtsOn(benchmark::State& state, int which, int aps) {
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(g_Fleets[which]->dir.c_str()) != 0) {
        state.SkipWithError("setup");
        return;
    }
    Nos::instance().Init();
    _mib_ess_t ess{};
    ess.m_EssId = "corp";
    if (WncCmEss::Instance()->GetEss(ess) != 0) {
        state.SkipWithError("no ESS");
    } else {
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            WncAtsMgr::Instance()->JoinAllAts(ess);
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            state.SetIterationTime(s / aps);
            WncAtsMgr::Instance()->DisjoinAllAts(ess);
        }
        WncCmEss::DeallocateEntry(ess);
    }
    Nos::instance().Close();
    if (chdir(old) != 0)
        perror("chdir");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_Fleets[0] = new Fleet(500);
    g_Fleets[1] = new Fleet(50);
    // Alternate the kinds so that load on the machine falls on both alike.
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("JoinAllAts500", JoinAllAtsOn, 0, 500)
            ->Iterations(2)
            ->UseManualTime();
        benchmark::RegisterBenchmark("JoinAllAts50", JoinAllAtsOn, 1, 50)
            ->Iterations(10)
            ->UseManualTime();
    }
    QuorBench::MedianReporter collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double join500 = collector.Median("JoinAllAts500"), join50 = collector.Median("JoinAllAts50");
    double joinRatio = join50 > 0 ? join500 / join50 : 0;
    printf(
        "JoinAllAts per AP: %.1f us at 500 APs, %.1f us at 50 APs; ratio %.2f, "
        "target <= 1.5: %s\n",
        join500 / 1e3, join50 / 1e3, joinRatio,
        joinRatio > 0 && joinRatio <= 1.5 ? "met" : "MISSED");
    delete g_Fleets[0];
    delete g_Fleets[1];
    return 0;
}
