// A wake-up between a receive callback and a manager thread (a mutex with a condition
// variable: a signal given while nobody waits is lost), and a scoped mutex lock.
#ifndef QUOR_COMM_NMSITSIGNAL_H
#define QUOR_COMM_NMSITSIGNAL_H

#include <pthread.h>
#include <stdint.h>

namespace Quor {

// Results of the wait.
constexpr uint32_t NMS_SIGNAL_TIMEOUT = 0xFFF5000C;
constexpr uint32_t NMS_SIGNAL_FAILED = 0xFFF50004;

class NmsItSignal {
  public:
    NmsItSignal();
    ~NmsItSignal();
    NmsItSignal(const NmsItSignal&) = delete;
    NmsItSignal& operator=(const NmsItSignal&) = delete;

    // Waits for a signal, without limit when seconds is 0: 0 when signalled,
    // NMS_SIGNAL_TIMEOUT when the time passed, NMS_SIGNAL_FAILED when the wait failed.
    uint32_t WaitOnMessageArrive(uint32_t seconds);
    // Wakes one waiter: 0, or NMS_SIGNAL_FAILED.
    uint32_t NotifyArrivedMessage();

  private:
    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Cond;
};

// Holds the mutex for the guard's lifetime (nothing, when it could not be locked).
class NmsMutexGuard {
  public:
    explicit NmsMutexGuard(pthread_mutex_t* mutex);
    ~NmsMutexGuard();
    NmsMutexGuard(const NmsMutexGuard&) = delete;
    NmsMutexGuard& operator=(const NmsMutexGuard&) = delete;

  private:
    pthread_mutex_t* m_pMutex;  // null when the guard holds nothing
};

}  // namespace Quor

#endif
