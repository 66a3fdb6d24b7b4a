/* The AP demultiplexing table: one record per AP, hashed on the AP's MAC into 1,024
 * chains, guarded by ats_demux_lock (always taken with bottom halves off). */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/string.h>

#include "clvif_internal.h"

struct ats_demux_interface* ats_demux_hash[ATS_DEMUX_HASH_SIZE];
spinlock_t ats_demux_lock = SPIN_LOCK_UNLOCKED;
balloc_t ats_demux_allocator;

int clvif_demux_init(void) {
    return balloc_init(&ats_demux_allocator, "clvif", sizeof(struct ats_demux_interface)) ? 0
                                                                                          : -ENOMEM;
}

void clvif_demux_exit(void) {
    balloc_cleanup(&ats_demux_allocator);
}

/* A record leaves the table with the fragments it was reassembling. */
static void ats_demux_free(struct ats_demux_interface* rec) {
    skb_queue_purge(&rec->frag_queue);
    balloc_free(&ats_demux_allocator, rec);
}

struct ats_demux_interface* ats_demux(const u8* mac) {
    struct ats_demux_interface* rec = ats_demux_hash[ats_demux_bucket(mac)];
    while (rec && memcmp(rec->mac, mac, 6) != 0)
        rec = rec->next;
    return rec;
}

int ats_demux_insert(struct ats_demux_interface* rec) {
    struct ats_demux_interface** p = &ats_demux_hash[ats_demux_bucket(rec->mac)];
    for (; *p; p = &(*p)->next) {
        if (memcmp((*p)->mac, rec->mac, 6) == 0) {
            struct ats_demux_interface* old = *p;
            rec->next = old->next;
            *p = rec;
            ats_demux_free(old);
            return 1;
        }
    }
    rec->next = NULL;
    *p = rec;
    return 0;
}

void ats_demux_remove(const u8* mac) {
    struct ats_demux_interface** p = &ats_demux_hash[ats_demux_bucket(mac)];
    for (; *p; p = &(*p)->next) {
        if (memcmp((*p)->mac, mac, 6) == 0) {
            struct ats_demux_interface* old = *p;
            *p = old->next;
            ats_demux_free(old);
            return;
        }
    }
}

int clvif_register_interface(u16 node_id, const u8* mac, const u8* ifmac, u16 flags, u32 mode) {
    struct ats_demux_interface* rec;
    int result;
    spin_lock_bh(&ats_demux_lock);
    rec = ats_demux(mac);
    spin_unlock_bh(&ats_demux_lock);
    if (rec)
        return 0;
    rec = (struct ats_demux_interface*)balloc_malloc(&ats_demux_allocator);
    if (!rec)
        return -ENOMEM;
    memset(rec, 0, sizeof *rec);
    rec->node_id = node_id;
    memcpy(rec->mac, mac, 6);
    memcpy(rec->ifmac, ifmac, 6);
    rec->flags = flags;
    rec->ats_mode = mode;
    skb_queue_head_init(&rec->frag_queue);
    spin_lock_bh(&ats_demux_lock);
    result = ats_demux_insert(rec);
    spin_unlock_bh(&ats_demux_lock);
    QUOR_DEBUGP(7,
                "clvif: ATS %02x:%02x:%02x:%02x:%02x:%02x if-mac: %02x:%02x:%02x:%02x:%02x:%02x "
                "secure 0x%x mode %d registered.\n\n",
                mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], ifmac[0], ifmac[1], ifmac[2],
                ifmac[3], ifmac[4], ifmac[5], flags, (int)mode);
    return result;
}

int clvif_update_interface(const u8* mac, u32 ipaddr, u16 port) {
    struct ats_demux_interface* rec;
    const u8* a = (const u8*)&ipaddr;
    spin_lock_bh(&ats_demux_lock);
    rec = ats_demux(mac);
    if (rec) {
        rec->ipaddr = ipaddr;
        rec->port = port;
    }
    spin_unlock_bh(&ats_demux_lock);
    if (!rec)
        return -1;
    QUOR_DEBUGP(7, "clvif: ATS %02x:%02x:%02x:%02x:%02x:%02x %d.%d.%d.%d port %d updated.\n\n",
                mac[0], mac[1], mac[2], mac[3], mac[4], mac[5], a[0], a[1], a[2], a[3], port);
    return 0;
}

int clvif_unregister_interface(const u8* mac) {
    spin_lock_bh(&ats_demux_lock);
    if (!ats_demux(mac)) {
        spin_unlock_bh(&ats_demux_lock);
        return -ENOTSOCK;
    }
    ats_demux_remove(mac);
    spin_unlock_bh(&ats_demux_lock);
    QUOR_DEBUGP(7, "clvif: ATS %02x:%02x:%02x:%02x:%02x:%02x deregistered.\n\n", mac[0], mac[1],
                mac[2], mac[3], mac[4], mac[5]);
    return 0;
}

void clvif_flush(void) {
    unsigned i;
    spin_lock_bh(&ats_demux_lock);
    for (i = 0; i < ATS_DEMUX_HASH_SIZE; i++) {
        while (ats_demux_hash[i]) {
            struct ats_demux_interface* rec = ats_demux_hash[i];
            ats_demux_hash[i] = rec->next;
            ats_demux_free(rec);
        }
    }
    spin_unlock_bh(&ats_demux_lock);
}
