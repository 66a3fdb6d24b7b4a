// The median wall time of a step run again and again, for tests that compare one client's
// answers beside others with the same alone.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace QuorTest {

// The median time in milliseconds of count runs of step, one after the other; 1e9 when a
// run fails (step returns false).
inline double MedianRunMs(int count, const std::function<bool()>& step) {
    std::vector<double> ms;
    for (int i = 0; i < count; i++) {
        auto t0 = std::chrono::steady_clock::now();
        if (!step())
            return 1e9;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace QuorTest
