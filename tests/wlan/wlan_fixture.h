// An agent with its interface script and route stand-ins, and peerd playing the client
// registrar (6), the authenticator (41), the CLI (43), the XML CLI (71) and the
// RF-management agent (100).  Requests go out through peerd's send; the answers are read
// back from peerd's log.
#ifndef QUOR_TESTS_WLAN_WLAN_FIXTURE_H
#define QUOR_TESTS_WLAN_WLAN_FIXTURE_H

#include <string>
#include <vector>

#include "../harness/agent_fixture.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace WlanTest {

using QuorTest::Field;

// Rows written into a database folder before the agent starts.
class Rows {
  public:
    explicit Rows(const std::string& dir) {
        if (getcwd(old_, sizeof old_) == nullptr)
            old_[0] = 0;
        if (chdir(dir.c_str()) == 0)
            Nos::instance().Init();
    }
    ~Rows() {
        Nos::instance().CommitOrReport();
        Nos::instance().Close();
        if (old_[0] != 0 && chdir(old_) != 0)
            perror("chdir");
    }
    template <class Action, class Rec>
    void Add(Rec rec) {
        rec.m_FieldMask = ~0ULL;
        Action a;
        a.Insert(&rec);
    }

  private:
    char old_[4096];
};

class WlanNode : public QuorTest::AgentTest {
  protected:
    // Files put under the agent's database folder before it starts (quor.conf, ...).
    virtual void Prepare() {}

    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(node.InstallScriptStubs({"/etc/init.d/vlan", "/sbin/route"}));
        Prepare();
        Start();
    }
    void Start() {
        StartAgent(
            "mailbox 38 discovery\nmailbox 6 wncreg\nmailbox 27 snmp\nmailbox 41 auth\n"
            "mailbox 43 clid\nmailbox 71 xshell\nmailbox 100 lumo\n" +
            MoreMailboxes());
    }
    // Further lines of peerd's script (the mailboxes a test adds).
    virtual std::string MoreMailboxes() { return ""; }
    // Stops the agent and starts it again on the same database.
    void Restart() {
        node.Stop("cfgagent");
        node.Stop("peerd");
        Start();
    }

    // The argument lists the stand-in of that program has been called with, in order.
    std::vector<std::string> Calls(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& l : node.ScriptCalls()) {
            if (l.find("\"path\": \"" + path + "\"") == std::string::npos)
                continue;
            size_t a = l.find("\"argv\": [");
            size_t e = l.find(']', a);
            std::string args;
            bool first = true;
            for (size_t q = l.find('"', a + 9); q < e; q = l.find('"', q + 1)) {
                size_t end = l.find('"', q + 1);
                if (!first)
                    args += (args.empty() ? "" : " ") + l.substr(q + 1, end - q - 1);
                first = false;
                q = end;
            }
            out.push_back(args);
        }
        return out;
    }
    // Waits until the program has been called count times; its calls.
    std::vector<std::string> WaitCalls(const std::string& path, size_t count, int ms = 5000) {
        std::vector<std::string> got;
        QuorTest::WaitUntil([&] { return (got = Calls(path)).size() >= count; }, ms);
        return got;
    }
    // The RF-management agent reports its link to the controller up (1) or down (0).
    void Lumo(int status) {
        Peer("send 100 0:0:29 lumo AVC_NOTIF record ConnectivityStatus=" + std::to_string(status));
    }
};

}  // namespace WlanTest

#endif
