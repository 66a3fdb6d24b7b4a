/* The log lines of dropped frames and refused control requests, limited per source and
 * reason as the kernel's net_ratelimit limits network messages: a burst of
 * net_msg_burst / net_msg_cost lines, then one every net_msg_cost jiffies.  Whoever
 * sends frames can otherwise write the log as fast as it sends them, and nothing
 * rotates the log.  The next line a source is let write says how many lines of that
 * reason were held back before it. */
#include <asm/byteorder.h>
#include <linux/if_ether.h>
#include <linux/kernel.h>
#include <linux/quor_debugp.h>
#include <linux/sched.h>
#include <linux/spinlock.h>
#include <linux/string.h>

#include "kpost_internal.h"

#define DROPLOG_SLOTS 64

struct droplog_slot {
    struct kpost_source source;
    unsigned reason;
    int in_use;
    unsigned long toks, last;
    u32 missed;
};

static struct droplog_slot slots[DROPLOG_SLOTS];
/* Every source together: a sender that forges a new source address for each frame
 * gets one shared budget of ten sources' bursts. */
static struct droplog_slot all;
static spinlock_t droplog_lock = SPIN_LOCK_UNLOCKED;

static const char* const reason_names[KPOST_DROP_REASONS] = {
    "wrong version",  "routing loop", "unknown node",    "unknown source", "wrong transport",
    "cannot decrypt", "unroutable",   "control refused", "no key",
};

void kpost_frame_source(const struct sk_buff* skb, struct kpost_source* source) {
    memset(source, 0, sizeof *source);
    if (skb->protocol == htons(ETH_P_IP) && skb->nh.raw) {
        source->transport = KPOST_TRANS_UDP;
        memcpy(source->address, skb->nh.raw + 12, 4); /* the IPv4 source */
    } else if (skb->mac.raw) {
        source->transport = KPOST_TRANS_ETH;
        memcpy(source->address, skb->mac.raw + ETH_ALEN, ETH_ALEN);
    } else {
        source->transport = KPOST_SOURCE_NONE;
    }
}

void kpost_node_source(s16 node, s16 instance, struct kpost_source* source) {
    memset(source, 0, sizeof *source);
    source->transport = KPOST_SOURCE_NODE;
    memcpy(source->address, &node, sizeof node);
    memcpy(source->address + 2, &instance, sizeof instance);
}

static void print_source(char* text, size_t size, const struct kpost_source* s) {
    const u8* a = s->address;
    s16 node, instance;
    switch (s->transport) {
        case KPOST_TRANS_UDP:
            snprintf(text, size, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
            break;
        case KPOST_TRANS_ETH:
            snprintf(text, size, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
                     a[5]);
            break;
        case KPOST_SOURCE_NODE:
            memcpy(&node, a, sizeof node);
            memcpy(&instance, a + 2, sizeof instance);
            snprintf(text, size, "node %d:%d", node, instance);
            break;
        default:
            snprintf(text, size, "an unknown sender");
    }
}

/* One token bucket: 1 when a line may go now. */
static int take(struct droplog_slot* s, unsigned long cost, unsigned long burst) {
    unsigned long now = jiffies;
    s->toks += now - s->last;
    s->last = now;
    if (s->toks > burst)
        s->toks = burst;
    if (s->toks < cost)
        return 0;
    s->toks -= cost;
    return 1;
}

static u32 hash(unsigned reason, const struct kpost_source* s) {
    u32 h = reason * 0x9E3779B1u ^ s->transport;
    unsigned i;
    for (i = 0; i < sizeof s->address; i++)
        h = (h ^ s->address[i]) * 0x01000193u;
    return h % DROPLOG_SLOTS;
}

int kpost_droplog(unsigned reason, const struct kpost_source* source, const char* fmt, ...) {
    unsigned long cost = net_msg_cost > 0 ? (unsigned long)net_msg_cost : 0;
    unsigned long burst = net_msg_burst > 0 ? (unsigned long)net_msg_burst : 0;
    struct droplog_slot* s;
    char from[40];
    va_list ap;
    u32 missed;

    if (reason >= KPOST_DROP_REASONS)
        return 0;
    spin_lock_bh(&droplog_lock);
    s = &slots[hash(reason, source)];
    if (!s->in_use || s->reason != reason || memcmp(&s->source, source, sizeof *source) != 0) {
        /* The slot's former source gives way; what it still had held back is told. */
        if (s->in_use && s->missed) {
            print_source(from, sizeof from, &s->source);
            printk(KERN_WARNING "kpost: %u \"%s\" lines from %s suppressed\n", s->missed,
                   reason_names[s->reason], from);
        }
        memset(s, 0, sizeof *s);
        s->in_use = 1;
        s->reason = reason;
        s->source = *source;
        s->toks = burst;
        s->last = jiffies;
    }
    if (!all.in_use) {
        all.in_use = 1;
        all.toks = burst * 10;
        all.last = jiffies;
    }
    if (cost != 0) {
        int allowed = take(s, cost, burst);
        if (allowed && !take(&all, cost, burst * 10)) {
            s->toks += cost; /* held back by the others: this source keeps its turn */
            allowed = 0;
        }
        if (!allowed) {
            s->missed++;
            spin_unlock_bh(&droplog_lock);
            return 0;
        }
    }
    missed = s->missed;
    s->missed = 0;
    spin_unlock_bh(&droplog_lock);
    if (missed) {
        print_source(from, sizeof from, source);
        printk(KERN_WARNING "kpost: %u \"%s\" lines from %s suppressed\n", missed,
               reason_names[reason], from);
    }
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
    return 1;
}
