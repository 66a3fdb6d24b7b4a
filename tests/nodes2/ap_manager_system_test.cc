// The AP manager in a running agent on one node, with peerd as the discovery service, the
// operator's CLI mailbox (43) and the daemons that get AP notifications.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../harness/node_fixture.h"

using namespace QuorTest;

namespace {

class ApNode : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(node.Start());
        std::string dirs = "mkdir -p '" + node.Path("/db") + "' '" +
                           node.Path("/opt/quor/var/log") + "' '" +
                           node.Path("/opt/quor/var/run/running-db") + "'";
        ASSERT_EQ(system(dirs.c_str()), 0);
        ASSERT_TRUE(node.StartPeerd(
            "peerd",
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 6 wncreg\nmailbox 26 coord\n"
            "mailbox 41 auth\nmailbox 73 smm\nmailbox 95 location\n"
            "mailbox 113 diag\n"));
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ASSERT_TRUE(node.StartDaemon(
            "cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
            [=] { return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos; },
            15000, {"CFGAGENT_TICK_MS=10"}));
        // The discovery handshake closes the agent's start-up.
        ASSERT_EQ(Received("discovery", "ClassType", 1, 10000).size(), 1u);
    }

    // Sends a command to peerd and expects "ok".
    void Peer(const std::string& command) {
        std::string answer = node.Peer("peerd", command);
        ASSERT_EQ(answer.substr(0, 2), "ok") << command << ": " << answer;
    }

    // peerd's log lines for mailbox mbx that carry text, waiting up to ms for count.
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

    void TearDown() override {
        if (HasFailure()) {
            for (auto& l : node.PeerLog("peerd"))
                std::cerr << "peerd: " << l << "\n";
            std::cerr << ReadFile(node.Path("/var/log/harness/cfgagent.out")).substr(0, 6000);
            std::cerr << "alive " << node.Alive("cfgagent") << "\n"
                      << ReadFile(node.Path("/opt/quor/var/log/cfgagent.log")) << "\n"
                      << ReadFile(node.Path("/var/log/harness/peerd.out")) << "\n";
        }
    }

    std::string TreeFile() {
        return ReadFile(node.Path("/opt/quor/var/run/running-db/WbsTree.txt"));
    }

    Node node;
};

}  // namespace

TEST_F(ApNode, DiscoveryAddMakesTheRowOnlineAndDisabledAndDeleteTakesItOffline) {
    // Without APHW nothing is made.
    Peer("discovery add 3 4 SERIAL_NUMBER=SER-NOHW NUMIF=1");
    Peer(
        "discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:55 APHW=ATS5 NUMIF=9 SWVERSION=7.1 "
        "ATS_IP=10.1.2.3");
    Peer("send 43 0:0:29 ats_entry get_request record mask=8 m_SerialNumber=SER-NOHW");
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    auto got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("\"OpStatus\": 1,"), std::string::npos) << got[0];
    for (const char* field :
         {"\"Descr\": \"AP-1\"", "\"CommNodeId\": 5,", "\"OperationalState\": 2,",
          "\"AvailabilityStatus\": 3,", "\"ApHwType\": 11,", "\"RuntimeVersion\": \"7.1\"",
          "\"ApIpAddress\": \"10.1.2.3\"", "\"OpStatus\": 0,"})
        EXPECT_NE(got[1].find(field), std::string::npos) << field << " in " << got[1];
    EXPECT_EQ(TreeFile(), "\nController\n|_AP-1 (wds 00:00:00:00:00:00 ch 0)\n");

    // Discovery loses it: off line, no transport id; the daemons hear of it.
    Peer("discovery delete 3 5 SERIAL_NUMBER=00:11:22:33:44:55");
    for (const char* daemon : {"wncreg", "coord", "auth", "smm", "location", "diag"}) {
        auto n = Received(daemon, "AVC NOTIF");
        ASSERT_EQ(n.size(), 1u) << daemon;
        EXPECT_NE(n[0].find("\"AvailabilityStatus\": 2,"), std::string::npos) << n[0];
    }
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE", 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[2].find("\"CommNodeId\": 0,"), std::string::npos) << got[2];
    EXPECT_NE(got[2].find("\"AvailabilityStatus\": 2,"), std::string::npos) << got[2];
    EXPECT_EQ(TreeFile(), "\nController\n|_(AP-1)(wds 00:00:00:00:00:00 ch 0)\n");
    // A second loss changes nothing and notifies nobody.
    Peer("discovery delete 3 5 SERIAL_NUMBER=00:11:22:33:44:55");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Received("wncreg", "AVC NOTIF", 2, 0).size(), 1u);
}

TEST_F(ApNode, TwoRadioUnitMakesItsSiblingRow) {
    Peer("discovery add 3 7 SERIAL_NUMBER=SER-A APHW=SK02-AP1 SIBLING=SER-B NUMIF=2");
    Peer("send 43 0:0:29 ats_entry get_all_request");
    auto got = Received("clid", "GET RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("\"MoreFlag\": 1,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"SerialNumber\": \"SER-A\""), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"ApHwType\": 9,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"AvailabilityStatus\": 3,"), std::string::npos) << got[0];
    EXPECT_NE(got[1].find("\"MoreFlag\": 0,"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"SerialNumber\": \"SER-B\""), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"ApHwType\": 10,"), std::string::npos) << got[1];
    EXPECT_NE(got[1].find("\"AvailabilityStatus\": 2,"), std::string::npos) << got[1];
}

TEST_F(ApNode, OnlineApCannotBeDeletedAndOnlyTheApSpeaksForItsRow) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-1 APHW=ATS2 NUMIF=1");
    Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=1");
    auto got = Received("clid", "DELETE RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OpStatus\": 13,"), std::string::npos) << got[0];
    // A notification that claims ENABLED from a mailbox of this controller is not the AP's.
    Peer(
        "send 43 0:0:29 ats_entry avc_notif instance 1 record mask=4097 m_NodeId=1 "
        "m_OperationalState=1");
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"OperationalState\": 2,"), std::string::npos) << got[0];
    // Once off line the row can go.
    Peer("discovery delete 3 5 SERIAL_NUMBER=SER-1");
    Peer("send 43 0:0:29 ats_entry delete record mask=1 m_NodeId=1");
    got = Received("clid", "DELETE RESPONSE", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[1].find("\"OpStatus\": 0,"), std::string::npos) << got[1];
    EXPECT_EQ(TreeFile(), "\nController\n");
}

TEST_F(ApNode, SetForAnApTheTransportCannotReachAnswersSendErrorAtOnce) {
    Peer("discovery add 3 5 SERIAL_NUMBER=SER-1 APHW=ATS2 NUMIF=1");
    Peer(
        "send 43 0:0:29 ats_entry set_request transaction 77 record mask=33 m_NodeId=1 "
        "m_Location=Lab");
    auto got = Received("clid", "SET RESPONSE", 1, 8000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"TransactionId\": 77,"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"OpStatus\": 4,"), std::string::npos) << got[0];
    // Nothing was stored: the row changes only when the AP confirms.
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"Location\": \"\","), std::string::npos) << got[0];
}
