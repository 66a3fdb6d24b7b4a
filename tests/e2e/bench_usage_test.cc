// Every benchmark program answers --help with its usage and runs nothing: the programs of
// Google Benchmark with the library's usage, the others with their own.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo_runner.h"

using namespace QuorTest;

namespace {

TEST(BenchUsage, EveryBenchmarkAnswersHelpWithItsUsageAndRunsNothing) {
    std::vector<std::string> programs;
    DIR* d = opendir((BuildDir() + "/bin").c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "_bench") == 0)
            programs.push_back(name);
    }
    if (d != nullptr)
        closedir(d);
    std::sort(programs.begin(), programs.end());
    ASSERT_FALSE(programs.empty()) << "no benchmark programs in " << BuildDir() << "/bin";
    for (const std::string& p : programs) {
        int status = -1;
        // A program that ran its benchmarks instead would take minutes: the bound ends it.
        std::string out = Shell("timeout 60 '" + BuildDir() + "/bin/" + p + "' --help", &status);
        EXPECT_EQ(status, 0) << p << "\n" << out;
        EXPECT_TRUE(out.find("usage: " + p) != std::string::npos ||
                    out.find("--benchmark_filter") != std::string::npos)
            << p << "\n"
            << out;
        EXPECT_EQ(out.find("target  "), std::string::npos) << p << "\n" << out;
    }
}

}  // namespace
