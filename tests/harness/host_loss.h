// What a client of the kernel host does once the host is gone: it says why, then uses
// (next to) no processor time while it lives on.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "node_fixture.h"

namespace QuorTest {

// CPU time (user and system, all threads) a process has used, in clock ticks.
inline long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)  // state .. cmajflt: fields 3 to 13
        fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return utime + stime;
}

// Once the process has said why, it uses no more than a tenth of a processor over two
// seconds (a process polling a dead socket uses all of one) and lives on.
inline void ExpectIdleAndTold(Node& node, const std::string& name, const std::string& why) {
    pid_t pid = node.Pid(name);
    // A deadline of its own: the output of a process that spins grows by megabytes a second.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string out;
    while ((out = node.Output(name)).find(why) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10 * 1000);
    EXPECT_NE(out.find(why), std::string::npos) << name << ":\n" << out.substr(0, 4000);
    long hz = sysconf(_SC_CLK_TCK);
    long before = CpuTicks(pid);
    usleep(2000 * 1000);
    EXPECT_LT(CpuTicks(pid) - before, hz / 5) << name;
    EXPECT_TRUE(node.Alive(name)) << name;
}

}  // namespace QuorTest
