/* Network buffers: sk_buff with its queues and data operations. */
#ifndef _QUOR_LINUX_SKBUFF_H
#define _QUOR_LINUX_SKBUFF_H

#include <asm/atomic.h>
#include <linux/spinlock.h>
#include <linux/time.h>
#include <linux/types.h>

struct sock;
struct net_device;
struct dst_entry;

struct sk_buff_head {
    struct sk_buff* next; /* the head is a list element itself */
    struct sk_buff* prev;
    u32 qlen;
    spinlock_t lock;
};

/* X(type, name): the appliance kernel's scalar fields of a buffer. */
#define QUOR_SKB_FIELDS(X)      \
    X(u16, qfp_eligible)        \
    X(u16, wireless_origin)     \
    X(u16, quor_flowtag)        \
    X(u16, quor_filter_id)      \
    X(u32, quor_vlan_index_in)  \
    X(u32, quor_vlan_index_out) \
    X(u32, quor_flags)          \
    X(u32, quor_dscp)           \
    X(unsigned long, nfmark)

struct sk_buff {
    struct sk_buff* next;
    struct sk_buff* prev;
    struct sk_buff_head* list;
    struct sock* sk;
    struct timeval stamp;
    struct net_device* dev;
    struct dst_entry* dst; /* output route; the buffer holds a reference */
    void* nfct;            /* connection-tracking reference (none in the host) */
    unsigned int priority; /* transmit class */
    union {
        unsigned char* raw;
    } h;
    union {
        unsigned char* raw;
    } nh;
    union {
        unsigned char* raw;
        struct ethhdr* ethernet;
    } mac;
    char cb[48]; /* control area of the current owner */
    unsigned int len;
    unsigned int data_len;
    unsigned int csum;
    unsigned char cloned;
    unsigned char pkt_type;
    unsigned char ip_summed;
    unsigned short protocol;
    unsigned int truesize;
    atomic_t users;
    unsigned char* head;
    unsigned char* data;
    unsigned char* tail;
    unsigned char* end;
    void (*destructor)(struct sk_buff*);
    /* Fields of the appliance's kernel, copied with the buffer's header. */
#define QUOR_SKB_FIELD(type, name) type name;
    QUOR_SKB_FIELDS(QUOR_SKB_FIELD)
#undef QUOR_SKB_FIELD
    u8 quor_ap_mac[6];       /* the AP a client frame came from or goes to */
    unsigned int quor_magic; /* the kernel host's mark of a live buffer */
};

/* Shared data of a buffer and its clones. */
struct skb_shared_info {
    atomic_t dataref;
};

#define skb_shinfo(skb) ((struct skb_shared_info*)((skb)->end))

QUOR_KAPI_BEGIN
struct sk_buff* alloc_skb(unsigned int size, int gfp_mask);
void kfree_skb(struct sk_buff* skb);
struct sk_buff* skb_clone(struct sk_buff* skb, int gfp_mask);
struct sk_buff* skb_copy(const struct sk_buff* skb, int gfp_mask);
struct sk_buff* skb_copy_expand(const struct sk_buff* skb, int newheadroom, int newtailroom,
                                int gfp_mask);
struct sk_buff* skb_realloc_headroom(struct sk_buff* skb, unsigned int headroom);
/* Moves the data of an unshared buffer to a new area with nhead more bytes of headroom
 * and ntail more of tailroom (the buffer's clones keep the old one): 0, -ENOMEM, or
 * -EINVAL for a shared buffer or negative room. */
int pskb_expand_head(struct sk_buff* skb, int nhead, int ntail, int gfp_mask);
struct sk_buff* dev_alloc_skb(unsigned int length);

void skb_queue_head_init(struct sk_buff_head* list);
void skb_queue_head(struct sk_buff_head* list, struct sk_buff* skb);
void skb_queue_tail(struct sk_buff_head* list, struct sk_buff* skb);
struct sk_buff* skb_dequeue(struct sk_buff_head* list);
struct sk_buff* skb_dequeue_tail(struct sk_buff_head* list);
void skb_unlink(struct sk_buff* skb);
void skb_queue_purge(struct sk_buff_head* list);
QUOR_KAPI_END

#define dev_kfree_skb(skb) kfree_skb(skb)
#define dev_kfree_skb_any(skb) kfree_skb(skb)
#define dev_kfree_skb_irq(skb) kfree_skb(skb)
#define __skb_queue_tail skb_queue_tail
#define __skb_queue_head skb_queue_head
#define __skb_dequeue skb_dequeue
#define __skb_queue_purge skb_queue_purge

static inline int skb_queue_empty(const struct sk_buff_head* list) {
    return list->next == (const struct sk_buff*)list;
}
static inline u32 skb_queue_len(const struct sk_buff_head* list) {
    return list->qlen;
}
static inline struct sk_buff* skb_peek(struct sk_buff_head* list) {
    struct sk_buff* skb = list->next;
    return skb == (struct sk_buff*)list ? 0 : skb;
}
static inline struct sk_buff* skb_get(struct sk_buff* skb) {
    atomic_inc(&skb->users);
    return skb;
}
static inline int skb_shared(const struct sk_buff* skb) {
    return atomic_read(&skb->users) != 1;
}
static inline int skb_cloned(const struct sk_buff* skb) {
    return skb->cloned && atomic_read(&skb_shinfo(skb)->dataref) != 1;
}
static inline unsigned int skb_headroom(const struct sk_buff* skb) {
    return (unsigned int)(skb->data - skb->head);
}
static inline int skb_tailroom(const struct sk_buff* skb) {
    return (int)(skb->end - skb->tail);
}
static inline void skb_reserve(struct sk_buff* skb, unsigned int len) {
    skb->data += len;
    skb->tail += len;
}
static inline unsigned char* skb_put(struct sk_buff* skb, unsigned int len) {
    unsigned char* tmp = skb->tail;
    skb->tail += len;
    skb->len += len;
    if (skb->tail > skb->end)
        __builtin_trap(); /* skb_over_panic */
    return tmp;
}
static inline unsigned char* skb_push(struct sk_buff* skb, unsigned int len) {
    skb->data -= len;
    skb->len += len;
    if (skb->data < skb->head)
        __builtin_trap(); /* skb_under_panic */
    return skb->data;
}
static inline unsigned char* __skb_pull(struct sk_buff* skb, unsigned int len) {
    skb->len -= len;
    return skb->data += len;
}
static inline unsigned char* skb_pull(struct sk_buff* skb, unsigned int len) {
    if (len > skb->len)
        return 0;
    return __skb_pull(skb, len);
}
static inline void skb_trim(struct sk_buff* skb, unsigned int len) {
    if (skb->len > len) {
        skb->len = len;
        skb->tail = skb->data + len;
    }
}
#define __skb_trim skb_trim
static inline int skb_is_nonlinear(const struct sk_buff* skb) {
    return skb->data_len != 0;
}
static inline unsigned int skb_headlen(const struct sk_buff* skb) {
    return skb->len - skb->data_len;
}
static inline void skb_orphan(struct sk_buff* skb) {
    if (skb->destructor)
        skb->destructor(skb);
    skb->destructor = 0;
    skb->sk = 0;
}

#endif
