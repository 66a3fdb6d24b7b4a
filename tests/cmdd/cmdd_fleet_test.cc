// cmdd against the agent and an AP of peerd's fleet that is on line: the upgrade action
// reaches the AP's mailbox 28 with its script and its answer (an ACTION_RESPONSE) reaches
// the command; the agent refuses to delete the AP while it is on line.
#include <fstream>

#include "../harness/agent_fixture.h"

namespace QuorTest {
namespace {

class CmddFleet : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        StartAgent("mailbox 38 discovery\n");
        StartFleet("10.81.0", 5, 1,
                   "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n"
                   "on ap ats_entry set_request\nreply\n"
                   "on ap if_entry get_all_request\nreply status no_such_instance\n"
                   "on ap upgrade action\nreply op ACTION_RESPONSE\n");
        if (HasFatalFailure())
            return;
        // Only the command's upgrade reaches the AP, no automatic one.
        std::string set;
        node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "71", "--to", "0:0:29",
                  "wnc_vars", "--op", "SET_REQUEST", "--field", "m_AutoApUpgrade=0"},
                 &set);
        ASSERT_NE(set.find("\"OpStatus\": 0,"), std::string::npos) << set;
        std::string pidfile = node.Path("/opt/wlan/var/run/cmdd.pid");
        ASSERT_TRUE(node.StartDaemon("cmdd", {BuildDir() + "/bin/cmdd"}, [=, this] {
            std::string pid = ReadFile(pidfile);
            return !pid.empty() && access(node.Path("/tmp/cli/" + pid).c_str(), F_OK) == 0;
        }));
        Peer("discovery add 3 5 SERIAL_NUMBER=00:0a:0b:0c:0d:05 APHW=ATS4 NUMIF=2");
        ASSERT_TRUE(WaitUntil(
            [&] { return Kivcli("ap status").find(" ONLINE ") != std::string::npos; }, 10000))
            << Kivcli("ap status");
    }
    std::string Kivcli(const std::string& line) {
        std::string out;
        node.Run({BuildDir() + "/bin/kivcli", "-c", line}, &out, 30000, {"PRV_LVL=2"});
        return out;
    }
};

TEST_F(CmddFleet, UpgradeSendsTheScriptToTheOnlineApAndItsAnswerArrives) {
    std::string dir = node.Path("/opt/quor/images/quor-4.0/ppc/ats");
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(dir + "/atssetup.cli") << "";
    std::string out = Kivcli("ap upgrade all quor-4.0");
    EXPECT_EQ(out,
              "Beginning upgrade...\n"
              "Starting upgrade on AP 1 (serial number '00:0a:0b:0c:0d:05').\n"
              "Upgrade started on 1 AP. It will take a few moments to complete.\n"
              "You should use the following command to monitor the upgrade:\nap status\n");
    auto got = Received("ap", "\"ClassType\": 48,", 1, 5000, &aps, "aps");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("\"Operation\": \"ACTION\""), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("\"Script\": \"file source /opt/quor/images/quor-4.0/ppc/ats/"
                          "atssetup.cli\\u000asys reboot\\u000a\""),
              std::string::npos)
        << got[0];
    EXPECT_NE(node.Output("cmdd").find("Got unexpected optype 9 on class 48.\n"), std::string::npos)
        << node.Output("cmdd");
}

TEST_F(CmddFleet, AnOnlineApIsNotDeleted) {
    EXPECT_EQ(Kivcli("ap del 1"), "Error: AP 1 is on line. Delete is not permitted.\n");
    EXPECT_NE(Kivcli("ap ids"), "No entries.\n");
}

}  // namespace
}  // namespace QuorTest
