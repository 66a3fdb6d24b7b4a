// The wake-up of a manager thread or of the audit thread: a mutex with a condition
// variable and a posted flag, waited on for a bounded number of milliseconds (the agent's
// ticks may be shorter than a second in tests).
#ifndef QUOR_WNC_CFGAGENT_AGENT_SIGNAL_H
#define QUOR_WNC_CFGAGENT_AGENT_SIGNAL_H

#include <sched.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "comm/NmsItSignal.h"

namespace Quor {

class AgentSignal {
  public:
    // 0 when signalled (now or since the last wait), NMS_SIGNAL_TIMEOUT when ms passed.
    // With spin, the caller first looks for the signal actively for that long, giving
    // the processor up between looks: a thread that serves a stream of requests then
    // takes the next one without a wake-up, which costs more than the request itself.
    uint32_t Wait(uint32_t ms, std::chrono::microseconds spin = std::chrono::microseconds(0)) {
        return Wait(ms, spin, [] { return false; });
    }
    // The same, with take() tried at each look of the spin: it fetches work itself (and
    // posts the signal when it found some), true when it took something, so the next
    // look follows at once.
    template <class Take>
    uint32_t Wait(uint32_t ms, std::chrono::microseconds spin, Take&& take) {
        if (spin.count() > 0) {
            auto until = std::chrono::steady_clock::now() + spin;
            while (!m_Posted.load(std::memory_order_acquire) &&
                   std::chrono::steady_clock::now() < until) {
                if (!take())
                    sched_yield();
            }
        }
        std::unique_lock<std::mutex> lock(m_Mutex);
        bool woken = m_Cond.wait_for(lock, std::chrono::milliseconds(ms),
                                     [&] { return m_Posted.load(std::memory_order_relaxed); });
        m_Posted.store(false, std::memory_order_relaxed);
        return woken ? 0 : NMS_SIGNAL_TIMEOUT;
    }
    uint32_t Notify() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Posted.store(true, std::memory_order_release);
        }
        m_Cond.notify_one();
        return 0;
    }

  private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::atomic<bool> m_Posted{false};  // written under m_Mutex, read without it while spinning
};

}  // namespace Quor

#endif
