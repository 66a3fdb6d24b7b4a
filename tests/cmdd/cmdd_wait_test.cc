// The waiting rules of the CLI daemon, through raw CLI connections: the 5-second quiet
// time-out, the break, two connections waiting side by side, messages on mailbox 43 that
// no command waits for.
#include <chrono>
#include <memory>

#include "../cli/cli_test_support.h"
#include "../harness/agent_fixture.h"
#include "cmdd_fixture.h"

namespace QuorTest {
namespace {

using Clock = std::chrono::steady_clock;

class CmddWait : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        n_ = new CmddNode;
        if (!n_->Start(CmddNode::Mode::Peers))
            ADD_FAILURE() << "node did not start: " << n_->CmddOutput();
    }
    static void TearDownTestSuite() {
        delete n_;
        n_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(n_->Peer("clear"), "ok"); }

    void Rules(const std::string& lines) {
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);)
            ASSERT_EQ(n_->Peer(l).substr(0, 2), "ok") << l;
    }
    std::unique_ptr<CliTest::Client> Connect() {
        std::string pid = ReadFile(n_->node.Path("/opt/wlan/var/run/cmdd.pid"));
        auto c = std::make_unique<CliTest::Client>(n_->node.Path("/tmp/cli/" + pid));
        c->SetContext(2);
        return c;
    }
    // Runs a command on the connection; its output ("" and a failure when it did not end).
    std::string Run(CliTest::Client& c, const std::vector<std::string>& words, int ms = 10000) {
        c.Command(words);
        std::string out;
        int32_t status;
        EXPECT_TRUE(c.WaitEnd(&out, &status, ms)) << words[0];
        return out;
    }
    // Waits until peerd has sent every delayed reply.
    void NothingPending() {
        EXPECT_TRUE(WaitUntil(
            [&] { return n_->Peer("stats").find(" pending 0 ") != std::string::npos; }, 10000));
    }
    static CmddNode* n_;
};
CmddNode* CmddWait::n_ = nullptr;

const char kTimedOut[] = "Error: Operation interrupted or timed out.\n";

TEST_F(CmddWait, SilentManagerTimesOutAndItsLateReplyIsDroppedByTheNextCommand) {
    // The rule added last answers first: the late one answers the first command only.
    Rules(
        "on 31 alarm_entry get_all_request\nreply status 1\n"
        "on 31 alarm_entry get_all_request\nonce\n"
        "reply delay 6000 record m_AlarmType=2 m_Content=late\n");
    auto c = Connect();
    auto start = Clock::now();
    EXPECT_EQ(Run(*c, {"alarms"}), kTimedOut);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_GE(waited.count(), 5000);
    NothingPending();
    EXPECT_EQ(Run(*c, {"alarms"}), "No entries.\n");
}

TEST_F(CmddWait, BreakEndsTheWaitAtOnce) {
    Rules("on 31 alarm_entry get_all_request\nsilent\n");
    size_t seen = n_->node.PeerLog("peerd").size();
    auto c = Connect();
    c->Command({"alarms"});
    ASSERT_TRUE(WaitUntil([&] { return n_->node.PeerLog("peerd").size() > seen; }, 5000));
    auto start = Clock::now();
    c->Break();
    std::string out;
    int32_t status;
    ASSERT_TRUE(c->WaitEnd(&out, &status, 5000));
    EXPECT_EQ(out, kTimedOut);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
              2000);
}

TEST_F(CmddWait, AnotherConnectionIsAnsweredWhileOneWaitsAndNeitherSeesTheOther) {
    Rules(
        "on 31 alarm_entry get_all_request\nreply record m_AlarmType=1 m_Content=for-b\n"
        "on 31 alarm_entry get_all_request\nonce\n"
        "reply delay 4000 record m_AlarmType=2 m_Content=for-a\n");
    auto a = Connect();
    auto b = Connect();
    size_t seen = n_->node.PeerLog("peerd").size();
    a->Command({"alarms"});
    ASSERT_TRUE(WaitUntil([&] { return n_->node.PeerLog("peerd").size() > seen; }, 5000));
    // b's answer comes before a's reply is due, with room for a loaded machine.
    std::string outB = Run(*b, {"alarms"}, 3500);
    EXPECT_NE(outB.find("for-b"), std::string::npos) << outB;
    EXPECT_EQ(outB.find("for-a"), std::string::npos) << outB;
    std::string outA;
    int32_t status;
    ASSERT_TRUE(a->WaitEnd(&outA, &status, 5000))
        << "a so far: " << outA << "\ncmdd: " << n_->CmddOutput()
        << "\npeerd: " << n_->Peer("stats");
    EXPECT_NE(outA.find("for-a"), std::string::npos) << outA;
    EXPECT_EQ(outA.find("for-b"), std::string::npos) << outA;
}

// A command that collects several answers keeps them while it waits; another connection's
// command of the same group, run meanwhile, has answers of its own.
TEST_F(CmddWait, WirelessIfCommandsWaitingSideBySideKeepTheirOwnAnswers) {
    Rules(
        "on 29 ats_entry get_request\nreply echo\n"
        "on 29 if_802_11_entry get_request\nreply echo delay 3000\n"
        "on 29 if_802_11_entry get_request\nonce\nreply echo\n"
        "on 29 if_802_11_entry get_all_request\n"
        "reply record m_IfNodeId=5 m_IfIndex=2 m_IfDescr=other\n");
    auto a = Connect();
    auto b = Connect();
    size_t seen = n_->node.PeerLog("peerd").size();
    a->Command({"wirelessif", "get", "1,3"});
    // a waits for AP 3's interface, holding AP 1's.
    ASSERT_TRUE(WaitUntil([&] { return n_->node.PeerLog("peerd").size() >= seen + 4; }, 5000));
    std::string outB = Run(*b, {"wirelessif", "all"}, 2500);
    EXPECT_NE(outB.find("other"), std::string::npos) << outB;
    std::string outA;
    int32_t status;
    ASSERT_TRUE(a->WaitEnd(&outA, &status, 5000)) << "a so far: " << outA;
    size_t one = outA.find(": 1\n"), three = outA.find(": 3\n");
    EXPECT_TRUE(one != std::string::npos && three != std::string::npos && one < three) << outA;
    EXPECT_EQ(outA.find("other"), std::string::npos) << outA;
}

TEST_F(CmddWait, AlarmIndicationPrintsNothingAndActionResponseIsDelivered) {
    auto c = Connect();
    std::string before = n_->CmddOutput();
    ASSERT_EQ(
        n_->Peer("send 31 0:0:43 alarm_entry ALARM_INDICATION record m_AlarmType=2").substr(0, 2),
        "ok");
    EXPECT_TRUE(c->Quiet(300));
    // An answer with an unexpected operation still reaches the waiting command.
    Rules("on 31 alarm_entry get_all_request\nreply op ACTION_RESPONSE status 1\n");
    EXPECT_EQ(Run(*c, {"alarms"}), "No entries.\n");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return n_->CmddOutput().substr(before.size()) ==
                   "Got unexpected optype 9 on class 15.\n";
        },
        2000))
        << n_->CmddOutput().substr(before.size());
}

TEST_F(CmddWait, AClosedSessionFreesItsRepliesAndCmddGoesOn) {
    std::string script = "on 31 alarm_entry get_all_request\nonce\n";
    for (int i = 0; i < 200; ++i)
        script += "reply delay 2 record m_AlarmType=1\n";
    Rules("on 31 alarm_entry get_all_request\nreply status 1\n" + script);
    {
        size_t seen = n_->node.PeerLog("peerd").size();
        auto c = Connect();
        c->Command({"alarms"});
        ASSERT_TRUE(WaitUntil([&] { return n_->node.PeerLog("peerd").size() > seen; }, 5000));
    }
    NothingPending();
    int status = -1;
    EXPECT_EQ(n_->Kivcli(1, "alarms", "", &status), "No entries.\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace QuorTest
