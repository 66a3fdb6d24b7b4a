// What the fleet benchmarks share in timing a phase by peerd's logs: the wall clock, a
// counter of the lines of a growing peerd log, and the median of a phase's runs.
#pragma once

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/harness/node_fixture.h"
#include "median.h"

namespace QuorBench {

inline double WallNow() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

// Counts the JSON lines of a growing peerd log that hold a text, reading each byte once,
// and keeps the logged time of the last one counted.
class LogCounter {
  public:
    LogCounter(QuorTest::Node& n, const std::string& log, std::vector<std::string> texts)
        : path_(n.Path(log)), texts_(std::move(texts)) {}
    // Waits until want lines have appeared since the counter was made (or last skipped);
    // each poll first runs the counter's chore (say, emptying a node's /dev/log).
    bool Wait(size_t want, int ms) {
        return QuorTest::WaitUntil(
            [&] {
                if (chore_)
                    chore_();
                Read();
                return count_ >= want;
            },
            ms);
    }
    void SetChore(std::function<void()> chore) { chore_ = std::move(chore); }
    void Skip() {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        offset_ = in ? static_cast<size_t>(in.tellg()) : 0;
        count_ = 0;
    }
    double last() const { return last_; }

  private:
    void Read() {
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t begin = 0;
        for (size_t end; (end = fresh.find('\n', begin)) != std::string::npos; begin = end + 1) {
            std::string line = fresh.substr(begin, end - begin);
            bool all = std::all_of(texts_.begin(), texts_.end(), [&](const std::string& t) {
                return line.find(t) != std::string::npos;
            });
            if (all) {
                ++count_;
                last_ = std::atof(line.c_str() + std::strlen("{\"time\": "));
            }
        }
        offset_ += begin;
    }

    std::string path_;
    std::vector<std::string> texts_;
    std::function<void()> chore_;
    size_t offset_ = 0, count_ = 0;
    double last_ = 0;
};

// A counter whose waits keep the controller's /dev/log empty: the agent writes syslog lines
// as it takes APs (and upgrades them), and a full socket holds up the thread that writes.
inline LogCounter ControllerCounter(QuorTest::Node& ctl, QuorTest::Node& on, const std::string& log,
                                    std::vector<std::string> texts) {
    LogCounter c(on, log, std::move(texts));
    c.SetChore([&ctl] { ctl.Syslog(); });
    return c;
}

// Switches the controller's automatic AP upgrade off through its CLI mailbox (43, played by
// the controller's peerd "peerd"), so that no AP without the controller's software is
// upgraded while a benchmark runs; false when the change is not answered.
inline bool AutoApUpgradeOff(QuorTest::Node& ctl) {
    LogCounter set =
        ControllerCounter(ctl, ctl, "/var/log/peerd.jsonl", {"\"Operation\": \"SET RESPONSE\""});
    set.Skip();
    ctl.Peer("peerd", "send 43 0:0:29 wnc_vars set_request record m_AutoApUpgrade=0");
    return set.Wait(1, 10000);
}

// Routes APs 1..aps (node type 3) through the controller's transport to the fleet's address;
// false when the routing file cannot be opened or written.
inline bool RouteApsTo(QuorTest::Node& ctl, int aps, const std::string& fleetAddress) {
    int fd = open(ctl.NsPath("/proc/quor/kpost/rt_config").c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    bool ok = true;
    for (int ap = 1; ap <= aps && ok; ++ap) {
        std::string route = "add 3 " + std::to_string(ap) + " 0 " + fleetAddress + "\n";
        ok = write(fd, route.data(), route.size()) == static_cast<ssize_t>(route.size());
    }
    close(fd);
    return ok;
}

// Starts the agent on the controller's /db and waits until the controller's peerd has
// logged the agent's first message to it.
inline bool StartAgentForPeerd(QuorTest::Node& ctl, const std::vector<std::string>& env = {}) {
    return ctl.StartDaemon(
        "cfgagent", {QuorTest::BuildDir() + "/bin/cfgagent", ctl.Path("/db")},
        [&] {
            return QuorTest::ReadFile(ctl.Path("/var/log/peerd.jsonl")).find("ClassType") !=
                   std::string::npos;
        },
        15000, env);
}

// The fleet benchmarks' own options: --aps=N,M,... (the fleet sizes, the first is the
// yardstick) and --runs=K; the others stay in rest for the benchmark library. False (with
// a line on standard error) for a bad size or count.
inline bool ReadFleetArgs(int argc, char** argv, const char* program, std::vector<int>& sizes,
                          int& runs, std::vector<char*>& rest) {
    rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--aps=", 6) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + 6; *p;) {
                sizes.push_back(std::atoi(p));
                p = std::strchr(p, ',');
                p = p ? p + 1 : "";
            }
        } else if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::atoi(argv[i] + 7);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (sizes.empty() || runs < 1 || std::count(sizes.begin(), sizes.end(), 0) != 0) {
        std::fprintf(stderr, "%s: bad --aps or --runs\n", program);
        return false;
    }
    return true;
}

}  // namespace QuorBench
