/* Tasklets and the context tests. */
#ifndef _QUOR_LINUX_INTERRUPT_H
#define _QUOR_LINUX_INTERRUPT_H

#include <asm/atomic.h>
#include <linux/spinlock.h>
#include <linux/types.h>

struct tasklet_struct {
    struct tasklet_struct* next;
    unsigned long state;
    atomic_t count;
    void (*func)(unsigned long);
    unsigned long data;
};

#define TASKLET_STATE_SCHED 1

#define DECLARE_TASKLET(name, func, data) \
    struct tasklet_struct name = {0, 0, ATOMIC_INIT(0), func, data}
#define DECLARE_TASKLET_DISABLED(name, func, data) \
    struct tasklet_struct name = {0, 0, ATOMIC_INIT(1), func, data}

QUOR_KAPI_BEGIN
void tasklet_init(struct tasklet_struct* t, void (*func)(unsigned long), unsigned long data);
/* Runs the tasklet once on the softirq thread; scheduling a scheduled tasklet again
 * does nothing.  The high-priority form runs before timers, receive and the others. */
void tasklet_schedule(struct tasklet_struct* t);
void tasklet_hi_schedule(struct tasklet_struct* t);
/* Takes the tasklet off its queue; it is not running afterwards. */
void tasklet_kill(struct tasklet_struct* t);
void tasklet_disable(struct tasklet_struct* t);
void tasklet_enable(struct tasklet_struct* t);

/* Nonzero in softirq (tasklet, timer, receive) context or with bottom halves off. */
int in_interrupt(void);
int in_softirq(void);
int in_irq(void);
QUOR_KAPI_END

#define tasklet_disable_nosync tasklet_disable

#endif
