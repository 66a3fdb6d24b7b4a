// rogued's audit cycle, with the agent played by this program, side by side in one run:
//   - one cycle from the FLUSH of class 17 to the last class-85 message, for 200 rogues
//     over 20 APs and for 2,000 over 20 APs (a node and a rogued each): the time per rogue
//     at 2,000 is to be at most 1.3 times that at 200;
//   - per class-85 message of the 2,000-rogue cycle against a plain UcommMailBox::SendMsg
//     of the same size received by the same socket (the yardstick): at most 3 times.
// Each node lives under a fresh directory below /tmp; the daemons are the real rogued.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/harness/node_fixture.h"

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_all_mibs.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

constexpr int kAps = 20;
constexpr int kRecordsPerAnswer = 14;

std::string Bytes(_nms_buffer_t& b) {
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

// One rogued on its own node, with this program's mailboxes 29, 119 and 31 there.
struct Cycle {
    int rogues;
    QuorTest::Node node;
    std::unique_ptr<QuorTest::Client> config, state, alarms;
    std::vector<std::string> answers;  // the reports, as the state manager answers them
    bool up = false;
    size_t listBytes = 0;  // the size of a class-85 message

    explicit Cycle(int n) : rogues(n) {
        if (!node.Start() || !node.StartDaemon("rogued", {QuorTest::BuildDir() + "/bin/rogued"},
                                               node.MailboxReady(69)))
            return;
        setenv("QUOR_ROOT", node.Path("").c_str(), 1);
        quor_root_reload();
        config = std::make_unique<QuorTest::Client>(29);
        state = std::make_unique<QuorTest::Client>(119);
        alarms = std::make_unique<QuorTest::Client>(31);
        if (!config->bound() || !state->bound() || !alarms->bound())
            return;
        // The APs' radios (one each, on channel 6), then detection on: the first cycle runs.
        std::vector<_mib_if_802_11_entry_t> radios;
        for (int ap = 1; ap <= kAps; ++ap) {
            _mib_if_802_11_entry_t r{};
            r.m_FieldMask = ~0ULL;
            r.m_IfNodeId = static_cast<uint32_t>(ap);
            r.m_IfIndex = 1;
            r.m_IfOperStatus = OPERATIONAL_STATE_ENABLED;
            r.m_IfChannel = 6;
            r.m_IfMode = static_cast<NmsAtsIfConfigModeType_t>(5);
            r.m_AtsCommNodeId = static_cast<uint16_t>(ap + 4);
            radios.push_back(r);
        }
        for (size_t at = 0; at < radios.size(); at += 3) {
            _nms_message_header_t h;
            nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_IF_802_11_ENTRY, 0);
            h.m_NumOfRecords = static_cast<uint32_t>(std::min<size_t>(3, radios.size() - at));
            _nms_buffer_t b;
            NmsBufInitForWriting(&b);
            nms_msg_hdr_write(&b, &h);
            for (size_t i = at; i < at + h.m_NumOfRecords; ++i)
                nms_msg_if_802_11_entry_write(&b, &radios[i]);
            config->SendBytes(Bytes(b), 69);
        }
        for (int i = 0; i < rogues; i += kRecordsPerAnswer) {
            _nms_message_header_t h;
            nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_AP_DISCOVERED, 0);
            int n = std::min(kRecordsPerAnswer, rogues - i);
            h.m_NumOfRecords = static_cast<uint32_t>(n);
            h.m_MoreFlag = i + n < rogues ? 1 : 0;
            _nms_buffer_t b;
            NmsBufInitForWriting(&b);
            nms_msg_hdr_write(&b, &h);
            for (int j = i; j < i + n; ++j) {
                _mib_ap_discovered_t r{};
                r.m_FieldMask = ~0ULL;
                r.m_NmsAtsNodeId = static_cast<uint16_t>(1 + j % kAps);
                r.m_ApMac.data[1] = 0x1b;
                r.m_ApMac.data[4] = static_cast<uint8_t>(j >> 8);
                r.m_ApMac.data[5] = static_cast<uint8_t>(j);
                r.m_Bssid = r.m_ApMac;
                r.m_ApDeviceType = AP_ACCESS_POINT;
                r.m_Channel = 6;
                r.m_ConfirmedChannel = 6;
                r.m_Essid = "rogue-net";
                r.m_NmsAtsNodeName = "ap";
                r.m_CurrentRssi = -60;
                nms_msg_ap_discovered_write(&b, &r);
            }
            answers.push_back(Bytes(b));
        }
        _nms_message_header_t on;
        nms_msg_hdr_set(&on, NMS_OPERATION_TYPE_SET_REQUEST, NMS_CLASS_TYPE_ROGUEAP_VARS, 0);
        on.m_NumOfRecords = 1;
        _mib_rogueap_vars_t vars{};
        vars.m_FieldMask = M_ROGUEAP_VARS_DETECTION;
        vars.m_Detection = NMS_ON;
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        rogueap_vars_write_to_msg(&b, &vars, &on);
        config->SendBytes(Bytes(b), 69);
        // The first cycle raises every rogue's alarm; the measured ones are the later ones.
        up = Run(true);
    }

    // Reads the mailboxes the daemon sends to until the GET-ALL of class 17 came (answered
    // with the reports) and then a whole rogue list; false when something is missing.
    bool Run(bool first = false) {
        QuorTest::Reply r;
        bool answered = false;
        int listed = 0;
        while (state->Recv(r, 10000)) {
            if (r.hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_AP_DISCOVERED &&
                r.hdr.m_OperationType == NMS_OPERATION_TYPE_GET_ALL_REQUEST) {
                for (const std::string& a : answers)
                    state->SendBytes(a, 69);
                answered = true;
            } else if (r.hdr.m_Id.m_ClassType == NMS_CLASS_TYPE_ROGUE_AP_LIST && answered &&
                       r.hdr.m_NumOfRecords == 1) {
                listBytes = r.bytes.size();
                if (++listed == rogues)
                    break;
            }
        }
        if (first)
            Drain(*alarms);
        Drain(*config);
        return listed == rogues;
    }
    static void Drain(QuorTest::Client& c) {
        QuorTest::Reply r;
        while (c.Recv(r, 0)) {
        }
    }
    void Flush() {
        _nms_message_header_t h;
        nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_FLUSH, NMS_CLASS_TYPE_AP_DISCOVERED, 0);
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        nms_msg_hdr_write(&b, &h);
        state->SendBytes(Bytes(b), 69);
    }
};

Cycle& Small() {
    static Cycle c(200);
    return c;
}
Cycle& Large() {
    static Cycle c(2000);
    return c;
}

void BM_Cycle(benchmark::State& state, Cycle& (*cycle)()) {
    Cycle& c = cycle();
    if (!c.up) {
        state.SkipWithError("rogued did not run its first cycle");
        return;
    }
    for (auto _ : state) {
        c.Flush();
        if (!c.Run()) {
            state.SkipWithError("a cycle did not send the whole rogue list");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * c.rogues);
}

// The yardstick: as many plain sends of a class-85 message's size from a mailbox of this
// program, received by the same socket as the daemon's list.
void BM_PlainSend(benchmark::State& state) {
    Cycle& c = Large();
    if (!c.up) {
        state.SkipWithError("rogued did not run its first cycle");
        return;
    }
    static UcommMailBox* box = [] {
        setenv("QUOR_ROOT", Large().node.Path("").c_str(), 1);
        quor_root_reload();
        auto* b = new UcommMailBox(70, UCOMM_LOW, 0);
        if (b->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) != 0) {
            delete b;
            return static_cast<UcommMailBox*>(nullptr);
        }
        return b;
    }();
    if (box == nullptr) {
        state.SkipWithError("no mailbox for the yardstick");
        return;
    }
    std::string bytes(c.listBytes, 'x');
    UcommMailBoxMsg msg(static_cast<uint32_t>(bytes.size()));
    msg.SetMsgData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Options_t options = {UCOMM_UNRELIABLE, 0, false};
    for (auto _ : state) {
        for (int i = 0; i < c.rogues; ++i)
            box->SendMsg(0, 1, 119, &msg, &options, false);
        QuorTest::Reply r;
        int got = 0;
        while (got < c.rogues && c.state->Recv(r, 5000))
            ++got;
        if (got < c.rogues) {
            state.SkipWithError("a plain send was lost");
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The kinds alternate, so that load on the machine falls on all of them alike.
    for (int i = 0; i < 5; ++i) {
        benchmark::RegisterBenchmark("BM_Cycle200", BM_Cycle, Small)->Iterations(5)->UseRealTime();
        benchmark::RegisterBenchmark("BM_Cycle2000", BM_Cycle, Large)->Iterations(1)->UseRealTime();
        benchmark::RegisterBenchmark("BM_PlainSend", BM_PlainSend)->Iterations(1)->UseRealTime();
    }
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("rogued_bench");
    double small = runs.Median("BM_Cycle200") / 200;
    double large = runs.Median("BM_Cycle2000") / 2000;
    double plain = runs.Median("BM_PlainSend") / 2000;
    t.Report("rogued cycle per rogue at 200 rogues", small / 1000, "us");
    t.Report("rogued cycle per rogue at 2000 rogues", large / 1000, "us");
    t.Report("plain UcommMailBox::SendMsg of a class-85 message's size", plain / 1000, "us");
    t.Check("rogued cycle per rogue at 2000 against 200", large / small, Goal::kAtMost, 1.3, "x");
    t.Check("rogued class-85 message against a plain send", large / plain, Goal::kAtMost, 3.0, "x");
    return t.ExitCode();
}
