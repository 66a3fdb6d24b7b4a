// A GET-ALL of 64 stored ESS profiles through a running agent, asked by the authenticator
// (41), whose replies carry each profile's pre-shared key derived for its SSID, against the
// same GET-ALL asked by the CLI (43), side by side in one run:
//   EssGetAll41 - from 41, once the security profiles' key cache holds the 64 keys;
//   EssGetAll43 - from 43 (no key in the replies);
// and, reported beside them, the cold pass: the first GET-ALL from 41 after the agent
// started, which derives the 64 keys.  The time is that of the whole GET-ALL, until its
// last reply has arrived.
// Target: EssGetAll41 at most 1.5 x EssGetAll43.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/ess/ess_rows.h"
#include "../../tests/harness/node_fixture.h"
#include "../agent_bench_node.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "nms/nms_all_mibs.h"

namespace {

constexpr int kEss = 64;

std::string GetAllRequest(uint16_t tx) {
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_ESS, 0);
    h.m_TransactionId = tx;
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &h);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

struct Bench {
    QuorTest::Node node;
    std::unique_ptr<QuorTest::Client> auth, cli;
    double coldMs = NAN;
    bool up = false;

    Bench() {
        if (!node.Start() || mkdir(node.Path("/db").c_str(), 0755) != 0)
            return;
        {
            EssTest::Db db(node.Path("/db"));
            db.PskProfile("psk", "a pass phrase of the bench");
            for (int i = 1; i <= kEss; ++i) {
                std::string name = "ess" + std::to_string(i);
                db.Ess(static_cast<uint16_t>(i), name.c_str(), name.c_str(), "psk");
            }
        }
        if (!QuorBench::StartAgentOnNode(node, 30000))
            return;
        auth = std::make_unique<QuorTest::Client>(41);
        cli = std::make_unique<QuorTest::Client>(43);
        if (!auth->bound() || !cli->bound())
            return;
        // The cold pass, and a check that only 41's replies carry the keys.
        auto t0 = std::chrono::steady_clock::now();
        int keys = 0;
        if (GetAll(*auth, &keys) != kEss || keys != kEss)
            return;
        coldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                     .count();
        up = GetAll(*cli, &keys) == kEss && keys == 0;
    }
    // One GET-ALL from client's mailbox: the number of its replies (-1 when one failed or
    // did not come); keys, when given, counts the replies carrying a derived key.
    int GetAll(QuorTest::Client& client, int* keys = nullptr) {
        const uint16_t tx = ++tx_;
        if (!client.SendBytes(GetAllRequest(tx)))
            return -1;
        int rows = 0;
        if (keys != nullptr)
            *keys = 0;
        QuorTest::Reply r;
        while (client.Recv(r, 5000)) {
            // Whatever else the agent tells the mailbox is not part of the answer.
            if (r.hdr.m_TransactionId != tx || r.hdr.m_Id.m_ClassType != NMS_CLASS_TYPE_ESS ||
                r.hdr.m_OperationType != NMS_OPERATION_TYPE_GET_RESPONSE)
                continue;
            if (r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
                return -1;
            ++rows;
            if (keys != nullptr) {
                _mib_ess_t e{};
                nms_msg_ess_read(&r.buf, &e);
                *keys += (e.m_FieldMask & M_ESS_EncryptedPskKey) != 0 &&
                         e.m_EncryptedPskKey.m_Length == 32;
            }
            if (r.hdr.m_MoreFlag == 0)
                return rows;
        }
        return -1;
    }

  private:
    uint16_t tx_ = 0;
};

Bench& TheBench() {
    static Bench b;
    return b;
}

void GetAllFrom(benchmark::State& state, bool authenticator) {
    Bench& b = TheBench();
    if (!b.up) {
        state.SkipWithError("the agent did not start or answered amiss");
        return;
    }
    QuorTest::Client& client = authenticator ? *b.auth : *b.cli;
    for (auto _ : state)
        if (b.GetAll(client) != kEss) {
            state.SkipWithError("a GET-ALL did not answer every profile");
            return;
        }
    state.SetItemsProcessed(state.iterations() * kEss);
}

}  // namespace

int main(int argc, char** argv) {
    // Alternate the two so that load on the machine falls on both alike.
    for (int i = 0; i < 5; ++i) {
        benchmark::RegisterBenchmark("EssGetAll41", GetAllFrom, true)
            ->Iterations(20)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("EssGetAll43", GetAllFrom, false)
            ->Iterations(20)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    QuorBench::Targets t("ess_getall_bench");
    const double from41 = runs.Median("EssGetAll41"), from43 = runs.Median("EssGetAll43");
    t.Report("GET-ALL of 64 ESS from 41, key cache warm", from41, "ms");
    t.Report("GET-ALL of 64 ESS from 43", from43, "ms");
    t.Report("GET-ALL of 64 ESS from 41, cold (64 key derivations)", TheBench().coldMs, "ms");
    t.Check("GET-ALL of 64 ESS from 41 (warm), against the same from 43", from41 / from43,
            QuorBench::Goal::kAtMost, 1.5, "x");
    t.Report("cold GET-ALL from 41, against the same from 43", TheBench().coldMs / from43, "x");
    return t.ExitCode();
}
