// Fixtures of the AP manager's system tests: a running agent on one node with peerd as
// the discovery service, the operator's CLI mailbox (43) and the daemons that get AP
// notifications; ApFleet adds a second node whose peerd plays APs 5, 6 and 7.
#ifndef QUOR_TESTS_NODES2_AP_FIXTURE_H
#define QUOR_TESTS_NODES2_AP_FIXTURE_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

namespace QuorTest {

class ApNode : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        Seed(node.Path("/db"));
        StartAgent(
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 6 wncreg\nmailbox 26 coord\n"
            "mailbox 41 auth\nmailbox 73 smm\nmailbox 95 location\n" +
                std::string(DiagdRuns() ? "" : "mailbox 113 diag\n") + MoreDaemons(),
            AgentEnv(), AgentBinary());
        if (HasFatalFailure() || AutoApUpgrade())
            return;
        // APs that announce no software are not to be upgraded behind the test's back.
        std::string out;
        node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to", "0:0:29",
                  "wnc_vars", "--op", "SET_REQUEST", "--field", "m_AutoApUpgrade=0"},
                 &out);
        ASSERT_NE(out.find("\"OpStatus\": 0,"), std::string::npos) << out;
    }

    // Whether the controller upgrades APs by itself (its first-start setting); off unless
    // a fixture is about the upgrades.
    virtual bool AutoApUpgrade() const { return false; }

    // The agent's program: the test agent (ap_test_agent.cc) for fixtures that need its hook.
    virtual std::string AgentBinary() const { return "cfgagent"; }
    // The agent's environment; fixtures add settings of their own.
    virtual std::vector<std::string> AgentEnv() { return {"CFGAGENT_TICK_MS=10"}; }
    // Puts rows into the agent's database directory before the agent starts.
    virtual void Seed(const std::string& dbDir) { (void)dbDir; }
    // Daemons beside those every AP test has, as peerd script lines.
    virtual std::string MoreDaemons() { return ""; }
    // Whether the test runs the diagnostics daemon itself on its mailboxes (113 among
    // them) instead of peerd playing mailbox 113.
    virtual bool DiagdRuns() const { return false; }

    // A SET of the controller settings from mailbox 44, which must succeed.
    void SetVars(const std::string& field) {
        std::string out = NmsRequest("wnc_vars", "SET_REQUEST", {field});
        ASSERT_NE(out.find("\"OpStatus\": 0,"), std::string::npos) << field << ": " << out;
    }
    // Stops the agent and starts it again on the same database (peerd stays).
    void RestartAgent() {
        node.Stop(agentName_);
        agentName_ = "cfgagent" + std::to_string(++restarts_);
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ASSERT_EQ(truncate(log.c_str(), 0), 0);
        ASSERT_TRUE(node.StartDaemon(
            agentName_, {BuildDir() + "/bin/" + AgentBinary(), node.Path("/db")},
            [=] { return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos; },
            15000, AgentEnv()));
    }

    // The AP record notifications (class 20) a daemon got, waiting up to ms for count.
    std::vector<std::string> ApNotices(const std::string& peer, size_t count = 1, int ms = 5000) {
        return Received(peer, "AVC NOTIF", count, ms, nullptr, "peerd", "\"ClassType\": 20,");
    }

  private:
    std::string agentName_ = "cfgagent";
    int restarts_ = 0;
};

// The controller and, on a second node behind a veth link, peerd's fleet of APs 5, 6 and
// 7 reached over UDP routes.  AP 6 never answers a SET; AP 7 reports itself DISABLED.
class ApFleet : public ApNode {
  protected:
    void SetUp() override {
        ApNode::SetUp();
        if (HasFatalFailure())
            return;
        StartFleet("10.79.0", 5, FleetSize(), ApRules());
    }
    // How many APs the fleet plays (transport ids 5 on).
    virtual int FleetSize() const { return 3; }
    // How the simulated APs answer.
    virtual std::string ApRules() {
        return "on ap ats_entry get_request\n"
               "reply record mask=4096 m_OperationalState=1\n"
               "on ap ats_entry set_request\n"
               "reply\n"
               "on ap:6 ats_entry set_request\n"
               "silent\n"
               "on ap:7 ats_entry get_request\n"
               "reply record mask=4096 m_OperationalState=2\n";
    }
    // A message from AP ap's mailbox 28 to the controller's agent, which peerd must take.
    void ApSends(int ap, const std::string& what) {
        std::string sent = aps.Peer("aps", "ap send " + std::to_string(ap) + " 1:1:29 " + what);
        ASSERT_EQ(sent.substr(0, 2), "ok") << sent;
    }
    // Messages that reached AP ap's mailbox 28 and carry text: AP-record (class 20)
    // messages unless text names a class itself.
    std::vector<std::string> AtAp(int ap, const std::string& text, size_t count = 1,
                                  int ms = 5000) {
        const std::string at = "\"at\": \"3:" + std::to_string(ap) + ":28\"";
        const bool anyClass = text.find("\"Class") != std::string::npos;
        std::vector<std::string> out;
        WaitUntil(
            [&] {
                out.clear();
                for (auto& l : aps.PeerLog("aps"))
                    if (l.find("\"peer\": \"ap\"") != std::string::npos &&
                        l.find(at) != std::string::npos && l.find(text) != std::string::npos &&
                        (anyClass || l.find("\"ClassType\": 20,") != std::string::npos))
                        out.push_back(l);
                return out.size() >= count;
            },
            ms);
        return out;
    }
};

}  // namespace QuorTest

#endif
