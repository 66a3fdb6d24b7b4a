/* Wait queues.  A sleeper gives up the processor until woken (or its time-out). */
#ifndef _QUOR_LINUX_WAIT_H
#define _QUOR_LINUX_WAIT_H

#include <linux/types.h>

typedef struct __wait_queue_head {
    unsigned long wakeups; /* bumped by every wake-up */
} wait_queue_head_t;

#define __WAIT_QUEUE_HEAD_INITIALIZER(name) \
    { 0 }
#define DECLARE_WAIT_QUEUE_HEAD(name) wait_queue_head_t name = __WAIT_QUEUE_HEAD_INITIALIZER(name)
#define init_waitqueue_head(q) ((q)->wakeups = 0)

QUOR_KAPI_BEGIN
void __wake_up(wait_queue_head_t* q);
/* Sleeps until q is woken or timeout jiffies pass (timeout < 0: no limit).  Returns
 * the jiffies left (0 on time-out), or -ERESTARTSYS when the sleeper's process went
 * away (its signal). */
long __quor_wait_sleep(wait_queue_head_t* q, long timeout);
int __quor_signal_pending(void);
QUOR_KAPI_END

#define wake_up(q) __wake_up(q)
#define wake_up_interruptible(q) __wake_up(q)
#define wake_up_all(q) __wake_up(q)
#define wake_up_interruptible_all(q) __wake_up(q)

#define wait_event(wq, condition)         \
    do {                                  \
        while (!(condition))              \
            __quor_wait_sleep(&(wq), -1); \
    } while (0)

#define wait_event_interruptible(wq, condition)                                \
    ({                                                                         \
        int __ret = 0;                                                         \
        while (!(condition)) {                                                 \
            if (__quor_signal_pending() || __quor_wait_sleep(&(wq), -1) < 0) { \
                __ret = -ERESTARTSYS;                                          \
                break;                                                         \
            }                                                                  \
        }                                                                      \
        __ret;                                                                 \
    })

#define interruptible_sleep_on_timeout(q, timeout) __quor_wait_sleep((q), (timeout))
#define sleep_on_timeout(q, timeout) __quor_wait_sleep((q), (timeout))
#define interruptible_sleep_on(q) ((void)__quor_wait_sleep((q), -1))
#define sleep_on(q) ((void)__quor_wait_sleep((q), -1))

#ifndef ERESTARTSYS
#define ERESTARTSYS 512
#endif

#endif
