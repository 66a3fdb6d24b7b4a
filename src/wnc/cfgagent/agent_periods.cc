#include "agent_periods.h"

#include <stdlib.h>
#include <time.h>

namespace Quor {

namespace {

// A number of milliseconds from the environment, when it is one within [low, high].
uint32_t Setting(const char* name, long low, long high, uint32_t otherwise) {
    const char* v = getenv(name);
    if (v == nullptr)
        return otherwise;
    char* end = nullptr;
    long ms = strtol(v, &end, 10);
    return end != v && *end == 0 && ms >= low && ms <= high ? static_cast<uint32_t>(ms) : otherwise;
}

AgentPeriods Load() {
    AgentPeriods p{1000, 4, 60, 50, 5, 10 * 1000};
    p.tickMs = Setting("CFGAGENT_TICK_MS", 1, 1000, p.tickMs);
    p.watchdogMs = Setting("CFGAGENT_WATCHDOG_MS", 1, 10000, p.watchdogMs);
    return p;
}

}  // namespace

const AgentPeriods& Periods() {
    static const AgentPeriods periods = Load();
    return periods;
}

uint64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace Quor
