// A console reporter that also keeps the real time of every reported run, by benchmark
// name (without its arguments), so that a benchmark program can print ratios of medians
// after its runs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace QuorBench {

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            times_[name.substr(0, name.find('/'))].push_back(r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median real time of the runs of benchmark name; 0 when it has none.
    double Median(const std::string& name) {
        std::vector<double> v = times_[name];
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }

  private:
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace QuorBench
