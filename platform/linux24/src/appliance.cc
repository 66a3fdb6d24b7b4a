// The appliance kernel's additions the modules use: the debug level with the network
// message rate limiter, notifier chains with the crash-dump chain, and QTrace.
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/notifier.h>
#include <linux/quor_debugp.h>
#include <linux/quor_qtrace.h>
#include <linux/sched.h>
#include <linux24/khost.h>
#include <net/ip.h>

#include <cstdarg>
#include <cstdio>

extern "C" {

int netdev_quor_debugp_level = 3;
int net_msg_cost = 5 * HZ;
int net_msg_burst = 10 * 5 * HZ;

// A token bucket in jiffies, as the kernel's net_ratelimit keeps it.
int net_ratelimit(void) {
    Quor::Khost::KernelSection k;
    static unsigned long toks = 10 * 5 * HZ;
    static unsigned long last_msg;
    static int missed;
    if (net_msg_cost <= 0)
        return 1;
    unsigned long now = quor_jiffies();
    toks += now - last_msg;
    last_msg = now;
    if (toks > (unsigned long)net_msg_burst)
        toks = (unsigned long)net_msg_burst;
    if (toks >= (unsigned long)net_msg_cost) {
        int lost = missed;
        missed = 0;
        toks -= (unsigned long)net_msg_cost;
        if (lost)
            printk(KERN_WARNING "NET: %d messages suppressed.\n", lost);
        return 1;
    }
    missed++;
    return 0;
}

struct notifier_block* dump_notifier_list;

int notifier_chain_register(struct notifier_block** list, struct notifier_block* n) {
    Quor::Khost::KernelSection k;
    while (*list && (*list)->priority >= n->priority)
        list = &(*list)->next;
    n->next = *list;
    *list = n;
    return 0;
}

int notifier_chain_unregister(struct notifier_block** list, struct notifier_block* n) {
    Quor::Khost::KernelSection k;
    for (; *list; list = &(*list)->next)
        if (*list == n) {
            *list = n->next;
            return 0;
        }
    return -ENOENT;
}

int notifier_call_chain(struct notifier_block** list, unsigned long event, void* data) {
    Quor::Khost::KernelSection k;
    int ret = NOTIFY_DONE;
    for (struct notifier_block* nb = *list; nb;) {
        struct notifier_block* next = nb->next;
        ret = nb->notifier_call(nb, event, data);
        if (ret & NOTIFY_STOP_MASK)
            break;
        nb = next;
    }
    return ret;
}

// The appliance kernel lets the modules fragment what they tunnel, DF or not; a test
// makes it refuse to see what the modules do then.
int quor_force_frag_refuse = 0;

int force_frag(struct sk_buff* skb, unsigned size) {
    (void)skb, (void)size;
    return quor_force_frag_refuse ? -EMSGSIZE : 0;
}

void QTrace(const TraceFlag_t* flag, const char* fmt, ...) {
    if (!flag || !flag->bitValue)
        return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    printk(KERN_INFO "%s: %s", flag->pDescription ? flag->pDescription : "trace", text);
}

}  // extern "C"
