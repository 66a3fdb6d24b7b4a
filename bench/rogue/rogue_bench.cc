// The rogue-AP lists of a running agent, side by side in one run:
//   - a GET of the rogue-detection settings (class 6), one at a time (the yardstick);
//   - an upload of 1,000 rogue-AP records (class 85) from the rogue-AP manager's mailbox
//     to the state manager (0:0:119), then a GET-ALL that answers all 1,000: the time per
//     record is to be at most one GET round trip;
//   - a GET-ALL of 2,048 blocked APs (34 answers of up to 61 records): under 0.1 times 2,048
//     GET round trips.
// The node lives under a fresh directory below /tmp; the agent is the real cfgagent.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/harness/node_fixture.h"

#include "../agent_bench_node.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos_actions.h"

namespace {

constexpr int kRogues = 1000;
constexpr int kBlocked = 2048;
constexpr int16_t kRogueManager = 69;
constexpr int16_t kStateMgr = 119;

template <class Rec>
std::string Message(const _nms_message_header_t& h, const Rec* rec,
                    int (*write)(_nms_buffer_t*, const Rec*)) {
    _nms_message_header_t copy = h;
    copy.m_NumOfRecords = rec != nullptr ? 1 : 0;
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &copy);
    if (rec != nullptr)
        write(&b, rec);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

_nms_message_header_t Header(uint32_t op, uint32_t cls) {
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, cls, 0);
    return h;
}

NmsMacAddress_t MacOf(int i, uint8_t first) {
    NmsMacAddress_t m{};
    m.data[0] = first;
    m.data[4] = static_cast<uint8_t>(i >> 8);
    m.data[5] = static_cast<uint8_t>(i);
    return m;
}

struct Bench {
    QuorTest::Node node;
    std::unique_ptr<QuorTest::Client> cli, manager;
    bool up = false;

    Bench() {
        if (!node.Start() || mkdir(node.Path("/db").c_str(), 0755) != 0)
            return;
        if (!QuorBench::FillDatabase(node, StoreBlocked) ||
            !QuorBench::StartAgentOnNode(node, 30000))
            return;
        cli = std::make_unique<QuorTest::Client>(43);
        manager = std::make_unique<QuorTest::Client>(kRogueManager);
        up = cli->bound() && manager->bound();
    }
    static void StoreBlocked() {
        NosRogueApBlockEntryAction a;
        for (int i = 0; i < kBlocked; ++i) {
            _mib_rogueap_block_entry_t rec{};
            rec.m_FieldMask = ~0ULL;
            rec.m_BssId = MacOf(i, 0x00);
            rec.m_CreationDate = 1000;
            a.Insert(&rec);
        }
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

// Receives the answers of one GET-ALL: the number of records, or -1.
int ReceiveAll(QuorTest::Client& c) {
    int records = 0;
    QuorTest::Reply r;
    while (c.Recv(r, 5000)) {
        if (r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS)
            return -1;
        records += static_cast<int>(r.hdr.m_NumOfRecords);
        if (r.hdr.m_MoreFlag == 0)
            return records;
    }
    return -1;
}

void BM_VarsGetRoundTrip(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string get = Message<_mib_rogueap_vars_t>(
        Header(NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_ROGUEAP_VARS), nullptr, nullptr);
    for (auto _ : state) {
        QuorTest::Reply r;
        if (!TheBench().cli->SendBytes(get) || !TheBench().cli->Recv(r, 5000) ||
            r.hdr.m_OpStatus != NMS_OPERATION_STATUS_SUCCESS) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
    }
}

// One iteration: the upload of 1,000 records and the GET-ALL of all of them.
void BM_UploadAndGetAll(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::vector<std::string> upload;
    for (int i = 0; i < kRogues; ++i) {
        _nms_message_header_t h = Header(NMS_OPERATION_TYPE_CREATE, NMS_CLASS_TYPE_ROGUE_AP_LIST);
        h.m_MoreFlag = i == 0 ? 1 : 0;
        _mib_rogue_ap_list_t rec{};
        rec.m_FieldMask = ~0ULL;
        rec.m_Mac = MacOf(i, 0x02);
        rec.m_Bssid = rec.m_Mac;
        rec.m_Essid = "rogue";
        rec.m_Channel = 6;
        rec.m_DeviceType = AP_ACCESS_POINT;
        upload.push_back(Message(h, &rec, nms_msg_rogue_ap_list_write));
    }
    std::string getAll = Message<_mib_rogue_ap_list_t>(
        Header(NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_ROGUE_AP_LIST), nullptr, nullptr);
    for (auto _ : state) {
        for (const std::string& m : upload)
            if (!TheBench().manager->SendBytes(m, kStateMgr)) {
                state.SkipWithError("an upload message could not be sent");
                return;
            }
        if (!TheBench().cli->SendBytes(getAll, kStateMgr) ||
            ReceiveAll(*TheBench().cli) != kRogues) {
            state.SkipWithError("the GET-ALL did not answer every uploaded record");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRogues);
}

void BM_BlockedGetAll(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string getAll = Message<_mib_rogueap_block_entry_t>(
        Header(NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_ROGUEAP_BLOCK_ENTRY), nullptr,
        nullptr);
    for (auto _ : state)
        if (!TheBench().cli->SendBytes(getAll) || ReceiveAll(*TheBench().cli) != kBlocked) {
            state.SkipWithError("the GET-ALL did not answer every blocked AP");
            return;
        }
}

}  // namespace

int main(int argc, char** argv) {
    // The kinds alternate, so that load on the machine falls on all of them alike.
    for (int i = 0; i < 7; ++i) {
        benchmark::RegisterBenchmark("BM_VarsGetRoundTrip", BM_VarsGetRoundTrip)
            ->Iterations(500)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_UploadAndGetAll", BM_UploadAndGetAll)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_BlockedGetAll", BM_BlockedGetAll)
            ->Iterations(20)
            ->UseRealTime();
    }
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("rogue_bench");
    double get = runs.Median("BM_VarsGetRoundTrip");
    double perRecord = runs.Median("BM_UploadAndGetAll") / kRogues;
    double blocked = runs.Median("BM_BlockedGetAll");
    t.Report("rogue settings GET round trip", get / 1000, "us");
    t.Report("rogue-AP upload and GET-ALL, per record", perRecord / 1000, "us");
    t.Report("blocked-AP GET-ALL of 2048 entries", blocked / 1000, "us");
    t.Check("rogue-AP upload and GET-ALL per record, against a GET round trip", perRecord / get,
            Goal::kAtMost, 1.0, "x");
    t.Check("blocked-AP GET-ALL, against 2048 GET round trips", blocked / (kBlocked * get),
            Goal::kAtMost, 0.1, "x");
    return t.ExitCode();
}
