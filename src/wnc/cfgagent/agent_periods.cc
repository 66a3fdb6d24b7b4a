#include "agent_periods.h"

#include <stdlib.h>
#include <time.h>

namespace Quor {

namespace {

AgentPeriods Load() {
    AgentPeriods p{1000, 10, 4, 60, 50, 5};
    if (const char* v = getenv("CFGAGENT_TICK_MS")) {
        char* end = nullptr;
        long ms = strtol(v, &end, 10);
        if (end != v && *end == 0 && ms >= 1 && ms <= 1000)
            p.tickMs = static_cast<uint32_t>(ms);
    }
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
