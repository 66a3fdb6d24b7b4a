// The agent and peerd when their kernel host goes: killed, or stopped by one SIGTERM.
// Each process notices, says why, and then sleeps: its CPU use stays near zero.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../harness/agent_fixture.h"

using namespace QuorTest;

namespace {

// CPU time (user and system, all threads) a process has used, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)  // state .. cmajflt: fields 3 to 13
        fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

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
