/* The table of local mailboxes, local (deferred) and network delivery, the private
 * send path and /proc/quor/kpost/mailboxes. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/net.h>
#include <linux/proc_fs.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "kpost_internal.h"
#include "util/proc_cmd.h"

spinlock_t kpost_dispatch_mailbox_lock = SPIN_LOCK_UNLOCKED;

static struct kpost_mailbox** mailbox_table;
static int mailbox_count;
static struct sk_buff_head kpost_deferred_queue;

/* What a queued local message carries in the buffer's control area. */
struct kpost_local_delivery {
    s16 smailbox;
    s16 dmailbox;
    s16 node;
    s16 instance;
};
#define DELIVERY(skb) ((struct kpost_local_delivery*)(skb)->cb)

static void kpost_mailbox_deferred_rcv(unsigned long data);
static DECLARE_TASKLET(kpost_mailbox_deferred_rcv_tasklet, kpost_mailbox_deferred_rcv, 0);

static u32 chain_of(s16 id) {
    return (u32)(s32)id % mailbox_hash_size;
}

static struct kpost_mailbox* lookup(s16 id) {
    struct kpost_mailbox* m;
    for (m = mailbox_table[chain_of(id)]; m; m = m->next) {
        if (m->id == id)
            return m;
    }
    return NULL;
}

int kpost_mailbox_count(void) {
    return mailbox_count;
}

struct sk_buff* kpost_mailbox_alloc_skb(u32 size, int gfp_mask) {
    struct sk_buff* skb = alloc_skb(size + KPOST_HEADROOM + KPOST_TAILROOM, gfp_mask);
    if (!skb)
        return NULL;
    skb_reserve(skb, KPOST_HEADROOM);
    skb->protocol = KPOST_SKB_TAG;
    return skb;
}

int kpost_mailbox_create(s16 id, kpost_rcv_callback_t rcv, comm_error_callback_t error,
                         comm_printstats_callback_t printstats, void* arg) {
    struct kpost_mailbox *m, **pp;
    if (id == 0)
        return 0;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    if (lookup(id)) {
        spin_unlock_bh(&kpost_dispatch_mailbox_lock);
        return -EADDRINUSE;
    }
    m = (struct kpost_mailbox*)kmalloc(sizeof *m, GFP_ATOMIC);
    if (!m) {
        spin_unlock_bh(&kpost_dispatch_mailbox_lock);
        return -ENOBUFS;
    }
    memset(m, 0, sizeof *m);
    m->id = id;
    m->rcv = rcv;
    m->error = error;
    m->printstats = printstats;
    m->arg = arg;
    for (pp = &mailbox_table[chain_of(id)]; *pp; pp = &(*pp)->next) {
    }
    *pp = m;
    mailbox_count++;
    if (csre)
        csre->mailbox_inserted(m);
    MOD_INC_USE_COUNT;
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return 0;
}

int kpost_mailbox_close(s16 id) {
    struct kpost_mailbox **pp, *m;
    if (id == 0)
        return 0;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    for (pp = &mailbox_table[chain_of(id)]; *pp && (*pp)->id != id; pp = &(*pp)->next) {
    }
    m = *pp;
    if (!m) {
        spin_unlock_bh(&kpost_dispatch_mailbox_lock);
        return -ENOENT;
    }
    *pp = m->next;
    mailbox_count--;
    if (csre)
        csre->mailbox_closed(m);
    kfree(m);
    MOD_DEC_USE_COUNT;
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return 0;
}

int kpost_mailbox_connect(s16 id, s16 node, s16 instance, s16 mailbox) {
    struct kpost_mailbox* m;
    if (id == 0)
        return -EOPNOTSUPP;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    m = lookup(id);
    if (m) {
        m->connected = 1;
        m->peer_node = node;
        m->peer_instance = instance;
        m->peer_mailbox = mailbox;
    }
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return m ? 0 : -ENOENT;
}

int kpost_mailbox_unconnect(s16 id) {
    struct kpost_mailbox* m;
    int err = 0;
    if (id == 0)
        return -EOPNOTSUPP;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    m = lookup(id);
    if (!m)
        err = -ENOENT;
    else if (!m->connected)
        err = -ENOTCONN;
    else {
        m->connected = 0;
        m->peer_node = m->peer_instance = m->peer_mailbox = 0;
    }
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return err;
}

int kpost_mailbox_room(s16 id) {
    struct kpost_mailbox* m;
    int room;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    m = id ? lookup(id) : NULL;
    if (!m)
        room = -ENOENT;
    else if (m->rcv == kpost_socket_rcvcallback)
        room = kpost_socket_room((struct socket*)m->arg);
    else
        room = 0x7fffffff;
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return room;
}

int kpost_mailbox_getpeername(s16 id, s16* node, s16* instance, s16* mailbox) {
    struct kpost_mailbox* m;
    int err = 0;
    if (id == 0)
        return -EOPNOTSUPP;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    m = lookup(id);
    if (!m)
        err = -ENOENT;
    else if (!m->connected)
        err = -ENOTCONN;
    else {
        if (node)
            *node = m->peer_node;
        if (instance)
            *instance = m->peer_instance;
        if (mailbox)
            *mailbox = m->peer_mailbox;
    }
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return err;
}

void* kpost_mailbox_getdata(s16 id) {
    struct kpost_mailbox* m;
    void* arg = NULL;
    if (id == 0)
        return NULL;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    m = lookup(id);
    if (m)
        arg = m->arg;
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return arg;
}

/* The one send path of the module; called with the table lock held. */
static int kpost_priv_send(struct kpost_mailbox* sender, s16 node, s16 instance, s16 mailbox,
                           struct msghdr* msg, struct sk_buff* skb) {
    struct comm_mailbox_hdr* hdr;
    int encrypt, err;
    unsigned long flags;

    if (node == 0)
        node = g_our_node;
    if (instance == 0)
        instance = g_our_node_instance;
    if (sender)
        sender->tx++;
    if (csre)
        return csre->send(sender, node, instance, mailbox, msg, skb);

    if (kpost_destination_is_local(node, instance)) {
        struct kpost_local_delivery* d;
        if (!lookup(mailbox)) {
            if (sender)
                sender->tx_errors++;
            return -ENOENT;
        }
        d = DELIVERY(skb);
        d->smailbox = sender ? sender->id : 0;
        d->dmailbox = mailbox;
        d->node = node;
        d->instance = instance;
        local_irq_save(flags);
        skb_queue_tail(&kpost_deferred_queue, skb);
        local_irq_restore(flags);
        tasklet_hi_schedule(&kpost_mailbox_deferred_rcv_tasklet);
        return 0;
    }

    if (skb_headroom(skb) < KPOST_MAILBOX_HDR_LEN) {
        printk("Not enough skb headroom in kpost_priv_send!!!\n");
        return -ENOBUFS;
    }
    hdr = (struct comm_mailbox_hdr*)skb_push(skb, KPOST_MAILBOX_HDR_LEN);
    hdr->smailbox = htons((u16)(sender ? sender->id : 0));
    hdr->dmailbox = htons((u16)mailbox);
    hdr->protocol = 0;
    hdr->message_id = 0;
    if (mailbox == 0) {
        kfree_skb(skb);
        return 0;
    }
    encrypt = msg && msg->msg_flags == KPOST_MSG_SECURE;
    err = kpost_routing_send(node, instance, skb, encrypt);
    if (err == 0)
        return 0;
    if (sender)
        sender->tx_errors++;
    skb_pull(skb, KPOST_MAILBOX_HDR_LEN);
    return err;
}

int kpost_mailbox_sendto(s16 id, s16 node, s16 instance, s16 mailbox, struct msghdr* msg,
                         struct sk_buff* skb) {
    struct kpost_mailbox* sender = NULL;
    int err;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    if (id != 0) {
        sender = lookup(id);
        if (!sender) {
            spin_unlock_bh(&kpost_dispatch_mailbox_lock);
            return -ENOENT;
        }
    }
    err = kpost_priv_send(sender, node, instance, mailbox, msg, skb);
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return err;
}

int kpost_mailbox_send(s16 id, struct sk_buff* skb) {
    struct kpost_mailbox* sender;
    int err;
    if (id == 0)
        return -EOPNOTSUPP;
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    sender = lookup(id);
    if (!sender)
        err = -ENOENT;
    else if (!sender->connected)
        err = -ENOTCONN;
    else
        err = kpost_priv_send(sender, sender->peer_node, sender->peer_instance,
                              sender->peer_mailbox, NULL, skb);
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return err;
}

/* The high-priority tasklet: every queued local message to its mailbox. */
static void kpost_mailbox_deferred_rcv(unsigned long data) {
    (void)data;
    local_bh_disable();
    for (;;) {
        struct sk_buff* skb;
        struct kpost_mailbox* m;
        struct kpost_local_delivery d;
        unsigned long flags;
        int err;

        local_irq_save(flags);
        skb = skb_dequeue(&kpost_deferred_queue);
        local_irq_restore(flags);
        if (!skb)
            break;
        d = *DELIVERY(skb);
        spin_lock_bh(&kpost_dispatch_mailbox_lock);
        m = lookup(d.dmailbox);
        if (!m) { /* closed since the send */
            spin_unlock_bh(&kpost_dispatch_mailbox_lock);
            kfree_skb(skb);
            continue;
        }
        m->rx++;
        err = m->rcv(d.dmailbox, d.node, d.instance, d.smailbox, skb, m->arg);
        if (err) {
            if (err == -ENOBUFS && net_ratelimit())
                printk(
                    "<7>kpost: msg from mbox %d to mbox %d dropped due to lack of buffer space in "
                    "receiver\n",
                    d.smailbox, d.dmailbox);
            m->rx_errors++;
            kfree_skb(skb);
        }
        spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    }
    local_bh_enable();
}

int kpost_mailbox_rcv(s16 node, s16 instance, struct sk_buff* skb, u8 flag) {
    struct comm_mailbox_hdr hdr;
    struct kpost_mailbox* m;
    s16 smailbox, dmailbox;
    u16 protocol;
    int err;
    (void)flag;

    if (skb->len < KPOST_MAILBOX_HDR_LEN)
        return -EINVAL;
    memcpy(&hdr, skb->data, sizeof hdr);
    skb_pull(skb, KPOST_MAILBOX_HDR_LEN);
    smailbox = (s16)ntohs(hdr.smailbox);
    dmailbox = (s16)ntohs(hdr.dmailbox);
    protocol = ntohs(hdr.protocol);
    if (protocol != 0 && !(csre && protocol >= 1 && protocol <= 4))
        return -EINVAL;

    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    if (dmailbox == 0) {
        spin_unlock_bh(&kpost_dispatch_mailbox_lock);
        kfree_skb(skb);
        return 0;
    }
    m = lookup(dmailbox);
    if (!m) {
        spin_unlock_bh(&kpost_dispatch_mailbox_lock);
        if (g_our_simulated != 0 && dmailbox == g_our_simulated && node == 4) {
            struct comm_mailbox_hdr* back =
                (struct comm_mailbox_hdr*)skb_push(skb, KPOST_MAILBOX_HDR_LEN);
            back->smailbox = hdr.dmailbox;
            back->dmailbox = hdr.smailbox;
            back->protocol = 0;
            back->message_id = hdr.message_id;
            printk("Send simulation message to [%d:%d:%d]\n", 4, instance, smailbox);
            return kpost_routing_send(4, instance, skb, 0);
        }
        return -ENOENT;
    }
    m->rx++;
    if (csre) {
        csre->rcv((struct comm_mailbox_hdr*)(skb->data - KPOST_MAILBOX_HDR_LEN), skb, node,
                  instance, smailbox);
        spin_unlock_bh(&kpost_dispatch_mailbox_lock);
        return 0;
    }
    err = m->rcv(dmailbox, node, instance, smailbox, skb, m->arg);
    if (err)
        m->rx_errors++;
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return err;
}

/* /proc/quor/kpost/mailboxes: the whole text is built under the lock, then the
 * reader's window of it is handed out. */
static int kpost_mailbox_proc_read(char* page, char** start, off_t off, int count, int* eof,
                                   void* data) {
    struct proc_page p;
    u32 i;
    (void)data;
    proc_page_init(&p, page, off, count);
    proc_page_printf(&p,
                     "Address         Stats                                   Info\n"
                     "NodeT NodeI Mbx Rx        RxErr     Tx        TxErr\n"
                     "----- ----- --- --------- --------- --------- --------- "
                     "----------------------------------\n");
    spin_lock_bh(&kpost_dispatch_mailbox_lock);
    for (i = 0; i < mailbox_hash_size && !p.stopped; i++) {
        struct kpost_mailbox* m;
        for (m = mailbox_table[i]; m; m = m->next) {
            char info[100];
            memset(info, 0, sizeof info);
            if (m->printstats)
                m->printstats(m->id, info, sizeof info, m->arg);
            info[sizeof info - 1] = 0;
            proc_page_printf(&p, "%5d %5d %3d %9u %9u %9u %9u %s\n", g_our_node,
                             g_our_node_instance, m->id, m->rx, m->rx_errors, m->tx, m->tx_errors,
                             info);
            if (proc_page_next(&p))
                break;
        }
    }
    spin_unlock_bh(&kpost_dispatch_mailbox_lock);
    return proc_page_done(&p, start, eof);
}

int kpost_mailbox_start(void) {
    if (mailbox_hash_size == 0)
        return -EINVAL;
    mailbox_table =
        (struct kpost_mailbox**)kmalloc(mailbox_hash_size * sizeof *mailbox_table, GFP_ATOMIC);
    if (!mailbox_table)
        return -ENOMEM;
    memset(mailbox_table, 0, mailbox_hash_size * sizeof *mailbox_table);
    mailbox_count = 0;
    create_proc_read_entry("mailboxes", 0444, g_proc_quor_kpost, kpost_mailbox_proc_read, NULL);
    skb_queue_head_init(&kpost_deferred_queue);
    return 0;
}

void kpost_mailbox_stop(void) {
    tasklet_kill(&kpost_mailbox_deferred_rcv_tasklet);
    skb_queue_purge(&kpost_deferred_queue);
    remove_proc_entry("mailboxes", g_proc_quor_kpost);
    kfree(mailbox_table);
    mailbox_table = NULL;
}

EXPORT_SYMBOL(kpost_mailbox_alloc_skb);
EXPORT_SYMBOL(kpost_mailbox_rcv);
