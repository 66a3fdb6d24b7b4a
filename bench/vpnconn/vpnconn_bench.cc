// The live VPN connections, side by side in one run:
//   - the agent's GET round trip of the VPN client web pages (class 58, the yardstick);
//   - a burst of 1,000 class-55 AVC notifications of 8 records each from the VPN daemon's
//     mailbox, closed by one GET: a notification is to cost at most 1.5 times a GET round
//     trip plus the sends of the registrar polls it makes (each record has the statistics
//     manager ask the client registrar, mailbox 6, for its counters; this process plays
//     the registrar and takes them), timed here as sends of the same GET; the three take
//     turns in rounds, each round's ratio taken on its own yardstick;
//   - a GET-ALL of the 8,000 connections (about 1,000 answers): under 0.2 of 8,000 GET
//     round trips;
//   - GetLocalVirtualIfIndex from another thread while the records of 1,000 notifications
//     are applied in this process (each resolving its template and interface as the agent
//     does): at least 100,000 lookups a second.
// The node lives under a fresh directory below /tmp; the agent is the real cfgagent,
// started as a process.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../tests/agent/agent_fixture.h"
#include "../../tests/harness/node_fixture.h"

#include "../agent_bench_node.h"
#include "../bench_targets.h"
#include "../median_reporter.h"
#include "modules/security/WncCmVpnConn.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNotifications = 1000;
constexpr int kPerNotification = 8;
constexpr int kConnections = kNotifications * kPerNotification;
constexpr int16_t kVpnDaemon = 80;
constexpr int16_t kRegistrar = 6;

_mib_vpn_connection_t Connection(int i, uint64_t extraBits = 0) {
    _mib_vpn_connection_t r{};
    r.m_FieldMask = M_VPN_CONNECTION_MAC_ADDRESS | M_VPN_CONNECTION_CLIENT_IP_ADDR |
                    M_VPN_CONNECTION_P_USER_NAME | extraBits;
    r.m_MacAddress.data[0] = 0x02;
    r.m_MacAddress.data[4] = static_cast<uint8_t>(i >> 8);
    r.m_MacAddress.data[5] = static_cast<uint8_t>(i);
    r.m_ClientIpAddr = 0x0A400000u + static_cast<uint32_t>(i);
    std::snprintf(r.m_PUserName, sizeof r.m_PUserName, "user%d", i);
    if (extraBits & M_VPN_CONNECTION_LOCAL_VIRTUAL_IF_INDEX)
        r.m_LocalVirtualIfIndex = 7;
    return r;
}

std::string Message(uint32_t op, uint32_t cls, const std::vector<_mib_vpn_connection_t>& recs) {
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, op, cls, 0);
    h.m_NumOfRecords = static_cast<uint32_t>(recs.size());
    nms_msg_hdr_write(&b, &h);
    for (const auto& r : recs)
        nms_msg_vpn_connection_write(&b, &r);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

struct Bench {
    QuorTest::Node node;
    std::unique_ptr<QuorTest::Client> client, daemon;
    // The client registrar: the agent's statistics manager asks it for the counters of
    // every connection a notification creates or changes; this process takes those GETs
    // (and answers none) so that they are sent as on a controller, not refused for want
    // of the registrar and logged as errors.
    std::unique_ptr<QuorTest::Client> registrar;
    std::thread drain;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> polls{0};
    uint64_t sent = 0;        // notifications sent to the agent
    uint64_t burstPolls = 0;  // the registrar polls those notifications made
    std::vector<std::string> notifications;
    std::string get;
    bool up = false;
    bool ownDb = false;  // this process's database, for the in-process burst

    Bench() {
        if (!node.Start() || mkdir(node.Path("/db").c_str(), 0755) != 0 ||
            !QuorBench::StartAgentOnNode(node, 15000))
            return;
        // The tunnels' interface.
        if (node.Run({"/usr/sbin/ip", "link", "add", "ipsec0", "type", "veth", "peer", "name",
                      "ipsecpeer"}) != 0)
            return;
        client = std::make_unique<QuorTest::Client>(43);
        daemon = std::make_unique<QuorTest::Client>(kVpnDaemon);
        _mib_vpn_client_weburl_t page{};
        page.m_FieldMask = M_VPN_CLIENT_WEBURL_WEB_PAGE_ID;
        page.m_WebPageId = 1;
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        _nms_message_header_t h{};
        nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_VPN_CLIENT_WEBURL, 0);
        h.m_NumOfRecords = 1;
        nms_msg_hdr_write(&b, &h);
        nms_msg_vpn_client_weburl_write(&b, &page);
        get.assign(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
        for (int n = 0; n < kNotifications; ++n) {
            std::vector<_mib_vpn_connection_t> recs;
            for (int k = 0; k < kPerNotification; ++k)
                recs.push_back(Connection(n * kPerNotification + k));
            notifications.push_back(
                Message(NMS_OPERATION_TYPE_AVC_NOTIF, NMS_CLASS_TYPE_VPN_CONNECTION, recs));
        }
        registrar = std::make_unique<QuorTest::Client>(kRegistrar);
        up = client->bound() && daemon->bound() && registrar->bound();
        if (registrar->bound())
            drain = std::thread([this] {
                QuorTest::Reply r;
                while (!stop.load(std::memory_order_relaxed))
                    if (registrar->Recv(r, 100))
                        polls.fetch_add(1, std::memory_order_relaxed);
            });
        // The in-process burst looks templates up in a database of its own.
        std::string dir = node.Path("/bench-db");
        ownDb = mkdir(dir.c_str(), 0755) == 0 && chdir(dir.c_str()) == 0 && Nos::instance().Init();
    }
    ~Bench() {
        stop = true;
        if (drain.joinable())
            drain.join();
        if (ownDb)
            Nos::instance().Close();
    }
};

Bench& TheBench() {
    static Bench b;
    return b;
}

bool GetRoundTrip() {
    QuorTest::Reply r;
    return TheBench().client->SendBytes(TheBench().get) && TheBench().client->Recv(r, 5000) &&
           r.hdr.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS;
}

void BM_PagesGet(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    for (auto _ : state)
        if (!GetRoundTrip()) {
            state.SkipWithError("a GET was not answered SUCCESS");
            return;
        }
}

// One iteration is the whole burst; the figure is its time per notification.
void BM_NotificationBurst(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    for (auto _ : state) {
        uint64_t before = TheBench().polls.load();
        for (const std::string& n : TheBench().notifications)
            if (!TheBench().daemon->SendBytes(n)) {
                state.SkipWithError("a notification could not be sent");
                return;
            } else {
                ++TheBench().sent;
            }
        // Answered once the notifications before it are handled.
        if (!GetRoundTrip()) {
            state.SkipWithError("the closing GET was not answered");
            return;
        }
        state.PauseTiming();
        // The polls are sent before the closing GET's answer; give the drain its last ones.
        uint64_t expect = TheBench().polls.load();
        for (int i = 0; i < 50 && TheBench().polls.load() == expect; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TheBench().burstPolls += TheBench().polls.load() - before;
        state.ResumeTiming();
    }
}

// One send of the statistics manager's poll (a class-56 GET naming one MAC) to the
// registrar through the kernel host, as the agent sends one for each record of a
// notification.
void BM_PollSend(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_GET_REQUEST, NMS_CLASS_TYPE_VPN_CONN_STATS, 0);
    h.m_NumOfRecords = 1;
    nms_msg_hdr_write(&b, &h);
    _mib_vpn_conn_stats_t rec{};
    rec.m_FieldMask = M_VPN_CONN_STATS_MAC_ADDRESS;
    nms_msg_vpn_conn_stats_write(&b, &rec);
    std::string poll(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
    for (auto _ : state)
        if (!TheBench().daemon->SendBytes(poll, kRegistrar)) {
            state.SkipWithError("a poll could not be sent");
            return;
        }
}

// One iteration is one whole GET-ALL.
void BM_GetAll(benchmark::State& state) {
    if (!TheBench().up) {
        state.SkipWithError("the agent did not start");
        return;
    }
    std::string all =
        Message(NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_VPN_CONNECTION, {});
    for (auto _ : state) {
        TheBench().client->SendBytes(all);
        uint32_t records = 0;
        QuorTest::Reply r;
        while (TheBench().client->Recv(r, 5000)) {
            records += r.hdr.m_NumOfRecords;
            if (r.hdr.m_MoreFlag == 0)
                break;
        }
        if (records != kConnections) {
            state.SkipWithError("the GET-ALL did not answer every connection");
            return;
        }
    }
}

std::vector<double>& LookupRates() {
    static std::vector<double> rates;
    return rates;
}

// The records of 1,000 notifications applied here, each resolving its template in this
// process's own database and the ipsec0 interface as the agent does, while another thread
// looks clients up.
void BM_LookupsDuringBurst(benchmark::State& state) {
    if (!TheBench().up || !TheBench().ownDb) {
        state.SkipWithError("the node or its database did not start");
        return;
    }
    Quor::WncCmVpnConn* conns = Quor::WncCmVpnConn::Instance();
    std::vector<_mib_vpn_connection_t> recs;
    for (int i = 0; i < kConnections; ++i)
        recs.push_back(Connection(i));
    for (auto& r : recs)
        conns->UpdateVpnConn(r);
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> lookups{0};
        std::thread reader([&] {
            uint64_t found = 0;
            for (uint64_t n = 0; !stop.load(std::memory_order_relaxed); ++n) {
                const auto& r = recs[n % kConnections];
                found += conns->GetLocalVirtualIfIndex(r.m_MacAddress.data) != 0 ? 1 : 0;
                lookups.store(n + 1, std::memory_order_relaxed);
            }
            benchmark::DoNotOptimize(found);
        });
        while (lookups.load() == 0)
            std::this_thread::yield();
        uint64_t before = lookups.load();
        Clock::time_point start = Clock::now();
        for (auto r : recs)
            conns->UpdateVpnConn(r);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        uint64_t during = lookups.load() - before;
        stop = true;
        reader.join();
        LookupRates().push_back(static_cast<double>(during) / seconds);
    }
}

// The GET, the burst and the poll sends are registered in turn, round by round (main), so
// that each round's notification is set against the yardstick of the same moment.
constexpr int kRounds = 7;
void RegisterRounds() {
    for (int i = 0; i < kRounds; ++i) {
        benchmark::RegisterBenchmark("BM_PagesGet", BM_PagesGet)->MinTime(0.25)->UseRealTime();
        benchmark::RegisterBenchmark("BM_NotificationBurst", BM_NotificationBurst)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_PollSend", BM_PollSend)->Iterations(2000)->UseRealTime();
    }
    // Then, over the connections the bursts made, the GET-ALL and the look-ups.
    const std::pair<const char*, void (*)(benchmark::State&)> after[] = {
        {"BM_GetAll", BM_GetAll}, {"BM_LookupsDuringBurst", BM_LookupsDuringBurst}};
    for (auto [name, run] : after)
        benchmark::RegisterBenchmark(name, run)->Iterations(2)->Repetitions(5)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    RegisterRounds();
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    using QuorBench::Goal;
    QuorBench::Targets t("vpnconn_bench");
    double get = runs.Median("BM_PagesGet");
    double notif = runs.Median("BM_NotificationBurst") / kNotifications;
    double all = runs.Median("BM_GetAll");
    std::vector<double> rates = LookupRates();
    std::sort(rates.begin(), rates.end());
    double rate = rates.empty() ? std::nan("") : rates[rates.size() / 2];
    t.Report("client web pages GET round trip", get / 1000, "us");
    t.Report("notification of 8 connections", notif / 1000, "us");
    t.Report("GET-ALL of 8000 connections", all / 1e6, "ms");
    // Each record of a notification has the statistics manager ask the registrar for its
    // counters (a new connection twice): sends the agent did not make when this target was
    // set. The yardstick keeps measuring the same work as then: a GET round trip, plus one
    // poll's send through the kernel host for each poll the burst made.
    double polls = TheBench().sent > 0 ? static_cast<double>(TheBench().burstPolls) /
                                             static_cast<double>(TheBench().sent)
                                       : std::nan("");
    double send = runs.Median("BM_PollSend");
    t.Report("registrar polls per notification", polls);
    t.Report("one poll's send to the registrar", send / 1000, "us");
    std::printf(
        "notification yardstick: a GET round trip + %.3g registrar poll sends (%.0f us): "
        "the agent now polls each connection's counters, which it did not when the "
        "target was set; the GET, the burst and the sends take turns in %d rounds and the "
        "ratio is the median of the rounds' own\n",
        polls, (get + polls * send) / 1000, kRounds);
    std::vector<double> gets = runs.Times("BM_PagesGet"),
                        bursts = runs.Times("BM_NotificationBurst"),
                        sends = runs.Times("BM_PollSend"), yardsticks, ratios;
    for (size_t i = 0; i < gets.size() && i < bursts.size() && i < sends.size(); ++i) {
        yardsticks.push_back(gets[i] + polls * sends[i]);
        ratios.push_back(bursts[i] / kNotifications / yardsticks.back());
    }
    t.Check("notification, against a GET round trip + its registrar polls' sends",
            QuorBench::MedianReporter::Mid(ratios), Goal::kAtMost, 1.5, "x",
            QuorBench::Targets::Spread(yardsticks));
    t.Report("notification, against a GET round trip alone", notif / get, "x");
    t.Check("GET-ALL of 8000 connections, against 8000 GET round trips", all / (8000 * get),
            Goal::kAtMost, 0.2, "x");
    t.Check("interface lookups from another thread during the burst", rate, Goal::kAtLeast, 100000,
            "/s");
    return t.ExitCode();
}
