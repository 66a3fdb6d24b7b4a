// The radio modules in a running agent, with peerd as the discovery service and, on a
// second node, as the APs' agents.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../harness/agent_fixture.h"

using namespace QuorTest;

namespace {

class RadioNode : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        StartAgent(
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 6 wncreg\n"
            "mailbox 26 coord\nmailbox 27 snmp\n",
            AgentEnv());
        if (HasFatalFailure())
            return;
        StartFleet("10.81.0", 5, 2, FleetRules());
    }

    virtual std::vector<std::string> AgentEnv() { return {"CFGAGENT_TICK_MS=10"}; }
    // AP 5 on a second node answers its record (ENABLED) and reports both its radios up:
    // the audit asks again for the radios of an AP while one of them reads as disabled, and
    // such an answer, arriving after the AP is lost, would bring its radio back up.
    virtual std::string FleetRules() {
        return "on ap ats_entry get_request\n"
               "reply record mask=4096 m_OperationalState=1\n"
               "on ap if_802_11_entry get_all_request\n"
               "reply record mask=8260 m_IfIndex=1 m_IfOperStatus=1 m_IfOperChannel=11\n"
               "record mask=8260 m_IfIndex=2 m_IfOperStatus=1 m_IfOperChannel=36\n";
    }

    // Lines that reached the fleet's APs and carry text and also.
    std::vector<std::string> AtAp(const std::string& text, const std::string& also = "",
                                  size_t count = 1, int ms = 5000) {
        return Received("ap", text, count, ms, &aps, "aps", also);
    }
};

}  // namespace

TEST_F(RadioNode, DiscoveryOfATwoRadioApMakesItsRadiosAntennasAndConnectivity) {
    Peer(
        "discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:10 APHW=ATS2 NUMIF=2 IF1TYPE=RF2 "
        "IF2TYPE=RF2 IF1ANT1TYPE=DUAL IF1ANT1LOCATION=LEFT IF1ANT2LOCATION=RIGHT");
    EXPECT_EQ(SqlUntil("select m_IfIndex, m_IfType, m_IfRfMode, m_IfChannel, m_IfNumOfAntennas, "
                       "m_AtsCommNodeId from NosIf80211 where m_IfNodeId=1 order by m_IfIndex",
                       "1|2|5|1|2|5\n2|2|2|36|0|5\n"),
              "1|2|5|1|2|5\n2|2|2|36|0|5\n");
    EXPECT_EQ(Sql("select m_IfIndex, m_Antenna, m_AntennaType, m_AntennaSetLocation from "
                  "NosIf80211Cap where m_NmsNodeId=1 order by m_IfIndex, m_Antenna"),
              "1|1|3|1\n1|2|4|2\n2|1|4|0\n2|2|4|0\n");
    EXPECT_EQ(Sql("select m_NodeId, m_CommNodeId from NosApConnectivity"), "1|5\n");
    // The AP is asked for its radios and its answer reaches radio 1's row; once it reports
    // itself ENABLED it is asked for its assigned stations too.
    // (An audit that finds it still disabled may ask once more.)
    ASSERT_GE(AtAp("GET ALL REQUEST", "\"ClassType\": 30,").size(), 1u);
    EXPECT_GE(AtAp("GET ALL REQUEST", "\"ClassType\": 16,").size(), 1u);
    EXPECT_EQ(SqlUntil("select m_IfOperStatus, m_IfOperChannel from NosIf80211 where "
                       "m_IfNodeId=1 and m_IfIndex=1",
                       "1|11\n"),
              "1|11\n");
    // Radio 2 of an access AP: no backhaul address, its channel.
    EXPECT_EQ(TreeFileUntil("\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 36)\n"),
              "\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 36)\n");

    // An operator reads a radio by its AP and index.
    Peer("send 43 0:0:29 if_802_11_entry get_request record mask=5 m_IfNodeId=1 m_IfIndex=1");
    auto got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"IfOperChannel\": 11,"), std::string::npos) << got[0];
    // An answer nobody asked for, from this controller, changes nothing.
    Peer(
        "send 43 0:0:29 if_802_11_entry get_response transaction 4000 record mask=8260 "
        "m_IfIndex=1 m_IfOperStatus=2 m_IfOperChannel=3");

    // Lost by discovery: the radios go down; deleted by the operator: their rows go.
    Peer("discovery delete 3 5 SERIAL_NUMBER=00:11:22:33:44:10");
    EXPECT_EQ(SqlUntil("select m_IfType, m_IfOperStatus, m_IfOperChannel from NosIf80211 where "
                       "m_IfNodeId=1",
                       "2|2|11\n2|2|36\n"),
              "2|2|11\n2|2|36\n");
    EXPECT_EQ(Sql("select count(*) from NosIf80211Cap where m_AntennaType=3"), "1\n");
    Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=1");
    got = Received("clid", "DELETE RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    EXPECT_EQ(Sql("select count(*) from NosIf80211; select count(*) from NosIf80211Cap; "
                  "select count(*) from NosApConnectivity"),
              "0\n0\n0\n");
}

// The list of radios answers each record whole, as the GET of one radio does: their
// descriptions, the longest an operator may set included, in as many messages as they take.
TEST_F(RadioNode, TheListOfRadiosAnswersTheirDescriptions) {
    Peer(
        "discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:20 APHW=ATS2 NUMIF=2 IF1TYPE=RF2 "
        "IF2TYPE=RF2");
    Peer(
        "discovery add 3 6 SERIAL_NUMBER=00:11:22:33:44:21 APHW=ATS2 NUMIF=2 IF1TYPE=RF2 "
        "IF2TYPE=RF2");
    ASSERT_EQ(SqlUntil("select count(*) from NosIf80211", "4\n"), "4\n");
    const std::string longest(127, 'd');
    ASSERT_EQ(Sql("update NosIf80211 set m_IfDescr = 'radio ' || m_IfNodeId || '.' || m_IfIndex; "
                  "update NosIf80211 set m_IfDescr = '" +
                  longest + "' where m_IfNodeId = 2"),
              "");
    auto want = [&](int node, int index) {
        return "\"" +
               (node == 2 ? longest
                          : "radio " + std::to_string(node) + "." + std::to_string(index)) +
               "\"";
    };
    std::string one =
        Ask("if_802_11_entry", "get_request", "mask=5 m_IfNodeId=1 m_IfIndex=2", "GET RESPONSE");
    EXPECT_EQ(Field(one, "IfDescr"), want(1, 2)) << one;

    Peer("send 43 0:0:29 if_802_11_entry get_all_request transaction 900");
    std::vector<std::string> got;
    WaitUntil(
        [&] {
            got = Received("clid", "GET RESPONSE", 1, 5000, nullptr, "peerd",
                           "\"TransactionId\": 900,");
            return !got.empty() && got.back().find("\"MoreFlag\": 0,") != std::string::npos;
        },
        10000);
    size_t records = 0;
    for (const std::string& answer : got) {
        EXPECT_EQ(Field(answer, "OpStatus"), "0") << answer;
        for (size_t at = answer.find("{\"FieldMask\""); at != std::string::npos;
             at = answer.find("{\"FieldMask\"", at + 1)) {
            std::string rec = answer.substr(at);
            int node = std::stoi(Field(rec, "IfNodeId")), index = std::stoi(Field(rec, "IfIndex"));
            EXPECT_EQ(Field(rec, "IfDescr"), want(node, index)) << rec;
            ++records;
        }
    }
    EXPECT_EQ(records, 4u);
}

TEST_F(RadioNode, AReplacementApTakesOverTheNodeIdOfTheApItReplaces) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-OLD APHW=ATS2 NUMIF=1 IF1TYPE=RF2");
    ASSERT_EQ(SqlUntil("select id from NosAts", "1\n"), "1\n");
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-OLD");
    ASSERT_EQ(SqlUntil("select availStatus from NosAts", "2\n"), "2\n");
    // The operator's swap entry: SER-NEW replaces SER-OLD.
    ASSERT_EQ(Sql("insert into NosApSwap (m_OldApMac, m_NewApMac) values ('SER-OLD', "
                  "'SER-NEW')"),
              "");
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-NEW APHW=ATS2 NUMIF=2 IF1TYPE=RF2 IF2TYPE=RF2");
    EXPECT_EQ(SqlUntil("select id, serialNumber, availStatus from NosAts", "1|SER-NEW|3\n"),
              "1|SER-NEW|3\n");
    EXPECT_EQ(SqlUntil("select count(*) from NosIf80211 where m_IfNodeId=1", "2\n"), "2\n");
    EXPECT_EQ(Sql("select count(*) from NosApSwap"), "0\n");
}

TEST_F(RadioNode, RadioAnswersCountOnlyFromTheApThatWasAsked) {
    for (const char* line :
         {"on ap:5 if_802_11_entry get_all_request", "silent", "ap controller 10.81.0.1"})
        ASSERT_EQ(aps.Peer("aps", line).substr(0, 2), "ok") << line;
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1 IF1TYPE=RF2");
    // The audit asks again while the radio reads as disabled: the latest request is the one
    // answered.
    auto asked = AtAp("GET ALL REQUEST", "\"ClassType\": 30,");
    ASSERT_GE(asked.size(), 1u);
    size_t at = asked.back().find("\"TransactionId\": ");
    ASSERT_NE(at, std::string::npos) << asked.back();
    std::string tx = std::to_string(std::stoi(asked.back().substr(at + 17)));
    std::string answer = " 1:1:29 if_802_11_entry get_response transaction " + tx +
                         " record mask=8260 m_IfIndex=1 m_IfOperStatus=1 m_IfOperChannel=";
    // Another AP answering under the same transaction id is not heard, then the AP that was
    // asked answers: had the first answer been taken, it would have ended the request and
    // the row would keep channel 3.
    std::string sent = aps.Peer("aps", "ap send 6" + answer + "3");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    ASSERT_EQ(aps.Peer("aps", "ap send 5" + answer + "9").substr(0, 2), "ok");
    EXPECT_EQ(SqlUntil("select m_IfOperStatus, m_IfOperChannel from NosIf80211", "1|9\n"), "1|9\n");
}

// APs that answer only for their record: what the agent asks of them besides stays
// unanswered, and with the agent's periods at their real length nothing times out while a
// test runs.
class RadioNodeOfSilentAps : public RadioNode {
  protected:
    std::vector<std::string> AgentEnv() override { return {"CFGAGENT_TICK_MS=1000"}; }
    std::string FleetRules() override {
        return "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n";
    }
    // The transaction id of the last request of class cls that reached AP 5, once there
    // are count of them.
    std::string LastAsked(int cls, const std::string& op, size_t count) {
        auto asked = AtAp(op, "\"ClassType\": " + std::to_string(cls) + ",", count);
        if (asked.size() < count)
            return "";
        return Field(asked.back(), "TransactionId");
    }
};

// An AP lost while the agent's own requests to it wait takes them along: its answers to
// them, should they come after it is back, are the answers of an AP that has since gone
// and come again, and change nothing.  Each module that asks an AP on its own is a row.
TEST_F(RadioNodeOfSilentAps, AnApsLossForgetsTheRequestsItNeverAnswered) {
    struct Request {
        const char* module;
        int cls;
        const char* op;      // how the request reads at the AP
        const char* answer;  // the late answer: its class, operation and header words
        const char* record;
        const char* query;  // what the answer would change: SQL, or an AP record field
        const char* stale;  // its value had the answer been taken
    } asks[] = {
        {"radios", 30, "GET ALL REQUEST", "if_802_11_entry get_response",
         "mask=8196 m_IfIndex=1 m_IfOperChannel=3",
         "select m_IfOperChannel from NosIf80211 where m_IfNodeId=1 and m_IfIndex=1", "3\n"},
        {"wired interface", 28, "GET ALL REQUEST", "if_entry get_response nodetype 3 nodenum 1",
         "mask=2192 m_IfIndex=100 m_IfSpeedMbps=77 m_IfOperStatus=1",
         "select m_IfSpeed from NosIf where m_PlatformType=3 and m_PlatformNumber=1", "77\n"},
        {"connectivity", 62, "GET REQUEST", "ap_connectivity get_response",
         "mask=32773 m_NodeId=1 m_IfIndex=1 m_RuntimeDiscoveryState=2", "RuntimeDiscoveryOrder",
         "2"},
    };
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1 IF1TYPE=RF2");
    std::vector<std::string> first;
    for (const Request& a : asks) {
        first.push_back(LastAsked(a.cls, a.op, 1));
        ASSERT_NE(first.back(), "") << a.module;
    }
    // Lost, then back: every module asks it again.
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-5");
    ASSERT_EQ(SqlUntil("select availStatus from NosAts", "2\n"), "2\n");
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-5 APHW=ATS2 NUMIF=1 IF1TYPE=RF2");
    for (const Request& a : asks)
        ASSERT_NE(LastAsked(a.cls, a.op, 2), "") << a.module;
    auto now = [&](const Request& a) {
        if (std::string(a.query).rfind("select", 0) == 0)
            return Sql(a.query);
        return Field(Ask("ats_entry", "get_request", "mask=1 m_NodeId=1", "GET RESPONSE"), a.query);
    };
    // The answers to the requests of before the loss, then the radios' answer to the new
    // request: once that has come, the others have been read.
    for (size_t i = 0; i < sizeof asks / sizeof asks[0]; ++i) {
        ASSERT_NE(now(asks[i]), asks[i].stale) << asks[i].module;
        std::string sent =
            aps.Peer("aps", std::string("ap send 5 1:1:29 ") + asks[i].answer + " transaction " +
                                first[i] + " record " + asks[i].record);
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    }
    std::string sent =
        aps.Peer("aps", "ap send 5 1:1:29 if_802_11_entry get_response transaction " +
                            LastAsked(30, "GET ALL REQUEST", 2) +
                            " record mask=68 m_IfIndex=1 m_IfOperStatus=1");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    ASSERT_EQ(
        SqlUntil("select m_IfOperStatus from NosIf80211 where m_IfNodeId=1 and m_IfIndex=1", "1\n"),
        "1\n");
    for (const Request& a : asks)
        EXPECT_NE(now(a), a.stale) << a.module;
}

// The coordinator beside the agent reports under the controller's own transport address
// (1:1): its station topology is kept, and its hand-off counts reach the station
// statistics. A report that claims to come from the coordinator of another node is not.
TEST_F(RadioNode, TheLocalCoordinatorsTopologyReportsAreKept) {
    Peer(
        "send 26 0:0:98 topo_sta avc_notif record MacAddress=00:11:22:33:44:66 "
        "VoluntaryHandoffCount=3 InvoluntaryHandoffCount=2");
    // The statistics manager (30) rebuilds its station table at each poll.
    std::string row;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (int tx = 7001; std::chrono::steady_clock::now() < deadline; ++tx) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string t = std::to_string(tx);
        Peer("send 43 0:0:30 station_stats get_all_request transaction " + t);
        auto got = Received("clid", "\"ClassType\": 39,", 1, 500, nullptr, "peerd",
                            "\"TransactionId\": " + t + ",");
        row = got.empty() ? "" : got[0];
        if (row.find("\"VoluntaryHandoffCount\": 3") != std::string::npos)
            break;
    }
    EXPECT_NE(row.find("\"MacAddress\": \"00:11:22:33:44:66\""), std::string::npos) << row;
    EXPECT_NE(row.find("\"InvoluntaryHandoffCount\": 2"), std::string::npos) << row;
}

// The radio and topology classes whose design this system does not have answer every
// request UNSUPPORTED; the thresholds row is never made; the country files are read by
// nothing.
TEST_F(RadioNode, ClassesWithoutTheirDesignAnswerUnsupported) {
    struct Case {
        const char* cls;
        const char* op;
    } cases[] = {
        {"dfs_channel_entry", "get_all_request"},
        {"dfs_channel_entry", "set_request"},
        {"country_profile", "get_request"},
        {"country_profile", "set_request"},
        {"country_B_channels", "get_all_request"},
        {"country_A_channels", "get_all_request"},
        {"if_802_11_cert_channels", "get_all_request"},
        {"if_802_11_allowed_channels", "get_all_request"},
        {"lumo", "get_request"},
        {"lumo", "set_request"},
        {"threshold_vars", "get_request"},
        {"threshold_vars", "set_request"},
        {"if_802_11_capability", "get_all_request"},
        {"ap_connectivity", "get_request"},
        {"ap_connectivity", "set_request"},
    };
    for (const Case& c : cases) {
        std::string answer = Ask(c.cls, c.op, "mask=0", "RESPONSE");
        EXPECT_NE(answer.find("\"OpStatus\": 8,"), std::string::npos)
            << c.cls << " " << c.op << ": " << answer;
    }
    EXPECT_EQ(Sql("select count(*) from NosThresholdVars"), "0\n");
}
