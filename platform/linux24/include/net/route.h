/* IPv4 output routes.  The kernel host asks its own network stack for the route
 * (source address and path MTU) toward a destination. */
#ifndef _QUOR_NET_ROUTE_H
#define _QUOR_NET_ROUTE_H

#include <asm/atomic.h>
#include <linux/netdevice.h>
#include <linux/types.h>

struct dst_entry {
    atomic_t __refcnt;
    struct net_device* dev;
    unsigned int pmtu;
    u32 ident; /* next IPv4 identification on this route */
};

struct rtable {
    union {
        struct dst_entry dst;
    } u;
    u32 rt_dst;
    u32 rt_src;
};

struct rt_key {
    u32 dst;
    u32 src;
    int iif;
    int oif;
    u8 tos;
    u8 scope;
};

#define RTN_UNSPEC 0
#define RTN_UNICAST 1
#define RTN_LOCAL 2
#define RTN_BROADCAST 3
#define RTN_ANYCAST 4
#define RTN_MULTICAST 5

QUOR_KAPI_BEGIN
int ip_route_output_key(struct rtable** rp, const struct rt_key* key);
void dst_release(struct dst_entry* dst);
unsigned inet_addr_type(u32 addr);
QUOR_KAPI_END

static inline void ip_rt_put(struct rtable* rt) {
    if (rt)
        dst_release(&rt->u.dst);
}
static inline struct dst_entry* dst_clone(struct dst_entry* dst) {
    if (dst)
        atomic_inc(&dst->__refcnt);
    return dst;
}

#endif
