// Programs that cannot start: each says on standard error what failed and where, and
// ends with a non-zero status. Each case runs in a fresh node (its own kernel host and
// appliance tree) with one folder taken away or one resource already held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../harness/node_fixture.h"

using namespace QuorTest;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> argv;  // below build/bin; ROOT in an argument is the node's root
    const char* removed;            // a folder of the tree taken away first ("" for none)
    const char* holder;             // the mailbox another program holds first (0 for none)
    int held;
    const char* expected;  // the line, ROOT standing for the node's root
};

const Case kCases[] = {
    {"QdebugdWithoutRunFolder",
     {"qdebugd"},
     "/opt/wlan/var/run",
     nullptr,
     0,
     "qdebugd: cannot create the pid file ROOT/opt/wlan/var/run/qdebugd.pid: No such file or "
     "directory"},
    {"QelfdWithoutWlanFolder",
     {"qelfd"},
     "/opt/wlan",
     nullptr,
     0,
     "qelfd: cannot create the pid file ROOT/opt/wlan/var/run/qelfd.pid: No such file or "
     "directory"},
    {"QelfdWhoseMailboxIsHeld",
     {"qelfd"},
     "",
     "mbx",
     104,
     "qelfd: cannot open mailbox 0:0:104: Address already in use"},
    {"CfgagentWhoseMailboxIsHeld",
     {"cfgagent", "ROOT/opt/quor/db"},
     "",
     "mbx",
     29,
     "cfgagent: cannot open mailbox 0:0:29: Address already in use"},
    {"CfgagentWithoutDatabaseFolder",
     {"cfgagent", "ROOT/nodb"},
     "",
     nullptr,
     0,
     "Cannot cd to ROOT/nodb: No such file or directory"},
    {"CmddWithoutRunFolder",
     {"cmdd"},
     "/opt/wlan/var/run",
     nullptr,
     0,
     "cmdd: cannot create the pid file ROOT/opt/wlan/var/run/cmdd.pid: No such file or "
     "directory"},
    {"CmddWhoseMailboxIsHeld",
     {"cmdd"},
     "",
     "mbx",
     43,
     "cmdd: cannot open mailbox 0:0:43: Address already in use"},
    {"DiagdWithoutKernelHost",
     {"diagd", "-t", "1"},
     "/var/run/khost.sock",
     nullptr,
     0,
     "diagd: cannot open mailbox 0:0:111: Address family not supported by protocol"},
    {"DiagdWhoseMailboxIsHeld",
     {"diagd", "-t", "1"},
     "",
     "mbx",
     113,
     "diagd: cannot open mailbox 0:0:113: Address already in use"},
    {"DiagdWithoutRunFolder",
     {"diagd", "-t", "1"},
     "/opt/wlan/var/run",
     nullptr,
     0,
     "diagd: cannot create the pid file ROOT/opt/wlan/var/run/diagd.pid: No such file or "
     "directory"},
    {"SparesrvWithoutNp1Folder",
     {"sparesrv"},
     "/opt/wlan/np1",
     nullptr,
     0,
     "sparesrv: cannot change directory to ROOT/opt/wlan/np1: No such file or directory"},
    {"SpareadvertWithoutNp1Folder",
     {"spareadvert"},
     "/opt/wlan/np1",
     nullptr,
     0,
     "spareadvert: cannot change directory to ROOT/opt/wlan/np1: No such file or directory"},
    {"QelfgenWithoutOptions", {"qelfgen"}, "", nullptr, 0, "usage: qelfgen -t X | -s X | -d X"},
    {"SparealarmWithoutArguments",
     {"sparealarm"},
     "",
     nullptr,
     0,
     "usage: sparealarm -a 1|2 HOSTNAME IPV4 (1 master down, 2 master up)"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string Rooted(std::string s, const std::string& root) {
    for (size_t at; (at = s.find("ROOT")) != std::string::npos;)
        s.replace(at, 4, root);
    return s;
}

class StartupErrors : public ::testing::TestWithParam<Case> {};

TEST_P(StartupErrors, SayWhatFailedAndEndNonZero) {
    const Case& c = GetParam();
    Node node;
    ASSERT_TRUE(node.Start());
    if (*c.removed) {
        ASSERT_EQ(system(("rm -rf '" + node.Path(c.removed) + "'").c_str()), 0);
    }
    if (c.holder) {
        ASSERT_TRUE(node.StartDaemon(c.holder,
                                     {BuildDir() + "/bin/mbx", "listen", std::to_string(c.held)},
                                     node.MailboxReady(c.held)));
    }
    std::vector<std::string> argv;
    for (const auto& a : c.argv)
        argv.push_back(Rooted(a, node.root()));
    argv[0] = BuildDir() + "/bin/" + argv[0];
    std::string out;
    int rc = node.Run(argv, &out, 10000);
    EXPECT_GT(rc, 0) << out;
    EXPECT_NE(out.find(Rooted(c.expected, node.root()) + "\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Programs, StartupErrors, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
