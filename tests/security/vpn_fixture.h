// An agent with peerd playing the SNMP agent (27, registered), the CLI (43), the XML CLI
// (71), the security management module (73) and the VPN daemon (80), and an ipsec0 link
// in the node (a veth end renamed).  Helpers send the VPN requests and read the combined
// records the security management module gets.
#ifndef QUOR_TESTS_SECURITY_VPN_FIXTURE_H
#define QUOR_TESTS_SECURITY_VPN_FIXTURE_H

#include <unistd.h>

#include <string>
#include <vector>

#include "security_fixture.h"

namespace VpnTest {

using QuorTest::Field;

class VpnNode : public SecurityTest::SecurityNode {
  protected:
    void SetUp() override {
        SecurityTest::SecurityNode::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(node.Run({"/usr/sbin/ip", "link", "add", "ipsec0", "type", "veth", "peer", "name",
                            "ipsecpeer"}),
                  0);
    }

    // The answer's status.
    std::string Status(const std::string& cls, const std::string& op, const std::string& fields,
                       const std::string& answer, int from = 43) {
        std::string r = Ask(cls, op, fields, answer, from);
        return Field(r, "OpStatus");
    }
    std::string Template(const std::string& fields) {
        return Ask("connection_template", "get_request", fields, "GET RESPONSE");
    }
    std::string CreateTemplate(const std::string& fields) {
        return Status("connection_template", "create", fields, "CREATE RESPONSE");
    }
    // The 205-byte combined messages the security management module got with text.
    std::vector<std::string> Smm(const std::string& text, size_t count, int ms = 5000) {
        return Received("smm", "\"len\": 205", count, ms, nullptr, "peerd", text);
    }
    // Starts the agent again on the same database.
    void RestartAgent() {
        node.Stop("cfgagent");
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ASSERT_EQ(truncate(log.c_str(), 0), 0);
        ASSERT_TRUE(node.StartDaemon(
            "cfgagent2", {QuorTest::BuildDir() + "/bin/cfgagent", node.Path("/db")},
            [=] {
                return QuorTest::ReadFile(log).find("CfgAgent Audit Thread PID") !=
                       std::string::npos;
            },
            15000, {"CFGAGENT_TICK_MS=10"}));
    }
};

}  // namespace VpnTest

#endif
