// The median the benchmarks report: of an even count, the mean of the two middle values.
#ifndef QUOR_BENCH_MEDIAN_H
#define QUOR_BENCH_MEDIAN_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace QuorBench {

// The median of v; NaN when it is empty.
inline double Median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace QuorBench

#endif
