// Manager-thread wake-ups and scoped mutex locks.
#include "comm/NmsItSignal.h"

#include <errno.h>
#include <string.h>
#include <sys/time.h>

#include "quor_debug.h"

namespace Quor {

namespace {
constexpr Error_t kSignalErr = {MODULE_NMS, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 1};
}

NmsItSignal::NmsItSignal() {
    pthread_mutex_init(&m_Mutex, nullptr);
    pthread_cond_init(&m_Cond, nullptr);
}

NmsItSignal::~NmsItSignal() {
    pthread_cond_destroy(&m_Cond);
    pthread_mutex_destroy(&m_Mutex);
}

uint32_t NmsItSignal::WaitOnMessageArrive(uint32_t seconds) {
    pthread_mutex_lock(&m_Mutex);
    uint32_t result = 0;
    if (seconds == 0) {
        int rc = pthread_cond_wait(&m_Cond, &m_Mutex);
        if (rc != 0) {
            QError(&kSignalErr, 0, "Unable to pthread_cond_wait. errno = %d\n", rc);
            result = NMS_SIGNAL_FAILED;
        }
    } else {
        timeval now;
        if (gettimeofday(&now, nullptr) != 0) {
            QError(&kSignalErr, 0, "Unable to retrieve gettimeofday. errno = %s", strerror(errno));
            result = NMS_SIGNAL_FAILED;
        } else {
            timespec until;
            until.tv_sec = now.tv_sec + seconds;
            until.tv_nsec = now.tv_usec * 1000L;
            int rc = pthread_cond_timedwait(&m_Cond, &m_Mutex, &until);
            if (rc == ETIMEDOUT) {
                result = NMS_SIGNAL_TIMEOUT;
            } else if (rc != 0) {
                QError(&kSignalErr, 0, "Unable to pthread_cond_timedwait. retCode = %d\n", rc);
                result = NMS_SIGNAL_FAILED;
            }
        }
    }
    pthread_mutex_unlock(&m_Mutex);
    return result;
}

uint32_t NmsItSignal::NotifyArrivedMessage() {
    pthread_mutex_lock(&m_Mutex);
    int rc = pthread_cond_signal(&m_Cond);
    pthread_mutex_unlock(&m_Mutex);
    if (rc != 0) {
        QError(&kSignalErr, 0, "Unable to pthread_cond_signal. errno = %d\n", rc);
        return NMS_SIGNAL_FAILED;
    }
    return 0;
}

NmsMutexGuard::NmsMutexGuard(pthread_mutex_t* mutex) : m_pMutex(mutex) {
    int rc = pthread_mutex_lock(mutex);
    if (rc != 0) {
        if (rc != EDEADLK)
            QError(&kSignalErr, 0, "Guard is unable to get mutex lock, errno = %d\n", rc);
        m_pMutex = nullptr;
    }
}

NmsMutexGuard::~NmsMutexGuard() {
    if (m_pMutex == nullptr)
        return;
    int rc = pthread_mutex_unlock(m_pMutex);
    if (rc != 0)
        QError(&kSignalErr, 0, "Guard is unable to release mutex lock, errno = %d\n", rc);
}

}  // namespace Quor
