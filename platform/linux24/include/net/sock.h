/* The kernel state of a socket and the generic datagram helpers. */
#ifndef _QUOR_NET_SOCK_H
#define _QUOR_NET_SOCK_H

#include <asm/atomic.h>
#include <linux/net.h>
#include <linux/skbuff.h>
#include <linux/spinlock.h>
#include <linux/types.h>
#include <linux/wait.h>

struct sk_filter;

struct sock {
    int family;
    int type;
    int protocol;
    volatile unsigned char state;
    volatile unsigned char dead;
    unsigned short shutdown;
    atomic_t rmem_alloc; /* receive queue bytes (truesize) */
    atomic_t wmem_alloc; /* transmit queue bytes */
    int rcvbuf;
    int sndbuf;
    int err;
    struct sk_buff_head receive_queue;
    struct sk_buff_head write_queue;
    wait_queue_head_t* sleep;
    struct socket* socket;
    struct sk_filter* filter;
    spinlock_t lock;
    atomic_t refcnt;
    void* user_data;
    union {
        void* destruct_hook;
    } protinfo;
    long rcvtimeo;
    void (*state_change)(struct sock* sk);
    void (*data_ready)(struct sock* sk, int bytes);
    void (*write_space)(struct sock* sk);
    void (*error_report)(struct sock* sk);
    void (*destruct)(struct sock* sk);
};

QUOR_KAPI_BEGIN
struct sock* sk_alloc(int family, int priority, int zero_it);
void sk_free(struct sock* sk);
void sock_init_data(struct socket* sock, struct sock* sk);
void sock_def_readable(struct sock* sk, int len);
void skb_set_owner_r(struct sk_buff* skb, struct sock* sk);
/* Runs the socket's filter over the buffer: 0 keep (maybe cut), else -EPERM. */
int sk_filter(struct sk_buff* skb, struct sk_filter* filter);
struct sk_buff* skb_recv_datagram(struct sock* sk, unsigned flags, int noblock, int* err);
void skb_free_datagram(struct sock* sk, struct sk_buff* skb);
int skb_copy_datagram_iovec(const struct sk_buff* from, int offset, struct iovec* to, int size);
unsigned int datagram_poll(struct file* file, struct socket* sock, struct poll_table_struct* wait);
QUOR_KAPI_END

static inline void sock_put(struct sock* sk) {
    if (atomic_dec_and_test(&sk->refcnt))
        sk_free(sk);
}
static inline void sock_hold(struct sock* sk) {
    atomic_inc(&sk->refcnt);
}
#define sock_orphan(sk) ((sk)->dead = 1, (sk)->socket = 0, (sk)->sleep = 0)
#define SK_RMEM_ALLOC(sk) ((sk)->rmem_alloc)
#define SK_WMEM_ALLOC(sk) ((sk)->wmem_alloc)

#endif
