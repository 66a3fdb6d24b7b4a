// The statistics manager's radio top-10 lists (65 and 66), the QoS and authentication
// records (4 and 0) and the coordinator's call-admission pages (90) in a running agent,
// asked for through mailbox 30.  peerd plays the daemons (15, 16, 17, 41, 26) and, on a
// second node, the APs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats_fixture.h"

namespace QuorTest {
namespace {

class StatsLists : public StatsTest {
  protected:
    // The coordinator's answer to the collector's GET-ALL of class 90 from now on: count
    // rows from AP first, in messages of 50 (options: the replies' options).
    void CoordinatorAnswers(int first, int count, const std::string& options = "") {
        Peer("on 26 cac_ap_stats get_all_request");
        for (int at = first; at < first + count; at += 50) {
            std::string reply = "reply " + options;
            for (int ap = at; ap < first + count && ap < at + 50; ++ap)
                reply += " record m_NmsAtsNodeId=" + std::to_string(ap) +
                         " m_CurrentCalls=" + std::to_string(ap % 7) + " m_RejectedCalls=1";
            Peer(reply);
        }
    }
};

// AP 1 and AP 2 (RN31s) answer their 802.11 GETs: AP 2 the busier, AP 1 the lossier.
std::string RadioListRules() {
    return "on ap:1 if_802_11_stats get_request\n"
           "reply record m_IfIndex=1 m_NodeType=3 m_NodeId=1 m_TxFrameCount=10 "
           "m_RxUnicastFrameCount=5 m_LossPercentage=25\n"
           "on ap:2 if_802_11_stats get_request\n"
           "reply record m_IfIndex=1 m_NodeType=3 m_NodeId=2 m_TxFrameCount=100 "
           "m_RxUnicastFrameCount=50 m_LossPercentage=19\n";
}

TEST_F(StatsLists, RadioListsRankInServiceTrafficAndLossOfAtLeastTwentyPercent) {
    for (const char* cls : {"top10_ap_rxtx", "top10_ap_problem"}) {
        auto none = Ask30(cls, "GET_REQUEST", {});
        ASSERT_EQ(none.size(), 1u) << cls;
        EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
        EXPECT_EQ(Field(none[0], "NumOfRecords"), "0") << none[0];
    }
    StartAps(3, RadioListRules(), [](int) {
        return std::string("APMODEL=RN31 APHW=RN20 NUMIF=2 IF1TYPE=RF6 IF2TYPE=RF6");
    });
    ASSERT_FALSE(HasFatalFailure());
    auto rowOf = [&](int ap) {
        auto row =
            Ask30("if_802_11_stats", "GET_REQUEST", {"NodeId=" + std::to_string(ap), "IfIndex=1"});
        return row.size() == 1 && Field(row[0], "OpStatus") == "0";
    };
    // AP 3's own answer makes it the busiest and lossiest row; then it goes out of service
    // (disabled and offline) and keeps its row.
    ASSERT_EQ(aps.Peer("aps",
                       "ap send 3 1:1:30 if_802_11_stats get_response record m_IfIndex=1 "
                       "m_NodeType=3 m_NodeId=3 m_TxFrameCount=100000 m_LossPercentage=50"),
              "ok");
    ASSERT_TRUE(WaitUntil([&] { return rowOf(3); }));
    // Asked again by the audit, it stays disabled.
    ASSERT_EQ(aps.Peer("aps", "on ap:3 ats_entry get_request"), "ok");
    ASSERT_EQ(aps.Peer("aps", "reply record mask=4096 m_OperationalState=2"), "ok");
    ASSERT_EQ(aps.Peer("aps",
                       "ap send 3 1:1:29 ats_entry avc_notif record m_NodeId=3 "
                       "m_OperationalState=2 m_AvailabilityStatus=2"),
              "ok");
    ASSERT_TRUE(WaitUntil([&] {
        auto ap = Nms("0:0:29", "ats_entry", "GET_REQUEST", {"m_NodeId=3"});
        return ap.size() == 1 && Field(ap[0], "AvailabilityStatus") == "2";
    }));
    ASSERT_TRUE(WaitUntil([&] { return rowOf(1) && rowOf(2) && rowOf(3); }));

    struct {
        const char* cls;
        std::vector<std::string> aps;  // node ids, best first
        const char* field;             // a ranked field of the first record
        const char* value;
    } lists[] = {
        // Traffic: in-service APs only, AP 3's 100,000 frames left out.
        {"top10_ap_rxtx", {"2", "1"}, "", ""},
        // Loss: every row, 20 % or more; the receive loss is never counted.
        {"top10_ap_problem", {"3", "1"}, "TxLoss", "50"},
    };
    for (const auto& l : lists) {
        std::vector<std::string> got;
        WaitUntil([&] {
            got = Ask30(l.cls, "GET_REQUEST", {});
            return got.size() == l.aps.size();
        });
        ASSERT_EQ(got.size(), l.aps.size()) << l.cls << " " << (got.empty() ? "" : got[0]);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(Field(got[i], "NmsApNodeId"), l.aps[i]) << l.cls << " " << got[i];
            EXPECT_EQ(Field(got[i], "TotalRecords"), std::to_string(l.aps.size())) << got[i];
            EXPECT_EQ(Field(got[i], "MoreFlag"), i + 1 < got.size() ? "1" : "0") << got[i];
        }
        if (*l.field != '\0') {
            EXPECT_EQ(Field(got[0], l.field), l.value) << got[0];
            EXPECT_EQ(Field(got[0], "RxLoss"), "0") << got[0];
            EXPECT_EQ(Field(got[1], "TxLoss"), "25") << got[1];
        }
    }
    auto busiest = Ask30("top10_ap_rxtx", "GET_REQUEST", {});
    ASSERT_EQ(busiest.size(), 2u);
    EXPECT_NE(Field(busiest[0], "TxFrameCount"), "0") << busiest[0];
    EXPECT_NE(Field(busiest[0], "RxUnicastFrameCount"), "0") << busiest[0];
}

TEST_F(StatsLists, QosCountsFollowTheirDaemonsAndTheAuthenticatorReplacesItsRecord) {
    struct Step {
        std::string send;   // peerd "send" command
        std::string await;  // "" or a line the agent writes once the message was read
        std::vector<std::pair<std::string, std::string>> want;  // fields of GET class 4
    };
    const Step steps[] = {
        // The SIP detector's answer replaces its count; the totals follow.
        {"send 17 0:0:30 qos_stats get_response record m_SipSessionCount=5 m_ControlFlag=4 "
         "m_RejectedSipSessionCount=4 m_SipPendingSessionCount=2",
         "",
         {{"SipSessionCount", "5"},
          {"SessionCount", "5"},
          {"RejectedSipSessionCount", "4"},
          {"RejectedSessionCount", "4"},
          {"SipPendingSessionCount", "2"},
          {"PendingSessionCount", "2"},
          {"ControlFlag", "0"},
          {"FieldMask", "0"}}},
        // The H.323 detector's answer adds to its counts only: the SIP fields it carries
        // are not its own.
        {"send 16 0:0:30 qos_stats get_response record m_H323SessionCount=3 "
         "m_RejectedH323SessionCount=6 m_SipSessionCount=100 m_ControlFlag=1",
         "",
         {{"H323SessionCount", "3"},
          {"SessionCount", "8"},
          {"RejectedSessionCount", "10"},
          {"SipSessionCount", "5"}}},
        // Flag 2 subtracts, but never from a rejected count (a notification from anyone).
        {"send 15 0:0:30 qos_stats avc_notif record m_H323SessionCount=1 "
         "m_RejectedH323SessionCount=6 m_RejectedSipSessionCount=4 m_QosActiveFlowCount=0 "
         "m_ControlFlag=2",
         "",
         {{"H323SessionCount", "2"},
          {"SessionCount", "7"},
          {"RejectedH323SessionCount", "6"},
          {"RejectedSipSessionCount", "4"},
          {"RejectedSessionCount", "10"}}},
        // An answer from the authenticator's mailbox changes no count.
        {"send 41 0:0:30 qos_stats get_response record m_SipSessionCount=9 "
         "m_H323SessionCount=9 m_QosActiveFlowCount=9 m_ControlFlag=4",
         "incorrect mailbox id",
         {{"SipSessionCount", "5"},
          {"H323SessionCount", "2"},
          {"QosActiveFlowCount", "0"},
          {"SessionCount", "7"}}},
        // The resource manager's flows, which no total counts.
        {"send 15 0:0:30 qos_stats get_response record m_QosActiveFlowCount=8 "
         "m_QosPendingFlowCount=1 m_ControlFlag=4",
         "",
         {{"QosActiveFlowCount", "8"}, {"QosPendingFlowCount", "1"}, {"SessionCount", "7"}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.send);
        Peer(s.send);
        if (!s.await.empty())
            WaitUntil([&] { return Has(AgentOut(), s.await); });
        std::string got;
        auto matches = [&] {
            auto r = Ask30("qos_stats", "GET_REQUEST", {});
            got = r.size() == 1 ? r[0] : "";
            for (const auto& [field, value] : s.want)
                if (Field(got, field) != value)
                    return false;
            return true;
        };
        WaitUntil(matches);
        for (const auto& [field, value] : s.want)
            EXPECT_EQ(Field(got, field), value) << field << " in " << got;
    }

    // The authenticator's answer is stored as it came, mask and flag included; the next
    // replaces it whole.
    Peer(
        "send 41 0:0:30 auth_stats get_response record m_Auth8021xRequestCount=7 "
        "m_AuthWepStationCount=2 m_ControlFlag=1");
    std::string auth;
    // The stored record once field reads value.
    auto authUntil = [&](const std::string& field, const std::string& value) {
        WaitUntil([&] {
            auto r = Ask30("auth_stats", "GET_REQUEST", {});
            auth = r.size() == 1 ? r[0] : "";
            return Field(auth, field) == value;
        });
    };
    authUntil("Auth8021xRequestCount", "7");
    EXPECT_EQ(Field(auth, "AuthWepStationCount"), "2") << auth;
    EXPECT_EQ(Field(auth, "ControlFlag"), "1") << auth;
    EXPECT_EQ(Field(auth, "FieldMask"), "385") << auth;  // 0x1 | 0x80 | 0x100
    Peer("send 41 0:0:30 auth_stats get_response record m_Auth8021xSuccessCount=3");
    authUntil("Auth8021xSuccessCount", "3");
    EXPECT_EQ(Field(auth, "Auth8021xRequestCount"), "0") << auth;
    EXPECT_EQ(Field(auth, "AuthWepStationCount"), "0") << auth;
    EXPECT_EQ(Field(auth, "ControlFlag"), "0") << auth;
    EXPECT_EQ(Field(auth, "FieldMask"), "2") << auth;
    // A failed answer changes nothing.
    Peer("send 41 0:0:30 auth_stats get_response status 5 record m_Auth8021xSuccessCount=9");
    WaitUntil([&] { return Has(AgentOut(), "Fail response retrieved from remote node"); });
    auto kept = Ask30("auth_stats", "GET_REQUEST", {});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Field(kept[0], "Auth8021xSuccessCount"), "3") << kept[0];
}

TEST_F(StatsLists, CallAdmissionRowsComeInPagesAndEachPollReplacesThem) {
    auto none = Ask30("cac_ap_stats", "GET_ALL_REQUEST", {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(Field(none[0], "OpStatus"), "1") << none[0];
    EXPECT_EQ(Field(none[0], "NumOfRecords"), "0") << none[0];
    CoordinatorAnswers(1, 150);

    struct {
        std::vector<std::string> window;
        std::vector<int> pages;  // records a message
        int firstAp;
    } asks[] = {
        {{}, {74, 74, 2}, 1},
        {{"--window", "10", "20"}, {11}, 10},
        {{"--window", "150", "0"}, {1}, 150},
    };
    for (const auto& a : asks) {
        SCOPED_TRACE(a.window.empty() ? "all" : a.window[1] + ".." + a.window[2]);
        std::vector<std::string> got;
        // A poll's pages may be half read when asked: wait for all 150 rows.
        WaitUntil([&] {
            got = Ask30("cac_ap_stats", "GET_ALL_REQUEST", a.window);
            return got.size() == a.pages.size() && Field(got[0], "TotalRecords") == "150";
        });
        ASSERT_EQ(got.size(), a.pages.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(Field(got[i], "NumOfRecords"), std::to_string(a.pages[i])) << got[i];
            EXPECT_EQ(Field(got[i], "MoreFlag"), i + 1 < got.size() ? "1" : "0") << got[i];
            EXPECT_EQ(Field(got[i], "TotalRecords"), "150") << got[i];
        }
        EXPECT_EQ(Field(got[0], "NmsAtsNodeId"), std::to_string(a.firstAp)) << got[0];
    }
    // A window beyond the rows: the empty answer.
    auto beyond = Ask30("cac_ap_stats", "GET_ALL_REQUEST", {"--window", "151", "160"});
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_EQ(Field(beyond[0], "OpStatus"), "1") << beyond[0];
    EXPECT_EQ(Field(beyond[0], "NumOfRecords"), "0") << beyond[0];

    // The next poll's first answer replaces the table: three rows of other APs.
    CoordinatorAnswers(201, 3);
    std::vector<std::string> now;
    WaitUntil([&] {
        now = Ask30("cac_ap_stats", "GET_ALL_REQUEST", {});
        return now.size() == 1 && Field(now[0], "TotalRecords") == "3";
    });
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(Field(now[0], "NmsAtsNodeId"), "201") << now[0];
    // Failed answers are no statistics: two polls answered so leave the three rows.
    CoordinatorAnswers(300, 1, "status 5");
    size_t polls = AtDaemon("coord", {Class(90), "GET ALL REQUEST"}).size();
    WaitUntil([&] {
        return AtDaemon("coord", {Class(90), "GET ALL REQUEST"}).size() >= polls + 2;
    });
    auto kept = Ask30("cac_ap_stats", "GET_ALL_REQUEST", {});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(Field(kept[0], "TotalRecords"), "3") << kept[0];
    EXPECT_EQ(Field(kept[0], "NmsAtsNodeId"), "201") << kept[0];
}

}  // namespace
}  // namespace QuorTest
