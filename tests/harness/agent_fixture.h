// A controller node running the configuration agent, with peerd as its discovery service
// and the other mailboxes a test names, and peerd's fleet of APs on a second node behind a
// veth link, reached over UDP routes.
//
//   class MyTest : public QuorTest::AgentTest {
//     protected:
//       void SetUp() override {
//           MakeDirs();                                   // the node and its /db
//           // ... rows put into node.Path("/db") before the agent starts ...
//           StartAgent("mailbox 38 discovery\nmailbox 43 clid\n");
//           StartFleet("10.79.0", 5, 3, "on ap ats_entry get_request\nreply ...\n");
//       }
//   };
//   Peer("discovery add 3 5 ...");                        // peerd's control socket: "ok"
//   Received("clid", "GET RESPONSE", 2);                  // lines of the controller's peerd
//   Received("ap", "CREATE NOTIF", 1, 5000, &aps, "aps"); // lines of the fleet's peerd
//   SqlUntil("select ...", "1|2\n");                      // the agent's database
#ifndef QUOR_TESTS_HARNESS_AGENT_FIXTURE_H
#define QUOR_TESTS_HARNESS_AGENT_FIXTURE_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "node_fixture.h"

namespace QuorTest {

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

class AgentTest : public ::testing::Test {
  protected:
    // The controller node, with the folder of the agent's database.
    // options: the node's kernel modules, when others than the default.
    void MakeDirs(const Node::Options& options = Node::Options()) {
        ASSERT_TRUE(node.Start(options));
        ASSERT_EQ(mkdir(node.Path("/db").c_str(), 0755), 0);
    }

    // peerd ("peerd") with the mailboxes of the script, then the agent; its discovery
    // handshake closes the start-up.
    // env is the agent's environment; binary the agent's program in the build's bin; dbDir
    // the folder of its database under the node's root.
    void StartAgent(const std::string& mailboxes,
                    const std::vector<std::string>& env = {"CFGAGENT_TICK_MS=10"},
                    const std::string& binary = "cfgagent", const std::string& dbDir = "/db") {
        std::istringstream lines(mailboxes);
        std::string word, name;
        int mbx;
        while (lines >> word >> mbx >> name)
            if (word == "mailbox")
                peerNames_[mbx] = name;
        ASSERT_TRUE(node.StartPeerd("peerd", mailboxes));
        std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
        ASSERT_TRUE(node.StartDaemon(
            "cfgagent", {BuildDir() + "/bin/" + binary, node.Path(dbDir)},
            [=] { return ReadFile(log).find("CfgAgent Audit Thread PID") != std::string::npos; },
            15000, env));
        ASSERT_EQ(Received("discovery", "ClassType", 1, 10000).size(), 1u);
    }

    // The second node (node type 3, transport id 5), linked to the controller as
    // <subnet>.1 and <subnet>.2.
    void StartApNode(const std::string& subnet) {
        Node::Options o;
        o.node = 3;
        o.instance = 5;
        ASSERT_TRUE(aps.Start(o));
        ASSERT_TRUE(Node::Connect(node, subnet + ".1/24", aps, subnet + ".2/24"));
    }

    // peerd's fleet ("aps") of count APs from transport id first on the second node,
    // answering as the script says, and the controller's routes to each of them.
    void StartFleet(const std::string& subnet, int first, int count, const std::string& script) {
        StartApNode(subnet);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(aps.StartPeerd("aps", "ap listen " + subnet + ".2:5000\nap add " +
                                              std::to_string(first) + " " + std::to_string(count) +
                                              "\n" + script));
        for (int ap = first; ap < first + count; ++ap)
            Route("add 3 " + std::to_string(ap) + " 0 " + subnet + ".2\n");
    }

    // A command to kpost's route table of the node (default: the controller).
    void Route(const std::string& command, Node* on = nullptr) {
        Node& n = on ? *on : node;
        int fd = open(n.NsPath("/proc/quor/kpost/rt_config").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, command.data(), command.size()), static_cast<ssize_t>(command.size()))
            << command;
        close(fd);
    }

    // Sends a command to the controller's peerd and expects "ok".
    void Peer(const std::string& command) {
        std::string answer = node.Peer("peerd", command);
        ASSERT_EQ(answer.substr(0, 2), "ok") << command << ": " << answer;
    }

    // The name the controller's peerd plays mailbox mbx under (from StartAgent's script).
    std::string PeerName(int mbx) const {
        auto it = peerNames_.find(mbx);
        return it == peerNames_.end() ? "" : it->second;
    }

    // Sends a request of class cls from mailbox `from` (43 unless said) under a fresh
    // transaction id and returns its first count answers with the response operation, waiting
    // at most ms for them.
    std::vector<std::string> AskAll(const std::string& cls, const std::string& op,
                                    const std::string& words, const std::string& answerOp,
                                    size_t count, int from = 43, int ms = 5000) {
        Peer("send " + std::to_string(from) + " 0:0:29 " + cls + " " + op + " transaction " +
             std::to_string(++askTx_) + " " + words);
        return Received(PeerName(from), answerOp, count, ms, nullptr, "peerd",
                        "\"TransactionId\": " + std::to_string(askTx_) + ",");
    }
    std::string Ask(const std::string& cls, const std::string& op, const std::string& fields,
                    const std::string& answerOp, int from = 43, int ms = 5000) {
        auto got = AskAll(cls, op, "record " + fields, answerOp, 1, from, ms);
        return got.empty() ? "" : got[0];
    }

    // One request of nmsmsg to the agent's configuration manager from mailbox from, with
    // the record's fields ("m_Name=value"): its output.
    std::string NmsRequest(const std::string& cls, const std::string& op,
                           const std::vector<std::string>& fields, int from = 44) {
        std::vector<std::string> argv = {BuildDir() + "/bin/nmsmsg",
                                         "request",
                                         "--from",
                                         std::to_string(from),
                                         "--to",
                                         "0:0:29",
                                         cls,
                                         "--op",
                                         op};
        for (const std::string& f : fields) {
            argv.push_back("--field");
            argv.push_back(f);
        }
        std::string out;
        node.Run(argv, &out);
        return out;
    }

    // Lines of a peerd's log (default: the controller's) from peer that carry text and
    // also, waiting up to ms for count of them.
    std::vector<std::string> Received(const std::string& peer, const std::string& text,
                                      size_t count = 1, int ms = 5000, Node* on = nullptr,
                                      const std::string& name = "peerd",
                                      const std::string& also = "") {
        Node& n = on ? *on : node;
        std::vector<std::string> out;
        WaitUntil(
            [&] {
                out.clear();
                for (auto& l : n.PeerLog(name))
                    if (l.find("\"peer\": \"" + peer + "\"") != std::string::npos &&
                        l.find(text) != std::string::npos && l.find(also) != std::string::npos)
                        out.push_back(l);
                return out.size() >= count;
            },
            ms);
        return out;
    }

    // The agent's database, read with the sqlite3 shell (it waits while the agent writes).
    std::string Sql(const std::string& query) {
        std::string command = "sqlite3 -batch -cmd '.timeout 3000' '" +
                              node.Path("/db/quordb.dbs") + "' \"" + query + "\" 2>&1";
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }
    // Waits until the query gives the expected text; the last text it gave.
    std::string SqlUntil(const std::string& query, const std::string& expected, int ms = 5000) {
        std::string got;
        WaitUntil([&] { return (got = Sql(query)) == expected; }, ms);
        return got;
    }

    // The backhaul tree the agent writes.
    std::string TreeFile() {
        return ReadFile(node.Path("/opt/quor/var/run/running-db/WbsTree.txt"));
    }
    // Waits until the tree file reads as expected (the agent writes it once the change's
    // messages are handled, after their answers); the last text read.
    std::string TreeFileUntil(const std::string& expected, int ms = 5000) {
        std::string got;
        WaitUntil([&] { return (got = TreeFile()) == expected; }, ms);
        return got;
    }
    // Waits until the tree file holds the text; whether it came.
    bool TreeFileHas(const std::string& text, int ms = 5000) {
        return WaitUntil([&] { return TreeFile().find(text) != std::string::npos; }, ms);
    }

    // After a failure: the peerds' lines, the agent's output and log, and peerd's output.
    void TearDown() override {
        if (!HasFailure())
            return;
        for (auto& l : node.PeerLog("peerd"))
            std::cerr << "peerd: " << l << "\n";
        for (auto& l : aps.PeerLog("aps"))
            std::cerr << "aps: " << l << "\n";
        // The start of the agent's output and its end, where the reason it stopped (a
        // sanitizer's report, a crash) stands.
        std::string out = ReadFile(node.Path("/var/log/harness/cfgagent.out"));
        if (out.size() > 16000)
            out = out.substr(0, 4000) + "\n[...]\n" + out.substr(out.size() - 12000);
        std::cerr << out;
        std::cerr << "alive " << node.Alive("cfgagent") << "\n"
                  << ReadFile(node.Path("/opt/quor/var/log/cfgagent.log")) << "\n"
                  << ReadFile(node.Path("/var/log/harness/peerd.out")) << "\n";
    }

    Node node;
    Node aps;

  private:
    std::map<int, std::string> peerNames_;
    int askTx_ = 100;
};

}  // namespace QuorTest

#endif
