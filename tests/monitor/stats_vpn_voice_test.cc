// The statistics manager's VPN and per-AP voice families in a running agent: connection
// rows polled from the client registrar (peerd on 6) when the VPN daemon (peerd on 80)
// reports a connection, kept by notifications and dropped with the connection; the
// controller-wide record with its event counts and the traffic of the tunnel device or of
// the connections' own devices (veth links in the node); rejected calls per AP.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "stats_fixture.h"

namespace QuorTest {
namespace {

const char kM1[] = "00:1a:00:00:00:01";
const char kM2[] = "00:1a:00:00:00:02";
const char kM3[] = "00:1a:00:00:00:03";
const char kM4[] = "00:1a:00:00:00:04";

class StatsVpnVoice : public StatsTest {
  protected:
    // A connection from the VPN daemon: client address, MAC and more fields.
    void Connect(const std::string& ip, const std::string& mac, const std::string& more = "") {
        Peer("send 80 0:0:29 vpn_connection avc_notif record ClientIpAddr=" + ip +
             " MacAddress=" + mac + (more.empty() ? "" : " " + more));
    }
    // The registrar's polls for the client so far, waiting for at least count.
    std::vector<std::string> Polls(const std::string& mac, size_t count) {
        return Received("wncreg", "\"MacAddress\": \"" + std::string(mac) + "\"", count, 8000,
                        nullptr, "peerd", Class(56));
    }
    std::string Row(const std::string& mac) {
        auto r = Ask30("vpn_conn_stats", "GET_REQUEST", {"m_MacAddress=" + mac});
        return r.size() == 1 ? r[0] : "";
    }
    std::string RowUntil(const std::string& mac, const std::string& field,
                         const std::string& value) {
        std::string got;
        WaitUntil([&] { return Field(got = Row(mac), field) == value; });
        return got;
    }
    std::string Global() {
        auto r = Ask30("vpn_global_stats", "GET_REQUEST", {});
        return r.size() == 1 ? r[0] : "";
    }
    // A device's six traffic counters as /proc/net/dev of the node gives them: octets,
    // packets and drops in, then out.
    std::vector<unsigned long long> DevCounters(const std::string& dev) {
        std::string text;
        node.Run({"/bin/cat", "/proc/net/dev"}, &text);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::istringstream name(line.substr(0, colon));
            std::string n;
            name >> n;
            if (n != dev)
                continue;
            std::istringstream nums(line.substr(colon + 1));
            unsigned long long c[16] = {};
            for (auto& v : c)
                nums >> v;
            return {c[0], c[1], c[2] + c[3], c[8], c[9], c[10] + c[11]};
        }
        ADD_FAILURE() << dev << " not in\n" << text;
        return {0, 0, 0, 0, 0, 0};
    }
    static std::vector<unsigned long long> Totals(const std::string& line) {
        std::vector<unsigned long long> out;
        for (const char* f : {"TotalInOctets", "TotalInPackets", "TotalInDropPackets",
                              "TotalOutOctets", "TotalOutPackets", "TotalOutDropPackets"})
            out.push_back(std::stoull("0" + Field(line, f)));
        return out;
    }
    void Ip(const std::string& words) {
        std::vector<std::string> argv = {"/usr/sbin/ip"};
        std::istringstream in(words);
        for (std::string w; in >> w;)
            argv.push_back(w);
        ASSERT_EQ(node.Run(argv), 0) << words;
    }
};

TEST_F(StatsVpnVoice, ConnectionRowsFollowTheRegistrarNotificationsAndTheVpnModule) {
    // A GET must name the client.
    auto noMac = Ask30("vpn_conn_stats", "GET_REQUEST", {"--mask", "0"});
    ASSERT_EQ(noMac.size(), 1u);
    EXPECT_EQ(Field(noMac[0], "OpStatus"), "6") << noMac[0];
    EXPECT_EQ(Field(noMac[0], "NumOfRecords"), "0") << noMac[0];
    auto none = Ask30("vpn_conn_stats", "GET_ALL_REQUEST", {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
    EXPECT_EQ(Field(none[0], "NumOfRecords"), "0") << none[0];

    // The registrar answers the first poll for M1 with 7 keying attempts and echoes the
    // others (the MAC alone, which changes no count).
    Peer("on 6 vpn_conn_stats get_request");
    Peer("reply echo");
    Peer("on 6 vpn_conn_stats get_request");
    Peer("once");
    Peer("reply record mask=3 m_MacAddress=" + std::string(kM1) + " m_NumberOfKeyingAttempted=7");
    Connect("10.9.0.5", kM1);
    auto polls = Polls(kM1, 1);
    ASSERT_FALSE(polls.empty());
    EXPECT_TRUE(Has(polls[0], ":30\"")) << polls[0];
    EXPECT_EQ(Field(polls[0], "FieldMask"), "1") << polls[0];
    EXPECT_EQ(Field(polls[0], "NumOfRecords"), "1") << polls[0];
    std::string r = RowUntil(kM1, "NumberOfKeyingAttempted", "7");
    EXPECT_EQ(Field(r, "NumberOfKeyingAttempted"), "7") << r;
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;

    // Notifications: flag 1 adds, 4 sets, 2 leaves the count.
    const std::string notif =
        "send 6 0:0:30 vpn_conn_stats avc_notif record mask=258 m_MacAddress=";
    Peer(notif + kM1 + " m_NumberOfKeyingAttempted=5 m_CountControlFlag=1");
    r = RowUntil(kM1, "NumberOfKeyingAttempted", "12");
    EXPECT_EQ(Field(r, "NumberOfKeyingAttempted"), "12") << r;
    Peer(notif + kM1 + " m_NumberOfKeyingAttempted=3 m_CountControlFlag=2");
    Peer(notif + kM1 + " m_NumberOfKeyingAttempted=1 m_CountControlFlag=1");
    r = RowUntil(kM1, "NumberOfKeyingAttempted", "13");
    EXPECT_EQ(Field(r, "NumberOfKeyingAttempted"), "13") << r;
    Peer(notif + kM1 + " m_NumberOfKeyingAttempted=5 m_CountControlFlag=4");
    r = RowUntil(kM1, "NumberOfKeyingAttempted", "5");
    EXPECT_EQ(Field(r, "NumberOfKeyingAttempted"), "5") << r;

    // Notifications for unknown clients make rows; GET-ALL answers in MAC order.
    Peer("send 6 0:0:30 vpn_conn_stats avc_notif record m_MacAddress=" + std::string(kM3) +
         " m_InOctet=30");
    Peer("send 6 0:0:30 vpn_conn_stats avc_notif record m_MacAddress=" + std::string(kM2) +
         " m_InOctet=20");
    std::vector<std::string> all;
    WaitUntil([&] { return (all = Ask30("vpn_conn_stats", "GET_ALL_REQUEST", {})).size() == 3; });
    ASSERT_EQ(all.size(), 3u);
    const char* order[] = {kM1, kM2, kM3};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(Field(all[i], "MacAddress"), "\"" + std::string(order[i]) + "\"") << all[i];
        EXPECT_EQ(Field(all[i], "MoreFlag"), i + 1 < all.size() ? "1" : "0") << all[i];
        EXPECT_EQ(Field(all[i], "NumOfRecords"), "1") << all[i];
    }
    EXPECT_EQ(Field(all[2], "InOctet"), "30") << all[2];
    auto window = Ask30("vpn_conn_stats", "GET_ALL_REQUEST", {"--window", "2", "3"});
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(Field(window[0], "MacAddress"), "\"" + std::string(kM2) + "\"") << window[0];
    EXPECT_EQ(Field(window[1], "MoreFlag"), "0") << window[1];
    EXPECT_EQ(Field(window[1], "TotalRecords"), "3") << window[1];
    auto past = Ask30("vpn_conn_stats", "GET_ALL_REQUEST", {"--window", "4", "0"});
    ASSERT_EQ(past.size(), 1u);
    EXPECT_EQ(Field(past[0], "OpStatus"), "1") << past[0];
    EXPECT_EQ(Field(past[0], "NumOfRecords"), "0") << past[0];

    // A failed registrar answer drops the row; M2 has no connection: NO_SUCH_INSTANCE.
    Peer("send 6 0:0:30 vpn_conn_stats get_response status 1 record mask=1 m_MacAddress=" +
         std::string(kM2));
    r = RowUntil(kM2, "OpStatus", "1");
    EXPECT_EQ(Field(r, "NumOfRecords"), "0") << r;
    // The VPN daemon removes M1's connection: its row goes with it.
    Peer("send 80 0:0:29 vpn_connection delete_notif record MacAddress=" + std::string(kM1));
    r = RowUntil(kM1, "OpStatus", "1");
    EXPECT_EQ(Field(r, "NumOfRecords"), "0") << r;
    all = Ask30("vpn_conn_stats", "GET_ALL_REQUEST", {});
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(Field(all[0], "MacAddress"), "\"" + std::string(kM3) + "\"") << all[0];
    EXPECT_EQ(Field(all[0], "MoreFlag"), "0") << all[0];

    // A connection the registrar refuses to report has no row, though the VPN module has
    // it: NO_SUCH_INSTANCE too.
    size_t before = Polls(kM4, 0).size();
    Peer("on 6 vpn_conn_stats get_request");
    Peer("reply status 1");
    Connect("10.9.0.8", kM4, "LocalVirtualIfIndex=1");
    ASSERT_GT(Polls(kM4, before + 1).size(), before);
    r = Row(kM4);
    EXPECT_EQ(Field(r, "OpStatus"), "1") << r;
}

TEST_F(StatsVpnVoice, GlobalRecordCountsEventsAndReadsTheTunnelOrTheConnectionDevices) {
    // No tunnel device and no connection: zero traffic, SUCCESS.
    std::string g = Global();
    EXPECT_EQ(Field(g, "OpStatus"), "0") << g;
    EXPECT_EQ(Field(g, "NumOfRecords"), "1") << g;
    EXPECT_EQ(Totals(g), std::vector<unsigned long long>(6, 0)) << g;

    // Event counts: flag 1 adds, 4 sets, 2 leaves them; unmarked counts stay.
    Peer("send 6 0:0:30 vpn_conn_stats avc_notif record m_MacAddress=" + std::string(kM1));
    const std::string ev = "send 6 0:0:30 vpn_global_stats avc_notif record mask=32774 ";
    Peer(ev + "m_TotalSslUserAuthFails=2 m_TotalIkeDecryptFails=3 m_CountControlFlag=1");
    Peer(ev + "m_TotalSslUserAuthFails=2 m_TotalIkeDecryptFails=3 m_CountControlFlag=1");
    Peer(ev + "m_TotalSslUserAuthFails=9 m_TotalIkeDecryptFails=9 m_CountControlFlag=2");
    Peer(
        "send 6 0:0:30 vpn_global_stats avc_notif record mask=32772 m_TotalIkeDecryptFails=1 "
        "m_TotalIkeAuthFails=8 m_CountControlFlag=4");
    WaitUntil([&] { return Field(g = Global(), "TotalIkeDecryptFails") == "1"; });
    EXPECT_EQ(Field(g, "TotalIkeDecryptFails"), "1") << g;
    EXPECT_EQ(Field(g, "TotalSslUserAuthFails"), "4") << g;
    EXPECT_EQ(Field(g, "TotalIkeAuthFails"), "0") << g;
    EXPECT_EQ(Field(g, "TotalActiveVpnConns"), "1") << g;

    // A device with some traffic sent and received, then down so its counters stay.
    Ip("link add vx0 type veth peer name vx0p");
    Ip("addr add 10.77.0.1/24 dev vx0");
    Ip("link set vx0p up");
    Ip("link set vx0 up");
    Ip("neigh add 10.77.0.2 lladdr 02:00:00:00:77:02 dev vx0 nud permanent");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(node.Run({"/bin/bash", "-c",
                        "for i in 1 2 3; do echo traffic > /dev/udp/10.77.0.2/9; done"}),
              0);
    Ip("link set vx0 down");
    ASSERT_FALSE(HasFatalFailure());
    auto dev = DevCounters("vx0");
    EXPECT_GE(dev[4], 3u);
    std::string link;
    node.Run({"/usr/sbin/ip", "-o", "link", "show", "vx0"}, &link);
    const std::string index = link.substr(0, link.find(':'));
    ASSERT_GT(std::stoi("0" + index), 0) << link;

    // Without ipsec0 the connections' own devices count: two connections on vx0.
    Connect("10.9.0.5", kM2, "LocalVirtualIfIndex=" + index);
    Connect("10.9.0.6", kM3, "LocalVirtualIfIndex=" + index);
    std::vector<unsigned long long> twice;
    for (auto v : dev)
        twice.push_back(2 * v);
    WaitUntil([&] { return Totals(g = Global()) == twice; });
    EXPECT_EQ(Totals(g), twice) << g;
    EXPECT_EQ(Field(g, "OpStatus"), "0") << g;

    // The same device as the tunnel device ipsec0: its counters once.
    Ip("link set vx0 name ipsec0");
    ASSERT_FALSE(HasFatalFailure());
    g = Global();
    EXPECT_EQ(Totals(g), DevCounters("ipsec0")) << g;
    EXPECT_EQ(Totals(g), dev) << g;
    EXPECT_EQ(Field(g, "OpStatus"), "0") << g;
    EXPECT_EQ(Field(g, "TotalSslUserAuthFails"), "4") << g;
}

TEST_F(StatsVpnVoice, RejectedCallsAddUpPerApOnceTheCollectorRan) {
    // The collector's round makes the voice counters before it polls the coordinator.
    ASSERT_FALSE(Received("coord", "GET ALL", 1, 10000, nullptr, "peerd", Class(90)).empty());
    auto none = Ask30("voice_status_entry", "GET_ALL_REQUEST", {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
    EXPECT_EQ(Field(none[0], "NumOfRecords"), "0") << none[0];
    const std::string reject = "send 26 0:0:30 voice_status_entry avc_notif record mask=66 m_Ap=5 ";
    Peer(reject + "m_RejectCount=3");
    Peer(reject + "m_RejectCount=4");
    std::string r;
    WaitUntil([&] {
        auto a =
            Ask30("voice_status_entry", "GET_REQUEST", {"--mask", "3", "m_Ap=5", "m_History=4"});
        r = a.size() == 1 ? a[0] : "";
        return Field(r, "RejectCount") == "7";
    });
    EXPECT_EQ(Field(r, "RejectCount"), "7") << r;
    EXPECT_EQ(Field(r, "OpStatus"), "0") << r;
    EXPECT_EQ(Field(r, "Ap"), "5") << r;
    // The AP is known from rejected calls only: GET-ALL still lists nothing.
    none = Ask30("voice_status_entry", "GET_ALL_REQUEST", {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
    // Without the AP in the mask: INVALID_PARAMETER.
    auto bad = Ask30("voice_status_entry", "GET_REQUEST", {"--mask", "1", "m_Ap=5"});
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(Field(bad[0], "OpStatus"), "6") << bad[0];
}

}  // namespace
}  // namespace QuorTest
