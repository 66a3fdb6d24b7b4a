// Network buffers and their queues.
#include <linux/kernel.h>
#include <linux/skbuff.h>
#include <linux/slab.h>
#include <net/route.h>

#include <atomic>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kLiveMagic = 0x5cb0ffu;
std::atomic<long> g_live{0};
std::atomic<long> g_bad_frees{0};

void CopyHeader(struct sk_buff* n, const struct sk_buff* old) {
    n->dev = old->dev;
    n->dst = dst_clone(old->dst);
    n->priority = old->priority;
    n->stamp = old->stamp;
    memcpy(n->cb, old->cb, sizeof n->cb);
    n->pkt_type = old->pkt_type;
    n->ip_summed = old->ip_summed;
    n->protocol = old->protocol;
    n->csum = old->csum;
#define QUOR_SKB_COPY(type, name) n->name = old->name;
    QUOR_SKB_FIELDS(QUOR_SKB_COPY)
#undef QUOR_SKB_COPY
    memcpy(n->quor_ap_mac, old->quor_ap_mac, sizeof n->quor_ap_mac);
}

}  // namespace

extern "C" {

struct sk_buff* alloc_skb(unsigned int size, int gfp_mask) {
    auto* skb = static_cast<struct sk_buff*>(kmalloc(sizeof(struct sk_buff), gfp_mask));
    if (!skb)
        return nullptr;
    size = (size + 15) & ~15u;
    auto* data =
        static_cast<unsigned char*>(kmalloc(size + sizeof(struct skb_shared_info), gfp_mask));
    if (!data) {
        kfree(skb);
        return nullptr;
    }
    memset(skb, 0, sizeof *skb);
    skb->truesize = size + (unsigned)sizeof(struct sk_buff);
    skb->head = skb->data = skb->tail = data;
    skb->end = data + size;
    atomic_set(&skb->users, 1);
    atomic_set(&skb_shinfo(skb)->dataref, 1);
    skb->quor_magic = kLiveMagic;
    g_live++;
    return skb;
}

struct sk_buff* dev_alloc_skb(unsigned int length) {
    struct sk_buff* skb = alloc_skb(length + 16, GFP_ATOMIC);
    if (skb)
        skb_reserve(skb, 16);
    return skb;
}

void kfree_skb(struct sk_buff* skb) {
    if (!skb)
        return;
    if (skb->quor_magic != kLiveMagic) {
        g_bad_frees++;
        printk(KERN_EMERG "BUG: kfree_skb of a buffer that is not live (%p)\n", (void*)skb);
        return;
    }
    if (atomic_read(&skb->users) != 1 && !atomic_dec_and_test(&skb->users))
        return;
    if (skb->list)
        printk(KERN_WARNING "Warning: kfree_skb passed an skb still on a list\n");
    if (skb->destructor)
        skb->destructor(skb);
    dst_release(skb->dst);
    if (!skb->cloned || atomic_dec_and_test(&skb_shinfo(skb)->dataref))
        kfree(skb->head);
    skb->quor_magic = 0;
    g_live--;
    kfree(skb);
}

struct sk_buff* skb_clone(struct sk_buff* skb, int gfp_mask) {
    auto* n = static_cast<struct sk_buff*>(kmalloc(sizeof(struct sk_buff), gfp_mask));
    if (!n)
        return nullptr;
    memcpy(n, skb, sizeof *n);
    dst_clone(n->dst);
    atomic_inc(&skb_shinfo(skb)->dataref);
    skb->cloned = 1;
    n->cloned = 1;
    n->next = n->prev = nullptr;
    n->list = nullptr;
    n->sk = nullptr;
    n->destructor = nullptr;
    atomic_set(&n->users, 1);
    g_live++;
    return n;
}

struct sk_buff* skb_copy_expand(const struct sk_buff* skb, int newheadroom, int newtailroom,
                                int gfp_mask) {
    struct sk_buff* n = alloc_skb((unsigned)(newheadroom + (int)skb->len + newtailroom), gfp_mask);
    if (!n)
        return nullptr;
    skb_reserve(n, (unsigned)newheadroom);
    memcpy(skb_put(n, skb->len), skb->data, skb->len);
    CopyHeader(n, skb);
    if (skb->nh.raw)
        n->nh.raw = n->data + (skb->nh.raw - skb->data);
    if (skb->h.raw)
        n->h.raw = n->data + (skb->h.raw - skb->data);
    if (skb->mac.raw)
        n->mac.raw = n->data + (skb->mac.raw - skb->data);
    return n;
}

struct sk_buff* skb_copy(const struct sk_buff* skb, int gfp_mask) {
    return skb_copy_expand(skb, (int)skb_headroom(skb), skb_tailroom(skb), gfp_mask);
}

struct sk_buff* skb_realloc_headroom(struct sk_buff* skb, unsigned int headroom) {
    int room = (int)headroom > (int)skb_headroom(skb) ? (int)headroom : (int)skb_headroom(skb);
    return skb_copy_expand(skb, room, skb_tailroom(skb) > 0 ? skb_tailroom(skb) : 0, GFP_ATOMIC);
}

int pskb_expand_head(struct sk_buff* skb, int nhead, int ntail, int gfp_mask) {
    if (atomic_read(&skb->users) != 1 || nhead < 0 || ntail < 0)
        return -EINVAL;
    unsigned old_size = (unsigned)(skb->end - skb->head);
    unsigned size = (old_size + (unsigned)nhead + (unsigned)ntail + 15) & ~15u;
    auto* area =
        static_cast<unsigned char*>(kmalloc(size + sizeof(struct skb_shared_info), gfp_mask));
    if (!area)
        return -ENOMEM;
    memcpy(area + nhead, skb->head, (size_t)(skb->tail - skb->head));
    auto moved = [&](unsigned char* p) { return p ? area + nhead + (p - skb->head) : nullptr; };
    unsigned char *data = moved(skb->data), *tail = moved(skb->tail);
    skb->mac.raw = moved(skb->mac.raw);
    skb->nh.raw = moved(skb->nh.raw);
    skb->h.raw = moved(skb->h.raw);
    if (!skb->cloned || atomic_dec_and_test(&skb_shinfo(skb)->dataref))
        kfree(skb->head);
    skb->head = area;
    skb->data = data;
    skb->tail = tail;
    skb->end = area + size;
    skb->truesize += size - old_size;
    skb->cloned = 0;
    atomic_set(&skb_shinfo(skb)->dataref, 1);
    return 0;
}

void skb_queue_head_init(struct sk_buff_head* list) {
    list->next = list->prev = reinterpret_cast<struct sk_buff*>(list);
    list->qlen = 0;
    spin_lock_init(&list->lock);
}

static void Link(struct sk_buff_head* list, struct sk_buff* skb, struct sk_buff* prev,
                 struct sk_buff* next) {
    skb->next = next;
    skb->prev = prev;
    next->prev = skb;
    prev->next = skb;
    skb->list = list;
    list->qlen++;
}

void skb_queue_head(struct sk_buff_head* list, struct sk_buff* skb) {
    Link(list, skb, reinterpret_cast<struct sk_buff*>(list), list->next);
}

void skb_queue_tail(struct sk_buff_head* list, struct sk_buff* skb) {
    Link(list, skb, list->prev, reinterpret_cast<struct sk_buff*>(list));
}

void skb_unlink(struct sk_buff* skb) {
    struct sk_buff_head* list = skb->list;
    if (!list)
        return;
    skb->next->prev = skb->prev;
    skb->prev->next = skb->next;
    skb->next = skb->prev = nullptr;
    skb->list = nullptr;
    list->qlen--;
}

struct sk_buff* skb_dequeue(struct sk_buff_head* list) {
    struct sk_buff* skb = skb_peek(list);
    if (skb)
        skb_unlink(skb);
    return skb;
}

struct sk_buff* skb_dequeue_tail(struct sk_buff_head* list) {
    struct sk_buff* skb = list->prev;
    if (skb == reinterpret_cast<struct sk_buff*>(list))
        return nullptr;
    skb_unlink(skb);
    return skb;
}

void skb_queue_purge(struct sk_buff_head* list) {
    struct sk_buff* skb;
    while ((skb = skb_dequeue(list)) != nullptr)
        kfree_skb(skb);
}

}  // extern "C"

// /proc/skbuffs: buffers alive and frees of buffers that were not (kernel bugs).
int QuorSkbuffsRead(char* page, char** start, off_t off, int count, int* eof, void*) {
    std::string text = "live " + std::to_string(g_live.load()) + "\nbad_frees " +
                       std::to_string(g_bad_frees.load()) + "\n";
    if ((size_t)off >= text.size()) {
        *eof = 1;
        return 0;
    }
    int n = (int)std::min(text.size() - (size_t)off, (size_t)count);
    memcpy(page, text.data() + off, (size_t)n);
    *start = page;
    *eof = 1;
    return n;
}
