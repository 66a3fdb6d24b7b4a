// ESS profiles against yardsticks run side by side in the same program:
//   GetAllFrom41   - a GET-ALL of 64 stored ESS profiles by the authenticator's mailbox,
//                    whose replies carry the key derived for each profile's SSID (the
//                    security profiles' key cache warm);
//   GetAllFrom43   - the same GET-ALL by the CLI's mailbox, which gets no keys;
//   JoinAllAts500  - the AP manager binding one ESS to the radios of 500 APs, per AP;
//   JoinAllAts50   - the same with 50 APs, per AP.
// Targets: GetAllFrom41 at most 1.5 x GetAllFrom43 (the first, cold pass is reported);
// JoinAllAts500 per AP at most 1.5 x JoinAllAts50 per AP.
#include <benchmark/benchmark.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/harness/mailbox_listener.h"
#include "../../tests/harness/node_fixture.h"
#include "../median_reporter.h"
#include "modules/wlan/WncCmEss.h"
#include "nms/nms_all_mibs.h"
#include "nodes/ap_manager.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace QuorTest;
using namespace Quor;

namespace {

constexpr int kEss = 64;

void AddPskProfile(const char* name, const char* pass) {
    _mib_security_profile_t p{};
    p.m_Name = name;
    p.m_L2ModesAllowed = L2_SECURITY_MODE_WPA2_PSK;
    p.m_CypherSuites = CYPHER_CCMP;
    p.m_AuthenticationSuites = 1;
    memcpy(p.m_PskKey.m_Buf, pass, strlen(pass));
    p.m_PskKey.m_Length = static_cast<uint32_t>(strlen(pass));
    p.m_FieldMask = ~0ULL;
    NosSecurityProfileAction a;
    a.Insert(&p);
}

void AddEss(uint16_t number, const std::string& name, bool join) {
    _mib_ess_t e{};
    e.m_EssIdNumber = number;
    e.m_EssId = name.c_str();
    e.m_SsId = name.c_str();
    e.m_SecurityProfileName = "psk";
    e.m_JoinOnDiscovery = join ? NMS_ON : NMS_OFF;
    e.m_BeaconInterval = 100;
    e.m_BGSupportedTxRates = 0xFFF;
    e.m_BGBaseTxRates = 0xF;
    e.m_SupportedTxRates = 0xF;
    e.m_BaseTxRates = 0x3;
    e.m_FieldMask = ~0ULL;
    NosEssAction a;
    a.Insert(&e);
}

// Opens the database in dir (made), runs fill and closes it again.
template <class Fill>
bool InDb(const std::string& dir, Fill fill) {
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(dir.c_str()) != 0)
        return false;
    Nos::instance().Init();
    fill();
    Nos::instance().Commit();
    Nos::instance().Close();
    return chdir(old) == 0;
}

// The controller with 64 ESS profiles, their pre-shared-key profile and the agent.
struct Agent {
    Node node;
    bool ok = false;
    Agent() {
        if (!node.Start())
            return;
        std::string dirs = "mkdir -p '" + node.Path("/db") + "' '" +
                           node.Path("/opt/quor/var/log") + "' '" +
                           node.Path("/opt/quor/var/run/running-db") + "'";
        if (system(dirs.c_str()) != 0 || !node.InstallScriptStubs({"/etc/init.d/vlan"}))
            return;
        std::vector<std::string> names;
        for (int i = 1; i <= kEss; ++i)
            names.push_back("ess" + std::to_string(i));
        if (!InDb(node.Path("/db"), [&] {
                AddPskProfile("psk", "a pass phrase");
                for (int i = 1; i <= kEss; ++i)
                    AddEss(static_cast<uint16_t>(i), names[i - 1], false);
            }))
            return;
        if (!node.StartPeerd("peerd", "mailbox 38 discovery\n"))
            return;
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ok = node.StartDaemon(
            "cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
            [&] { return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos; },
            30000);
    }
};

Agent* g_Agent = nullptr;
double g_ColdPass = 0;  // seconds of the first GET-ALL from 41

// A GET-ALL of class 26 from mailbox `from` of this process; false unless every profile
// came with success.
bool GetAll(MailboxListener& box) {
    _nms_message_header_t h;
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_ESS, 0);
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &h);
    sockaddr_quor_kpost to{};
    to.smk_family = AF_QUOR_KPOST;
    to.smk_mailbox = 29;
    if (!box.SendTo(NmsBufGetData(&b), NmsBufSize(&b), to))
        return false;
    int rows = 0;
    for (bool more = true; more;) {
        MailboxDatagram d;
        if (!box.Receive(&d, 10000))
            return false;
        _nms_buffer_t in;
        NmsBufInitCopyForReading(&in, d.data.data(), static_cast<uint32_t>(d.data.size()));
        _nms_message_header_t r;
        nms_msg_hdr_read(&in, &r);
        if (r.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
            return false;
        more = r.m_MoreFlag != 0;
        ++rows;
    }
    return rows == kEss;
}

void GetAllFrom(benchmark::State& state, int mailbox) {
    MailboxListener box;
    if (!g_Agent->ok || !box.Bind(mailbox)) {
        state.SkipWithError("setup");
        return;
    }
    if (mailbox == 41 && g_ColdPass == 0) {
        auto t0 = std::chrono::steady_clock::now();
        if (!GetAll(box)) {
            state.SkipWithError("cold pass");
            return;
        }
        g_ColdPass = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    for (auto _ : state)
        if (!GetAll(box)) {
            state.SkipWithError("not every profile came");
            return;
        }
}

// A database of n APs with two radios each and one ESS that joins on discovery.
struct Fleet {
    std::string dir;
    explicit Fleet(int n) {
        char tmpl[] = "/tmp/essbenchXXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
        InDb(dir, [&] {
            AddPskProfile("psk", "a pass phrase");
            AddEss(1, "corp", true);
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
        });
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
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    benchmark::Initialize(&argc, argv);
    g_Fleets[0] = new Fleet(500);
    g_Fleets[1] = new Fleet(50);
    g_Agent = new Agent();
    // This process's mailbox sockets belong to the node.
    setenv("QUOR_ROOT", g_Agent->node.root().c_str(), 1);
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark("GetAllFrom41", GetAllFrom, 41)->Iterations(5)->UseRealTime();
        benchmark::RegisterBenchmark("GetAllFrom43", GetAllFrom, 43)->Iterations(5)->UseRealTime();
        benchmark::RegisterBenchmark("JoinAllAts500", JoinAllAtsOn, 0, 500)
            ->Iterations(2)
            ->UseManualTime();
        benchmark::RegisterBenchmark("JoinAllAts50", JoinAllAtsOn, 1, 50)
            ->Iterations(10)
            ->UseManualTime();
    }
    QuorBench::MedianReporter collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double from41 = collector.Median("GetAllFrom41"), from43 = collector.Median("GetAllFrom43");
    double join500 = collector.Median("JoinAllAts500"), join50 = collector.Median("JoinAllAts50");
    double getRatio = from43 > 0 ? from41 / from43 : 0;
    double joinRatio = join50 > 0 ? join500 / join50 : 0;
    printf(
        "GET-ALL of %d ESS from 41: %.3f ms (cold pass %.3f ms), from 43: %.3f ms; "
        "ratio %.2f, target <= 1.5: %s\n",
        kEss, from41 / 1e6, g_ColdPass * 1e3, from43 / 1e6, getRatio,
        getRatio > 0 && getRatio <= 1.5 ? "met" : "MISSED");
    printf(
        "JoinAllAts per AP: %.1f us at 500 APs, %.1f us at 50 APs; ratio %.2f, "
        "target <= 1.5: %s\n",
        join500 / 1e3, join50 / 1e3, joinRatio,
        joinRatio > 0 && joinRatio <= 1.5 ? "met" : "MISSED");
    delete g_Agent;
    delete g_Fleets[0];
    delete g_Fleets[1];
    return 0;
}
