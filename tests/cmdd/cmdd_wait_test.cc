// The waiting rules of the CLI daemon, through raw CLI connections and kivcli: the
// 5-second time-out, the break, a second connection's commands waiting for the first's,
// messages on mailbox 43 that no command waits for, a burst of replies that waits for a
// held cmdd.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "../cli/cli_test_support.h"
#include "../harness/agent_fixture.h"
#include "../harness/median_time.h"
#include "../harness/process_idle.h"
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

const char kInterrupted[] = "Error: Operation interrupted or timed out.\n";
const char kTimedOut[] = "Error: Operation timed out: no answer from the agent in 5 s.\n";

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
    EXPECT_EQ(out, kInterrupted);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
              2000);
}

// The commands of a second connection wait until the first connection's command, waiting
// for its late answer, has ended; neither sees the other's answers.
TEST_F(CmddWait, AnotherConnectionsCommandRunsAfterTheWaitingOneAndNeitherSeesTheOther) {
    Rules(
        "on 31 alarm_entry get_all_request\nreply record m_AlarmType=1 m_Content=for-b\n"
        "on 31 alarm_entry get_all_request\nonce\n"
        "reply delay 2000 record m_AlarmType=2 m_Content=for-a\n");
    auto a = Connect();
    auto b = Connect();
    size_t seen = n_->node.PeerLog("peerd").size();
    a->Command({"alarms"});
    ASSERT_TRUE(WaitUntil([&] { return n_->node.PeerLog("peerd").size() > seen; }, 5000));
    b->Command({"alarms"});
    std::string outA, outB;
    int32_t status;
    ASSERT_TRUE(a->WaitEnd(&outA, &status, 8000))
        << "a so far: " << outA << "\ncmdd: " << n_->CmddOutput()
        << "\npeerd: " << n_->Peer("stats");
    EXPECT_NE(outA.find("for-a"), std::string::npos) << outA;
    EXPECT_EQ(outA.find("for-b"), std::string::npos) << outA;
    ASSERT_TRUE(b->WaitEnd(&outB, &status, 5000)) << "b so far: " << outB;
    EXPECT_NE(outB.find("for-b"), std::string::npos) << outB;
    EXPECT_EQ(outB.find("for-a"), std::string::npos) << outB;
    // b's request left only once a's answer had come (peerd's own clock).
    auto log = n_->node.PeerLog("peerd");
    ASSERT_EQ(log.size(), seen + 2);
    EXPECT_GE(std::stod(Field(log[seen + 1], "time")) - std::stod(Field(log[seen], "time")), 1.9);
}

// A command that collects several answers keeps them while it waits; another connection's
// command of the same group runs after it and has answers of its own.
TEST_F(CmddWait, WirelessIfCommandsOfTwoConnectionsKeepTheirOwnAnswers) {
    Rules(
        "on 29 ats_entry get_request\nreply echo\n"
        "on 29 if_802_11_entry get_request\nreply echo delay 1500\n"
        "on 29 if_802_11_entry get_request\nonce\nreply echo\n"
        "on 29 if_802_11_entry get_all_request\n"
        "reply record m_IfNodeId=5 m_IfIndex=2 m_IfDescr=other\n");
    auto a = Connect();
    auto b = Connect();
    size_t seen = n_->node.PeerLog("peerd").size();
    a->Command({"wirelessif", "get", "1,3"});
    // a waits for AP 3's interface, holding AP 1's.
    ASSERT_TRUE(WaitUntil([&] { return n_->node.PeerLog("peerd").size() >= seen + 4; }, 5000));
    b->Command({"wirelessif", "all"});
    std::string outA, outB;
    int32_t status;
    ASSERT_TRUE(a->WaitEnd(&outA, &status, 8000)) << "a so far: " << outA;
    size_t one = outA.find(": 1\n"), three = outA.find(": 3\n");
    EXPECT_TRUE(one != std::string::npos && three != std::string::npos && one < three) << outA;
    EXPECT_EQ(outA.find("other"), std::string::npos) << outA;
    ASSERT_TRUE(b->WaitEnd(&outB, &status, 5000)) << "b so far: " << outB;
    EXPECT_NE(outB.find("other"), std::string::npos) << outB;
    EXPECT_EQ(outB.find(": 3\n"), std::string::npos) << outB;
}

// A kivcli session's command whose manager never answers ends 5 s after it began, while a
// second session's commands wait; those then all run, in the order typed.
TEST_F(CmddWait, SilentManagersCommandEndsAtFiveSecondsAndTheOtherSessionRunsAfterIt) {
    Rules(
        "on 31 alarm_entry get_all_request\nonce\nreply record m_AlarmType=1 m_Content=third\n"
        "on 31 alarm_entry get_all_request\nonce\nreply record m_AlarmType=1 m_Content=second\n"
        "on 31 alarm_entry get_all_request\nonce\nreply record m_AlarmType=1 m_Content=first\n"
        "on 31 alarm_entry get_all_request\nonce\nsilent\n");
    const std::string kivcli = BuildDir() + "/bin/kivcli";
    const std::vector<std::string> env = {"PRV_LVL=2"};
    size_t seen = n_->node.PeerLog("peerd").size();
    pid_t a = n_->node.Spawn("kivcli-a", {kivcli, "-c", "alarms"}, env);
    ASSERT_GT(a, 0);
    ASSERT_TRUE(WaitUntil([&] { return n_->node.PeerLog("peerd").size() > seen; }, 5000));
    auto start = Clock::now();
    pid_t b =
        n_->node.Spawn("kivcli-b", {kivcli, "-c", "alarms", "-c", "alarms", "-c", "alarms"}, env);
    ASSERT_GT(b, 0);
    int st = 0;
    bool aEnded = WaitUntil([&] { return waitpid(a, &st, WNOHANG) == a; }, 10000);
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    if (!aEnded) {
        kill(a, SIGKILL);
        waitpid(a, &st, 0);
    }
    bool bEnded = WaitUntil([&] { return waitpid(b, &st, WNOHANG) == b; }, 10000);
    if (!bEnded) {
        kill(b, SIGKILL);
        waitpid(b, &st, 0);
    }
    ASSERT_TRUE(aEnded && bEnded) << "cmdd: " << n_->CmddOutput();
    EXPECT_GE(waited, 4000);
    EXPECT_LE(waited, 6000);
    EXPECT_EQ(ReadFile(n_->node.Path("/var/log/harness/kivcli-a.out")), kTimedOut);
    std::string outB = ReadFile(n_->node.Path("/var/log/harness/kivcli-b.out"));
    size_t first = outB.find("first"), second = outB.find("second"), third = outB.find("third");
    EXPECT_TRUE(first != std::string::npos && second != std::string::npos &&
                third != std::string::npos && first < second && second < third)
        << outB;
    // b's requests left in order once a's wait was over (peerd's own clock).
    auto log = n_->node.PeerLog("peerd");
    ASSERT_EQ(log.size(), seen + 4);
    double began = std::stod(Field(log[seen], "time"));
    for (size_t i = seen + 1; i < log.size(); ++i)
        EXPECT_GE(std::stod(Field(log[i], "time")) - began, 4.0) << log[i];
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

namespace QuorTest {
namespace {

// A command that checks before it acts stops at a check that got no answer: it neither
// reads the silence as "not there" nor as "there".  A change that gets no answer says that
// it may still be applied, and no failure of its own; both end with the time-out's status
// (kivcli exits 124).
TEST_F(CmddWait, ATimedOutStepStopsTheCommandAndSaysWhatIsKnown) {
    struct Case {
        const char* what;
        const char* rules;
        const char* line;
        const char* out;
        const char* sent;      // the request that must be seen
        const char* not_sent;  // the one that must not
    } cases[] = {
        {"new community, its check silent", "on 29 wnc_snmp_community get_request\nsilent\n",
         "snmp new community any pub ro", kTimedOut, "GET REQUEST", "\"CREATE\""},
        {"del trap, its check silent", "on 29 wnc_trap_community get_request\nsilent\n",
         "snmp del trap 10.0.0.7", kTimedOut, "GET REQUEST", "\"DELETE\""},
        {"new community, its create silent",
         "on 29 wnc_snmp_community create\nsilent\n"
         "on 29 wnc_snmp_community get_request\nreply status 1\n",
         "snmp new community any pub ro",
         "Error: Operation timed out: no answer from the agent in 5 s; the change may still be "
         "applied.\n",
         "\"CREATE\"", "SET REQUEST"},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(n_->Peer("clear"), "ok");
        Rules(k.rules);
        size_t seen = n_->node.PeerLog("peerd").size();
        int status = -1;
        EXPECT_EQ(n_->Kivcli(2, k.line, "", &status), k.out) << k.what;
        EXPECT_EQ(status, 124) << k.what;
        auto log = n_->node.PeerLog("peerd");
        std::string after;
        for (size_t i = seen; i < log.size(); ++i)
            after += log[i] + "\n";
        EXPECT_NE(after.find(k.sent), std::string::npos) << k.what << ": " << after;
        EXPECT_EQ(after.find(k.not_sent), std::string::npos) << k.what << ": " << after;
    }
}

}  // namespace
}  // namespace QuorTest

namespace QuorTest {
namespace {

// The median time of count "qosvars get" of the connection, one at a time; 1e9 when one
// did not end.
double MedianQosVarsMs(CliTest::Client& c, int count) {
    return MedianRunMs(count, [&] {
        c.Command({"qosvars", "get"});
        std::string out;
        int32_t status = -1;
        return c.WaitEnd(&out, &status, 30000) && status == 0;
    });
}

// Six connections with a 2 KB receive buffer list 2,000 SNMP communities three times each
// (about 400 KB of output) and read none of it: once cmdd has run their commands, another
// session's qosvars get is answered about as fast as with them away (twice the idle time,
// with a floor for the scheduling of a busy machine), where a server that waits on a peer
// answers in seconds or never.
TEST_F(CmddWait, ConnectionsThatDoNotReadDelayOnlyThemselves) {
    Rules(
        "on 29 qos_vars get_request\n"
        "reply record m_QosOnOff=1 m_QosAdmissionControl=1 m_QosDefaultTimeToLive=30\n"
        "on 29 wnc_snmp_community get_all_request\n");
    for (int i = 0; i < 2000; i++)
        ASSERT_EQ(n_->Peer("reply record m_CommunityStr=public" + std::to_string(i) +
                           " m_ClientIpAddress=10.0.0.1 m_Priviledge=1"),
                  "ok");
    auto probe = Connect();
    double idle = MedianQosVarsMs(*probe, 21);
    ASSERT_LT(idle, 1e9);
    std::string lists;
    char block[] = "snmp\0get\0community";
    char* words[] = {block, block + 5, block + 9};
    for (int k = 0; k < 3; k++) {
        Quor::CliCommand cmd;
        cmd.Set(3, words);
        Quor::CliMessage::Encode(&cmd, &lists);
    }
    std::vector<std::unique_ptr<CliTest::Client>> stalled;
    for (int i = 0; i < 6; i++) {
        stalled.push_back(Connect());
        int small = 2048;
        setsockopt(stalled.back()->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_EQ(write(stalled.back()->Fd(), lists.data(), lists.size()), ssize_t(lists.size()));
    }
    pid_t cmdd = std::stoi(ReadFile(n_->node.Path("/opt/wlan/var/run/cmdd.pid")));
    EXPECT_TRUE(WaitIdle(cmdd, 300, 30000)) << "cmdd still busy";
    double busy = MedianQosVarsMs(*probe, 21);
    EXPECT_LE(busy, std::max(2 * idle, 100.0)) << "idle " << idle << " ms";
}

// A GET-ALL of 30,000 alarms answered back to back while cmdd is held for a second and a
// half, its request taken: the replies wait for room in mailbox 43 (as the agent's answers
// do) rather than overflow it, so every row is printed and the node refused none.
TEST_F(CmddWait, ABurstOfRepliesWaitsForAHeldCmddAndEveryRowIsPrinted) {
    constexpr int kRows = 30000;
    const std::string record =
        " record m_AlarmType=2 m_Severity=3 m_TimeStamp=1700000000 m_Content=\"link down\"";
    // The first reply waits half a second, time to hold cmdd before any goes.
    std::string rules = "on 31 alarm_entry get_all_request\nreply delay 500" + record;
    for (int i = 1; i < kRows; i++) {
        rules += "\nreply" + record;
        if (i % 200 == 0 || i + 1 == kRows) {
            ASSERT_EQ(n_->Peer(rules), "ok");
            rules.clear();
        }
    }
    auto received = [&] {
        std::string stats = n_->Peer("stats");
        return stats.substr(0, stats.find(" answered "));
    };
    std::string before = received();
    unsigned long refused = n_->node.CountsOf(43).rxErrors;
    pid_t cmdd = std::stoi(ReadFile(n_->node.Path("/opt/wlan/var/run/cmdd.pid")));
    auto listing = std::async(std::launch::async, [] { return n_->Kivcli(1, "alarms"); });
    EXPECT_TRUE(WaitUntil([&] { return received() != before; }, 10000));
    ASSERT_EQ(kill(cmdd, SIGSTOP), 0);
    EXPECT_TRUE(WaitUntil([&] { return ProcessStopped(cmdd); }));
    // The pause is what is tested: the burst must wait it out.
    usleep(1500000);
    ASSERT_EQ(kill(cmdd, SIGCONT), 0);
    std::string out = listing.get();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), kRows + 2) << out.substr(0, 300);
    EXPECT_EQ(n_->node.CountsOf(43).rxErrors, refused);
    NothingPending();
}

// With the agent gone a command is refused at once with the agent not running, rather
// than waited for.
TEST(CmddWithoutAgent, ACommandSaysTheAgentIsNotRunning) {
    CmddNode n;
    ASSERT_TRUE(n.Start(CmddNode::Mode::Agent)) << n.CmddOutput();
    n.node.Stop("cfgagent");
    std::string out = n.Kivcli(2, "qosvars get");
    EXPECT_NE(out.find("Error: The agent is not running (mailbox 29 is not open).\n"),
              std::string::npos)
        << out;
}

}  // namespace
}  // namespace QuorTest
