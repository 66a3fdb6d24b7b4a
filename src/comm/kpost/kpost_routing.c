/* The route table, the transport table, and routing: where a message for another node
 * goes, and what becomes of a frame that arrives from one. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/netdevice.h>
#include <linux/random.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "kpost_internal.h"

spinlock_t kpost_routing_lock = SPIN_LOCK_UNLOCKED;
struct kpost_transport g_transports[KPOST_TRANSPORTS];
struct kpost_rt_entry** g_rttable;
/* The same entries chained by a hash of the whole address (next_by_address), as many
 * chains as g_rttable has: a controller's thousands of AP routes (node type 3) fall in
 * one chain of g_rttable, which lists them but would make each lookup walk them all. */
static struct kpost_rt_entry** g_rtindex;

static u32 rt_chain(s16 node, s16 instance) {
    u32 h = ((u32)(s32)instance << 12) ^ (u32)(s32)node;
    return h % rt_hash_size;
}

static u32 rt_index_chain(s16 node, s16 instance) {
    u32 h = ((u32)(u16)node * 0x9E3779B1u) ^ ((u32)(u16)instance * 0x85EBCA77u);
    h ^= h >> 15;
    return h % rt_hash_size;
}

struct kpost_rt_entry* kpost_rttable_lookup(s16 node, s16 instance) {
    struct kpost_rt_entry* e;
    if (!g_rtindex)
        return NULL;
    for (e = g_rtindex[rt_index_chain(node, instance)]; e; e = e->next_by_address)
        if (e->node == node && e->instance == instance)
            return e;
    return NULL;
}

static struct kpost_rt_entry* lookup_or_default(s16 node, s16 instance) {
    struct kpost_rt_entry* e = kpost_rttable_lookup(node, instance);
    return e ? e : kpost_rttable_lookup(0, 0);
}

int kpost_rttable_insert(const struct kpost_rt_entry* copy) {
    struct kpost_rt_entry *e = kpost_rttable_lookup(copy->node, copy->instance), **link;
    if (e) {
        struct kpost_rt_entry* next = e->next;
        struct kpost_rt_entry* next_by_address = e->next_by_address;
        *e = *copy;
        e->next = next;
        e->next_by_address = next_by_address;
        return 1;
    }
    e = (struct kpost_rt_entry*)kmalloc(sizeof *e, GFP_ATOMIC);
    if (!e) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_kalloc_failed);
        return -ENOBUFS;
    }
    *e = *copy;
    e->next = NULL;
    for (link = &g_rttable[rt_chain(copy->node, copy->instance)]; *link; link = &(*link)->next)
        ;
    *link = e;
    link = &g_rtindex[rt_index_chain(copy->node, copy->instance)];
    e->next_by_address = *link;
    *link = e;
    return 0;
}

int kpost_routing_rt_add(s16 node, s16 instance, u32 transport, const u8* address, u16 port,
                         const u8* key, u16 key_len) {
    struct kpost_rt_entry e;
    int err = 0;
    (void)key; /* a route always starts without a session key */
    (void)key_len;
    spin_lock_bh(&kpost_routing_lock);
    if (transport >= KPOST_TRANSPORTS || !g_transports[transport].in_use) {
        err = -EPROTONOSUPPORT;
    } else {
        memset(&e, 0, sizeof e);
        e.node = node;
        e.instance = instance;
        memcpy(e.address, address, sizeof e.address);
        e.port = port;
        e.transport = transport;
        if (kpost_rttable_insert(&e) < 0)
            err = -ENOMEM;
    }
    if (err)
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_rt_add_failed);
    spin_unlock_bh(&kpost_routing_lock);
    return err;
}

int kpost_routing_rt_del(s16 node, s16 instance) {
    struct kpost_rt_entry** link;
    spin_lock_bh(&kpost_routing_lock);
    for (link = &g_rttable[rt_chain(node, instance)]; *link; link = &(*link)->next) {
        struct kpost_rt_entry* e = *link;
        if (e->node == node && e->instance == instance) {
            *link = e->next;
            for (link = &g_rtindex[rt_index_chain(node, instance)]; *link != e;
                 link = &(*link)->next_by_address)
                ;
            *link = e->next_by_address;
            kfree(e);
            spin_unlock_bh(&kpost_routing_lock);
            return 0;
        }
    }
    QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_misc_error);
    spin_unlock_bh(&kpost_routing_lock);
    return 0;
}

int kpost_routing_rt_get_key(s16 node, s16 instance, u8* key, u16* key_len) {
    struct kpost_rt_entry* e;
    if (!key || !key_len)
        return -EINVAL;
    spin_lock_bh(&kpost_routing_lock);
    e = kpost_rttable_lookup(node, instance);
    if (!e) {
        struct kpost_source from;
        *key_len = 0;
        spin_unlock_bh(&kpost_routing_lock);
        /* Asked for each enciphered frame of a node without a route. */
        kpost_node_source(node, instance, &from);
        kpost_droplog(KPOST_DROP_NO_KEY, &from,
                      "kpost_routing_rt_getkey: key not found for %d:%d\n", node, instance);
        return -EINVAL;
    }
    *key_len = e->key_len;
    memcpy(key, e->key, e->key_len);
    spin_unlock_bh(&kpost_routing_lock);
    printk("kpost_routing_rt_getkey: key found for %d:%d\n", node, instance);
    return 0;
}

int kpost_routing_rt_get_ipaddr(s16 node, s16 instance, u32* addr) {
    struct kpost_rt_entry* e;
    int err = -EINVAL;
    if (!addr)
        return -EINVAL;
    spin_lock_bh(&kpost_routing_lock);
    e = kpost_rttable_lookup(node, instance);
    if (e && e->transport == KPOST_TRANS_UDP) {
        memcpy(addr, e->address, 4);
        err = 0;
    }
    spin_unlock_bh(&kpost_routing_lock);
    return err;
}

int kpost_routing_rt_set_key(s16 node, s16 instance, const u8* key, u16 key_len) {
    struct kpost_rt_entry* e;
    if (key_len > KPOST_RT_KEY_MAX)
        return -EINVAL;
    spin_lock_bh(&kpost_routing_lock);
    e = kpost_rttable_lookup(node, instance);
    if (!e) {
        spin_unlock_bh(&kpost_routing_lock);
        printk("kpost_routing_rt_allow: key update failed for %d:%d - not found\n", node, instance);
        return -EINVAL;
    }
    /* The cipher always takes 24 bytes: what a shorter key leaves is zero, never the
     * rest of an earlier key. */
    memset(e->key, 0, sizeof e->key);
    memcpy(e->key, key, key_len);
    e->key_len = key_len;
    spin_unlock_bh(&kpost_routing_lock);
    return 0;
}

int kpost_routing_rt_toggle_securecomm(s16 node, s16 instance, u8 on) {
    struct kpost_rt_entry* e;
    spin_lock_bh(&kpost_routing_lock);
    e = kpost_rttable_lookup(node, instance);
    if (!e) {
        spin_unlock_bh(&kpost_routing_lock);
        printk("kpost_routing_rt_toggle_securecomm: switch failed for %d:%d - not found\n", node,
               instance);
        return -EINVAL;
    }
    e->secure = on != 0;
    spin_unlock_bh(&kpost_routing_lock);
    return 0;
}

int kpost_routing_trans_add(u32 number, const char* name, kpost_trans_send_t send,
                            kpost_trans_printaddr_t printaddr, kpost_trans_parseaddr_t parseaddr,
                            kpost_trans_verify_t verify) {
    struct kpost_transport* t;
    if (number >= KPOST_TRANSPORTS)
        return -ENOBUFS;
    spin_lock_bh(&kpost_routing_lock);
    t = &g_transports[number];
    if (t->in_use) {
        spin_unlock_bh(&kpost_routing_lock);
        return -EEXIST;
    }
    memset(t, 0, sizeof *t);
    t->in_use = 1;
    t->number = number;
    strncpy(t->name, name, 10);
    t->send = send;
    t->printaddr = printaddr;
    t->parseaddr = parseaddr;
    t->verify = verify;
    spin_unlock_bh(&kpost_routing_lock);
    return 0;
}

int kpost_routing_trans_del(u32 number) {
    if (number >= KPOST_TRANSPORTS)
        return -ENOBUFS;
    spin_lock_bh(&kpost_routing_lock);
    if (!g_transports[number].in_use) {
        spin_unlock_bh(&kpost_routing_lock);
        return -ENOENT;
    }
    memset(&g_transports[number], 0, sizeof g_transports[number]);
    spin_unlock_bh(&kpost_routing_lock);
    return 0;
}

int kpost_destination_is_local(s16 node, s16 instance) {
    if (node == g_our_node && instance == g_our_node_instance)
        return 1;
    if (node == g_our_lumo_node && instance == g_our_lumo_node_instance)
        return 1;
    if (node == g_our_lumo_node)
        return 0;
    if (g_our_node == 1 && node == 2 && instance == g_our_node_instance)
        return 1;
    if (node == g_our_node && instance == -1)
        return kpost_rttable_lookup(node, -1) ? 0 : 1;
    return 0;
}

int kpost_routing_send(s16 node, s16 instance, struct sk_buff* skb, int encrypt) {
    struct kpost_rt_entry* rt;
    struct comm_network_hdr* nh;
    struct kpost_transport* t;
    int secure, err;
    unsigned pad = 0;

    spin_lock_bh(&kpost_routing_lock);
    rt = lookup_or_default(node, instance);
    if (!rt) {
        spin_unlock_bh(&kpost_routing_lock);
        printk("route entry for %d,%d does not exist\n", node, instance);
        return -ENETDOWN;
    }
    if (encrypt && rt->key_len == 0) {
        spin_unlock_bh(&kpost_routing_lock);
        printk(
            "<6>\nERROR: The recipient is not authenticated - the message can not be "
            "encrypted and will be dropped\n");
        return -ENETDOWN;
    }
    secure = rt->key_len != 0 && (encrypt || rt->secure);
    if (secure) {
        u8 iv[KPOST_SECURE_IV_LEN];
        if (skb_headroom(skb) < KPOST_SECURE_IV_LEN) {
            spin_unlock_bh(&kpost_routing_lock);
            printk("Not enough skb headroom in kpost_routing_send!!!\n");
            return -ENOBUFS;
        }
        pad = (8 - skb->len % 8) % 8;
        if ((unsigned)skb_tailroom(skb) < pad) {
            spin_unlock_bh(&kpost_routing_lock);
            printk("Not enough skb tailroom in kpost_routing_send!!!\n");
            return -ENOBUFS;
        }
        /* Pad bytes are zero rather than stale memory of the buffer. */
        memset(skb_put(skb, pad), 0, pad);
        get_random_bytes(iv, sizeof iv);
        kpost_encrypt(skb->data, skb->len, rt->key, iv, 1);
        memcpy(skb_push(skb, KPOST_SECURE_IV_LEN), iv, sizeof iv);
    }
    if (skb_headroom(skb) < KPOST_NETWORK_HDR_LEN) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_headroom_failed);
        printk("Not enough skb headroom in kpost_routing_send!!!\n");
        if (secure)
            skb_pull(skb, KPOST_SECURE_IV_LEN);
        spin_unlock_bh(&kpost_routing_lock);
        return -ENOBUFS;
    }
    nh = (struct comm_network_hdr*)skb_push(skb, KPOST_NETWORK_HDR_LEN);
    if (node == 4) {
        nh->snode = (s16)htons((u16)g_our_lumo_node);
        nh->sinstance = (s16)htons((u16)g_our_lumo_node_instance);
    } else {
        nh->snode = (s16)htons((u16)g_our_node);
        nh->sinstance = (s16)htons((u16)g_our_node_instance);
    }
    nh->dnode = (s16)htons((u16)node);
    nh->dinstance = (s16)htons((u16)instance);
    nh->flag = secure ? KPOST_FLAG_ENCRYPTED : 0;
    nh->version = 0;

    t = rt->transport < KPOST_TRANSPORTS ? &g_transports[rt->transport] : NULL;
    err = t && t->in_use ? t->send(skb, rt->address, rt->port) : -EPROTONOSUPPORT;
    if (err) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_route_error);
        skb_pull(skb, KPOST_NETWORK_HDR_LEN);
        if (secure)
            skb_pull(skb, KPOST_SECURE_IV_LEN);
        printk("kpost routing err = %d\n", err);
    }
    spin_unlock_bh(&kpost_routing_lock);
    return err;
}

/* The transport a frame arrived on: UDP datagrams are IPv4 buffers. */
static u32 arrival_transport(const struct sk_buff* skb) {
    return skb->protocol == htons(ETH_P_IP) ? KPOST_TRANS_UDP : KPOST_TRANS_ETH;
}

static const char* const transport_names[2] = {"UDP", "Ethernet"};

int kpost_routing_rcv(struct sk_buff* skb, u16 port) {
    struct comm_network_hdr nh;
    struct kpost_rt_entry *src, *rt;
    struct kpost_transport* t;
    struct kpost_source from;
    s16 snode, sinst, dnode, dinst;
    int err;

    /* A frame without a whole routing header has nothing to route by. */
    if (skb->len < KPOST_NETWORK_HDR_LEN) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_bad_headroom);
        return -EINVAL;
    }
    kpost_frame_source(skb, &from);
    memcpy(&nh, skb->data, sizeof nh);
    if (nh.version != 0) {
        kpost_droplog(KPOST_DROP_VERSION, &from, "%s: Wrong version\n", "kpost_routing_rcv");
        return -EINVAL;
    }
    snode = (s16)ntohs((u16)nh.snode);
    sinst = (s16)ntohs((u16)nh.sinstance);
    dnode = (s16)ntohs((u16)nh.dnode);
    dinst = (s16)ntohs((u16)nh.dinstance);
    if ((snode == g_our_node && sinst == g_our_node_instance) ||
        (snode == g_our_lumo_node && sinst == g_our_lumo_node_instance)) {
        g_kpost_stats[1]++;
        kpost_droplog(KPOST_DROP_LOOP, &from, "%s: Routing loop\n", "kpost_routing_rcv");
        return -EDEADLK;
    }

    spin_lock_bh(&kpost_routing_lock);
    src = kpost_rttable_lookup(snode, sinst);
    if (!src) {
        g_kpost_stats[2]++;
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_route_error);
        spin_unlock_bh(&kpost_routing_lock);
        kpost_droplog(KPOST_DROP_UNKNOWN_NODE, &from,
                      "<3>%s@%d: kpost received pkt from unknown node [%d,%d]\n\n",
                      "kpost_routing_rcv", __LINE__, snode, sinst);
        return -EHOSTUNREACH;
    }
    /* Each transport's verify reads its own headers: a frame that came over another
     * transport than its source's route is not from that source, and its bytes read as
     * the other transport's headers must not decide (nor teach the route a port). */
    if (src->transport != arrival_transport(skb)) {
        u32 came = arrival_transport(skb);
        g_kpost_stats[2]++;
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_route_error);
        spin_unlock_bh(&kpost_routing_lock);
        kpost_droplog(KPOST_DROP_TRANSPORT, &from,
                      "<3>%s@%d: kpost dropping packet from [%d,%d] that arrived over %s, not "
                      "its route's transport\n",
                      "kpost_routing_rcv", __LINE__, snode, sinst, transport_names[came]);
        return -EHOSTUNREACH;
    }
    t = src->transport < KPOST_TRANSPORTS ? &g_transports[src->transport] : NULL;
    if (!t || !t->in_use || t->verify(skb, src->address) != 0) {
        g_kpost_stats[2]++;
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_route_error);
        spin_unlock_bh(&kpost_routing_lock);
        kpost_droplog(KPOST_DROP_UNKNOWN_SOURCE, &from,
                      "<3>%s@%d: kpost dropping packet from unknown source\n\n",
                      "kpost_routing_rcv", __LINE__);
        return -EHOSTUNREACH;
    }

    if (kpost_destination_is_local(dnode, dinst)) {
        int decrypted = 0;
        u8 has_key = src->key_len != 0;
        /* A UDP route follows its peer's source port; port 0 is no port to send to (the
         * send path drops what would go there), so it is never learnt. */
        if (port != 0)
            src->port = port;
        if (nh.flag & KPOST_FLAG_ENCRYPTED) {
            u32 body = skb->len - KPOST_NETWORK_HDR_LEN;
            /* Without a key the vector would be delivered as payload; a ciphertext of
             * partial blocks cannot be deciphered. */
            if (!has_key || body < KPOST_SECURE_IV_LEN + 8 ||
                (body - KPOST_SECURE_IV_LEN) % 8 != 0) {
                QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_misc_error);
                spin_unlock_bh(&kpost_routing_lock);
                kpost_droplog(KPOST_DROP_DECRYPT, &from,
                              "<3>%s@%d: kpost dropping encrypted packet from [%d,%d] it cannot "
                              "decrypt\n",
                              "kpost_routing_rcv", __LINE__, snode, sinst);
                return -EINVAL;
            }
            kpost_encrypt(skb->data + KPOST_NETWORK_HDR_LEN + KPOST_SECURE_IV_LEN,
                          body - KPOST_SECURE_IV_LEN, src->key, skb->data + KPOST_NETWORK_HDR_LEN,
                          0);
            decrypted = 1;
        }
        skb_pull(skb, KPOST_NETWORK_HDR_LEN);
        if (decrypted)
            skb_pull(skb, KPOST_SECURE_IV_LEN);
        err = kpost_mailbox_rcv(snode, sinst, skb, has_key);
        spin_unlock_bh(&kpost_routing_lock);
        return err;
    }

    rt = lookup_or_default(dnode, dinst);
    if (!rt) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_route_error);
        g_kpost_stats[0]++;
        spin_unlock_bh(&kpost_routing_lock);
        kpost_droplog(KPOST_DROP_UNROUTABLE, &from,
                      "<3>%s@%d: kpost cannot route pkt to unknown node [%d,%d]\n\n",
                      "kpost_routing_rcv", __LINE__, dnode, dinst);
        return -EHOSTUNREACH;
    }
    t = rt->transport < KPOST_TRANSPORTS ? &g_transports[rt->transport] : NULL;
    if (!t || !t->in_use) {
        spin_unlock_bh(&kpost_routing_lock);
        return -EPROTONOSUPPORT;
    }
    /* Frames carry no hop count: one sent back where it came from could bounce
     * between two forwarders for ever. */
    if (rt->transport == arrival_transport(skb) && t->verify(skb, rt->address) == 0) {
        g_kpost_stats[1]++;
        spin_unlock_bh(&kpost_routing_lock);
        kpost_droplog(KPOST_DROP_LOOP, &from, "%s: Routing loop\n", "kpost_routing_rcv");
        return -EDEADLK;
    }
    err = t->send(skb, rt->address, rt->port);
    spin_unlock_bh(&kpost_routing_lock);
    return err;
}

int kpost_routing_start(void) {
    memset(g_transports, 0, sizeof g_transports);
    if (kpost_routing_proc_init() != 0)
        return -ENOMEM;
    g_rttable = (struct kpost_rt_entry**)kmalloc(rt_hash_size * sizeof *g_rttable, GFP_ATOMIC);
    g_rtindex = (struct kpost_rt_entry**)kmalloc(rt_hash_size * sizeof *g_rtindex, GFP_ATOMIC);
    if (!g_rttable || !g_rtindex) {
        kfree(g_rttable);
        kfree(g_rtindex);
        g_rttable = g_rtindex = NULL;
        kpost_routing_proc_exit();
        return -ENOMEM;
    }
    memset(g_rttable, 0, rt_hash_size * sizeof *g_rttable);
    memset(g_rtindex, 0, rt_hash_size * sizeof *g_rtindex);
    g_our_lumo_node = g_our_lumo_node_instance = 0;
    g_our_simulated = 0;
    g_l3comm_ha_sharedIp = 0;
    return 0;
}

void kpost_routing_stop(void) {
    u32 i;
    kpost_routing_proc_exit();
    if (!g_rttable)
        return;
    spin_lock_bh(&kpost_routing_lock);
    for (i = 0; i < rt_hash_size; i++) {
        while (g_rttable[i]) {
            struct kpost_rt_entry* e = g_rttable[i];
            g_rttable[i] = e->next;
            kfree(e);
        }
    }
    kfree(g_rttable);
    kfree(g_rtindex);
    g_rttable = g_rtindex = NULL;
    spin_unlock_bh(&kpost_routing_lock);
}

EXPORT_SYMBOL(kpost_destination_is_local);
EXPORT_SYMBOL(kpost_routing_send);
EXPORT_SYMBOL(kpost_routing_rt_add);
EXPORT_SYMBOL(kpost_routing_rt_del);
EXPORT_SYMBOL(kpost_rttable_lookup);
EXPORT_SYMBOL(kpost_routing_rt_get_key);
EXPORT_SYMBOL(kpost_routing_rt_get_ipaddr);
