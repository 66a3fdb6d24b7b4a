// A console reporter that also keeps the real time and the counters of every reported run,
// by benchmark name and arguments, so that a benchmark program can print ratios
// of medians and check its targets after its runs.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bench_targets.h"
#include "median.h"

namespace QuorBench {

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    // Coloured only when standard output is a terminal.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) == 1 ? OO_Color : OO_None) {}
    // Gives Google Benchmark the program's arguments (see Args), runs the registered
    // benchmarks into this reporter and shuts the library down.
    void RunAll(int argc, char** argv) {
        Args args(argc, argv);
        benchmark::Initialize(args.argc(), args.argv());
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            std::string name = Key(r.benchmark_name());
            times_[name].push_back(r.GetAdjustedRealTime());
            cpuTimes_[name].push_back(r.GetAdjustedCPUTime());
            for (const auto& [counter, value] : r.counters)
                counters_[name][counter].push_back(value.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median real time of the runs of benchmark name (in its time unit); NaN when it
    // has none.
    double Median(const std::string& name) const { return Mid(Find(times_, name)); }
    // The median CPU time of the runs of benchmark name (the running thread's, in its time
    // unit); NaN when it has none.
    double CpuMedian(const std::string& name) const { return Mid(Find(cpuTimes_, name)); }
    // The median of a counter over the runs of benchmark name; NaN when it has none.
    double Counter(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name);
        return it == counters_.end() ? NAN : Mid(Find(it->second, counter));
    }
    // The values of a counter over the runs of benchmark name, in the order they ran.
    std::vector<double> Counters(const std::string& name, const std::string& counter) const {
        auto it = counters_.find(name);
        return it == counters_.end() ? std::vector<double>{} : Find(it->second, counter);
    }
    size_t Runs(const std::string& name) const { return Find(times_, name).size(); }
    // The real times of the runs of benchmark name, in the order they ran.
    std::vector<double> Times(const std::string& name) const { return Find(times_, name); }
    // The median over the runs of a and b, registered in turn, of run i's real time of a
    // over run i's of b: each ratio is taken on the machine of one moment, so that load
    // changing between rounds cancels out.  NaN when either has none.
    double PairedRatio(const std::string& a, const std::string& b) const {
        return Mid(Ratios(Find(times_, a), Find(times_, b)));
    }
    // The same on the CPU times of the running thread: time the benchmark's thread spent
    // elsewhere (preempted, or yielding the processor to other programs) left out.
    double PairedCpuRatio(const std::string& a, const std::string& b) const {
        return Mid(Ratios(Find(cpuTimes_, a), Find(cpuTimes_, b)));
    }
    // The same for a counter of both.
    double PairedCounterRatio(const std::string& a, const std::string& b,
                              const std::string& counter) const {
        auto ia = counters_.find(a), ib = counters_.find(b);
        if (ia == counters_.end() || ib == counters_.end())
            return NAN;
        return Mid(Ratios(Find(ia->second, counter), Find(ib->second, counter)));
    }

    // The median of values; NaN when there are none.
    static double Mid(std::vector<double> v) { return QuorBench::Median(std::move(v)); }

  private:
    // The name with its arguments ("BM_Fleet/1000") but without its options
    // ("/iterations:5", "/real_time", "/repeats:5").
    static std::string Key(const std::string& full) {
        std::string key = full.substr(0, full.find('/'));
        for (size_t at = full.find('/'); at != std::string::npos;) {
            size_t next = full.find('/', at + 1);
            std::string part =
                full.substr(at + 1, next == std::string::npos ? next : next - at - 1);
            if (!part.empty() && part.find_first_not_of("-0123456789") == std::string::npos)
                key += "/" + part;
            at = next;
        }
        return key;
    }

    template <typename Map>
    static std::vector<double> Find(const Map& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? std::vector<double>{} : it->second;
    }
    static std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> r;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            r.push_back(a[i] / b[i]);
        return r;
    }
    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::vector<double>> cpuTimes_;
    std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
};

}  // namespace QuorBench
