// The agent's periods, kept in one place.  Every period is a number of ticks; a tick is
// one second unless the environment variable CFGAGENT_TICK_MS (a test aid, 1 to 1000)
// makes it shorter, which shortens every period by the same factor, except the watchdog's:
// a stall of a manager thread is measured in real seconds (a loaded machine stalls a disk
// write for seconds whatever the tick), so its check stays ten seconds apart unless
// CFGAGENT_WATCHDOG_MS (a second test aid, 1 to 10000) sets it.
#ifndef QUOR_WNC_CFGAGENT_AGENT_PERIODS_H
#define QUOR_WNC_CFGAGENT_AGENT_PERIODS_H

#include <stdint.h>

namespace Quor {

struct AgentPeriods {
    uint32_t tickMs;              // one audit tick
    uint32_t cleanupTicks;        // a clean-up pass after more than this many ticks
    uint32_t startPostponeTicks;  // no audit this long after the manager thread started
    uint32_t savedRequestPasses;  // clean-up passes a forwarded request waits for its answer
    uint32_t queueWaitTicks;      // longest wait of a manager thread for new messages
    uint32_t watchdogMs;          // between two watchdog checks, in milliseconds
};

// Read once from the environment, on first use.
const AgentPeriods& Periods();

// Milliseconds of a monotonic clock.
uint64_t MonotonicMs();

}  // namespace Quor

#endif
