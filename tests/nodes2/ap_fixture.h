// Fixtures of the AP manager's system tests: a running agent on one node with peerd as
// the discovery service, the operator's CLI mailbox (43) and the daemons that get AP
// notifications; ApFleet adds a second node whose peerd plays APs 5, 6 and 7.
#ifndef QUOR_TESTS_NODES2_AP_FIXTURE_H
#define QUOR_TESTS_NODES2_AP_FIXTURE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../harness/node_fixture.h"

namespace QuorTest {

class ApNode : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(node.Start());
        std::string dirs = "mkdir -p '" + node.Path("/db") + "' '" +
                           node.Path("/opt/quor/var/log") + "' '" +
                           node.Path("/opt/quor/var/run/running-db") + "'";
        ASSERT_EQ(system(dirs.c_str()), 0);
        Seed(node.Path("/db"));
        ASSERT_TRUE(node.StartPeerd(
            "peerd",
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 6 wncreg\nmailbox 26 coord\n"
            "mailbox 41 auth\nmailbox 73 smm\nmailbox 95 location\n"
            "mailbox 113 diag\n" +
                MoreDaemons()));
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ASSERT_TRUE(node.StartDaemon(
            "cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
            [=] { return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos; },
            15000, AgentEnv()));
        // The discovery handshake closes the agent's start-up.
        ASSERT_EQ(Received("discovery", "ClassType", 1, 10000).size(), 1u);
    }

    // The agent's environment; fixtures add settings of their own.
    virtual std::vector<std::string> AgentEnv() { return {"CFGAGENT_TICK_MS=10"}; }
    // Puts rows into the agent's database directory before the agent starts.
    virtual void Seed(const std::string& dbDir) { (void)dbDir; }
    // Daemons beside those every AP test has, as peerd script lines.
    virtual std::string MoreDaemons() { return ""; }

    // Sends a command to peerd and expects "ok".
    void Peer(const std::string& command) {
        std::string answer = node.Peer("peerd", command);
        ASSERT_EQ(answer.substr(0, 2), "ok") << command << ": " << answer;
    }

    // Lines of a peerd's log (default: the controller's) from peer that carry every text,
    // waiting up to ms for count of them.
    std::vector<std::string> Received(const std::string& peer, const std::string& text,
                                      size_t count = 1, int ms = 5000, Node* on = nullptr,
                                      const std::string& name = "peerd",
                                      const std::string& also = "") {
        Node& n = on ? *on : node;
        std::vector<std::string> out;
        WaitUntil(
            [&] {
                out.clear();
                for (auto& l : n.PeerLog(name))
                    if (l.find("\"peer\": \"" + peer + "\"") != std::string::npos &&
                        l.find(text) != std::string::npos && l.find(also) != std::string::npos)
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

// The controller and, on a second node behind a veth link, peerd's fleet of APs 5, 6 and
// 7 reached over UDP routes.  AP 6 never answers a SET; AP 7 reports itself DISABLED.
class ApFleet : public ApNode {
  protected:
    void SetUp() override {
        ApNode::SetUp();
        if (HasFatalFailure())
            return;
        Node::Options o;
        o.node = 3;
        o.instance = 5;
        ASSERT_TRUE(aps.Start(o));
        ASSERT_TRUE(Node::Connect(node, "10.79.0.1/24", aps, "10.79.0.2/24"));
        ASSERT_TRUE(aps.StartPeerd("aps", "ap listen 10.79.0.2:5000\nap add 5 3\n" + ApRules()));
        for (int ap : {5, 6, 7}) {
            std::string route = "add 3 " + std::to_string(ap) + " 0 10.79.0.2\n";
            int fd = open(node.NsPath("/proc/quor/kpost/rt_config").c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, route.data(), route.size()), static_cast<ssize_t>(route.size()));
            close(fd);
        }
    }
    void TearDown() override {
        if (HasFailure())
            for (auto& l : aps.PeerLog("aps"))
                std::cerr << "aps: " << l << "\n";
        ApNode::TearDown();
    }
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
    Node aps;
};

}  // namespace QuorTest

#endif
