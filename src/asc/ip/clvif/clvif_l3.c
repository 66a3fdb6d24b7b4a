/* The layer-3 AP tunnel: the AP data tunnel's frames as UDP datagrams between an AP
 * beyond the controller's segment and the controller's port 9393.  Received datagrams
 * are taken out of the IP input, their AP's address and port learnt from its
 * announcements, and handed to the tunnel receive path as if they had come over
 * Ethernet; frames for such an AP leave wrapped in UDP and IPv4 on the route to it.
 *
 * An announcement is taken only from the address of the AP's own transport route, and
 * a data datagram only from the address learnt for the client's AP: anybody else
 * could otherwise move an AP or speak for its clients. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/if_ether.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/netfilter_ipv4.h>
#include <linux/quor_fastpath.h>
#include <linux/quor_kcounters.h>
#include <linux/string.h>
#include <linux/udp.h>
#include <net/ip.h>
#include <net/route.h>

#include "atsasc_tunnel.h"
#include "clvif_internal.h"

#define ATSASC_FLAG_ANNOUNCE 0x0020

enum { AP_NODE_TYPE = 3, IPPROTO_UDP_ = 17, UDP_IP_HDRS = 28 };

static const u16 g_l3_port = 9393;

static unsigned int clvif_l3_tunnel_rcv(unsigned int hooknum, struct sk_buff** pskb,
                                        const struct net_device* in, const struct net_device* out,
                                        int (*okfn)(struct sk_buff*));

static struct nf_hook_ops l3_tunnel_hook = {
    {NULL, NULL}, clvif_l3_tunnel_rcv, PF_INET, NF_IP_LOCAL_IN, -150,
};

int clvif_l3_init(void) {
    return nf_register_hook(&l3_tunnel_hook);
}

void clvif_l3_terminate(void) {
    nf_unregister_hook(&l3_tunnel_hook);
}

/* The datagram's tunnel frame as an Ethernet-framed one (data at the tunnel header),
 * its source the AP's interface MAC; the route dropped. */
void transform_from_l3_to_l2(struct sk_buff* skb, const u8* mac) {
    const struct iphdr* iph = (const struct iphdr*)skb->data;
    struct ethhdr* eth;
    u8 dest[ETH_ALEN];
    unsigned ihl = 4u * iph->ihl;
    if (skb->mac.raw && skb->mac.raw + ETH_HLEN == skb->data)
        memcpy(dest, skb->mac.raw, ETH_ALEN);
    else
        memcpy(dest, g_ats_dev->dev_addr, ETH_ALEN);
    skb_pull(skb, ihl + sizeof(struct udphdr));
    eth = (struct ethhdr*)skb_push(skb, ETH_HLEN);
    memcpy(eth->h_dest, dest, ETH_ALEN);
    memcpy(eth->h_source, mac, ETH_ALEN);
    eth->h_proto = htons(ETH_P_IP);
    skb->mac.raw = skb->data;
    skb_pull(skb, ETH_HLEN);
    skb->nh.raw = skb->h.raw = skb->data;
    dst_release(skb->dst);
    skb->dst = NULL;
}

static unsigned int l3_drop(struct sk_buff* skb) {
    kfree_skb(skb);
    return NF_STOLEN;
}

static unsigned int clvif_l3_tunnel_rcv(unsigned int hooknum, struct sk_buff** pskb,
                                        const struct net_device* in, const struct net_device* out,
                                        int (*okfn)(struct sk_buff*)) {
    struct sk_buff* skb = *pskb;
    const struct iphdr* iph = (const struct iphdr*)skb->data;
    const struct udphdr* uh;
    struct ats_demux_interface* rec;
    const u8 *frame, *mac;
    unsigned ihl, ulen;
    u32 saddr, route_addr;
    u16 f, sport;
    u8 ap_mac[ETH_ALEN], unused;
    (void)hooknum, (void)in, (void)out, (void)okfn;
    if (skb->len < 20 || (skb->data[0] >> 4) != 4 || iph->protocol != IPPROTO_UDP_)
        return NF_ACCEPT;
    ihl = 4u * iph->ihl;
    if (ihl < 20 || skb->len < ihl + sizeof *uh)
        return NF_ACCEPT;
    uh = (const struct udphdr*)(skb->data + ihl);
    if (ntohs(uh->dest) != g_l3_port)
        return NF_ACCEPT;
    /* From here on the datagram is the tunnel's: whatever is wrong with it, it goes no
     * further up the stack. */
    ulen = ntohs(uh->len);
    if (ulen < sizeof *uh || ihl + ulen > skb->len)
        return l3_drop(skb);
    skb_trim(skb, ihl + ulen);
    frame = skb->data + ihl + sizeof *uh;
    ulen -= sizeof *uh;
    if (ulen < 4)
        return l3_drop(skb);
    f = get_be16(frame + 2);
    if (ulen < atsasc_rx_hdr_len(f))
        return l3_drop(skb);
    mac = frame + ((f & ATSASC_FLAG_L2FW) ? 16 : 8);
    saddr = iph->saddr;
    sport = uh->source;
    QUOR_DEBUGP(7,
                "CLVIF:: l3_tunnel_rcv [%u.%u.%u.%u:%d => %u.%u.%u.%u.%d] L2 tunnel "
                "[%0x|%0x|%0x|%0x|" MAC_FMT "|%0x] payload %d \n\n",
                IP_ARGS(iph->saddr), ntohs(uh->source), IP_ARGS(iph->daddr), ntohs(uh->dest),
                get_be16(frame), f, get_be16(frame + 4), get_be16(frame + 6), MAC_ARGS(mac),
                get_be16(frame + 14), (int)skb->len - UDP_IP_HDRS);

    if (f & ATSASC_FLAG_ANNOUNCE) {
        spin_lock_bh(&ats_demux_lock);
        rec = ats_demux(mac);
        if (rec) {
            u8 ap[ETH_ALEN];
            if (kpost_routing_rt_get_ipaddr(AP_NODE_TYPE, (s16)rec->node_id, &route_addr) != 0 ||
                route_addr != saddr) {
                spin_unlock_bh(&ats_demux_lock);
                QUOR_DEBUGP(7,
                            "clvif: announcement of ats= |" MAC_FMT "| not from its route " IP_FMT
                            "\n\n",
                            MAC_ARGS(mac), IP_ARGS(saddr));
                return l3_drop(skb);
            }
            rec->ipaddr = saddr;
            rec->port = ntohs(sport);
            memcpy(ap, mac, ETH_ALEN);
            spin_unlock_bh(&ats_demux_lock);
            if (wncreg_ats_ip_and_port_update(ap, saddr, sport) != 0)
                QUOR_DEBUGP(7, "clvif: fail to update ip and port ats= |" MAC_FMT "|\n\n",
                            MAC_ARGS(ap));
            return l3_drop(skb);
        }
        spin_unlock_bh(&ats_demux_lock);
    }

    if (wncreg_client_lookup_ats_by_client_mac(mac, ap_mac, &unused) != 0) {
        QUOR_DEBUGP(7, "clvif: No ATS registered with " IP_FMT " \n\n", IP_ARGS(saddr));
        return l3_drop(skb);
    }
    spin_lock_bh(&ats_demux_lock);
    rec = ats_demux(ap_mac);
    if (!rec || rec->ipaddr == 0 || rec->ipaddr != saddr) {
        QUOR_DEBUGP(7, "clvif: rcvd message has unknown ATS(L3) of " IP_FMT " \n\n",
                    IP_ARGS(saddr));
        kfree_skb(skb);
        spin_unlock_bh(&ats_demux_lock);
        return NF_STOLEN;
    }
    if (skb_shared(skb) || skb_cloned(skb)) {
        struct sk_buff* copy = skb_copy(skb, GFP_ATOMIC);
        kfree_skb(skb);
        if (!copy) {
            spin_unlock_bh(&ats_demux_lock);
            return NF_STOLEN;
        }
        skb = copy;
    }
    transform_from_l3_to_l2(skb, rec->ifmac);
    ats_packet_l2_rcv(skb, rec);
    return NF_STOLEN;
}

/* The last step of the tunnel's output: fragments when the datagram is longer than the
 * route's path MTU. */
int do_ip_send(struct sk_buff* skb) {
    if (skb->dst && skb->len > skb->dst->pmtu)
        return ip_fragment(skb, ip_finish_output);
    return ip_finish_output(skb);
}

int clvif_l3_tunnel_transmit(struct sk_buff* skb, struct ats_demux_interface* rec,
                             struct net_device* dev) {
    struct net_device_stats* stats = &((struct clvif_dev_info*)dev->priv)->dev_stats;
    struct rtable* rt = (struct rtable*)skb->dst;
    struct net_device* out = rt->u.dst.dev;
    struct udphdr* uh;
    struct iphdr* iph;
    unsigned flen = skb->len, hlen;
    u16 f;
    if (skb->dev == dev) {
        QUOR_DEBUGP(7, "Routing Loop " IP_FMT "\n\n", IP_ARGS(rt->rt_dst));
        kfree_skb(skb);
        return -ENETUNREACH;
    }
    if (skb_headroom(skb) < (unsigned)out->hard_header_len + UDP_IP_HDRS) {
        struct sk_buff* copy = skb_realloc_headroom(skb, out->hard_header_len + UDP_IP_HDRS);
        if (copy && skb->sk)
            copy->sk = skb->sk;
        kfree_skb(skb);
        if (!copy) {
            stats->tx_dropped++;
            return 0;
        }
        skb = copy;
        rt = (struct rtable*)skb->dst;
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_packet_copies);
        stats->collisions++;
    }
    skb->nfct = NULL;
    f = get_be16(skb->data + 2);
    uh = (struct udphdr*)skb_push(skb, sizeof *uh);
    uh->source = htons(g_l3_port);
    uh->dest = htons(rec->port);
    uh->len = htons((u16)(flen + sizeof *uh));
    uh->check = 0;
    iph = (struct iphdr*)skb_push(skb, sizeof *iph);
    iph->version = 4;
    iph->ihl = 5;
    iph->tos = 0;
    iph->tot_len = htons((u16)skb->len);
    iph->frag_off = 0;
    iph->ttl = 64;
    iph->protocol = IPPROTO_UDP_;
    iph->saddr = rt->rt_src;
    iph->daddr = rt->rt_dst;
    __ip_select_ident(iph, &rt->u.dst);
    skb->ip_summed = 0;
    skb->protocol = htons(ETH_P_IP);
    skb->quor_vlan_index_in = skb->quor_vlan_index_out = 0;
    skb->nh.raw = skb->data;
    QUOR_DEBUGP(7, "clvif_l3_tunnel_transmit " IP_FMT ":%d ==> " IP_FMT ":%d\n\n",
                IP_ARGS(iph->saddr), g_l3_port, IP_ARGS(iph->daddr), rec->port);
    stats->tx_packets++;
    stats->tx_bytes += skb->len;
    rec->tx_pkts++;
    rec->tx_bytes += skb->len;
    /* The carried packet's type of service, where it lies in clear behind the header. */
    hlen = UDP_IP_HDRS + sizeof(struct atsasc_data_hdr) +
           ((f & ATSASC_FLAG_OPT) ? sizeof(struct atsasc_l2hdr_opt) : 0);
    if (get_be16(skb->data + UDP_IP_HDRS + 14) == ETH_P_IP &&
        !(f & (ATSASC_FLAG_L2FW | ATSASC_FLAG_ENCRYPTED)) && skb->len >= hlen + 2)
        iph->tos = skb->data[hlen + 1];
    /* The fast path would learn the flow from the route's neighbour entry, which this
     * kernel's routes do not carry: layer-3 flows stay with this module. */
    ip_send_check(iph);
    NF_HOOK(PF_INET, NF_IP_LOCAL_OUT, skb, NULL, out, do_ip_send);
    return 0;
}
