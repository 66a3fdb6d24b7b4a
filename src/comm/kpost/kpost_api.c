/* The in-kernel mailbox calls: a handle per mailbox and a message view over the
 * transport's network buffers. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/slab.h>

#include "kpost_internal.h"

#define KPOST_MAILBOX_MAGIC 0x6b706d67u

struct comm_mailbox {
    s16 id;
    void* arg;
    comm_rcv_callback_t rcv;
};

/* The 12 bytes in front of a message's payload. */
struct __attribute__((packed)) kpost_message_hdr {
    struct sk_buff* skb; /* a pointer: 8 bytes here, 4 on the appliance */
    u32 magic;
};

static inline struct kpost_message_hdr* hdr_of(comm_message* message) {
    return (struct kpost_message_hdr*)((char*)message - sizeof(struct kpost_message_hdr));
}

int kpost_message_from_this_node(comm_message* message) {
    /* Every message a mailbox of this node sends is built in a buffer of the mailbox
     * layer; what the transports receive is in the network's buffers. */
    return hdr_of(message)->skb->protocol == KPOST_SKB_TAG;
}

static comm_message* _assemble_skb(struct sk_buff* skb) {
    struct kpost_message_hdr* hdr;
    comm_message* message;
    if (!(skb->data >= skb->head + sizeof(*hdr) + sizeof(size_t))) {
        kpost_qassert_report("skb->data >= skb->head + sizeof (*hdr) + sizeof (size_t)", __FILE__,
                             __LINE__);
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_assemble_skb_header_error);
        return NULL;
    }
    message = (comm_message*)(skb->data - sizeof(u32));
    hdr = hdr_of(message);
    hdr->skb = skb;
    hdr->magic = KPOST_MAILBOX_MAGIC;
    message->len = skb->len;
    if (!(skb->data == (void*)message->payload)) {
        kpost_qassert_report("skb->data == (void*) message->payload", __FILE__, __LINE__);
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_assemble_skb_header_error);
    }
    return message;
}

static int kpost_mailbox_public_rcv(s16 id, s16 node, s16 instance, s16 src, struct sk_buff* skb,
                                    void* arg) {
    comm_mailbox_t* h = (comm_mailbox_t*)arg;
    struct sk_buff* copy = NULL;
    comm_message* message;
    int err;
    if (!h->rcv) {
        kpost_qassert_report("d->rcv", __FILE__, __LINE__);
        return -EINVAL;
    }
    if (skb_shared(skb) || skb_cloned(skb)) {
        copy = skb_copy(skb, GFP_ATOMIC);
        if (!copy)
            return -ENOBUFS;
    }
    message = _assemble_skb(copy ? copy : skb);
    if (!message) {
        if (copy)
            kfree_skb(copy);
        return -ENOBUFS;
    }
    err = h->rcv(h, h->id, node, instance, src, message, h->arg);
    if (copy) {
        if (err)
            kfree_skb(copy); /* the deliverer frees what it handed over */
        else
            kfree_skb(skb); /* the callback keeps the copy */
    }
    (void)id;
    return err;
}

int comm_mailbox_create(comm_mailbox_t** handle, s16 mailbox, comm_rcv_callback_t rcv,
                        comm_error_callback_t error, comm_printstats_callback_t printstats,
                        void* arg) {
    comm_mailbox_t* h;
    int err;
    if (!handle)
        return -EINVAL;
    h = (comm_mailbox_t*)kmalloc(sizeof *h, GFP_ATOMIC);
    if (!h)
        return -ENOMEM;
    h->id = mailbox;
    h->arg = arg;
    h->rcv = rcv;
    err = kpost_mailbox_create(mailbox, kpost_mailbox_public_rcv, error, printstats, h);
    if (err) {
        kfree(h);
        return err;
    }
    *handle = h;
    return 0;
}

int comm_mailbox_close(comm_mailbox_t* handle) {
    int err;
    if (!handle)
        return -ENOENT;
    err = kpost_mailbox_close(handle->id);
    if (err == 0)
        kfree(handle);
    return err;
}

int comm_mailbox_connect(comm_mailbox_t* handle, s16 node, s16 instance, s16 mailbox) {
    return kpost_mailbox_connect(handle->id, node, instance, mailbox);
}

int comm_mailbox_unconnect(comm_mailbox_t* handle) {
    return kpost_mailbox_unconnect(handle->id);
}

int comm_mailbox_getpeername(comm_mailbox_t* handle, s16* node, s16* instance, s16* mailbox) {
    return kpost_mailbox_getpeername(handle->id, node, instance, mailbox);
}

void comm_mailbox_get_local_address(s16* node, s16* instance) {
    if (node)
        *node = g_our_node;
    if (instance)
        *instance = g_our_node_instance;
}

void* comm_mailbox_get_callback_arg(comm_mailbox_t* handle) {
    return handle ? handle->arg : NULL;
}

comm_message* comm_mailbox_message_alloc(u32 len) {
    struct sk_buff* skb = kpost_mailbox_alloc_skb(len, GFP_ATOMIC);
    comm_message* message;
    if (!skb) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_message_alloc_failed);
        return NULL;
    }
    skb_put(skb, len);
    message = _assemble_skb(skb);
    if (!message)
        kfree_skb(skb);
    return message;
}

/* The checks before a message goes back to the transport; 0 when it may. */
static int check_message(comm_message* message, int for_free) {
    struct kpost_message_hdr* hdr = hdr_of(message);
    int bad = 0;
    if (hdr->magic != KPOST_MAILBOX_MAGIC) {
        kpost_qassert_report("hdr->magic == KPOST_MAILBOX_MAGIC", __FILE__, __LINE__);
        return -EINVAL; /* nothing else of it can be trusted */
    }
    if (!(message->len <= hdr->skb->len)) {
        kpost_qassert_report(
            for_free ? "message->len <= hdr->skb->len" : "message->len <= skb->len", __FILE__,
            __LINE__);
        bad = 1;
    }
    if (skb_shared(hdr->skb) || skb_cloned(hdr->skb)) {
        kpost_qassert_report(for_free ? "!skb_shared(hdr->skb) && !skb_cloned(hdr->skb)"
                                      : "!skb_shared(skb) && !skb_cloned(skb)",
                             __FILE__, __LINE__);
        bad = 1;
    }
    return bad ? -EINVAL : 0;
}

void comm_mailbox_message_free(comm_message* message) {
    if (!message)
        return;
    if (check_message(message, 1)) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_message_free_error);
        return; /* a buffer that fails its checks is not released a second time */
    }
    kfree_skb(hdr_of(message)->skb);
}

static int send_message(comm_mailbox_t* handle, int connected, s16 node, s16 instance, s16 mailbox,
                        comm_message* message) {
    struct sk_buff* skb;
    int err;
    if (!handle || !message)
        return -EINVAL;
    if (check_message(message, 0))
        return -EINVAL;
    skb = hdr_of(message)->skb;
    skb_trim(skb, message->len);
    err = connected ? kpost_mailbox_send(handle->id, skb)
                    : kpost_mailbox_sendto(handle->id, node, instance, mailbox, NULL, skb);
    if (err == 0)
        return 0;
    QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_message_send_failed);
    if (_assemble_skb(skb) != message)
        kpost_qassert_report("_assemble_skb(skb) == message", __FILE__, __LINE__);
    return err;
}

int comm_mailbox_sendto(comm_mailbox_t* handle, s16 node, s16 instance, s16 mailbox,
                        comm_message* message) {
    return send_message(handle, 0, node, instance, mailbox, message);
}

int comm_mailbox_send(comm_mailbox_t* handle, comm_message* message) {
    return send_message(handle, 1, 0, 0, 0, message);
}

EXPORT_SYMBOL(comm_mailbox_create);
EXPORT_SYMBOL(comm_mailbox_close);
EXPORT_SYMBOL(comm_mailbox_connect);
EXPORT_SYMBOL(comm_mailbox_unconnect);
EXPORT_SYMBOL(comm_mailbox_getpeername);
EXPORT_SYMBOL(comm_mailbox_get_local_address);
EXPORT_SYMBOL(comm_mailbox_get_callback_arg);
EXPORT_SYMBOL(comm_mailbox_message_alloc);
EXPORT_SYMBOL(comm_mailbox_message_free);
EXPORT_SYMBOL(comm_mailbox_sendto);
EXPORT_SYMBOL(comm_mailbox_send);
