/* Frames the host sends on "ats", for the APs' clients.  The tunnel transmit is not
 * built yet: every frame is dropped and counted. */
#include "clvif_internal.h"

int ats_dev_hard_start_xmit(struct sk_buff* skb, struct net_device* dev) {
    ((struct clvif_dev_info*)dev->priv)->dev_stats.tx_dropped++;
    kfree_skb(skb);
    return 0;
}
