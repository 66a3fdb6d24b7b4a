/* Mailbox sockets of address family 30: a socket bound to a mailbox id is that
 * mailbox for a process. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/net.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/uio.h>
#include <net/sock.h>

#include "kpost_internal.h"

#define KPOST_ADDR_LEN ((int)sizeof(struct sockaddr_quor_kpost))
#define KPOST_RECORD_LEN 16

/* Per-socket record. */
struct kpost_sock {
    int bound;
    s16 mailbox;
    char name[16];
};
#define KSK(sk) ((struct kpost_sock*)(sk)->user_data)

static struct proto_ops kpost_proto_ops;

int kpost_socket_rcvcallback(s16 id, s16 node, s16 instance, s16 src, struct sk_buff* skb,
                             void* arg) {
    struct socket* sock = (struct socket*)arg;
    struct sock* sk = sock->sk;
    struct sockaddr_quor_kpost rec;
    (void)id;

    if (atomic_read(&sk->rmem_alloc) + (int)skb->truesize >= sk->rcvbuf) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_memory_error);
        return -ENOBUFS;
    }
    if (sk->filter && sk_filter(skb, sk->filter))
        return -EPERM;
    if (skb_headroom(skb) < KPOST_RECORD_LEN) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_headroom_failed);
        printk("headroom too short in kpost_socket_rcvcallback!!! %d < %d\n", skb_headlen(skb),
               KPOST_RECORD_LEN);
        return -ENOBUFS;
    }
    memset(&rec, 0, sizeof rec);
    rec.smk_family = AF_QUOR_KPOST;
    rec.smk_node = node;
    rec.smk_node_instance = instance;
    rec.smk_mailbox = src;
    /* The payload need not be aligned: copy the record in. */
    memcpy(skb_push(skb, KPOST_RECORD_LEN), &rec, KPOST_RECORD_LEN);
    skb_set_owner_r(skb, sk);
    skb_queue_tail(&sk->receive_queue, skb);
    if (!sk->dead)
        sk->data_ready(sk, (int)skb->len);
    return 0;
}

int kpost_socket_room(struct socket* sock) {
    struct sock* sk = sock->sk;
    int left = sk->rcvbuf - atomic_read(&sk->rmem_alloc);
    return left > 0 ? left : 0;
}

static void kpost_socket_printstats(s16 id, char* text, int size, void* arg) {
    struct socket* sock = (struct socket*)arg;
    (void)id;
    snprintf(text, (size_t)size, "socket readqlen: %u name: %s",
             (unsigned)atomic_read(&sock->sk->rmem_alloc), KSK(sock->sk)->name);
}

static int kpost_socket_create(struct socket* sock, int protocol) {
    struct sock* sk;
    struct kpost_sock* ks;
    sock->state = SS_UNCONNECTED;
    if (sock->type != SOCK_DGRAM)
        return -ESOCKTNOSUPPORT;
    if (protocol != 0)
        return -EPROTONOSUPPORT;
    sk = sk_alloc(PF_QUOR_KPOST, GFP_KERNEL, 1);
    if (!sk) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_memory_error);
        return -ENOMEM;
    }
    sock_init_data(sock, sk);
    sk->rcvbuf = KPOST_SOCKET_RCVBUF;
    ks = (struct kpost_sock*)kmalloc(sizeof *ks, GFP_KERNEL);
    if (!ks) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_memory_error);
        sk_free(sk);
        sock->sk = NULL;
        return -ENOMEM;
    }
    memset(ks, 0, sizeof *ks);
    snprintf(ks->name, sizeof ks->name, "%s", current->comm);
    sk->user_data = ks;
    sock->ops = &kpost_proto_ops;
    MOD_INC_USE_COUNT;
    return 0;
}

static int kpost_socket_release(struct socket* sock) {
    struct sock* sk = sock->sk;
    struct kpost_sock* ks;
    if (!sk)
        return 0;
    ks = KSK(sk);
    if (ks->bound)
        kpost_mailbox_close(ks->mailbox);
    skb_queue_purge(&sk->receive_queue);
    KPOST_QASSERT(atomic_read(&SK_RMEM_ALLOC(sk)) == 0);
    KPOST_QASSERT(atomic_read(&SK_WMEM_ALLOC(sk)) == 0);
    kfree(ks);
    sk->user_data = NULL;
    sock->sk = NULL;
    sock_orphan(sk);
    sock_put(sk);
    MOD_DEC_USE_COUNT;
    return 0;
}

static int kpost_socket_bind(struct socket* sock, struct sockaddr* uaddr, int len) {
    struct sockaddr_quor_kpost* a = (struct sockaddr_quor_kpost*)uaddr;
    struct kpost_sock* ks = KSK(sock->sk);
    s16 node, instance, id;
    int err;

    if (len != KPOST_ADDR_LEN || a->smk_family != AF_QUOR_KPOST)
        return -EINVAL;
    node = a->smk_node ? a->smk_node : g_our_node;
    instance = a->smk_node_instance ? a->smk_node_instance : g_our_node_instance;
    if (node != g_our_node || instance != g_our_node_instance)
        return -EADDRNOTAVAIL;
    /* The system-wide mailboxes and the searched ids, which the system's libraries take
     * for their sessions, belong to the system's own (privileged) programs: a receiver
     * that sees one of these ids of this node as the sender knows a privileged process
     * sent it. */
    if (((a->smk_mailbox >= 1 && a->smk_mailbox <= KPOST_LAST_SYSTEM_MAILBOX) ||
         a->smk_mailbox >= KPOST_FIRST_DYNAMIC_MAILBOX) &&
        !capable(CAP_NET_ADMIN))
        return -EPERM;
    if (ks->bound) {
        err = kpost_mailbox_close(ks->mailbox);
        if (err) {
            KPOST_QASSERT(err != -ENOENT);
            return err;
        }
        ks->bound = 0;
    }
    id = a->smk_mailbox;
    err = kpost_mailbox_create(id, kpost_socket_rcvcallback, NULL, kpost_socket_printstats, sock);
    if (id >= KPOST_FIRST_DYNAMIC_MAILBOX) {
        while (err == -EADDRINUSE && id < 32766) {
            id++;
            err = kpost_mailbox_create(id, kpost_socket_rcvcallback, NULL, kpost_socket_printstats,
                                       sock);
        }
    }
    if (err)
        return err;
    ks->bound = 1;
    ks->mailbox = id;
    return 0;
}

static int kpost_socket_connect(struct socket* sock, struct sockaddr* uaddr, int len, int flags) {
    struct sockaddr_quor_kpost* a = (struct sockaddr_quor_kpost*)uaddr;
    struct kpost_sock* ks = KSK(sock->sk);
    (void)flags;
    if (len != KPOST_ADDR_LEN || a->smk_family != AF_QUOR_KPOST)
        return -EINVAL;
    if (!ks->bound)
        return -EOPNOTSUPP;
    return kpost_mailbox_connect(ks->mailbox, a->smk_node, a->smk_node_instance, a->smk_mailbox);
}

static int kpost_socket_getname(struct socket* sock, struct sockaddr* uaddr, int* len, int peer) {
    struct sockaddr_quor_kpost* a = (struct sockaddr_quor_kpost*)uaddr;
    struct kpost_sock* ks = KSK(sock->sk);
    int err;
    if (!ks->bound)
        return -EOPNOTSUPP;
    memset(a, 0, sizeof *a);
    a->smk_family = AF_QUOR_KPOST;
    if (peer) {
        err = kpost_mailbox_getpeername(ks->mailbox, &a->smk_node, &a->smk_node_instance,
                                        &a->smk_mailbox);
        if (err)
            return err;
    } else {
        a->smk_node = g_our_node;
        a->smk_node_instance = g_our_node_instance;
        a->smk_mailbox = ks->mailbox;
    }
    *len = KPOST_ADDR_LEN;
    return 0;
}

static int kpost_socket_sendmsg(struct socket* sock, struct msghdr* msg, int len,
                                struct scm_cookie* scm) {
    struct kpost_sock* ks = KSK(sock->sk);
    struct sk_buff* skb;
    int err;
    (void)scm;
    if (msg->msg_flags & MSG_OOB)
        return csre ? csre->oob_write(sock, msg, len) : -EOPNOTSUPP;
    if (!ks->bound)
        return -EOPNOTSUPP;
    if (msg->msg_namelen) {
        struct sockaddr_quor_kpost* a = (struct sockaddr_quor_kpost*)msg->msg_name;
        if (msg->msg_namelen != (socklen_t)KPOST_ADDR_LEN || a->smk_family != AF_QUOR_KPOST)
            return -EINVAL;
    }
    skb = kpost_mailbox_alloc_skb((u32)len, GFP_KERNEL);
    if (!skb) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_memory_error);
        return -ENOBUFS;
    }
    if (memcpy_fromiovec(skb_put(skb, (unsigned)len), msg->msg_iov, len)) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_memory_error);
        kfree_skb(skb);
        return -EFAULT;
    }
    if (msg->msg_namelen) {
        struct sockaddr_quor_kpost* a = (struct sockaddr_quor_kpost*)msg->msg_name;
        err = kpost_mailbox_sendto(ks->mailbox, a->smk_node, a->smk_node_instance, a->smk_mailbox,
                                   msg, skb);
    } else {
        err = kpost_mailbox_send(ks->mailbox, skb);
    }
    if (csre) {
        if (err > 0 && (msg->msg_flags & MSG_DONTWAIT))
            csre->after_send(sock, err);
        if (err == -ENOTCONN)
            kfree_skb(skb);
        return err;
    }
    if (err) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_misc_error);
        kfree_skb(skb);
    }
    return err;
}

static int kpost_socket_recvmsg(struct socket* sock, struct msghdr* msg, int size, int flags,
                                struct scm_cookie* scm) {
    struct sock* sk = sock->sk;
    struct kpost_sock* ks = KSK(sk);
    struct sk_buff* skb;
    int err = 0, copied;
    (void)scm;
    if (flags & MSG_OOB)
        return csre ? csre->oob_read(sock, msg, size, flags) : -EOPNOTSUPP;
    if (!ks->bound)
        return -EOPNOTSUPP;
    skb = skb_recv_datagram(sk, (unsigned)flags, flags & MSG_DONTWAIT, &err);
    if (!skb)
        return err;
    msg->msg_namelen = 0;
    if (msg->msg_name) {
        memcpy(msg->msg_name, skb->data, KPOST_RECORD_LEN);
        skb_pull(skb, KPOST_RECORD_LEN);
        msg->msg_namelen = KPOST_RECORD_LEN;
    }
    copied = (int)skb->len;
    if (size < copied) {
        msg->msg_flags |= MSG_TRUNC;
        copied = size;
    }
    err = skb_copy_datagram_iovec(skb, 0, msg->msg_iov, copied);
    skb_free_datagram(sk, skb);
    return err ? err : copied;
}

static int kpost_socket_ioctl(struct socket* sock, unsigned int cmd, unsigned long arg) {
    (void)sock;
    /* A sender of a long answer asks how much its local reader can still take, and waits
     * for room rather than have the rest refused. */
    if (cmd == KPOST_IOCTL_MAILBOX_ROOM)
        return kpost_mailbox_room((s16)(arg & 0xffff));
    if (cmd != KPOST_IOCTL_SET_NODE_INSTANCE)
        return -EINVAL;
    if (!capable(CAP_NET_ADMIN))
        return -EPERM; /* this node's address is the system's */
    g_our_node_instance = (s16)(arg & 0xffff);
    return 0;
}

static unsigned int kpost_socket_poll(struct file* file, struct socket* sock,
                                      struct poll_table_struct* wait) {
    unsigned int mask = datagram_poll(file, sock, wait);
    if (csre)
        mask |= csre->poll(sock);
    return mask;
}

static struct proto_ops kpost_proto_ops = {
    .family = PF_QUOR_KPOST,
    .release = kpost_socket_release,
    .bind = kpost_socket_bind,
    .connect = kpost_socket_connect,
    .socketpair = sock_no_socketpair,
    .accept = sock_no_accept,
    .getname = kpost_socket_getname,
    .poll = kpost_socket_poll,
    .ioctl = kpost_socket_ioctl,
    .listen = sock_no_listen,
    .shutdown = sock_no_shutdown,
    .setsockopt = sock_no_setsockopt,
    .getsockopt = sock_no_getsockopt,
    .sendmsg = kpost_socket_sendmsg,
    .recvmsg = kpost_socket_recvmsg,
    .mmap = sock_no_mmap,
    .sendpage = sock_no_sendpage,
};

static struct net_proto_family kpost_family = {
    .family = PF_QUOR_KPOST,
    .create = kpost_socket_create,
};

int kpost_socket_start(void) {
    return sock_register(&kpost_family);
}

void kpost_socket_stop(void) {
    sock_unregister(PF_QUOR_KPOST);
}

EXPORT_SYMBOL(kpost_socket_rcvcallback);
