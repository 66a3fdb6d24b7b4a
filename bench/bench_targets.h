// The targets of a benchmark program, checked after its runs. Each check prints one line,
//
//   target  GET round trip: 24100 /s (target >= 20000 /s)  met
//
// ("MISSED" when the figure falls short; the verdict is coloured only on a terminal), and,
// when the environment names a file in QUOR_BENCH_TARGETS, appends it there as one
// tab-separated line (program, target, figure, goal, verdict, margin, note) from which `make bench`
// prints its summary table. A rate target (a unit per second) also shows its margin, the
// figure over the target, so that a thin one is seen:
//
//   target  GET round trip: 24100 /s (target >= 20000 /s, margin 1.21x)  met
// Figures that have no target are reported the same way with the
// verdict "-". A program ends with Targets::ExitCode(): 1 when any target was missed.
//
// Args() gives Google Benchmark its arguments: the program's own, the defaults the program
// wants unless the caller gave those flags, and no colour unless standard output is a
// terminal.
//
// Every benchmark program answers --help (or -h) with its usage before anything of it runs
// (most set up their nodes, fleets and databases in main, before the runs), and ends: a
// program that takes none of Google Benchmark's flags declares its own usage at namespace
// scope with QUOR_BENCH_USAGE(options, what it measures); the others print the library's.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "median.h"

// A program's own usage (weak: most programs have none, and take the library's).
extern "C" {
struct QuorBenchUsage {
    const char* options;  // as the usage line shows them, "[--runs=K]"
    const char* what;     // what the program measures
};
extern const QuorBenchUsage quor_bench_usage __attribute__((weak));
}
#define QUOR_BENCH_USAGE(options, what) \
    extern "C" const QuorBenchUsage quor_bench_usage = {options, what}

namespace QuorBench {

// Run before main (the C library hands a constructor the program's arguments).
__attribute__((constructor)) static void AnswerHelp(int argc, char** argv, char**) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0)
            continue;
        if (&quor_bench_usage != nullptr) {
            const char* name = std::strrchr(argv[0], '/');
            std::printf("usage: %s%s%s\n%s\n", name != nullptr ? name + 1 : argv[0],
                        *quor_bench_usage.options != '\0' ? " " : "", quor_bench_usage.options,
                        quor_bench_usage.what);
            std::exit(0);
        }
        char help[] = "--help";
        char* args[] = {argv[0], help, nullptr};
        int n = 2;
        benchmark::Initialize(&n, args);  // prints the library's usage and ends the program
        std::exit(0);
    }
}

inline bool Terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

// The arguments for benchmark::Initialize (kept alive by the returned vector's strings).
class Args {
  public:
    Args(int argc, char** argv, std::vector<std::string> defaults = {}) {
        for (int i = 0; i < argc; ++i)
            own_.push_back(argv[i]);
        if (!Terminal())
            defaults.push_back("--benchmark_color=false");
        for (const std::string& d : defaults) {
            std::string flag = d.substr(0, d.find('='));
            bool given = false;
            for (int i = 1; i < argc; ++i)
                given = given || std::strncmp(argv[i], flag.c_str(), flag.size()) == 0;
            if (!given)
                own_.push_back(d);
        }
        for (std::string& a : own_)
            ptrs_.push_back(a.data());
        ptrs_.push_back(nullptr);
        argc_ = static_cast<int>(own_.size());
    }
    int* argc() { return &argc_; }
    char** argv() { return ptrs_.data(); }

  private:
    std::vector<std::string> own_;
    std::vector<char*> ptrs_;
    int argc_ = 0;
};

enum class Goal { kAtMost, kAtLeast };

class Targets {
  public:
    explicit Targets(std::string program) : program_(std::move(program)) {}

    // Checks a figure against its target; true when met. A figure that is not a number
    // (nothing was measured) misses.  With the run-to-run spread of the figure's yardstick
    // in the same run (Spread), the figure shows it, "0.52x (yardstick +-4.1%)", and a miss
    // by less than that spread is said to be one, so that a miss by the machine's swings is
    // told from a miss by the code.
    bool Check(const std::string& what, double figure, Goal goal, double limit,
               const std::string& unit = "", double spread = NAN) {
        bool met =
            !std::isnan(figure) && (goal == Goal::kAtMost ? figure <= limit : figure >= limit);
        std::string target =
            std::string(goal == Goal::kAtMost ? "<= " : ">= ") + Number(limit) + Unit(unit);
        std::string margin;
        if (Rate(unit) && !std::isnan(figure) && limit != 0)
            margin = Number(figure / limit) + "x";
        std::string shown = Figure(figure, unit), note;
        if (!std::isnan(spread)) {
            shown += " (yardstick +-" + Number(100 * spread) + "%)";
            if (!met && !std::isnan(figure) && limit != 0 &&
                std::fabs(figure - limit) / std::fabs(limit) <= spread)
                note = "by less than the yardstick's spread";
        }
        Print(what, shown, target, met ? "met" : "MISSED", margin, note);
        missed_ = missed_ || !met;
        return met;
    }

    // The run-to-run spread of a yardstick's runs: half their range over their median
    // (0.05: every run within about 5 % of the median). NaN for fewer than two runs.
    static double Spread(const std::vector<double>& runs) {
        if (runs.size() < 2)
            return NAN;
        auto [low, high] = std::minmax_element(runs.begin(), runs.end());
        double mid = Median(runs);
        return mid == 0 ? NAN : (*high - *low) / 2 / std::fabs(mid);
    }

    // A figure asked for without a target.
    void Report(const std::string& what, double figure, const std::string& unit = "") {
        Print(what, Figure(figure, unit), "", "-");
    }

    // Nothing could be measured for these targets (the program failed before).
    void NotMeasured(const std::string& what) {
        Print(what, "not measured", "", "MISSED");
        missed_ = true;
    }

    int ExitCode() const { return missed_ ? 1 : 0; }

    // A number as the lines show it: whole above 100, else with three significant digits.
    static std::string Number(double v) {
        if (std::isnan(v))
            return "none";
        char buf[64];
        if (std::fabs(v) >= 100 || v == std::floor(v))
            std::snprintf(buf, sizeof buf, "%.0f", v);
        else
            std::snprintf(buf, sizeof buf, "%.3g", v);
        return buf;
    }

  private:
    // A unit per second ("/s", "rows/s").
    static bool Rate(const std::string& unit) {
        return unit.size() >= 2 && unit.compare(unit.size() - 2, 2, "/s") == 0;
    }
    static std::string Figure(double v, const std::string& unit) {
        return std::isnan(v) ? "none" : Number(v) + Unit(unit);
    }
    static std::string Unit(const std::string& unit) {
        return unit.empty() ? "" : (unit[0] == '%' || unit[0] == 'x' ? "" : " ") + unit;
    }

    void Print(const std::string& what, const std::string& figure, const std::string& target,
               const char* verdict, const std::string& margin = "", const std::string& note = "") {
        const char* on = "";
        const char* off = "";
        if (Terminal() && std::strcmp(verdict, "-") != 0) {
            on = std::strcmp(verdict, "met") == 0 ? "\033[32m" : "\033[1;31m";
            off = "\033[0m";
        }
        std::string after = note.empty() ? "" : " " + note;
        if (target.empty())
            std::printf("target  %s: %s  %s%s%s\n", what.c_str(), figure.c_str(), on, verdict, off);
        else
            std::printf("target  %s: %s (target %s%s%s)  %s%s%s%s\n", what.c_str(), figure.c_str(),
                        target.c_str(), margin.empty() ? "" : ", margin ", margin.c_str(), on,
                        verdict, off, after.c_str());
        std::fflush(stdout);
        if (const char* file = std::getenv("QUOR_BENCH_TARGETS")) {
            if (FILE* f = std::fopen(file, "a")) {
                std::fprintf(f, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", program_.c_str(), what.c_str(),
                             figure.c_str(), target.c_str(), verdict, margin.c_str(), note.c_str());
                std::fclose(f);
            }
        }
    }

    std::string program_;
    bool missed_ = false;
};

}  // namespace QuorBench
