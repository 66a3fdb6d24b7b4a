/* IPv4 netfilter hooks.  The kernel host runs the local-input hooks on every IPv4
 * datagram the node receives (a copy; the host's stack keeps its own) and the
 * local-output hooks on datagrams sent through NF_HOOK. */
#ifndef _QUOR_LINUX_NETFILTER_IPV4_H
#define _QUOR_LINUX_NETFILTER_IPV4_H

#include <linux/list.h>
#include <linux/skbuff.h>
#include <linux/types.h>

#define NF_DROP 0
#define NF_ACCEPT 1
#define NF_STOLEN 2

#define NF_IP_PRE_ROUTING 0
#define NF_IP_LOCAL_IN 1
#define NF_IP_FORWARD 2
#define NF_IP_LOCAL_OUT 3
#define NF_IP_POST_ROUTING 4

#define NF_IP_PRI_FILTER 0

struct net_device;
typedef unsigned int nf_hookfn(unsigned int hooknum, struct sk_buff** skb,
                               const struct net_device* in, const struct net_device* out,
                               int (*okfn)(struct sk_buff*));

struct nf_hook_ops {
    struct list_head list;
    nf_hookfn* hook;
    int pf;
    int hooknum;
    int priority;
};

QUOR_KAPI_BEGIN
int nf_register_hook(struct nf_hook_ops* reg);
void nf_unregister_hook(struct nf_hook_ops* reg);
/* Runs the hooks of (pf, hook); okfn(skb) when they all accept. */
int nf_hook_run(int pf, unsigned int hook, struct sk_buff* skb, struct net_device* in,
                struct net_device* out, int (*okfn)(struct sk_buff*));
QUOR_KAPI_END

#define NF_HOOK(pf, hook, skb, in, out, okfn) nf_hook_run(pf, hook, skb, in, out, okfn)

#endif
