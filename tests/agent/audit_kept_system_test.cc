// The audit lines of changes made while the system log takes none (its listener at
// /dev/log gone, as a syslog daemon killed): kept by the agent and sent, in their order,
// once a listener is back; those past the agent's bound are dropped and their count said
// in the agent's log, in the system log and as an alarm. A full disk under the agent's own
// log: the appends that failed are counted and said once one is written again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

using namespace QuorTest;

namespace {

class KeptAudit : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        StartAgent("mailbox 38 discovery\nmailbox 71 xshell\n",
                   {"CFGAGENT_TICK_MS=10", "CFGAGENT_AUDIT_KEPT=3"});
    }
    // A change of the controller's location, answered.
    void Locate(const std::string& where) {
        std::string a = Ask("wnc_vars", "set_request", "Location=" + where, "SET RESPONSE", 71);
        ASSERT_EQ(Field(a, "OpStatus"), "0") << a;
    }
    // The audit lines of the location changes that reached the system log, in order.
    std::vector<std::string> Audited() {
        std::vector<std::string> out;
        for (const std::string& line : node.Syslog()) {
            size_t at = line.find("->Here");
            if (line.find("CONFIG | [MODIFY:") != std::string::npos && at != std::string::npos)
                out.push_back(line.substr(at + 2, line.find_first_of(" ,\n", at + 2) - at - 2));
        }
        return out;
    }
    std::string AgentLog() { return ReadFile(node.Path("/opt/quor/var/log/cfgagent.log")); }
};

}  // namespace

TEST_F(KeptAudit, LinesTheSystemLogDidNotTakeAreSentOnceItIsBackAndTheDroppedAreCounted) {
    ASSERT_NO_FATAL_FAILURE(Locate("Here1"));
    ASSERT_TRUE(WaitUntil([&] { return Audited().size() == 1; }, 5000));

    // Within the bound: every line comes, in order, once a listener is back.
    node.SyslogAway();
    for (const char* where : {"Here2", "Here3"})
        ASSERT_NO_FATAL_FAILURE(Locate(where));
    EXPECT_NE(AgentLog().find("The system log takes no audit lines (Connection refused): they "
                              "are kept, up to 3, until it takes them again\n"),
              std::string::npos)
        << AgentLog();
    ASSERT_TRUE(node.SyslogBack());
    std::vector<std::string> want = {"Here1", "Here2", "Here3"};
    EXPECT_TRUE(WaitUntil([&] { return Audited() == want; }, 5000));
    EXPECT_EQ(Audited(), want);

    // Past it: the two oldest of five are dropped, and said.
    node.SyslogAway();
    for (const char* where : {"Here4", "Here5", "Here6", "Here7", "Here8"})
        ASSERT_NO_FATAL_FAILURE(Locate(where));
    ASSERT_TRUE(node.SyslogBack());
    const std::string dropped =
        "2 audit lines were dropped: the system log took none while 3 "
        "were kept";
    EXPECT_NE(node.WaitSyslog(dropped), "");
    want = {"Here1", "Here2", "Here3", "Here6", "Here7", "Here8"};
    EXPECT_EQ(Audited(), want);
    EXPECT_NE(AgentLog().find(dropped + "\n"), std::string::npos) << AgentLog();
    std::string alarms;
    node.Run({BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to", "0:0:31",
              "alarm_entry", "--op", "get_all_request"},
             &alarms);
    EXPECT_NE(alarms.find(dropped), std::string::npos) << alarms;
}

TEST_F(KeptAudit, FailedWritesOfTheAgentsLogAreCountedAndSaidOnceOneIsWritten) {
    // The log's folder is a file system of its own, filled.
    const std::string dir = node.Path("/opt/quor/var/log");
    ASSERT_EQ(node.Run({"/bin/mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", dir}), 0);
    std::string fill;
    node.Run({"/bin/sh", "-c",
              "dd if=/dev/zero of=" + dir + "/filler bs=4096 2>&1 | grep -c 'No space left'"},
             &fill);
    ASSERT_EQ(fill, "1\n");
    // Two lines the agent's log would take: the listener's going, and its coming back
    // (said after the first kept line is sent, before the second).
    node.SyslogAway();
    for (const char* where : {"Here1", "Here2"})
        ASSERT_NO_FATAL_FAILURE(Locate(where));
    ASSERT_TRUE(node.SyslogBack());
    ASSERT_TRUE(WaitUntil([&] { return Audited().size() == 2; }, 5000));

    ASSERT_EQ(node.Run({"/bin/rm", dir + "/filler"}), 0);
    node.SyslogAway();
    ASSERT_NO_FATAL_FAILURE(Locate("Here3"));
    std::string log;
    node.Run({"/bin/cat", dir + "/cfgagent.log"}, &log);
    EXPECT_EQ(log.rfind("2 writes to this log failed before this one (No space left on device)\n"
                        "The system log takes no audit lines",
                        0),
              0u)
        << log;
    ASSERT_TRUE(node.SyslogBack());
}
