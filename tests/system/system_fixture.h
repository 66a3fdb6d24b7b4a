// The system-services modules in a running agent: requests through nmsmsg from the XML
// CLI's mailbox, their statuses, the appliance scripts they ran and restarts of the agent
// on the same database.
#ifndef QUOR_TESTS_SYSTEM_SYSTEM_FIXTURE_H
#define QUOR_TESTS_SYSTEM_SYSTEM_FIXTURE_H

#include <unistd.h>

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

namespace QuorTest {

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class SystemNode : public AgentTest {
  protected:
    int requestFrom = 71;

    // The node with the kernel modules of the system services, then peerd playing the
    // mailboxes of the script and the agent.
    void StartNode(const std::string& mailboxes,
                   const std::vector<std::string>& env = {"CFGAGENT_TICK_MS=10"}) {
        Node::Options o;
        o.modules = {"knmsmsg", "kpost", "kappliance"};
        MakeDirs(o);
        if (HasFatalFailure())
            return;
        StartAgent(mailboxes, env);
    }

    // nmsmsg request from mailbox requestFrom (the XML CLI's 71 unless set) to the agent:
    // the reply lines.
    std::vector<std::string> Request(const std::string& cls, const std::string& op,
                                     const std::vector<std::string>& more = {}) {
        std::vector<std::string> argv = {BuildDir() + "/bin/nmsmsg",
                                         "request",
                                         "--from",
                                         std::to_string(requestFrom),
                                         "--to",
                                         "0:0:29",
                                         cls,
                                         "--op",
                                         op};
        for (const std::string& m : more) {
            if (m.rfind("--", 0) == 0) {
                argv.push_back(m);
            } else if (m.find('=') != std::string::npos) {
                argv.push_back("--field");
                argv.push_back(m);
            } else {
                argv.push_back(m);  // an option's value
            }
        }
        std::string out;
        node.Run(argv, &out);
        node.Syslog();  // the audit lines: read, so that the agent's syslog writes never wait
        return Node::Lines(out);
    }
    // The status of a single reply, or "" when not exactly one came.
    std::string Status(const std::vector<std::string>& replies) {
        if (replies.size() != 1)
            return "";
        size_t at = replies[0].find("\"Status\": \"");
        if (at == std::string::npos)
            return "?";
        at += 11;
        std::string status = replies[0].substr(at, replies[0].find('"', at) - at);
        const std::string prefix = "NMS_OPERATION_STATUS_";
        return status.rfind(prefix, 0) == 0 ? status.substr(prefix.size()) : status;
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        for (const std::string& l : node.ScriptCalls())
            out.push_back(l.substr(0, l.find("\"env\"")));
        return out;
    }
    // Starts the agent again, stopped first when it runs, on the same database (as
    // "cfgagent2", which the node stops by that name).
    void RestartAgent(const std::vector<std::string>& env = {"CFGAGENT_TICK_MS=10"}) {
        node.Stop("cfgagent");
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ASSERT_EQ(truncate(log.c_str(), 0), 0);
        ASSERT_TRUE(node.StartDaemon(
            "cfgagent2", {BuildDir() + "/bin/cfgagent", node.Path("/db")},
            [=] { return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos; },
            15000, env));
    }
};

}  // namespace QuorTest

#endif
