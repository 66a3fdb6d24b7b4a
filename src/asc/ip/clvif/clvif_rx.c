/* Tunnel frames from the APs (Ethernet type 0x4000).  Admission and delivery are not
 * built yet: every frame is freed. */
#include "clvif_internal.h"

int ats_packet_rcv(struct sk_buff* skb, struct net_device* dev, struct packet_type* pt) {
    (void)dev, (void)pt;
    kfree_skb(skb);
    return 0;
}
