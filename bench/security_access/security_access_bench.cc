// The agent's security reads through a real kernel host, side by side in one run:
//   - a GET of one SNMP community, one at a time (the yardstick);
//   - the same GET, each after the transport has been idle as long as one crypt_r (the
//     password check's own yardstick: a check's round trip starts after the agent has
//     spent a crypt's time on the previous check, when every thread of the exchange has
//     gone to sleep, which a GET sent right after the last one never meets);
//   - a GET-ALL of 1,000 communities: each row is to cost at most one GET round trip;
//   - the remote password check of an account with a SHA-512 hash, beside an in-process
//     crypt_r of the same hash: a check is to cost at most a GET round trip plus 1.2 times
//     the crypt_r.
// The node (its own mount namespace, with its own passwd and shadow files) lives under a
// fresh directory below /tmp; the agent is the real cfgagent, started as a process.
#include <benchmark/benchmark.h>
#include <crypt.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/harness/node_fixture.h"

#include "../agent_bench_node.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "comm/kpost.h"
#include "nms/nms_all_mibs.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCommunities = 1000;
constexpr const char* kPassword = "Bench-pa55";

std::string& Hash() {
    static std::string h;
    return h;
}

template <class Rec>
std::string Request(uint32_t op, uint32_t cls, const Rec* rec,
                    int (*write)(_nms_buffer_t*, const Rec*)) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, cls, 0);
    h.m_NumOfRecords = rec != nullptr ? 1 : 0;
    nms_msg_hdr_write(&b, &h);
    if (rec != nullptr)
        write(&b, rec);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

struct Bench {
    QuorTest::Node node;
    std::unique_ptr<QuorTest::Client> client;
    bool up = false;
    timespec cryptTime{};  // one in-process crypt_r of the hash, timed at the start

    Bench() {
        char salt[CRYPT_GENSALT_OUTPUT_SIZE];
        crypt_data data{};
        if (crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt) == nullptr)
            return;
        const char* h = crypt_r(kPassword, salt, &data);
        if (h == nullptr)
            return;
        Hash() = h;
        auto start = Clock::now();
        crypt_r(kPassword, Hash().c_str(), &data);
        long ns = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
        cryptTime = {ns / 1000000000, ns % 1000000000};
        if (!node.Start() || mkdir(node.Path("/db").c_str(), 0755) != 0)
            return;
        if (!node.BindAccounts("bench:x:2000:2000::/nonexistent:/usr/sbin/nologin\n",
                               "bench:" + Hash() + ":19000:0:99999:7:::\n"))
            return;
        if (!QuorBench::FillDatabase(node, StoreCommunities) ||
            !QuorBench::StartAgentOnNode(node, 15000))
            return;
        client = std::make_unique<QuorTest::Client>(43);
        up = client->bound();
    }
    static void StoreCommunities() {
        for (int i = 0; i < kCommunities; ++i) {
            std::string name = "community" + std::to_string(i);
            _mib_wnc_snmp_community_t rec{};
            rec.m_FieldMask = ~0ULL;
            rec.m_CommunityStr = name.c_str();
            rec.m_ClientIpAddress = 0x0A000000u + static_cast<uint32_t>(i);
            rec.m_Priviledge = SNMP_RO;
            NosWncSnmpCommunityAction a;
            a.Insert(&rec);
        }
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

bool RoundTrip(const std::string& request, uint32_t wantStatus) {
    QuorTest::Reply r;
    return TheBench().client->SendBytes(request) && TheBench().client->Recv(r, 5000) &&
           r.bytes.size() >= NMS_MSG_HDR_SIZE &&
           static_cast<uint32_t>(r.hdr.m_OpStatus) == wantStatus;
}

// The GET of one community in the middle of the table.
std::string CommunityGet() {
    _mib_wnc_snmp_community_t rec{};
    rec.m_FieldMask = M_WNC_SNMP_COMMUNITY_COMMUNITY_STR | M_WNC_SNMP_COMMUNITY_CLIENT_IP_ADDRESS;
    rec.m_CommunityStr = "community500";
    rec.m_ClientIpAddress = 0x0A000000u + 500;
    return Request(NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, &rec,
                   nms_msg_wnc_snmp_community_write);
}

void BM_CommunityGet(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string get = CommunityGet();
    for (auto _ : state)
        if (!RoundTrip(get, 0)) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

// The GET after an idle as long as a crypt_r, timed by hand without the idle.
void BM_CommunityGetAfterIdle(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string get = CommunityGet();
    for (auto _ : state) {
        nanosleep(&TheBench().cryptTime, nullptr);
        auto start = Clock::now();
        if (!RoundTrip(get, 0)) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// One iteration is one whole GET-ALL; the figure is its time per row.
void BM_CommunityGetAll(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string all = Request<_mib_wnc_snmp_community_t>(
        NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_WNC_SNMP_COMMUNITY, nullptr, nullptr);
    for (auto _ : state) {
        TheBench().client->SendBytes(all);
        int rows = 0;
        QuorTest::Reply r;
        while (TheBench().client->Recv(r, 5000)) {
            ++rows;
            if (r.hdr.m_MoreFlag == 0)
                break;
        }
        if (rows != kCommunities) {
            state.SkipWithError("a GET-ALL did not answer every row");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCommunities);
}

void BM_RemAuth(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    _mib_rem_auth_t rec{};
    rec.m_FieldMask = M_REM_AUTH_username | M_REM_AUTH_password;
    rec.m_username = "bench";
    rec.m_password = kPassword;
    std::string check = Request(NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_REM_AUTH, &rec,
                                nms_msg_rem_auth_write);
    for (auto _ : state)
        if (!RoundTrip(check, 0)) {
            state.SkipWithError("a password check was not answered Access OK");
            return;
        }
}

void BM_CryptR(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    crypt_data data{};
    for (auto _ : state)
        benchmark::DoNotOptimize(crypt_r(kPassword, Hash().c_str(), &data));
}

// Alternated, so that load on the machine falls on all of them alike; each run warms up
// first: the agent's first GET and first check after its start took up to a third of a
// second, and a first iteration that long fixed the count of every later run at one, each
// figure then a single round trip.
void Register() {
    for (int i = 0; i < 5; ++i) {
        benchmark::RegisterBenchmark("BM_CommunityGet", BM_CommunityGet)
            ->MinWarmUpTime(0.05)
            ->MinTime(0.25)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_CommunityGetAfterIdle", BM_CommunityGetAfterIdle)
            ->MinWarmUpTime(0.05)
            ->MinTime(0.25)
            ->UseManualTime();
        benchmark::RegisterBenchmark("BM_CommunityGetAll", BM_CommunityGetAll)
            ->MinWarmUpTime(0.05)
            ->MinTime(0.5)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_RemAuth", BM_RemAuth)
            ->MinWarmUpTime(0.05)
            ->MinTime(0.25)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_CryptR", BM_CryptR)
            ->MinWarmUpTime(0.05)
            ->MinTime(0.25)
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("security_access_bench");
    double get = runs.Median("BM_CommunityGet");
    double row = runs.Median("BM_CommunityGetAll") / kCommunities;
    double check = runs.Median("BM_RemAuth");
    double crypt = runs.Median("BM_CryptR");
    t.Report("SNMP community GET round trip", get / 1000, "us");
    t.Report("SNMP community GET round trip after an idle of one crypt_r",
             runs.Median("BM_CommunityGetAfterIdle") / 1000, "us");
    t.Report("password check round trip", check / 1000, "us");
    t.Report("in-process crypt_r of the SHA-512 hash", crypt / 1000, "us");
    t.Check("community GET-ALL row, against a GET round trip", row / get, Goal::kAtMost, 1.0, "x");
    // The check against its yardstick within each round, the median of those ratios: the
    // three ran one after the other, on the machine of one moment.
    std::vector<double> gets = runs.Times("BM_CommunityGetAfterIdle"),
                        checks = runs.Times("BM_RemAuth"), crypts = runs.Times("BM_CryptR"), ratios;
    for (size_t i = 0; i < checks.size() && i < gets.size() && i < crypts.size(); ++i)
        ratios.push_back(checks[i] / (gets[i] + 1.2 * crypts[i]));
    double paired = QuorBench::Median(ratios);
    printf(
        "Each run warms up first (the agent's first GET and first check after its start "
        "take up to a third of a second, which fixed every later run at one iteration); "
        "the check is compared with its yardstick round by round.\n"
        "The check's GET round trip is one made after the transport has been idle as long "
        "as a crypt_r, as each check's is: a GET sent right after the last one finds every "
        "thread of the exchange awake, which a check never does, and the yardstick measured "
        "that only while each figure was a single round trip\n");
    t.Check("password check, against a GET after a crypt's idle plus 1.2 x crypt_r", paired,
            Goal::kAtMost, 1.0, "x");
    return t.ExitCode();
}
