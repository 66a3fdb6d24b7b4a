// The statistics manager's phone (86) and voice-call (87) tables in a running agent: peerd
// plays the SIP (17), H.323 (16) and SCCP (82) flow detectors that answer the polls, the
// registrar (6) that lists the stations, and two APs on a second node; the tables are read
// with nmsmsg request from mailbox 44.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats_fixture.h"

namespace QuorTest {
namespace {

std::string Mac(int n) {
    return "02:00:00:00:00:0" + std::to_string(n);
}
std::string Ip(int n) {
    return "10.0.0." + std::to_string(n);
}

class StatsPhoneCalls : public StatsTest {
  protected:
    // The registrar lists the stations when the controller is found: 1 and 2 on AP 1, 3 on
    // AP 2, each with its address; waits until the station database holds them.
    void ListStations() {
        Peer("on 6 station get_next_request");
        Peer("reply more 0 transaction 10 " + Sta(1, 1) + Sta(2, 1) + Sta(3, 2));
        Peer("discovery add 1 1 NAME=c1");
        std::vector<std::string> all;
        WaitUntil([&] {
            all = Nms("0:0:29", "station_gen", "GET_ALL_REQUEST", {});
            return all.size() == 3;
        });
        ASSERT_EQ(all.size(), 3u);
    }
    static std::string Sta(int n, int ap) {
        // MAC, address and AP (its transport id).
        return "record mask=42 m_MacAddress=" + Mac(n) + " m_IpAddress=" + Ip(n) +
               " m_Ats=" + std::to_string(ap) + " ";
    }
    // The detector on mailbox mbx answers the polls of cls with these records.
    void Answers(int mbx, const std::string& cls, const std::string& records) {
        Peer("on " + std::to_string(mbx) + " " + cls + " get_all_request");
        Peer("reply more 0 " + records);
    }
    // A flush of cls: the manager polls the detectors again.
    void Flush(const std::string& cls) { Peer("send 43 0:0:30 " + cls + " flush"); }
    // The GET-ALL answers of cls once there are count of them with the text in the last.
    std::vector<std::string> AllUntil(const std::string& cls, size_t count, const std::string& text,
                                      const std::vector<std::string>& more = {}) {
        std::vector<std::string> rows;
        WaitUntil([&] {
            rows = Ask30(cls, "GET_ALL_REQUEST", more);
            return rows.size() == count && Has(rows.back(), text);
        });
        return rows;
    }
};

TEST_F(StatsPhoneCalls, DetectorAnswersFillPhonesAndCallsWithTheApOfTheStationAtThatAddress) {
    StartAps(2, "");
    ASSERT_FALSE(HasFatalFailure());
    ListStations();
    ASSERT_FALSE(HasFatalFailure());
    // Nothing reported yet: the one empty answer for each table.
    for (const char* cls : {"phone_entry", "phone_call_entry"}) {
        auto none = Ask30(cls, "GET_ALL_REQUEST", {});
        ASSERT_EQ(none.size(), 1u) << cls;
        EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
        EXPECT_EQ(Field(none[0], "NumOfRecords"), "0") << none[0];
    }
    // SIP reports the phones of stations 3 and 1 with an address no station has between
    // them (left out alone); H.323 reports a call between the two stations of AP 1.
    Answers(17, "phone_entry",
            "record mask=34 m_Ip=" + Ip(3) + " m_Type=1 m_Username=carol record mask=2 m_Ip=" +
                Ip(9) + " m_Type=1 record mask=2 m_Ip=" + Ip(1) + " m_Type=1");
    Answers(16, "phone_call_entry",
            "record mask=49410 m_FromIp=" + Ip(2) + " m_ToIp=" + Ip(1) + " m_Type=2 m_State=1");
    Flush("phone_entry");
    Flush("phone_call_entry");
    auto phones = AllUntil("phone_entry", 2, Mac(3));
    ASSERT_EQ(phones.size(), 2u);
    EXPECT_EQ(Field(phones[0], "Mac"), "\"" + Mac(1) + "\"") << phones[0];
    EXPECT_EQ(Field(phones[0], "Ap"), "1") << phones[0];
    EXPECT_EQ(Field(phones[0], "MoreFlag"), "1") << phones[0];
    EXPECT_EQ(Field(phones[1], "Ap"), "2") << phones[1];
    EXPECT_EQ(Field(phones[1], "Username"), "\"carol\"") << phones[1];
    EXPECT_EQ(Field(phones[1], "TotalRecords"), "2") << phones[1];
    EXPECT_EQ(Field(phones[1], "MoreFlag"), "0") << phones[1];
    auto calls = AllUntil("phone_call_entry", 1, Mac(1));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Field(calls[0], "FromMac"), "\"" + Mac(2) + "\"") << calls[0];
    EXPECT_EQ(Field(calls[0], "ToMac"), "\"" + Mac(1) + "\"") << calls[0];
    EXPECT_EQ(Field(calls[0], "FromAp"), "1") << calls[0];
    EXPECT_EQ(Field(calls[0], "ToAp"), "1") << calls[0];
    // AP 1's voice counters (class 88) count its phone and both parties of the call.
    std::string ap1;
    WaitUntil([&] {
        auto a =
            Ask30("voice_status_entry", "GET_REQUEST", {"--mask", "3", "m_Ap=1", "m_History=0"});
        ap1 = a.size() == 1 ? a[0] : "";
        return Field(ap1, "ActiveCallCount") == "2";
    });
    EXPECT_EQ(Field(ap1, "ActiveCallCount"), "2") << ap1;
    EXPECT_EQ(Field(ap1, "PhoneCount"), "1") << ap1;
    EXPECT_EQ(Field(ap1, "PendingCallCount"), "0") << ap1;
    // The station is marked as a phone.
    auto sta = Nms("0:0:29", "station_gen", "GET_REQUEST", {"m_MacAddress=" + Mac(1)});
    ASSERT_EQ(sta.size(), 1u);
    EXPECT_EQ(Field(sta[0], "ClientType"), "2") << sta[0];

    // A filter on AP 2: one row, and the total is the rows sent; a filter that matches
    // nothing: the one empty answer.
    auto on2 = Ask30("phone_entry", "GET_ALL_REQUEST", {"--mask", "4", "m_Ap=2"});
    ASSERT_EQ(on2.size(), 1u);
    EXPECT_EQ(Field(on2[0], "TotalRecords"), "1") << on2[0];
    EXPECT_EQ(Field(on2[0], "Mac"), "\"" + Mac(3) + "\"") << on2[0];
    auto on5 = Ask30("phone_call_entry", "GET_ALL_REQUEST", {"--mask", "4", "m_FromAp=5"});
    ASSERT_EQ(on5.size(), 1u);
    EXPECT_EQ(Field(on5[0], "OpStatus"), "1") << on5[0];
    EXPECT_EQ(Field(on5[0], "NumOfRecords"), "0") << on5[0];

    // After another poll the SIP detector's first answer replaces its phones.
    Peer("clear");
    Answers(17, "phone_entry", "record mask=2 m_Ip=" + Ip(2) + " m_Type=1");
    Flush("phone_entry");
    phones = AllUntil("phone_entry", 1, Mac(2));
    ASSERT_EQ(phones.size(), 1u);
    EXPECT_EQ(Field(phones[0], "Ap"), "1") << phones[0];

    // When the station database deletes station 2, its phone goes.
    Peer("send 6 0:0:29 station delete_notif transaction 11 record mask=2 m_MacAddress=" + Mac(2));
    std::vector<std::string> gone;
    WaitUntil([&] {
        gone = Ask30("phone_entry", "GET_REQUEST", {"--mask", "1", "m_Mac=" + Mac(2)});
        return gone.size() == 1 && Field(gone[0], "OpStatus") == "1";
    });
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(Field(gone[0], "OpStatus"), "1") << gone[0];
}

}  // namespace
}  // namespace QuorTest
