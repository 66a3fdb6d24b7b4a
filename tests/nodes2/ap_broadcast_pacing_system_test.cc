// A class update broadcast to a fleet of thousands of APs, all of which answer it: it goes
// out in a bounded window, so their answers never outgrow the agent's queue and it keeps
// room for an operator's requests.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ap_fixture.h"

using namespace QuorTest;

namespace {

// More APs than the broadcast may have unanswered at a time (1,024).
constexpr int kAps = 2000;
// How long each AP takes to answer the update (ms): longer than the whole fleet takes to
// get it when nothing paces it.
constexpr double kAnswerDelayMs = 3000;
// Each AP acknowledges a packet-capture notification with three messages, so that the
// fleet's answers to a capture started on every AP at once outnumber what the manager's
// queue holds (4,096). They come after the same delay, so that what an operator's GET asked
// as the capture starts finds ahead of it is the broadcast alone, not the acknowledgements
// of those told first, which a slow agent (the sanitizers, a loaded machine) drains slowly.
const std::string kChattyAnswers = [] {
    const std::string ack =
        "reply op create_response delay " + std::to_string(static_cast<int>(kAnswerDelayMs)) + "\n";
    return ack + ack + ack;
}();
// APs announced by discovery ahead of those the table shows online.
constexpr int kDiscoveryWindow = 400;

const char kCapture[] = "\"ClassType\": 117,";

class ApThousands : public ApNode {
  protected:
    std::vector<std::string> AgentEnv() override { return {"CFGAGENT_TICK_MS=1000"}; }
    void SetUp() override {
        ApNode::SetUp();
        if (HasFatalFailure())
            return;
        // The periodic audit is off: each one polls every AP of the fleet, and the thousands
        // of answers would come between the requests the tests time.
        std::string off = Ask("wnc_vars", "set_request", "m_AuditPeriod=0", "SET RESPONSE");
        ASSERT_NE(off.find("\"OpStatus\": 0,"), std::string::npos) << off;
        // The APs have no interfaces, radios or addresses to report, and answer every SET,
        // the IGMP snooping state after a while.
        StartFleet("10.79.0", 1, FleetSize(),
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap ats_entry set_request\nreply\n"
                   "on ap igmp_snoop set_request\nreply delay " +
                       std::to_string(static_cast<int>(kAnswerDelayMs)) +
                       "\n"
                       "on ap packet_capture_profile create_notif\n" +
                       kChattyAnswers +
                       "on ap if_entry get_all_request\nreply status no_such_instance\n"
                       "on ap if_802_11_entry get_all_request\nreply status no_such_instance\n"
                       "on ap ipaddr_entry get_all_request\nreply status no_such_instance\n" +
                       MoreRules());
    }
    virtual int FleetSize() const { return kAps; }
    // Rules after those above (the rule added last among those that match answers).
    virtual std::string MoreRules() const { return ""; }
    // Discovery of the whole fleet, kDiscoveryWindow APs ahead of those online.
    void BringUpFleet() {
        const int aps = FleetSize();
        for (int ap = 1; ap <= aps; ++ap) {
            if (ap > kDiscoveryWindow && ap % 100 == 0) {
                const int want = ap - kDiscoveryWindow;
                ASSERT_TRUE(WaitUntil([&] { return OnlineAps() >= want; }, 60000))
                    << OnlineAps() << " of " << want;
            }
            Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=S" + std::to_string(ap) +
                 " APHW=ATS2 NUMIF=1");
        }
        ASSERT_TRUE(WaitUntil([&] { return OnlineAps() == aps; }, 60000)) << OnlineAps();
    }
    int OnlineAps() {
        return std::atoi(Sql("select count(*) from NosAts where availStatus=3 and operState=1 "
                             "and commNodeId<>0")
                             .c_str());
    }
    // The messages of a class and operation that reached each AP, by transport id (index 0:
    // all of them); times: when each reached the fleet (s).
    std::vector<int> SnoopSetsAtAps(std::vector<double>* times = nullptr) {
        return MessagesAtAps("\"ClassType\": 102,", "SET REQUEST", times);
    }
    std::vector<int> MessagesAtAps(const std::string& cls, const std::string& op,
                                   std::vector<double>* times = nullptr) {
        std::vector<int> n(FleetSize() + 1, 0);
        std::string log = ReadFile(aps.Path("/var/log/aps.jsonl"));
        for (size_t at = 0, end; at < log.size(); at = end + 1) {
            end = log.find('\n', at);
            if (end == std::string::npos)
                end = log.size();
            std::string_view l(log.data() + at, end - at);
            size_t to = l.find("\"at\": \"3:");
            if (to == std::string_view::npos ||
                l.find("\"peer\": \"ap\"") == std::string_view::npos ||
                l.find(cls) == std::string_view::npos || l.find(op) == std::string_view::npos)
                continue;
            int ap = std::atoi(std::string(l.substr(to + 9, 6)).c_str());
            if (ap >= 1 && ap <= FleetSize()) {
                ++n[ap];
                ++n[0];
                if (times != nullptr)
                    times->push_back(std::atof(std::string(l.substr(9, 24)).c_str()));
            }
        }
        return n;
    }
};

// A smaller fleet whose first half never answers the IGMP snooping state (the others at
// once), at real tick length: those APs' ids come free only after about four minutes.
class ApHalfSilent : public ApThousands {
  protected:
    static constexpr int kFleet = 300;
    int FleetSize() const override { return kFleet; }
    std::string MoreRules() const override {
        std::string rules = "on ap igmp_snoop set_request\nreply\n";
        for (int ap = 1; ap <= kFleet / 2; ++ap)
            rules += "on ap:" + std::to_string(ap) + " igmp_snoop set_request\nsilent\n";
        return rules;
    }
};

// The fleet with an agent whose hook (class 93's SET) holds its configuration manager, so
// that the messages sent meanwhile wait in its queue in the order sent.
class ApCaptureFleet : public ApThousands {
  protected:
    std::string AgentBinary() const override { return "cfgagent_aptest"; }
};

// A process that runs slowly, as on a slow or loaded machine: stopped for 20 ms at a time and
// let run for about 0.1 ms in between, until the end of the scope.
class Stutter {
  public:
    explicit Stutter(pid_t pid) : pid_(pid), thread_([this] { Run(); }) {}
    ~Stutter() {
        done_ = true;
        thread_.join();
        kill(pid_, SIGCONT);
    }
    Stutter(const Stutter&) = delete;
    Stutter& operator=(const Stutter&) = delete;

  private:
    void Run() {
        while (!done_) {
            kill(pid_, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(pid_, SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    pid_t pid_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

// While the IGMP snooping state goes to every AP and every AP answers it, at most 1,024
// updates are unanswered at a time, operators' GETs of an AP row asked along the way are
// all answered, nothing is dropped from the agent's queue, and each AP is told the state
// exactly once.
TEST_F(ApThousands, ClassUpdateToEveryApGoesInABoundedWindowAndLeavesRoomForAGet) {
    BringUpFleet();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(SnoopSetsAtAps()[0], 0);

    Peer("send 43 0:0:29 igmp_snoop set_request transaction 1 record mask=1 m_IgmpSnoop=1");
    // Operators' GETs asked as the broadcast goes on: each of them is answered.
    const std::vector<int> askAt = {kAps / 4, kAps / 2, 3 * kAps / 4, kAps};
    int asked = 0;
    for (int sets : askAt) {
        ASSERT_TRUE(WaitUntil([&] { return SnoopSetsAtAps()[0] >= sets; }, 60000))
            << SnoopSetsAtAps()[0] << " of " << sets;
        ++asked;
        Peer("send 43 0:0:29 ats_entry get_request transaction " + std::to_string(100 + asked) +
             " record mask=1 m_NodeId=" + std::to_string(asked));
    }
    for (int i = 1; i <= asked; ++i) {
        auto got = Received("clid", "GET RESPONSE", 1, 30000, nullptr, "peerd",
                            "\"TransactionId\": " + std::to_string(100 + i) + ",");
        ASSERT_EQ(got.size(), 1u) << "GET " << i;
        EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    }
    // No answer left the fleet before the first update's delay was over: what reached it
    // until then went out unanswered.
    std::vector<double> times;
    std::vector<int> told = SnoopSetsAtAps(&times);
    ASSERT_FALSE(times.empty());
    const double first = *std::min_element(times.begin(), times.end());
    const long beforeAnyAnswer = std::count_if(
        times.begin(), times.end(), [&](double t) { return t < first + kAnswerDelayMs / 1000; });
    EXPECT_LE(beforeAnyAnswer, 1024);
    // Every AP was told once, and nothing that came to the agent was thrown away.
    int missing = 0, twice = 0;
    for (int ap = 1; ap <= kAps; ++ap) {
        missing += told[ap] == 0;
        twice += told[ap] > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
    EXPECT_EQ(out.find("exceeded threshold"), std::string::npos);
    EXPECT_EQ(out.find("failed. RetCode"), std::string::npos);
}

// A packet capture started on every AP: its notifications, which no answer paces, go at a
// bounded rate between the other messages the agent handles. An operator's GET that came
// right behind the start waits for a burst of them at most, even while the agent runs
// slowly, so it is answered while most of the fleet is still to be told; GETs asked along
// the way are answered too; and a fleet that acknowledges each notification with three
// messages (6,000 in all) never fills the agent's queue: nothing is thrown away, and each AP
// is told once.
TEST_F(ApCaptureFleet, CaptureStartToEveryApGoesAtABoundedRateBetweenOperatorsRequests) {
    BringUpFleet();
    if (HasFatalFailure())
        return;
    std::vector<double> times;
    auto told = [&](std::vector<double>* at = nullptr) {
        return MessagesAtAps(kCapture, "CREATE NOTIF", at);
    };
    ASSERT_EQ(told()[0], 0);
    // The manager is held while the start comes, then held again while the GET comes right
    // behind it: the start is handled at full speed (its first burst goes), and the GET is
    // the next message the manager takes once released again.
    const std::string held = node.Path("/var/run/agent-held");
    const std::string release = node.Path("/var/run/agent-release");
    auto hold = [&] {
        Peer("send 44 0:0:29 93 set_request");
        return WaitUntil([&] { return access(held.c_str(), F_OK) == 0; }, 30000);
    };
    ASSERT_TRUE(hold());
    Peer(
        "send 43 0:0:29 packet_capture_profile create transaction 1 record m_Name=cap "
        "m_ApList=all");
    ASSERT_EQ(unlink(held.c_str()), 0);
    std::ofstream(release) << "";
    ASSERT_TRUE(hold());
    Peer("send 43 0:0:29 ats_entry get_request transaction 101 record mask=1 m_NodeId=1");
    std::vector<std::string> first;
    {
        // Each send takes long in the agent's time: a sender that fills its rate again as it
        // goes never gives its turn back, and the GET waits for the whole fleet.
        Stutter slow(node.Pid("cfgagent"));
        std::ofstream(release) << "";
        first =
            Received("clid", "GET RESPONSE", 1, 60000, nullptr, "peerd", "\"TransactionId\": 101,");
    }
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("\"OpStatus\": 0,"), std::string::npos) << first[0];
    const double firstAnswered = std::atof(first[0].substr(9, 24).c_str());
    // GETs asked as the notifications go on are answered.
    const std::vector<int> askAt = {kAps / 2, 3 * kAps / 4, kAps};
    int asked = 1;
    for (int n : askAt) {
        ASSERT_TRUE(WaitUntil([&] { return told()[0] >= n; }, 60000)) << told()[0] << " of " << n;
        ++asked;
        Peer("send 43 0:0:29 ats_entry get_request transaction " + std::to_string(100 + asked) +
             " record mask=1 m_NodeId=" + std::to_string(asked));
    }
    for (int i = 2; i <= asked; ++i) {
        auto got = Received("clid", "GET RESPONSE", 1, 30000, nullptr, "peerd",
                            "\"TransactionId\": " + std::to_string(100 + i) + ",");
        ASSERT_EQ(got.size(), 1u) << "GET " << i;
        EXPECT_NE(got[0].find("\"OpStatus\": 0,"), std::string::npos) << got[0];
    }
    // The first GET waited for a burst or two (64 each), not for the broadcast: most of the
    // fleet was told after its answer.
    told(&times);
    ASSERT_FALSE(times.empty());
    const long before =
        std::count_if(times.begin(), times.end(), [&](double t) { return t < firstAnswered; });
    EXPECT_LT(before, kAps / 2) << before << " were told before the GET was answered";
    // And they went at the bounded rate: after the first burst of 64, 4 a millisecond at
    // most, so the fleet's take no less than (kAps - 64) / 4 ms (less a tenth for timing).
    const auto [earliest, last] = std::minmax_element(times.begin(), times.end());
    EXPECT_GE(*last - *earliest, 0.9 * (kAps - 64) / 4 / 1000);
    // The profile's own answer came too.
    EXPECT_EQ(
        Received("clid", "CREATE RESPONSE", 1, 30000, nullptr, "peerd", "\"TransactionId\": 1,")
            .size(),
        1u);
    std::vector<int> n = told();
    int missing = 0, twice = 0;
    for (int ap = 1; ap <= kAps; ++ap) {
        missing += n[ap] == 0;
        twice += n[ap] > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
    EXPECT_EQ(out.find("exceeded threshold"), std::string::npos);
    EXPECT_EQ(out.find("can't send packet capture update"), std::string::npos);
}

// The broadcast's window follows the agent's queue, from a small start: APs that never answer
// hold their places, but while no answer comes the window grows, so the others are told
// long before the silent ones' ids come free, each AP once.
TEST_F(ApHalfSilent, ApsThatNeverAnswerDoNotHoldABroadcastUpForTheOthers) {
    BringUpFleet();
    if (HasFatalFailure())
        return;
    Peer("send 43 0:0:29 igmp_snoop set_request transaction 1 record mask=1 m_IgmpSnoop=1");
    ASSERT_TRUE(WaitUntil([&] { return SnoopSetsAtAps()[0] >= kFleet; }, 60000))
        << SnoopSetsAtAps()[0] << " of " << kFleet;
    std::vector<int> told = SnoopSetsAtAps();
    EXPECT_EQ(std::count(told.begin() + 1, told.end(), 1), kFleet);
    std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
    EXPECT_EQ(out.find("failed. RetCode"), std::string::npos);
}
