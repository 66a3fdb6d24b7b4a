/* The AP demultiplexing table: one record per AP, hashed on the AP's MAC into 1,024
 * chains, guarded by ats_demux_lock (always taken with bottom halves off).
 *
 * Beside the chains, which keep the table's order for the listings, an index answers
 * the packet paths' look-ups: open addressing with linear probing on the MAC's 48 bits,
 * never more than a quarter full (so that nearly every look-up finds its key in its home
 * slot, the probing branch staying predictable).  Each slot is one 64-bit word, the MAC's 48 bits
 * and in the top 16 the record's place (plus one; 0 is a free slot) in a dense array of the
 * records' addresses.  A look-up reads one word (rarely its neighbours) of one compact
 * array and one entry of another instead of walking records spread over the heap, so a
 * table of a thousand APs keeps its look-ups within the first-level cache.  The index
 * doubles when an insertion would fill it past a quarter; the array doubles when full. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "clvif_internal.h"

struct ats_demux_interface* ats_demux_hash[ATS_DEMUX_HASH_SIZE];
spinlock_t ats_demux_lock = SPIN_LOCK_UNLOCKED;
balloc_t ats_demux_allocator;

enum {
    ATS_DEMUX_INDEX_MIN = 64,
    ATS_DEMUX_PLACE_SHIFT = 48,
    ATS_DEMUX_MAX_RECORDS = 0xfffe /* places 1..0xffff fit the slot's top 16 bits */
};
#define ATS_DEMUX_KEY_MASK ((1ull << ATS_DEMUX_PLACE_SHIFT) - 1)

static u64* ats_demux_index;                        /* key | (place + 1) << 48, or 0 */
static unsigned ats_demux_index_mask;               /* slots - 1, or 0 before the first insertion */
static struct ats_demux_interface** ats_demux_recs; /* places 0..count-1 */
static unsigned ats_demux_recs_room;
static unsigned ats_demux_count; /* records in the table */

static inline u64 mac_key(const u8* mac) {
    u64 key = 0;
    memcpy(&key, mac, 6);
    return key;
}

static inline unsigned slot_place(u64 slot) {
    return (unsigned)(slot >> ATS_DEMUX_PLACE_SHIFT) - 1;
}

static inline u64 slot_of(u64 key, unsigned place) {
    return key | (u64)(place + 1) << ATS_DEMUX_PLACE_SHIFT;
}

/* The home slot of a key: the high bits of a multiplicative hash. */
static inline unsigned index_home(u64 key) {
    return (unsigned)((key * 0x9e3779b97f4a7c15ull) >> 40) & ats_demux_index_mask;
}

/* The slot holding key, or the free slot where it belongs. */
static u64* index_slot(u64 key) {
    unsigned i = index_home(key);
    while (ats_demux_index[i] && (ats_demux_index[i] & ATS_DEMUX_KEY_MASK) != key)
        i = (i + 1) & ats_demux_index_mask;
    return &ats_demux_index[i];
}

/* Room for one more record: 0, or -ENOMEM (the index and array are left as they were). */
static int index_reserve(void) {
    u64 *old = ats_demux_index, *grown;
    unsigned old_slots = ats_demux_index ? ats_demux_index_mask + 1 : 0, slots, i;
    if (ats_demux_count >= ATS_DEMUX_MAX_RECORDS)
        return -ENOMEM;
    if (ats_demux_count == ats_demux_recs_room) {
        unsigned room = ats_demux_recs_room ? 2 * ats_demux_recs_room : ATS_DEMUX_INDEX_MIN / 2;
        struct ats_demux_interface** recs =
            (struct ats_demux_interface**)kmalloc(room * sizeof *recs, GFP_ATOMIC);
        if (!recs)
            return -ENOMEM;
        if (ats_demux_count)
            memcpy(recs, ats_demux_recs, ats_demux_count * sizeof *recs);
        kfree(ats_demux_recs);
        ats_demux_recs = recs;
        ats_demux_recs_room = room;
    }
    if (4 * (ats_demux_count + 1) <= old_slots)
        return 0;
    slots = old_slots ? 2 * old_slots : ATS_DEMUX_INDEX_MIN;
    grown = (u64*)kmalloc(slots * sizeof *grown, GFP_ATOMIC);
    if (!grown)
        return -ENOMEM;
    memset(grown, 0, slots * sizeof *grown);
    ats_demux_index = grown;
    ats_demux_index_mask = slots - 1;
    for (i = 0; i < old_slots; i++)
        if (old[i])
            *index_slot(old[i] & ATS_DEMUX_KEY_MASK) = old[i];
    kfree(old);
    return 0;
}

/* Takes key out of the index, moving back the slots behind it that probed past it; the
 * last record of the array takes the place it leaves. */
static void index_delete(u64 key) {
    u64* hole = index_slot(key);
    unsigned i = (unsigned)(hole - ats_demux_index), j = i, place, last;
    if (!*hole)
        return;
    place = slot_place(*hole);
    last = ats_demux_count - 1;
    if (place != last) {
        struct ats_demux_interface* moved = ats_demux_recs[last];
        ats_demux_recs[place] = moved;
        *index_slot(mac_key(moved->mac)) = slot_of(mac_key(moved->mac), place);
    }
    for (;;) {
        unsigned home;
        j = (j + 1) & ats_demux_index_mask;
        if (!ats_demux_index[j])
            break;
        home = index_home(ats_demux_index[j] & ATS_DEMUX_KEY_MASK);
        /* Slot j stays when its home lies cyclically in (i, j]. */
        if (i <= j ? (home <= i || home > j) : (home <= i && home > j)) {
            ats_demux_index[i] = ats_demux_index[j];
            i = j;
        }
    }
    ats_demux_index[i] = 0;
}

int clvif_demux_init(void) {
    return balloc_init(&ats_demux_allocator, "clvif", sizeof(struct ats_demux_interface)) ? 0
                                                                                          : -ENOMEM;
}

void clvif_demux_exit(void) {
    balloc_cleanup(&ats_demux_allocator);
    kfree(ats_demux_index);
    ats_demux_index = NULL;
    ats_demux_index_mask = 0;
    kfree(ats_demux_recs);
    ats_demux_recs = NULL;
    ats_demux_recs_room = 0;
    ats_demux_count = 0;
}

/* A record leaves the table with the fragments it was reassembling. */
static void ats_demux_free(struct ats_demux_interface* rec) {
    skb_queue_purge(&rec->frag_queue);
    balloc_free(&ats_demux_allocator, rec);
}

/* Looks at the slots two at a time and picks the one holding the key without branching
 * on which: with the index at most a quarter full a key is nearly always in its home
 * slot or the next, so the only branch taken by a look-up is the well-predicted one. */
struct ats_demux_interface* ats_demux(const u8* mac) {
    u64 key;
    unsigned i;
    if (!ats_demux_index)
        return NULL;
    key = mac_key(mac);
    i = index_home(key);
    for (;;) {
        u64 a = ats_demux_index[i], b = ats_demux_index[(i + 1) & ats_demux_index_mask];
        u64 in_a = -(u64)(((a ^ key) & ATS_DEMUX_KEY_MASK) == 0) & -(u64)(a != 0);
        u64 in_b = -(u64)(((b ^ key) & ATS_DEMUX_KEY_MASK) == 0) & -(u64)(b != 0);
        u64 hit = (a & in_a) | (b & in_b & ~in_a);
        if (hit)
            return ats_demux_recs[slot_place(hit)];
        if (!a || !b)
            return NULL;
        i = (i + 2) & ats_demux_index_mask;
    }
}

int ats_demux_insert(struct ats_demux_interface* rec) {
    struct ats_demux_interface** p = &ats_demux_hash[ats_demux_bucket(rec->mac)];
    for (; *p; p = &(*p)->next) {
        if (memcmp((*p)->mac, rec->mac, 6) == 0) {
            struct ats_demux_interface* old = *p;
            rec->next = old->next;
            *p = rec;
            ats_demux_recs[slot_place(*index_slot(mac_key(rec->mac)))] = rec;
            ats_demux_free(old);
            return 1;
        }
    }
    if (index_reserve() != 0)
        return -ENOMEM;
    rec->next = NULL;
    *p = rec;
    ats_demux_recs[ats_demux_count] = rec;
    *index_slot(mac_key(rec->mac)) = slot_of(mac_key(rec->mac), ats_demux_count);
    ats_demux_count++;
    return 0;
}

void ats_demux_remove(const u8* mac) {
    struct ats_demux_interface** p = &ats_demux_hash[ats_demux_bucket(mac)];
    for (; *p; p = &(*p)->next) {
        if (memcmp((*p)->mac, mac, 6) == 0) {
            struct ats_demux_interface* old = *p;
            *p = old->next;
            index_delete(mac_key(mac));
            ats_demux_count--;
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
    if (result < 0) {
        ats_demux_free(rec);
        return result;
    }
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
    if (ats_demux_index)
        memset(ats_demux_index, 0, (ats_demux_index_mask + 1) * sizeof *ats_demux_index);
    ats_demux_count = 0;
    spin_unlock_bh(&ats_demux_lock);
}
