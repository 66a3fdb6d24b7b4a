/* IPv4 output helpers. */
#ifndef _QUOR_NET_IP_H
#define _QUOR_NET_IP_H

#include <linux/ip.h>
#include <linux/skbuff.h>
#include <net/checksum.h>
#include <net/route.h>

QUOR_KAPI_BEGIN
/* Sends the IPv4 datagram at skb->data (header included) toward skb->dst's
 * destination and frees the buffer. */
int ip_finish_output(struct sk_buff* skb);
void __ip_select_ident(struct iphdr* iph, struct dst_entry* dst);
/* Cuts the IPv4 datagram at skb->data into fragments that fit skb->dst's path MTU and
 * hands each to output (which frees it); frees the buffer.  0, -EMSGSIZE for a datagram
 * with DF set (nothing sent), -ENOBUFS, or the first failure of output. */
int ip_fragment(struct sk_buff* skb, int (*output)(struct sk_buff*));
/* The appliance kernel's decision for an IPv4 frame with DF set that is longer than
 * size: 0 when it may be fragmented all the same, non-zero to drop it.  The kernel host
 * allows it unless quor_force_frag_refuse is set (a test hook of kappliance's). */
int force_frag(struct sk_buff* skb, unsigned size);
extern int quor_force_frag_refuse;
QUOR_KAPI_END

static inline void ip_send_check(struct iphdr* iph) {
    iph->check = 0;
    iph->check = csum_fold(csum_partial(iph, iph->ihl * 4, 0));
}

#endif
