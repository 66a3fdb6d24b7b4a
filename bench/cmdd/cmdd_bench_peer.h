// What the CLI daemon's benchmarks share: one node whose peerd answers the GET-ALLs of the
// groups measured, a timed run of a command per iteration, and the plain request (nmsmsg)
// that fetches the same replies as the yardstick.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../../tests/cmdd/cmdd_fixture.h"

namespace CmddBench {

using Clock = std::chrono::steady_clock;

inline QuorTest::CmddNode* g_Node = nullptr;
inline int g_Pace = -1;  // the pacing peerd's rules were made for

inline bool Peer(const std::string& line) {
    return g_Node->Peer(line).rfind("ok", 0) == 0;
}

// peerd's answers: for each rule ("on MAILBOX CLASS OP"), rows replies of its record, pace ms
// apart (0: back to back).
inline bool Rules(const std::vector<std::pair<const char*, const char*>>& answers, int rows,
                  int pace) {
    if (!Peer("clear"))
        return false;
    std::string delay = pace ? " delay " + std::to_string(pace) + " " : " ";
    for (const auto& [rule, record] : answers) {
        if (!Peer(rule))
            return false;
        for (int i = 0; i < rows; ++i)
            if (!Peer("reply" + delay + record))
                return false;
    }
    g_Pace = pace;
    return true;
}

inline size_t Lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Runs run() once per iteration and times it; the "lines" counter is its output's line
// count. With pace 0 or more, peerd's rules are made first by rules(pace) unless they were
// made for that pacing already.
template <typename Run>
void Timed(benchmark::State& state, int pace, const std::function<bool(int)>& rules, Run run) {
    if (pace >= 0 && g_Pace != pace && !rules(pace)) {
        state.SkipWithError("peerd rules");
        return;
    }
    size_t lines = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::string out = run();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        lines = Lines(out);
    }
    state.counters["lines"] = double(lines);
}

// The yardstick: nmsmsg's GET-ALL of class cls at mailbox, printing every reply.
inline std::string Request(const std::string& mailbox, const std::string& cls) {
    std::string out;
    g_Node->node.Run({QuorTest::BuildDir() + "/bin/nmsmsg", "request", "--from", "44", "--to",
                      "0:0:" + mailbox, cls, "--op", "GET_ALL_REQUEST"},
                     &out);
    return out;
}

}  // namespace CmddBench
