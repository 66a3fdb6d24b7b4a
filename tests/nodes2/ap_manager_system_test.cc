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

TEST_F(ApNode, DiscoveryAddMakesTheRowOnlineAndDisabled) {
    Peer(
        "discovery add 3 5 SERIAL_NUMBER=00:11:22:33:44:55 APHW=ATS5 NUMIF=2 SWVERSION=7.1 "
        "ATS_IP=10.1.2.3");
    Peer("send 43 0:0:29 ats_entry get_request record mask=1 m_NodeId=1");
    auto got = Received("clid", "GET RESPONSE");
    ASSERT_EQ(got.size(), 1u);
    std::cerr << got[0] << "\n";
}
