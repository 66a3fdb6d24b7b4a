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
QUOR_KAPI_END

static inline void ip_send_check(struct iphdr* iph) {
    iph->check = 0;
    iph->check = csum_fold(csum_partial(iph, iph->ihl * 4, 0));
}

#endif
