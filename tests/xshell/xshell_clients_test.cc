// xshell beside clients that stall or stop: a client that does not read delays only
// itself, every transaction sent is answered before the session ends, and what the agent
// cannot or does not answer is answered with an error element.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../harness/median_time.h"
#include "../harness/process_idle.h"
#include "xshell_fixture.h"

namespace QuorTest {
namespace {

const char kFormRead[] =
    "<Transaction id=\"%d\"><Form name=\"qos_vars\" action=\"read\"/></Transaction>";

std::string FormRead(int id) {
    char buf[128];
    snprintf(buf, sizeof buf, kFormRead, id);
    return buf;
}

class XShellClientsTest : public XShellTest {
  protected:
    // The median time of count form reads of the session, one at a time; 1e9 when one
    // was not answered.
    double MedianReadMs(XShellClient& c, int count, int* next_id) {
        return MedianRunMs(count, [&] {
            int id = (*next_id)++;
            size_t from = c.Got().size();
            std::string end = "<Transaction id=\"" + std::to_string(id) + "\">";
            return c.Send(FormRead(id)) &&
                   c.ReadUntil("</Transaction>\n", 30000, from).find(end, from) !=
                       std::string::npos;
        });
    }
};

// Six clients with a 2 KB receive buffer ask for about 300 KB of answers each and read
// none: a probe's reads are answered about as fast as with them away (twice the idle time,
// with a floor for the scheduling of a busy machine); a daemon that waits on them answers
// in seconds.  Past 5 s without reading, each is closed with a line on standard error.
TEST_F(XShellClientsTest, ClientsThatDoNotReadDelayOnlyThemselves) {
    XShellClient probe;
    Connect(probe);
    ASSERT_TRUE(probe.Send("<Session>"));
    int id = 1;
    double idle = MedianReadMs(probe, 21, &id);
    ASSERT_LT(idle, 1e9);

    std::string many = "<Session>";
    for (int i = 1; i <= 600; i++)
        many += FormRead(i);
    std::vector<std::unique_ptr<XShellClient>> stalled;
    for (int i = 0; i < 6; i++) {
        stalled.push_back(std::make_unique<XShellClient>());
        ASSERT_TRUE(stalled.back()->Connect(SocketPath()));
        int small = 2048;
        setsockopt(stalled.back()->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(stalled.back()->Send(many));
    }
    double busy = MedianReadMs(probe, 21, &id);
    EXPECT_LE(busy, std::max(2 * idle, 100.0)) << "idle " << idle << " ms";
    EXPECT_TRUE(WaitUntil(
        [&] { return Count(node.Output("xshell"), "read none of its answers for 5 s") == 6; },
        15000))
        << node.Output("xshell");
    EXPECT_TRUE(node.Alive("xshell"));
}

// A whole document in one write, or a client that sends and then shuts its side down, gets
// the answer of every transaction and then the end of the session.
TEST_F(XShellClientsTest, EveryTransactionIsAnsweredBeforeTheSessionEnds) {
    struct Case {
        const char* what;
        const char* serial;
        bool end_tag;  // else the client shuts down its write side
    } cases[] = {
        {"a complete document in one write", "00:0a:0b:0c:0d:a1", true},
        {"a client that half-closes", "00:0a:0b:0c:0d:a2", false},
    };
    int id = 20;
    for (const Case& k : cases) {
        XShellClient c;
        ASSERT_TRUE(c.Connect(SocketPath()));
        std::string tid = std::to_string(id++);
        std::string doc =
            "<Session><Transaction id=\"" + tid +
            "\"><Table name=\"ats_entry\" action=\"add\"><Entry><Field "
            "name=\"SerialNumber\">" +
            k.serial +
            "</Field><Field name=\"ApHwType\">8</Field><Field name=\"Location\">hall</Field>"
            "</Entry></Table></Transaction>";
        if (k.end_tag)
            doc += "</Session>";
        ASSERT_TRUE(c.Send(doc));
        if (!k.end_tag)
            shutdown(c.Fd(), SHUT_WR);
        ASSERT_TRUE(c.ReadToEof()) << k.what;
        EXPECT_TRUE(c.Got().starts_with("<Session>\n<Transaction id=\"" + tid +
                                        "\">\n<Table name=\"ats_entry\">\n<Body status=\"0\""))
            << k.what << ": " << c.Got();
        EXPECT_TRUE(c.Got().ends_with("</Transaction>\n</Session>\n")) << k.what << ": " << c.Got();
    }
}

// What the agent would never answer is answered at once with an error element; a request
// the agent leaves unanswered is answered once it has been silent 5 s, saying that a change
// may still be applied.
TEST_F(XShellClientsTest, UnknownAndUnansweredRequestsGetAnErrorElement) {
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session><Transaction id=\"2\"><Table name=\"no_such_table\" action=\"read\"/>"
               "</Transaction><Transaction id=\"3\"><Table name=\"vlan\" action=\"explode\">"
               "<Entry><Field name=\"Name\">v1</Field></Entry></Table></Transaction>"));
    EXPECT_EQ(c.ReadUntil("explode for vlan</Error>\n</Transaction>\n"),
              "<Session>\n<Transaction id=\"2\">\n<Error status=\"6\">unknown table "
              "no_such_table</Error>\n</Transaction>\n<Transaction id=\"3\">\n<Error "
              "status=\"6\">unknown action explode for vlan</Error>\n</Transaction>\n");

    Peer("on 200 * *");
    Peer("silent");
    XShellClient s;
    Connect(s);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(
        s.Send("<Session cfgagentmbx=\"200\"><Transaction id=\"4\"><Form name=\"qos_vars\" "
               "action=\"update\"><Field name=\"QosMaxCallsPerAp\">7</Field></Form>"
               "</Transaction><Transaction id=\"5\"><Table name=\"vlan\" action=\"read\"/>"
               "</Transaction>"));
    const std::string want =
        "<Session>\n<Transaction id=\"4\">\n<Error status=\"2\">no answer from the agent in 5 s; "
        "the change may still be applied</Error>\n</Transaction>\n<Transaction id=\"5\">\n<Error "
        "status=\"2\">no answer from the agent in 5 s</Error>\n</Transaction>\n";
    EXPECT_EQ(s.ReadUntil(want, 15000), want);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4900));
}

// A new client while the daemon has no descriptor left (its limit lowered under it, as
// prlimit --nofile does) waits in the listener's backlog: the daemon says so once, uses
// little processor time meanwhile rather than trying the accept again at full speed, and
// serves the client once its limit is raised again.
TEST_F(XShellClientsTest, ANewClientWithoutADescriptorLeftWaitsUntilOneIsFree) {
    pid_t pid = std::stoi(ReadFile(node.Path("/opt/wlan/var/run/xshell.pid")));
    // The limit is on descriptor numbers: the lowest one free is the next one taken.
    std::set<int> open;
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        open.insert(std::stoi(e.path().filename().string()));
    int lowestFree = 0;
    while (open.count(lowestFree) != 0)
        ++lowestFree;
    struct rlimit old;
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, nullptr, &old), 0);
    struct rlimit full = {rlim_t(lowestFree), old.rlim_max};
    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &full, nullptr), 0);

    XShellClient c;
    ASSERT_TRUE(c.Connect(SocketPath()));
    ASSERT_TRUE(c.Send("<Session>" + FormRead(1)));
    const char said[] =
        "xshell: cannot accept a new client: Too many open files; new clients "
        "wait until a descriptor is free\n";
    ASSERT_TRUE(WaitUntil([&] { return Count(node.Output("xshell"), said) == 1; }, 10000))
        << node.Output("xshell");
    long long before = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long long used = CpuTicks(pid) - before;
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 2) << "ticks in 2 s";
    EXPECT_EQ(c.Got(), "");

    ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &old, nullptr), 0);
    EXPECT_NE(c.ReadUntil("</Transaction>\n", 10000).find("<Transaction id=\"1\">"),
              std::string::npos)
        << c.Got();
    EXPECT_EQ(Count(node.Output("xshell"), said), 1u) << node.Output("xshell");
    EXPECT_EQ(Count(node.Output("xshell"), "xshell: accepting new clients again\n"), 1u)
        << node.Output("xshell");
}

// With the agent gone its mailbox is not open: a change sent then is answered, once the
// wait for the agent is over, with the agent not running rather than as a change that may
// still be applied.
TEST_F(XShellClientsTest, RequestsToAnAgentThatIsNotRunningAreAnsweredSo) {
    node.Stop("cfgagent");
    XShellClient c;
    Connect(c);
    ASSERT_TRUE(
        c.Send("<Session><Transaction id=\"6\"><Form name=\"qos_vars\" action=\"update\">"
               "<Field name=\"QosMaxCallsPerAp\">7</Field></Form></Transaction>"));
    const std::string want =
        "<Session>\n<Transaction id=\"6\">\n<Error status=\"2\">the agent is not running: its "
        "mailbox 29 is not open</Error>\n</Transaction>\n";
    EXPECT_EQ(c.ReadUntil("</Transaction>\n", 15000), want);
}

}  // namespace
}  // namespace QuorTest
