// The monotonic clock as the benchmarks time their rounds with.
#ifndef QUOR_BENCH_MONOTONIC_CLOCK_H
#define QUOR_BENCH_MONOTONIC_CLOCK_H

#include <time.h>

namespace QuorBench {

// Seconds on the monotonic clock.
inline double NowSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Milliseconds on the monotonic clock.
inline double NowMs() {
    return NowSeconds() * 1e3;
}

}  // namespace QuorBench

#endif
