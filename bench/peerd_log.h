// What the fleet benchmarks share in timing a phase by peerd's logs: the wall clock, a
// counter of the lines of a growing peerd log, and the median of a phase's runs.
#pragma once

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/harness/node_fixture.h"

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

inline double Median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace QuorBench
