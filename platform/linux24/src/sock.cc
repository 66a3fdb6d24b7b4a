// Sockets on the kernel side: protocol families, struct sock and the generic
// datagram helpers and socket options.
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/net.h>
#include <linux/sched.h>
#include <linux/slab.h>
#include <linux/uio.h>
#include <linux24/khost.h>
#include <net/sock.h>
#include <poll.h>

#include <cstring>

#include "internal.h"

namespace {
constexpr int kMaxFamilies = 32;
struct net_proto_family* g_families[kMaxFamilies];
constexpr int kRmemDefault = 65535;
constexpr int kRmemMax = 8 * 1024 * 1024;  // large enough that the doubling always holds

void SockRfree(struct sk_buff* skb) {
    atomic_sub((int)skb->truesize, &skb->sk->rmem_alloc);
}
void SockDefWakeup(struct sock* sk) {
    if (sk->sleep)
        wake_up_interruptible(sk->sleep);
}
void SockDefWriteSpace(struct sock*) {}
void SockDefError(struct sock* sk) {
    SockDefWakeup(sk);
}
}  // namespace

struct net_proto_family* QuorFindFamily(int family) {
    return family >= 0 && family < kMaxFamilies ? g_families[family] : nullptr;
}

extern "C" {

int sock_register(struct net_proto_family* fam) {
    Quor::Khost::KernelSection k;
    if (fam->family < 0 || fam->family >= kMaxFamilies)
        return -ENOBUFS;
    if (g_families[fam->family])
        return -EEXIST;
    g_families[fam->family] = fam;
    return 0;
}

int sock_unregister(int family) {
    Quor::Khost::KernelSection k;
    if (family < 0 || family >= kMaxFamilies)
        return -1;
    g_families[family] = nullptr;
    return 0;
}

struct sock* sk_alloc(int family, int priority, int) {
    auto* sk = static_cast<struct sock*>(kmalloc(sizeof(struct sock), priority));
    if (!sk)
        return nullptr;
    memset(sk, 0, sizeof *sk);
    sk->family = family;
    atomic_set(&sk->refcnt, 1);
    return sk;
}

void sk_free(struct sock* sk) {
    if (!sk)
        return;
    if (sk->destruct)
        sk->destruct(sk);
    kfree(sk);
}

void sock_def_readable(struct sock* sk, int) {
    SockDefWakeup(sk);
    if (sk->socket && sk->socket->quor_host)
        QuorUsersockReadable(sk->socket);
}

void sock_init_data(struct socket* sock, struct sock* sk) {
    skb_queue_head_init(&sk->receive_queue);
    skb_queue_head_init(&sk->write_queue);
    spin_lock_init(&sk->lock);
    sk->rcvbuf = kRmemDefault;
    sk->sndbuf = kRmemDefault;
    sk->state = 7; /* TCP_CLOSE */
    sk->rcvtimeo = MAX_SCHEDULE_TIMEOUT;
    sk->state_change = SockDefWakeup;
    sk->data_ready = sock_def_readable;
    sk->write_space = SockDefWriteSpace;
    sk->error_report = SockDefError;
    if (sock) {
        sk->type = sock->type;
        sk->sleep = &sock->wait;
        sock->sk = sk;
    }
    sk->socket = sock;
}

void skb_set_owner_r(struct sk_buff* skb, struct sock* sk) {
    skb->sk = sk;
    skb->destructor = SockRfree;
    atomic_add((int)skb->truesize, &sk->rmem_alloc);
}

int sk_filter(struct sk_buff*, struct sk_filter*) {
    return 0;
}

struct sk_buff* skb_recv_datagram(struct sock* sk, unsigned flags, int noblock, int* err) {
    Quor::Khost::KernelSection k;
    for (;;) {
        struct sk_buff* skb;
        if (flags & MSG_PEEK) {
            skb = skb_peek(&sk->receive_queue);
            if (skb)
                skb_get(skb);
        } else {
            skb = skb_dequeue(&sk->receive_queue);
        }
        if (skb)
            return skb;
        if (noblock) {
            *err = -EAGAIN;
            return nullptr;
        }
        if (__quor_wait_sleep(sk->sleep, -1) < 0) {
            *err = -ERESTARTSYS;
            return nullptr;
        }
    }
}

void skb_free_datagram(struct sock*, struct sk_buff* skb) {
    kfree_skb(skb);
}

int memcpy_toiovec(struct iovec* iov, unsigned char* kdata, int len) {
    while (len > 0) {
        if (iov->iov_len) {
            int copy = len < (int)iov->iov_len ? len : (int)iov->iov_len;
            if (!iov->iov_base)
                return -EFAULT;
            memcpy(iov->iov_base, kdata, (size_t)copy);
            kdata += copy;
            len -= copy;
            iov->iov_len -= (size_t)copy;
            iov->iov_base = static_cast<char*>(iov->iov_base) + copy;
        }
        iov++;
    }
    return 0;
}

int memcpy_fromiovec(unsigned char* kdata, struct iovec* iov, int len) {
    while (len > 0) {
        if (iov->iov_len) {
            int copy = len < (int)iov->iov_len ? len : (int)iov->iov_len;
            if (!iov->iov_base)
                return -EFAULT;
            memcpy(kdata, iov->iov_base, (size_t)copy);
            len -= copy;
            kdata += copy;
            iov->iov_base = static_cast<char*>(iov->iov_base) + copy;
            iov->iov_len -= (size_t)copy;
        }
        iov++;
    }
    return 0;
}

int skb_copy_datagram_iovec(const struct sk_buff* from, int offset, struct iovec* to, int size) {
    return memcpy_toiovec(to, from->data + offset, size);
}

unsigned int datagram_poll(struct file*, struct socket* sock, struct poll_table_struct*) {
    unsigned int mask = POLLOUT | POLLWRNORM;
    if (!skb_queue_empty(&sock->sk->receive_queue))
        mask |= POLLIN | POLLRDNORM;
    return mask;
}

int sock_setsockopt(struct socket* sock, int, int optname, char* optval, int optlen) {
    struct sock* sk = sock->sk;
    int val;
    if (optlen < (int)sizeof(int))
        return -EINVAL;
    memcpy(&val, optval, sizeof val);
    switch (optname) {
        case SO_RCVBUF:
            if (val > kRmemMax)
                val = kRmemMax;
            sk->rcvbuf = val * 2 > SOCK_MIN_RCVBUF ? val * 2 : SOCK_MIN_RCVBUF;
            return 0;
        case SO_SNDBUF:
            if (val > kRmemMax)
                val = kRmemMax;
            sk->sndbuf = val * 2 > 2048 ? val * 2 : 2048;
            return 0;
        case SO_REUSEADDR:
        case SO_KEEPALIVE:
        case SO_BROADCAST:
        case SO_DONTROUTE:
        case SO_PRIORITY:
            return 0;
        default:
            return -ENOPROTOOPT;
    }
}

int sock_getsockopt(struct socket* sock, int, int optname, char* optval, int* optlen) {
    struct sock* sk = sock->sk;
    int val;
    switch (optname) {
        case SO_RCVBUF:
            val = sk->rcvbuf;
            break;
        case SO_SNDBUF:
            val = sk->sndbuf;
            break;
        case SO_TYPE:
            val = sk->type;
            break;
        case SO_ERROR:
            val = -sk->err;
            sk->err = 0;
            break;
        default:
            return -ENOPROTOOPT;
    }
    int len = *optlen < (int)sizeof val ? *optlen : (int)sizeof val;
    if (len < 0)
        return -EINVAL;
    memcpy(optval, &val, (size_t)len);
    *optlen = len;
    return 0;
}

int sock_no_socketpair(struct socket*, struct socket*) {
    return -EOPNOTSUPP;
}
int sock_no_accept(struct socket*, struct socket*, int) {
    return -EOPNOTSUPP;
}
int sock_no_listen(struct socket*, int) {
    return -EOPNOTSUPP;
}
int sock_no_shutdown(struct socket*, int) {
    return -EOPNOTSUPP;
}
int sock_no_setsockopt(struct socket*, int, int, char*, int) {
    return -EOPNOTSUPP;
}
int sock_no_getsockopt(struct socket*, int, int, char*, int*) {
    return -EOPNOTSUPP;
}
int sock_no_mmap(struct file*, struct socket*, struct vm_area_struct*) {
    return -ENODEV;
}
ssize_t sock_no_sendpage(struct socket*, struct page*, int, size_t, int) {
    return -EOPNOTSUPP;
}

}  // extern "C"
