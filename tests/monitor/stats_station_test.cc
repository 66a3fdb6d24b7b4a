// The statistics manager's station families in a running agent: the AP-station rows of
// class 61 merged from the APs' samples and served with their per-ESS and per-AP counts,
// the top-10 lists, and the station statistics of class 39 with the registrar's walk, the
// topology's records and the collector's rebuild.  peerd plays the registrar (6), the
// coordinator (26) and the APs' answers (sent from its mailbox 28 to mailbox 30).
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "stats_fixture.h"

namespace QuorTest {
namespace {

std::string Mac(int n) {
    char buf[32];
    snprintf(buf, sizeof buf, "02:00:00:00:%02x:%02x", n / 256, n % 256);
    return buf;
}

class StatsStations : public StatsTest {
  protected:
    // A polling cycle of 6 s: a row made between two cycles stays long enough to be read.
    int TickMs() const override { return 100; }
    // The registrar lists stations 1..count (associated) when the controller is found;
    // waits until the station database holds them.
    void ListStations(int count) {
        // Four records a message: the rules answer the walk's requests from the last one
        // added, each of the first ones once.
        const int per = 4;
        int batches = (count + per - 1) / per;
        for (int b = batches - 1; b >= 0; --b) {
            Peer("on 6 station get_next_request");
            if (b + 1 < batches)
                Peer("once");
            Peer("reply more " + std::string(b + 1 < batches ? "1" : "0") + " handle " +
                 std::to_string(b + 1) + " transaction " + std::to_string(10 + b));
            for (int i = b * per + 1; i <= count && i <= (b + 1) * per; ++i)
                Peer("record mask=2 m_MacAddress=" + Mac(i));
        }
        Peer("discovery add 1 1 NAME=c1");
        std::vector<std::string> all;
        WaitUntil([&] {
            all = Nms("0:0:29", "station_gen", "GET_ALL_REQUEST", {});
            return all.size() == static_cast<size_t>(count);
        });
        ASSERT_EQ(all.size(), static_cast<size_t>(count));
    }
    // One AP answer of class 61 with these records ("record ..." each).
    void Sample(const std::string& records) {
        Peer("send 28 0:0:30 ap_station_stats get_response " + records);
    }
    static std::string Rec(int sta, int ap, const std::string& more) {
        return "record m_StationMacAddress=" + Mac(sta) + " m_NmsApNodeId=" + std::to_string(ap) +
               " m_IfIndex=1 " + more + " ";
    }
    // The class-61 row of the station once field reads value.
    std::string RowUntil(int sta, const std::string& field, const std::string& value) {
        std::string got;
        WaitUntil([&] {
            auto r = Ask30("ap_station_stats", "GET_REQUEST", {"m_StationMacAddress=" + Mac(sta)});
            got = r.size() == 1 ? r[0] : "";
            return Field(got, field) == value;
        });
        return got;
    }
};

TEST_F(StatsStations, SamplesMergeIntoOneRowPerStationAndGetAllCountsEssAndAp) {
    // Before any sample: the empty answer, header only.
    auto none = Ask30("ap_station_stats", "GET_ALL_REQUEST", {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
    EXPECT_EQ(Field(none[0], "NumOfRecords"), "0") << none[0];
    ListStations(3);
    ASSERT_FALSE(HasFatalFailure());
    // Station 1 twice on AP 1: packets add, rates and BSSID follow the second sample.
    Sample(Rec(1, 1,
               "m_EssId=corp m_BssId=00:0b:00:00:00:01 m_RxPacketCount=10 "
               "m_TxPacketCount=1 m_TxDataRate=54 m_TxByteCount=1000"));
    Sample(Rec(1, 1,
               "m_EssId=corp m_BssId=00:0b:00:00:00:02 m_RxPacketCount=5 "
               "m_TxPacketCount=2 m_TxDataRate=11 m_TxByteCount=500"));
    std::string r1 = RowUntil(1, "RxPacketCount", "15");
    EXPECT_EQ(Field(r1, "TxPacketCount"), "3") << r1;
    EXPECT_EQ(Field(r1, "TxDataRate"), "11") << r1;
    EXPECT_EQ(Field(r1, "BssId"), "\"00:0b:00:00:00:02\"") << r1;
    EXPECT_EQ(Field(r1, "TTL"), "1") << r1;
    // Each sample reached the station database: the totals stand in the station's record.
    std::string all;
    WaitUntil([&] {
        auto r = Nms("0:0:29", "station_all", "GET_REQUEST", {"m_MacAddress=" + Mac(1)});
        all = r.size() == 1 ? r[0] : "";
        return Field(all, "TxByteCount") == "1500";
    });
    EXPECT_EQ(Field(all, "TxByteCount"), "1500") << all;
    EXPECT_EQ(Field(all, "TxDataRate"), "11") << all;

    // Station 2 on AP 1 and ESS corp, station 3 moving from AP 3 to AP 2 on ESS guest, and a
    // station the database does not hold.
    Sample(Rec(2, 1, "m_EssId=corp m_RxPacketCount=1") + Rec(3, 3, "m_EssId=guest m_WepErrors=4") +
           Rec(40, 1, "m_EssId=corp"));
    Sample(Rec(3, 2, "m_EssId=guest m_WepErrors=6"));
    std::string r3 = RowUntil(3, "NmsApNodeId", "2");
    EXPECT_EQ(Field(r3, "WepErrors"), "10") << r3;
    std::vector<std::string> rows;
    WaitUntil([&] {
        rows = Ask30("ap_station_stats", "GET_ALL_REQUEST", {});
        return rows.size() == 3;
    });
    ASSERT_EQ(rows.size(), 3u);
    const char* wantAp[] = {"1", "1", "2"};
    const char* wantCount[] = {"2", "2", "1"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Field(rows[i], "NmsApNodeId"), wantAp[i]) << rows[i];
        EXPECT_EQ(Field(rows[i], "EssC"), wantCount[i]) << rows[i];
        EXPECT_EQ(Field(rows[i], "APC"), wantCount[i]) << rows[i];
        EXPECT_EQ(Field(rows[i], "TotalRecords"), "3") << rows[i];
        EXPECT_EQ(Field(rows[i], "MoreFlag"), i + 1 < rows.size() ? "1" : "0") << rows[i];
    }
    EXPECT_EQ(Field(rows[2], "StationMacAddress"), "\"" + Mac(3) + "\"") << rows[2];
    // A window outside the rows: the empty answer.
    auto out = Ask30("ap_station_stats", "GET_ALL_REQUEST", {"--window", "4", "0"});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Field(out[0], "OpStatus"), "1") << out[0];

    // A reset naming only AP 1 zeroes its stations' counters and keeps station 3's.
    auto reset = Ask30("ap_station_stats", "DELETE", {"--mask", "1", "m_NmsApNodeId=1"});
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(Field(reset[0], "OperationType"), "14") << reset[0];
    EXPECT_EQ(Field(reset[0], "OpStatus"), "0") << reset[0];
    r1 = RowUntil(1, "RxPacketCount", "0");
    EXPECT_EQ(Field(r1, "IfIndex"), "0") << r1;
    EXPECT_EQ(Field(r1, "FieldMask"), "0") << r1;
    EXPECT_EQ(Field(r1, "BssId"), "\"00:0b:00:00:00:02\"") << r1;
    r3 = RowUntil(3, "WepErrors", "10");
    EXPECT_EQ(Field(r3, "WepErrors"), "10") << r3;

    // The WEP-error list holds station 3 only (10 errors; station 40 has none); when the
    // station database deletes station 3 its row goes and the list is empty.
    auto wep = Ask30("top10_ap_station_problem", "GET_REQUEST", {});
    ASSERT_EQ(wep.size(), 1u);
    EXPECT_EQ(Field(wep[0], "StationMacAddress"), "\"" + Mac(3) + "\"") << wep[0];
    EXPECT_EQ(Field(wep[0], "WepErrors"), "10") << wep[0];
    EXPECT_EQ(Field(wep[0], "MoreFlag"), "0") << wep[0];
    Peer("send 6 0:0:29 station delete_notif transaction 11 record mask=2 m_MacAddress=" + Mac(3));
    WaitUntil([&] {
        wep = Ask30("top10_ap_station_problem", "GET_REQUEST", {});
        return wep.size() == 1 && Field(wep[0], "OpStatus") == "1";
    });
    ASSERT_EQ(wep.size(), 1u);
    EXPECT_EQ(Field(wep[0], "OpStatus"), "1") << wep[0];
    EXPECT_EQ(Field(wep[0], "NumOfRecords"), "0") << wep[0];
    EXPECT_EQ(Field(wep[0], "TotalRecords"), "3") << wep[0];  // the rows left
}

TEST_F(StatsStations, BusiestStationsListTheTenBestRankedAssociatedStations) {
    auto empty = Ask30("top10_ap_station_rxtx", "GET_REQUEST", {});
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(Field(empty[0], "OpStatus"), "1") << empty[0];
    ListStations(17);
    ASSERT_FALSE(HasFatalFailure());
    // Stations 1..15 ranked 1..15 (received plus sent packets), station 16 with rank 0 and
    // station 17 with the most packets on the all-ones BSSID.
    for (int i = 1; i <= 15; ++i)
        Sample(Rec(i, 1 + i % 2,
                   "m_BssId=00:0b:00:00:00:01 m_RxPacketCount=" + std::to_string(i - 1) +
                       " m_TxPacketCount=1"));
    Sample(Rec(16, 1, "m_BssId=00:0b:00:00:00:01"));
    Sample(Rec(17, 1, "m_BssId=ff:ff:ff:ff:ff:ff m_RxPacketCount=1000"));
    RowUntil(17, "RxPacketCount", "1000");
    auto top = Ask30("top10_ap_station_rxtx", "GET_REQUEST", {});
    ASSERT_EQ(top.size(), 10u);
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(Field(top[i], "StationMacAddress"), "\"" + Mac(15 - static_cast<int>(i)) + "\"")
            << top[i];
        EXPECT_EQ(Field(top[i], "TotalRecords"), std::to_string(10 - i)) << top[i];
        EXPECT_EQ(Field(top[i], "MoreFlag"), i + 1 < top.size() ? "1" : "0") << top[i];
    }
    EXPECT_EQ(Field(top[0], "RxPacketCount"), "14") << top[0];
    EXPECT_EQ(Field(top[0], "TxPacketCount"), "1") << top[0];
    // No station has 10 WEP errors: the list is the empty answer.
    auto wep = Ask30("top10_ap_station_problem", "GET_REQUEST", {});
    ASSERT_EQ(wep.size(), 1u);
    EXPECT_EQ(Field(wep[0], "OpStatus"), "1") << wep[0];
}

TEST_F(StatsStations, StationRatesFollowAChangedPollingPeriod) {
    ListStations(1);
    ASSERT_FALSE(HasFatalFailure());
    // tx = bytes * 8 / period, smoothed as (3 * new + old) / 4 after the first.
    struct {
        int period, bytes;
        const char* throughput;
    } steps[] = {{10, 1000, "800"}, {40, 2000, "500"}};
    for (const auto& s : steps) {
        auto set = Nms("0:0:29", "wnc_vars", "SET_REQUEST",
                       {"m_StatPollingPeriod=" + std::to_string(s.period)});
        ASSERT_EQ(set.size(), 1u);
        ASSERT_EQ(Field(set[0], "OpStatus"), "0") << set[0];
        Sample(Rec(1, 1, "m_TxByteCount=" + std::to_string(s.bytes)));
        std::string all;
        WaitUntil([&] {
            auto r = Nms("0:0:29", "station_all", "GET_REQUEST", {"m_MacAddress=" + Mac(1)});
            all = r.size() == 1 ? r[0] : "";
            return Field(all, "TxThroughput") == s.throughput;
        });
        EXPECT_EQ(Field(all, "TxThroughput"), s.throughput) << s.period << " " << all;
    }
}

TEST_F(StatsStations, StationRowsTakeNotificationsRegistrarRecordsAndTheRebuild) {
    ListStations(2);
    ASSERT_FALSE(HasFatalFailure());
    // A notification makes station 1's row; the next cycle's rebuild, from the topology
    // (which holds no station here), drops it again.
    Peer("send 17 0:0:30 station_stats avc_notif record mask=4096 m_MacAddress=" + Mac(1) +
         " m_ControlFlag=4 m_SipAudioBandwidth=64");
    std::string row;
    auto get = [&] {
        auto r = Ask30("station_stats", "GET_REQUEST", {"m_MacAddress=" + Mac(1)});
        return row = r.size() == 1 ? r[0] : "";
    };
    WaitUntil([&] { return Field(get(), "SipAudioBandwidth") == "64"; });
    EXPECT_EQ(Field(row, "SipAudioBandwidth"), "64") << row;
    EXPECT_EQ(Field(row, "FieldMask"), "4294967295") << row;
    WaitUntil([&] { return Field(get(), "OpStatus") == "1"; }, 20000);
    EXPECT_EQ(Field(row, "OpStatus"), "1") << row;
    // A station without a row: its own record back, NO_SUCH_INSTANCE.
    auto missing = Ask30("station_stats", "GET_REQUEST", {"m_MacAddress=" + Mac(9)});
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(Field(missing[0], "OpStatus"), "1") << missing[0];
    EXPECT_EQ(Field(missing[0], "MacAddress"), "\"" + Mac(9) + "\"") << missing[0];

    // A registrar answer with the more flag and the last handle ends the walk; another
    // handle asks for the next piece from mailbox 30.
    size_t asked = AtDaemon("wncreg", {"GET NEXT"}).size();
    Peer(
        "send 6 0:0:30 station get_response more 1 handle 4294967295 record mask=1536 "
        "m_MacAddress=" +
        Mac(2) + " m_DhcpRequestCount=7 m_AddressChangeCount=1");
    Peer("send 6 0:0:30 station get_response more 1 handle 77 record mask=2 m_MacAddress=" +
         Mac(2));
    auto next = Received("wncreg", "\"GetNextHandle\": 77", 1);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(Has(next[0], ":30\"")) << next[0];
    EXPECT_EQ(AtDaemon("wncreg", {"GET NEXT"}).size(), asked + 1);
}

}  // namespace
}  // namespace QuorTest
