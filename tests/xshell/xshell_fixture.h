// The XML CLI daemon on a controller node: the agent with peerd (discovery on 38, a
// stand-in daemon "spy" on mailbox 200 that requests can be pointed at with cfgagentmbx),
// libQpapi installed where the daemon loads it, and xshell.
#ifndef QUOR_TESTS_XSHELL_XSHELL_FIXTURE_H
#define QUOR_TESTS_XSHELL_XSHELL_FIXTURE_H

#include <signal.h>

#include "../harness/agent_fixture.h"
#include "../harness/controller_interface.h"
#include "xshell_client.h"

namespace QuorTest {

class XShellTest : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        ASSERT_TRUE(AddControllerInterface(node, node.Path("/db")));
        StartAgent("mailbox 38 discovery\nmailbox 200 spy\n");
        if (HasFatalFailure())
            return;
        StartXShell();
    }

    void StartXShell() {
        ASSERT_TRUE(InstallLibrary(node.Path("")));
        std::string pidfile = node.Path("/opt/wlan/var/run/xshell.pid");
        ASSERT_TRUE(node.StartDaemon("xshell", {BuildDir() + "/bin/xshell"}, [=, this] {
            return !ReadFile(pidfile).empty() && access(SocketPath().c_str(), F_OK) == 0 &&
                   node.HasMailbox(71);
        })) << node.Output("xshell");
    }

    // Puts build/lib's libQpapi under the root, where the daemon loads it.
    static bool InstallLibrary(const std::string& root) {
        std::string dir = root + "/opt/quor/lib";
        if (system(("mkdir -p '" + dir + "'").c_str()) != 0)
            return false;
        unlink((dir + "/libQpapi.so").c_str());
        return symlink((BuildDir() + "/lib/libQpapi.so").c_str(), (dir + "/libQpapi.so").c_str()) ==
               0;
    }

    std::string SocketPath() { return node.Path("/opt/quor/var/run/xshell-pipe/pipe"); }

    // A connected client that has its "<Session>\n".
    void Connect(XShellClient& c) {
        ASSERT_TRUE(c.Connect(SocketPath()));
        ASSERT_EQ(c.ReadUntil("<Session>\n"), "<Session>\n");
    }

    // Turns the daemon's trace on or off (SIGUSR2).
    void ToggleTracing() {
        std::string pid = ReadFile(node.Path("/opt/wlan/var/run/xshell.pid"));
        ASSERT_EQ(kill(std::stoi(pid), SIGUSR2), 0);
    }
};

}  // namespace QuorTest

#endif
