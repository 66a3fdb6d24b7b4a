// What the benchmarks of a running agent share: in setting their node up, rows stored
// before the agent starts, then peerd as the discovery service and the agent itself, with
// this process's mailboxes on the node; and requests kept in flight to it.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/harness/node_fixture.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"

namespace QuorBench {

// Runs fill with the node's database (its /db) open, then commits and closes it; false
// when the folder cannot be entered.
template <class Fill>
bool FillDatabase(QuorTest::Node& node, Fill fill) {
    char old[4096];
    if (getcwd(old, sizeof old) == nullptr || chdir(node.Path("/db").c_str()) != 0)
        return false;
    Nos::instance().Init();
    fill();
    Nos::instance().CommitOrReport();
    Nos::instance().Close();
    if (chdir(old) != 0)
        perror("chdir");
    return true;
}

// peerd playing the discovery service, then the agent (waiting up to ms for its start),
// then this process's mailbox sockets and paths on the node.
inline bool StartAgentOnNode(QuorTest::Node& node, int ms) {
    if (!node.StartPeerd("peerd", "mailbox 38 discovery\n"))
        return false;
    std::string log = node.Path("/opt/quor/var/log/cfgagent.log");
    if (!node.StartDaemon("cfgagent", {QuorTest::BuildDir() + "/bin/cfgagent", node.Path("/db")},
                          [=] {
                              return QuorTest::ReadFile(log).find("CfgAgent Audit Thread PID") !=
                                     std::string::npos;
                          },
                          ms, {"CFGAGENT_TICK_MS=1000"}))
        return false;
    setenv("QUOR_ROOT", node.Path("").c_str(), 1);
    quor_root_reload();
    return true;
}

// Keeps window copies of request in flight from client, each answer sending the next:
// every iteration of state is one answer.  Reply is the client's answer type.
template <class Reply, class Client>
void KeepInFlight(benchmark::State& state, Client& client, const std::string& request, int window) {
    for (int i = 0; i < window; ++i)
        client.SendBytes(request);
    Reply r;
    for (auto _ : state) {
        if (!client.Recv(r, 5000)) {
            state.SkipWithError("an answer is missing");
            return;
        }
        client.SendBytes(request);
    }
    for (int i = 0; i < window; ++i)
        client.Recv(r, 5000);
}

}  // namespace QuorBench
