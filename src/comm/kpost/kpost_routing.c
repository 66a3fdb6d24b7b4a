/* Locality of addresses and the send toward other nodes.  The route table and the
 * transports plug in here; until a route exists, a message for another node has
 * nowhere to go. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>

#include "kpost_internal.h"

int kpost_routing_start(void) {
    return 0;
}
void kpost_routing_stop(void) {}

int kpost_destination_is_local(s16 node, s16 instance) {
    if (node == g_our_node && instance == g_our_node_instance)
        return 1;
    if (node == g_our_lumo_node && instance == g_our_lumo_node_instance)
        return 1;
    if (node == g_our_lumo_node)
        return 0;
    if (g_our_node == 1 && node == 2 && instance == g_our_node_instance)
        return 1;
    if (node == g_our_node && instance == -1)
        return 1; /* no route for (node, -1) */
    return 0;
}

int kpost_routing_send(s16 node, s16 instance, struct sk_buff* skb, int encrypt) {
    (void)skb;
    (void)encrypt;
    printk("route entry for %d,%d does not exist\n", node, instance);
    return -ENETDOWN;
}

EXPORT_SYMBOL(kpost_destination_is_local);
EXPORT_SYMBOL(kpost_routing_send);
