// The wake-up of a manager thread or of the audit thread: a mutex with a condition
// variable and a posted flag, waited on for a bounded number of milliseconds (the agent's
// ticks may be shorter than a second in tests).
#ifndef QUOR_WNC_CFGAGENT_AGENT_SIGNAL_H
#define QUOR_WNC_CFGAGENT_AGENT_SIGNAL_H

#include <stdint.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "comm/NmsItSignal.h"

namespace Quor {

class AgentSignal {
  public:
    // 0 when signalled (now or since the last wait), NMS_SIGNAL_TIMEOUT when ms passed.
    uint32_t Wait(uint32_t ms) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        bool woken = m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_Posted; });
        m_Posted = false;
        return woken ? 0 : NMS_SIGNAL_TIMEOUT;
    }
    uint32_t Notify() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Posted = true;
        }
        m_Cond.notify_one();
        return 0;
    }

  private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Posted = false;
};

}  // namespace Quor

#endif
