// The agent, peerd and the CLI daemon when their kernel host goes: killed, or stopped by
// one SIGTERM. Each process notices, says why, and then sleeps: its CPU use stays near zero.
#include <gtest/gtest.h>

#include <string>

#include "../harness/agent_fixture.h"
#include "../harness/host_loss.h"

using namespace QuorTest;

namespace {

class HostLoss : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        StartAgent("mailbox 38 discovery\nmailbox 43 clid\n");
    }

    // Once both processes have said why, neither uses more than a tenth of a processor
    // over two seconds (a process polling a dead socket uses all of one).
    void ExpectBothIdleAndTold() {
        pid_t agent = node.Pid("cfgagent"), peerd = node.Pid("peerd");
        EXPECT_TRUE(WaitUntil([&] {
            return node.Output("cfgagent").find("the kernel host is gone (Host is down)") !=
                   std::string::npos;
        })) << node.Output("cfgagent");
        EXPECT_TRUE(WaitUntil([&] {
            return node.Output("peerd").find("closed: recvfrom: Host is down") != std::string::npos;
        })) << node.Output("peerd");
        long hz = sysconf(_SC_CLK_TCK);
        long agent0 = CpuTicks(agent), peerd0 = CpuTicks(peerd);
        usleep(2000 * 1000);
        EXPECT_LT(CpuTicks(agent) - agent0, hz / 5) << "cfgagent";
        EXPECT_LT(CpuTicks(peerd) - peerd0, hz / 5) << "peerd";
        EXPECT_TRUE(node.Alive("cfgagent"));
        EXPECT_TRUE(node.Alive("peerd"));
    }
};

TEST_F(HostLoss, KilledHostLeavesClientsIdle) {
    node.host().Kill();
    ExpectBothIdleAndTold();
}

// The CLI daemon reads its replies in a loop of its own: a dead socket must not keep it
// reading (and writing a line for each failed read) for ever.
TEST(HostLossCli, KilledHostLeavesTheCliDaemonIdle) {
    Node node;
    ASSERT_TRUE(node.Start());
    ASSERT_TRUE(node.StartDaemon("cmdd", {BinPath("cmdd")}, node.MailboxReady(43)));
    node.host().Kill();
    ExpectIdleAndTold(node, "cmdd",
                      "cmdd: mailbox 0:0:43 is no longer served: the kernel host is gone (Host "
                      "is down)\n");
}

TEST_F(HostLoss, OneSigtermEndsTheSocketsAndStopsTheHost) {
    kill(node.host().pid(), SIGTERM);
    ASSERT_TRUE(node.host().WaitExit(10000)) << node.host().KernLog();
    EXPECT_TRUE(WIFEXITED(node.host().status()) && WEXITSTATUS(node.host().status()) == 0);
    std::string log = node.host().KernLog();
    EXPECT_EQ(log.find("in use"), std::string::npos) << log;
    EXPECT_LT(log.find("module kpost unloaded"), log.find("module knmsmsg unloaded")) << log;
    ExpectBothIdleAndTold();
}

}  // namespace
