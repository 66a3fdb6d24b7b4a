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

#include "../harness/node_fixture.h"

using namespace QuorTest;

namespace {

class RadioNode : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(node.Start());
        std::string dirs = "mkdir -p '" + node.Path("/db") + "' '" +
                           node.Path("/opt/quor/var/log") + "' '" +
                           node.Path("/opt/quor/var/run/running-db") + "'";
        ASSERT_EQ(system(dirs.c_str()), 0);
        ASSERT_TRUE(node.StartPeerd("peerd",
                                    "mailbox 38 discovery\nmailbox 43 clid\nmailbox 6 wncreg\n"
                                    "mailbox 26 coord\nmailbox 27 snmp\n"));
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ASSERT_TRUE(node.StartDaemon(
            "cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
            [=] { return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos; },
            15000, {"CFGAGENT_TICK_MS=10"}));
        ASSERT_EQ(Received("discovery", "ClassType", 1, 10000).size(), 1u);
        // AP 5 on a second node answers its record (ENABLED) and reports its radio 1.
        Node::Options o;
        o.node = 3;
        o.instance = 5;
        ASSERT_TRUE(aps.Start(o));
        ASSERT_TRUE(Node::Connect(node, "10.81.0.1/24", aps, "10.81.0.2/24"));
        ASSERT_TRUE(aps.StartPeerd("aps",
                                   "ap listen 10.81.0.2:5000\n"
                                   "ap add 5 2\n"
                                   "on ap ats_entry get_request\n"
                                   "reply record mask=4096 m_OperationalState=1\n"
                                   "on ap if_802_11_entry get_all_request\n"
                                   "reply record mask=8260 m_IfIndex=1 m_IfOperStatus=1 "
                                   "m_IfOperChannel=11\n"));
        for (int ap : {5, 6}) {
            std::string route = "add 3 " + std::to_string(ap) + " 0 10.81.0.2\n";
            int fd = open(node.NsPath("/proc/quor/kpost/rt_config").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, route.data(), route.size()), static_cast<ssize_t>(route.size()));
            close(fd);
        }
    }

    void TearDown() override {
        if (HasFailure()) {
            for (auto& l : node.PeerLog("peerd"))
                std::cerr << "peerd: " << l << "\n";
            for (auto& l : aps.PeerLog("aps"))
                std::cerr << "aps: " << l << "\n";
            std::cerr << ReadFile(node.Path("/var/log/harness/cfgagent.out")).substr(0, 6000);
        }
    }

    void Peer(const std::string& command) {
        std::string answer = node.Peer("peerd", command);
        ASSERT_EQ(answer.substr(0, 2), "ok") << command << ": " << answer;
    }

    std::vector<std::string> Received(const std::string& peer, const std::string& text,
                                      size_t count = 1, int ms = 5000) {
        std::vector<std::string> out;
        WaitUntil(
            [&] {
                out.clear();
                for (auto& l : node.PeerLog("peerd"))
                    if (l.find("\"peer\": \"" + peer + "\"") != std::string::npos &&
                        l.find(text) != std::string::npos)
                        out.push_back(l);
                return out.size() >= count;
            },
            ms);
        return out;
    }
    std::vector<std::string> AtAp(const std::string& text, const std::string& also = "",
                                  size_t count = 1, int ms = 5000) {
        std::vector<std::string> out;
        WaitUntil(
            [&] {
                out.clear();
                for (auto& l : aps.PeerLog("aps"))
                    if (l.find("\"peer\": \"ap\"") != std::string::npos &&
                        l.find(text) != std::string::npos && l.find(also) != std::string::npos)
                        out.push_back(l);
                return out.size() >= count;
            },
            ms);
        return out;
    }

    // The agent's database, read with the sqlite3 shell (it waits while the agent writes).
    std::string Sql(const std::string& query) {
        std::string command = "sqlite3 -batch -cmd '.timeout 3000' '" +
                              node.Path("/db/quordb.dbs") + "' \"" + query + "\" 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    // Waits until the query gives the expected text.
    std::string SqlUntil(const std::string& query, const std::string& expected, int ms = 5000) {
        std::string got;
        WaitUntil([&] { return (got = Sql(query)) == expected; }, ms);
        return got;
    }

    std::string TreeFile() {
        return ReadFile(node.Path("/opt/quor/var/run/running-db/WbsTree.txt"));
    }

    Node node;
    Node aps;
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
    ASSERT_EQ(AtAp("GET ALL REQUEST", "\"ClassType\": 30,").size(), 1u);
    EXPECT_EQ(AtAp("GET ALL REQUEST", "\"ClassType\": 16,").size(), 1u);
    EXPECT_EQ(SqlUntil("select m_IfOperStatus, m_IfOperChannel from NosIf80211 where "
                       "m_IfNodeId=1 and m_IfIndex=1",
                       "1|11\n"),
              "1|11\n");
    // Radio 2 of an access AP: no backhaul address, its channel.
    EXPECT_EQ(TreeFile(), "\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 36)\n");

    // Operators' requests of the class are not served.
    Peer("send 43 0:0:29 if_802_11_entry get_request record mask=5 m_IfNodeId=1 m_IfIndex=1");
    auto got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 8,"), std::string::npos) << got[0];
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
    auto asked = AtAp("GET ALL REQUEST", "\"ClassType\": 30,");
    ASSERT_EQ(asked.size(), 1u);
    size_t at = asked[0].find("\"TransactionId\": ");
    ASSERT_NE(at, std::string::npos) << asked[0];
    std::string tx = std::to_string(std::stoi(asked[0].substr(at + 17)));
    std::string answer = " 1:1:29 if_802_11_entry get_response transaction " + tx +
                         " record mask=8260 m_IfIndex=1 m_IfOperStatus=1 m_IfOperChannel=";
    // Another AP answering under the same transaction id is not heard.
    std::string sent = aps.Peer("aps", "ap send 6" + answer + "3");
    ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Sql("select m_IfOperStatus, m_IfOperChannel from NosIf80211"), "2|1\n");
    ASSERT_EQ(aps.Peer("aps", "ap send 5" + answer + "9").substr(0, 2), "ok");
    EXPECT_EQ(SqlUntil("select m_IfOperStatus, m_IfOperChannel from NosIf80211", "1|9\n"), "1|9\n");
}
