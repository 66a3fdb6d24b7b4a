/* Timers on jiffies (HZ 100), run by the softirq thread. */
#ifndef _QUOR_LINUX_TIMER_H
#define _QUOR_LINUX_TIMER_H

#include <linux/list.h>
#include <linux/types.h>

struct timer_list {
    struct list_head list; /* list.next is not NULL while the timer is pending */
    unsigned long expires;
    unsigned long data;
    void (*function)(unsigned long);
};

QUOR_KAPI_BEGIN
void init_timer(struct timer_list* timer);
void add_timer(struct timer_list* timer);
int del_timer(struct timer_list* timer);
int mod_timer(struct timer_list* timer, unsigned long expires);
QUOR_KAPI_END

#define del_timer_sync(t) del_timer(t)
#define timer_pending(t) ((t)->list.next != 0)

#define time_after(a, b) ((long)(b) - (long)(a) < 0)
#define time_before(a, b) time_after(b, a)
#define time_after_eq(a, b) ((long)(a) - (long)(b) >= 0)
#define time_before_eq(a, b) time_after_eq(b, a)

#endif
