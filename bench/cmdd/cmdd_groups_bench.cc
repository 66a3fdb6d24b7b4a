// The CLI daemon's configuration groups against plain requests, in one run and one node: a
// 1,000-row "auth all" and a 1,000-row "wirelessif all" typed through kivcli -c, each
// beside `nmsmsg request` fetching the same 1,000 replies from the same peerd (replies back
// to back and 1 ms apart); and "ip nameserver add" on a resolver file of 1,000 lines beside
// the same on a file of 3 lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../median_reporter.h"
#include "cmdd_bench_peer.h"

namespace {

using namespace CmddBench;

constexpr int kRows = 1000;
const char kResolver[] = "/opt/quor/var/run/running-db/resolv.conf";

const char kAuth[] =
    "record m_AuthId=someone@example.com m_RadiusSecret=s3cret m_RadiusIp=10.1.1.9 "
    "m_RadiusPort=1812";
const char kRadio[] =
    "record m_IfNodeId=7 m_IfIndex=2 m_IfDescr=radio m_IfOperStatus=1 m_IfChannel=6 "
    "m_IfTxPower=0a0c0e m_IfAntenna=3 m_IfShortPreambleFlag=1";

// peerd's answers: rows auth entries and rows radios on 29, pace ms apart.
bool GroupRules(int pace) {
    return Rules(
        {{"on 29 auth get_all_request", kAuth}, {"on 29 if_802_11_entry get_all_request", kRadio}},
        kRows, pace);
}

template <typename Run>
void Timed(benchmark::State& state, int pace, Run run) {
    CmddBench::Timed(state, pace, GroupRules, run);
}

std::string Kivcli(int level, const std::string& command) {
    return g_Node->Kivcli(level, command);
}

std::string Request(const std::string& cls) {
    return CmddBench::Request("29", cls);
}

void AuthAll(benchmark::State& s) {
    Timed(s, int(s.range(0)), [] { return Kivcli(1, "auth all"); });
}
void AuthRequest(benchmark::State& s) {
    Timed(s, int(s.range(0)), [] { return Request("auth"); });
}
void RadioAll(benchmark::State& s) {
    Timed(s, int(s.range(0)), [] { return Kivcli(1, "wirelessif all"); });
}
void RadioRequest(benchmark::State& s) {
    Timed(s, int(s.range(0)), [] { return Request("if_802_11_entry"); });
}

// A resolver file of lines lines (comments, a domain and name servers), written afresh
// before each timed "ip nameserver add".
void NameserverAdd(benchmark::State& s) {
    int lines = int(s.range(0));
    std::string text = "domain example.com\n";
    for (int i = 1; i < lines; ++i)
        text += i % 2 ? "nameserver 10.1." + std::to_string(i / 256) + "." +
                            std::to_string(i % 256) + "\n"
                      : "# resolver line " + std::to_string(i) + "\n";
    std::string path = g_Node->node.Path(kResolver);
    for (auto _ : s) {
        std::ofstream(path) << text;
        auto start = Clock::now();
        std::string out = Kivcli(2, "ip nameserver add 10.9.9.9");
        s.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!out.empty())
            s.SkipWithError(out.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QUOR_BUILD_DIR") == nullptr)
        setenv("QUOR_BUILD_DIR", QUOR_BENCH_BUILD_DIR, 1);
    QuorBench::Targets targets("cmdd_groups_bench");
    g_Node = new QuorTest::CmddNode;
    if (!g_Node->Start(QuorTest::CmddNode::Mode::Peers)) {
        fprintf(stderr, "cmdd_groups_bench: the node did not start: %s\n",
                g_Node->CmddOutput().c_str());
        targets.NotMeasured("auth all / request");
        delete g_Node;
        return 1;
    }
    std::string dir = g_Node->node.Path("/opt/quor/var/run/running-db");
    if (system(("mkdir -p " + dir).c_str()) != 0) {
        fprintf(stderr, "cmdd_groups_bench: cannot make %s\n", dir.c_str());
        delete g_Node;
        return 1;
    }
    // Each pacing's rules are made once; the kinds alternate within it.
    for (int pace : {0, 1}) {
        for (int i = 0; i < 3; ++i) {
            using Fn = void (*)(benchmark::State&);
            const std::pair<const char*, Fn> kinds[] = {{"AuthAll", AuthAll},
                                                        {"AuthRequest", AuthRequest},
                                                        {"RadioAll", RadioAll},
                                                        {"RadioRequest", RadioRequest}};
            for (const auto& [name, fn] : kinds)
                benchmark::RegisterBenchmark(name, fn)->Arg(pace)->Iterations(1)->UseManualTime();
        }
    }
    for (int i = 0; i < 5; ++i)
        for (int lines : {3, 1000})
            benchmark::RegisterBenchmark("NameserverAdd", NameserverAdd)
                ->Arg(lines)
                ->Iterations(3)
                ->UseManualTime();
    QuorBench::MedianReporter collector;
    collector.RunAll(argc, argv);

    for (int pace : {0, 1}) {
        std::string p = "/" + std::to_string(pace);
        std::string how = pace ? " (replies 1 ms apart)" : " (replies back to back)";
        targets.Check("1000-row auth all / nmsmsg request" + how,
                      collector.Median("AuthAll" + p) / collector.Median("AuthRequest" + p),
                      QuorBench::Goal::kAtMost, 3, "x");
        targets.Check("1000-row wirelessif all / nmsmsg request" + how,
                      collector.Median("RadioAll" + p) / collector.Median("RadioRequest" + p),
                      QuorBench::Goal::kAtMost, 10, "x");
    }
    targets.Check("ip nameserver add, 1000-line / 3-line resolver file",
                  collector.Median("NameserverAdd/1000") / collector.Median("NameserverAdd/3"),
                  QuorBench::Goal::kAtMost, 1.5, "x");
    delete g_Node;
    return targets.ExitCode();
}
