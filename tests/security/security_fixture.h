// An agent with peerd playing the CLI (43), the XML CLI (71), the security management
// module (73) and the SNMP agent (27), registered.  Requests go out through peerd's send;
// the answers and notifications are read back from peerd's log.
#ifndef QUOR_TESTS_SECURITY_SECURITY_FIXTURE_H
#define QUOR_TESTS_SECURITY_SECURITY_FIXTURE_H

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

namespace SecurityTest {

using QuorTest::Field;

class SecurityNode : public QuorTest::AgentTest {
  protected:
    // What is put into the node before the agent starts.
    virtual void Prepare() {}

    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        Prepare();
        if (HasFatalFailure())
            return;
        StartAgent(
            "mailbox 38 discovery\nmailbox 27 snmp\nmailbox 43 clid\nmailbox 71 xshell\n"
            "mailbox 73 smm\n");
        // Any message from the SNMP agent registers it.
        Ask("auth_mode", "get_request", "AuthId=1", "GET RESPONSE", 27);
    }

    // The same in the CLI's batch mode.
    std::string AskBatch(const std::string& cls, const std::string& op, const std::string& fields,
                         const std::string& answerOp) {
        auto got = AskAll(cls, op, "handle 1 record " + fields, answerOp, 1);
        return got.empty() ? "" : got[0];
    }
    // Lines a peer got of class text (as the JSON names it) with the operation.
    size_t Count(const std::string& peer, const std::string& op, const std::string& cls) {
        return Received(peer, op, 0, 0, nullptr, "peerd", cls).size();
    }
};

}  // namespace SecurityTest

#endif
