// A node running cmdd for CLI tests: the kernel host, peerd playing the managers cmdd
// talks to (or the agent itself on mailbox 29, 31 and peerd on 30), cmdd, and kivcli runs
// inside the node.
//
//   CmddNode n;
//   ASSERT_TRUE(n.Start(CmddNode::Mode::Peers));
//   n.Peer("on 31 alarm_entry get_all_request");  n.Peer("reply status 1");
//   std::string out = n.Kivcli(2, "alarms");        // kivcli -c "alarms" with PRV_LVL=2
#ifndef QUOR_TESTS_CMDD_CMDD_FIXTURE_H
#define QUOR_TESTS_CMDD_CMDD_FIXTURE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../harness/controller_interface.h"
#include "../harness/node_fixture.h"

namespace QuorTest {

class CmddNode {
  public:
    enum class Mode { Peers, Agent };

    bool Start(Mode mode) {
        mode_ = mode;
        if (!node.Start())
            return false;
        std::string script = mode == Mode::Peers
                                 ? "mailbox 29 config\nmailbox 30 stats\nmailbox 31 alarms\n"
                                 : "mailbox 38 discovery\n";
        if (!node.StartPeerd("peerd", script))
            return false;
        if (mode == Mode::Agent) {
            // The controller's own interface, which the agent uploads at start-up.
            if (!AddControllerInterface(node, node.Path("/db")))
                return false;
            std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
            if (!node.StartDaemon("cfgagent", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
                                  [=] {
                                      return ReadFile(log).find("CfgAgent Audit Thread PID") !=
                                             std::string::npos;
                                  },
                                  15000, {"CFGAGENT_TICK_MS=10"}))
                return false;
        }
        return StartCmdd();
    }

    bool StartCmdd() {
        std::string pidfile = node.Path("/opt/wlan/var/run/cmdd.pid");
        unlink(pidfile.c_str());
        // Times print in the node's local time: UTC, whatever the machine's zone.
        return node.StartDaemon(
            "cmdd", {BuildDir() + "/bin/cmdd"},
            [=, this] {
                std::string pid = ReadFile(pidfile);
                return !pid.empty() && access(node.Path("/tmp/cli/" + pid).c_str(), F_OK) == 0 &&
                       node.HasMailbox(43);
            },
            10000, {"TZ=UTC"});
    }

    // One command on peerd's control socket; its answer.
    std::string Peer(const std::string& command) { return node.Peer("peerd", command); }

    // kivcli -c line at the level (and output style, when given) inside the node; its
    // standard output and error, and the exit status in *status.
    std::string Kivcli(int level, const std::string& line, const std::string& style = "",
                       int* status = nullptr) {
        std::vector<std::string> argv = {BuildDir() + "/bin/kivcli"};
        if (!style.empty())
            argv.insert(argv.end(), {"--style", style});
        argv.insert(argv.end(), {"-c", line});
        std::string out;
        int rc = node.Run(argv, &out, 30000, {"PRV_LVL=" + std::to_string(level)});
        if (status)
            *status = rc;
        return out;
    }

    // cmdd's standard error and output so far.
    std::string CmddOutput() const { return node.Output("cmdd"); }

    Node node;

  private:
    Mode mode_ = Mode::Peers;
};

}  // namespace QuorTest

#endif
