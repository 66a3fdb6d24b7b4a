/* DHCP of roaming clients: with inter-controller roaming on, a client may keep the
 * address another controller (a roaming peer) gave it, and its DHCP requests then go
 * to that peer through the tunnel device "0-<peer address in hex>" instead of to the
 * local network.  The registrar keeps the peers and which client and ESS belong to
 * which; this decides for each DHCP request of a client. */
#include <asm/byteorder.h>
#include <linux/if_ether.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/quor_fastpath.h>
#include <linux/string.h>

#include "clvif_internal.h"

enum {
    DHCP_SERVER_PORT = 67,
    DHCP_CIADDR_AT = 12,
    DHCP_OPTIONS_AT = 236, /* the magic cookie, then the options */
    DHCP_OPTION_REQUESTED_IP = 50,
    DHCP_OPTION_MESSAGE_TYPE = 53,
    DHCPREQUEST = 3,
};

/* Sends a copy of the frame without its Ethernet header into the tunnel device of the
 * peer, when there is one; frees the frame. */
static u32 icr_forward(struct sk_buff* skb, u32 peer) {
    char name[IFNAMSIZ];
    struct net_device* d;
    snprintf(name, sizeof name, "0-%x", peer);
    read_lock(&dev_base_lock);
    for (d = dev_base; d; d = d->next)
        if (strncmp(d->name, name, IFNAMSIZ) == 0)
            break;
    if (d) {
        struct sk_buff* c = skb_clone(skb, GFP_ATOMIC);
        if (c) {
            c->dev = d;
            c->nh.raw = c->data + ETH_HLEN;
            CLVIF_TRACE("%s: ats_packet_l2_rcv ICR tunnel dev_queue_xmit\n", __FUNCTION__);
            if (c->len >= ETH_HLEN)
                skb_pull(c, ETH_HLEN);
            dev_queue_xmit(c);
        }
    }
    read_unlock(&dev_base_lock);
    kfree_skb(skb);
    return 0;
}

u32 ats_send_dhcp_packet_to_icr_tunnel(struct sk_buff* skb, struct ethhdr* eth, u32 client_ip) {
    const u8* client = eth->h_source;
    const u8* bootp;
    u32 ess = 0, peer = 0, requested = 0;
    unsigned at, n;
    u16 dport = 0;
    u8 type = 0;
    at = clvif_udp_payload_at(skb, &dport);
    if (!at || dport != DHCP_SERVER_PORT)
        return CLVIF_ICR_NOT_MINE;
    skb->qfp_eligible = 0;
    if (wncreg_client_lookup_ess(client, &ess) != 0 || ess == 0)
        return CLVIF_ICR_NOT_MINE;
    bootp = skb->data + at;
    n = skb->len - at;
    if (n < DHCP_OPTIONS_AT + 4 || dhcpPktOptionsParse(bootp + DHCP_OPTIONS_AT, n - DHCP_OPTIONS_AT,
                                                       DHCP_OPTION_MESSAGE_TYPE, &type, 1) != 0)
        return CLVIF_ICR_NOT_MINE;
    if (wncreg_client_get_ip_icr_sdhcp(ess, &peer) == 0)
        return peer ? icr_forward(skb, peer) : CLVIF_ICR_NOT_MINE;
    memcpy(&requested, bootp + DHCP_CIADDR_AT, 4);
    if (!requested)
        dhcpPktOptionsParse(bootp + DHCP_OPTIONS_AT, n - DHCP_OPTIONS_AT, DHCP_OPTION_REQUESTED_IP,
                            (u8*)&requested, 4);
    if (requested && wncreg_client_icr_is_addr_routable(requested, ess) && type == DHCPREQUEST &&
        wncreg_client_get_icr_dhcp(client, &peer) == 0 && peer)
        return icr_forward(skb, peer);
    if (!requested || type != DHCPREQUEST || client_ip != 0)
        return CLVIF_ICR_NOT_MINE;
    /* A request for an address that stays local, from a client without one. */
    if (((const struct iphdr*)(skb->data + ETH_HLEN))->saddr == 0)
        wncreg_new_ipaddr_discovered(client, requested, 2, 0, 0);
    kfree_skb(skb);
    return 0;
}
