// Whether a process has work left: the processor time it has used, and a wait until it
// uses none for a while (the work given to a daemon is done), for tests and benchmarks.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace QuorTest {

// The processor time process pid has used so far (all its threads, in clock ticks); -1
// when it cannot be read.
inline long long CpuTicks(pid_t pid) {
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr)
        return -1;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = '\0';
    // After the command name in parentheses: state, then fields 4 to 13, then utime and
    // stime.
    const char* p = strrchr(buf, ')');
    unsigned long long utime = 0, stime = 0;
    if (p == nullptr ||
        sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return static_cast<long long>(utime + stime);
}

// Waits (ms at most) until process pid has used no processor time for quiet_ms: the work
// the stalled clients gave it is done.
inline bool WaitIdle(pid_t pid, int quiet_ms, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    long long last = CpuTicks(pid);
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        long long now = CpuTicks(pid);
        if (now < 0)
            return false;
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >=
                   std::chrono::milliseconds(quiet_ms)) {
            return true;
        }
    }
    return false;
}

}  // namespace QuorTest
