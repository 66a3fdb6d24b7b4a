// An agent with peerd playing the CLI (43), the XML CLI (71), the security management
// module (73) and the SNMP agent (27), registered.  Requests go out through peerd's send;
// the answers and notifications are read back from peerd's log.
#ifndef QUOR_TESTS_SECURITY_SECURITY_FIXTURE_H
#define QUOR_TESTS_SECURITY_SECURITY_FIXTURE_H

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

namespace SecurityTest {

// A field of a peerd JSON line ("" when absent); texts keep their quotes.
inline std::string Field(const std::string& line, const std::string& name) {
    std::string key = "\"" + name + "\": ";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    size_t end = line[at] == '"' ? line.find('"', at + 1) + 1 : line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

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

    // Sends a request of class cls from mailbox `from` (43 unless said) under a fresh
    // transaction id and returns its first count answers with the response operation.
    std::vector<std::string> AskAll(const std::string& cls, const std::string& op,
                                    const std::string& words, const std::string& answerOp,
                                    size_t count, int from = 43) {
        Peer("send " + std::to_string(from) + " 0:0:29 " + cls + " " + op + " transaction " +
             std::to_string(++tx_) + " " + words);
        return Received(PeerName(from), answerOp, count, 5000, nullptr, "peerd",
                        "\"TransactionId\": " + std::to_string(tx_) + ",");
    }
    std::string Ask(const std::string& cls, const std::string& op, const std::string& fields,
                    const std::string& answerOp, int from = 43) {
        auto got = AskAll(cls, op, "record " + fields, answerOp, 1, from);
        return got.empty() ? "" : got[0];
    }
    // The same in the CLI's batch mode.
    std::string AskBatch(const std::string& cls, const std::string& op, const std::string& fields,
                         const std::string& answerOp) {
        auto got = AskAll(cls, op, "handle 1 record " + fields, answerOp, 1);
        return got.empty() ? "" : got[0];
    }
    static std::string PeerName(int mbx) {
        switch (mbx) {
            case 27:
                return "snmp";
            case 71:
                return "xshell";
            case 73:
                return "smm";
            default:
                return "clid";
        }
    }
    // Lines a peer got of class text (as the JSON names it) with the operation.
    size_t Count(const std::string& peer, const std::string& op, const std::string& cls) {
        return Received(peer, op, 0, 0, nullptr, "peerd", cls).size();
    }

    int tx_ = 100;
};

}  // namespace SecurityTest

#endif
