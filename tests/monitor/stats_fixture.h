// Fixture of the statistics manager's system tests: the agent with peerd playing the
// daemons the collector asks (41, 26, 16, 17, 15 and 82) and the VPN daemon (80) and, on a
// second node, a fleet of APs from transport id 1 that come online as AP node ids 1, 2, ...
#ifndef QUOR_TESTS_MONITOR_STATS_FIXTURE_H
#define QUOR_TESTS_MONITOR_STATS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../harness/agent_fixture.h"

namespace QuorTest {

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class StatsTest : public AgentTest {
  protected:
    void SetUp() override {
        MakeDirs();
        if (HasFatalFailure())
            return;
        // The controller's real interface is the node's loopback device.
        std::ofstream(node.Path("/db/quor.conf")) << "UDP_IF=lo\nREAL_IF=lo\n";
        BeforeAgent();
        StartAgent(
            "mailbox 38 discovery\nmailbox 43 clid\nmailbox 6 wncreg\nmailbox 26 coord\n"
            "mailbox 41 auth\nmailbox 16 h323\nmailbox 17 sip\nmailbox 15 qosrm\n"
            "mailbox 82 sccp\nmailbox 73 smm\nmailbox 95 location\nmailbox 113 diag\n"
            "mailbox 80 vpnd\n",
            {"CFGAGENT_TICK_MS=" + std::to_string(TickMs())});
        if (HasFatalFailure())
            return;
        auto off = Nms("0:0:29", "wnc_vars", "SET_REQUEST", {"m_AutoApUpgrade=0"});
        ASSERT_EQ(off.size(), 1u);
        ASSERT_TRUE(Has(off[0], "\"OpStatus\": 0,")) << off[0];
    }
    virtual int TickMs() const { return 10; }
    // The agent's standard output and error so far.
    std::string AgentOut() { return ReadFile(node.Path("/var/log/harness/cfgagent.out")); }
    // What a test puts in place before the agent starts.
    virtual void BeforeAgent() {}

    // A fleet of fleet APs (count unless said), the first count of them (transport ids
    // 1..count) online as node ids 1..count; keys(ap) gives discovery keys of AP ap, rules
    // the fleet's answers.
    void StartAps(
        int count, const std::string& rules,
        std::string (*keys)(int) = [](int) { return std::string("APHW=ATS2 NUMIF=2"); },
        int fleet = 0) {
        StartFleet(
            "10.87.0", 1, fleet > count ? fleet : count,
            "on ap ats_entry get_request\nreply record mask=4096 m_OperationalState=1\n" + rules);
        if (HasFatalFailure())
            return;
        for (int ap = 1; ap <= count; ++ap) {
            Peer("discovery add 3 " + std::to_string(ap) + " SERIAL_NUMBER=SER-" +
                 std::to_string(ap) + " " + keys(ap));
            ASSERT_EQ(
                Received("wncreg", "AVC NOTIF", ap, 8000, nullptr, "peerd", "\"ClassType\": 20,")
                    .size(),
                static_cast<size_t>(ap));
        }
    }

    // nmsmsg request from 44 (peerd plays 43) to the mailbox: the answer lines.  Words
    // with '=' are fields; others (--mask, --window, --version ...) pass as they are.
    std::vector<std::string> Nms(const std::string& to, const std::string& cls,
                                 const std::string& op, const std::vector<std::string>& more,
                                 int from = 44) {
        std::vector<std::string> argv = {BuildDir() + "/bin/nmsmsg",
                                         "request",
                                         "--from",
                                         std::to_string(from),
                                         "--to",
                                         to,
                                         cls,
                                         "--op",
                                         op};
        for (const std::string& m : more) {
            if (m.find('=') != std::string::npos && m.rfind("--", 0) != 0)
                argv.push_back("--field");
            argv.push_back(m);
        }
        std::string out;
        node.Run(argv, &out);
        return Node::Lines(out);
    }
    std::vector<std::string> Ask30(const std::string& cls, const std::string& op,
                                   const std::vector<std::string>& more) {
        return Nms("0:0:30", cls, op, more);
    }

    // Lines the fleet's APs received with every part of texts.
    std::vector<std::string> AtAps(const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (auto& l : aps.PeerLog("aps")) {
            bool all = Has(l, "\"peer\": \"ap\"");
            for (auto& t : texts)
                all = all && Has(l, t);
            if (all)
                out.push_back(l);
        }
        return out;
    }
    // Waits for count such lines.
    std::vector<std::string> AtApsUntil(const std::vector<std::string>& texts, size_t count,
                                        int ms = 10000) {
        std::vector<std::string> out;
        WaitUntil([&] { return (out = AtAps(texts)).size() >= count; }, ms);
        return out;
    }
    static std::string At(int ap) { return "\"at\": \"3:" + std::to_string(ap) + ":28\""; }
    static std::string Class(int cls) { return "\"ClassType\": " + std::to_string(cls) + ","; }
    static double Time(const std::string& line) {
        return std::atof(line.c_str() + line.find("\"time\": ") + 8);
    }
    // The lines of the controller's peerd from the named daemon with every text.
    std::vector<std::string> AtDaemon(const std::string& peer,
                                      const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (auto& l : node.PeerLog("peerd")) {
            bool all = Has(l, "\"peer\": \"" + peer + "\"");
            for (auto& t : texts)
                all = all && Has(l, t);
            if (all)
                out.push_back(l);
        }
        return out;
    }
};

}  // namespace QuorTest

#endif
