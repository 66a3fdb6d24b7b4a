/* Frames the host sends on "ats", for the APs' clients: the client's AP found through
 * the registrar, the client's policy applied (blocked VLAN, bridging, captive portal),
 * the frame enciphered for a secure AP, cut into pieces that fit the real interface and
 * sent in the AP data tunnel, over Ethernet or the layer-3 tunnel; broadcast and
 * multicast frames are copied to every AP (or, with IGMP snooping, to the APs whose
 * clients joined the group). */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/if_ether.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/quor_fastpath.h>
#include <linux/quor_kcounters.h>
#include <linux/socket.h>
#include <linux/string.h>
#include <net/ip.h>
#include <net/route.h>

#include "atsasc_tunnel.h"
#include "clvif_internal.h"

enum {
    IPPROTO_IGMP_ = 2,
    IPPROTO_UDP_ = 17,
    IPPROTO_ESP_ = 50,
    DHCP_CLIENT_PORT = 68,
    DHCP_CHADDR = 28, /* offset of chaddr in the UDP payload */
    IPV6_TCP_MSS = 1408,
    AP_MODE_NO_BROADCAST = 1,
    /* Room for the cipher's initial block and the longest tunnel header in front of a
     * client payload; the layer-2 output and the layer-3 tunnel make room for their own
     * headers when they must. */
    TX_HEADROOM = ATSASC_IV_LEN + 32,
    TX_TAILROOM = ATSASC_IV_LEN - 1, /* the cipher's padding */
    L3_OVERHEAD = 28,
    QFP_MAX_IP_LEN = 1484,
};

static int is_l2fw_type(u16 type) {
    return type == htons(ETH_P_IPV6_) || type == htons(ETH_P_AIRF);
}

/* What the tunnel adds to a payload of the type on layer 2 (the header, and the
 * cipher's initial block for the types it carries). */
static unsigned tunnel_overhead(u16 type, int bcast, int secure) {
    if (is_l2fw_type(type))
        return (bcast ? 32 : 24) + (secure ? 8 : 0);
    if (type == htons(ETH_P_IP))
        return (bcast ? 24 : 16) + (secure ? 8 : 0);
    return bcast ? 24 : 16;
}

/* The frame with headroom and tailroom for the tunnel and data of its own, which the
 * tunnel changes in place (a copy when the frame has too little room or shares its data
 * with a clone); null, the frame freed, when no copy can be made. */
static struct sk_buff* tx_room(struct sk_buff* skb, struct net_device* dev) {
    struct sk_buff* copy;
    if (skb_headroom(skb) >= TX_HEADROOM && skb_tailroom(skb) >= TX_TAILROOM && !skb_cloned(skb))
        return skb;
    copy = skb_copy_expand(skb, TX_HEADROOM, TX_TAILROOM, GFP_ATOMIC);
    kfree_skb(skb);
    if (copy) {
        ((struct clvif_dev_info*)dev->priv)->dev_stats.collisions++;
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_packet_copies);
    }
    return copy;
}

int clvif_l2_transmit(struct sk_buff* skb, struct ats_demux_interface* rec, struct net_device* dev,
                      int bcast) {
    struct clvif_dev_info* info = (struct clvif_dev_info*)dev->priv;
    struct net_device* real = info->real_dev;
    skb->nh.raw = skb->data;
    skb->protocol = htons(ETH_P_ATSASC);
    if (skb_headroom(skb) < real->hard_header_len) {
        struct sk_buff* copy = skb_realloc_headroom(skb, dev->hard_header_len);
        kfree_skb(skb);
        if (!copy) {
            info->dev_stats.tx_dropped++;
            return -ENOBUFS;
        }
        skb = copy;
        info->dev_stats.collisions++;
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_packet_copies);
    }
    if (bcast)
        CLVIF_TRACE("%s: clvif_l2_transmit flag set change hard header length\n", __FUNCTION__);
    if (!skb->dev)
        skb->dev = real;
    real->hard_header(skb, real, ETH_P_ATSASC, rec->ifmac, real->dev_addr, skb->len);
    info->dev_stats.tx_packets++;
    info->dev_stats.tx_bytes += skb->len;
    rec->tx_pkts++;
    rec->tx_bytes += skb->len;
    return dev_queue_xmit(skb);
}

/* Teaches the fast path a downstream flow of the IPv4 payload behind the basic header. */
static void learn_down(struct sk_buff* skb, struct ats_demux_interface* rec, const u8* dst) {
    const u8* ip = skb->data + sizeof(struct atsasc_data_hdr);
    unsigned avail = skb->len - sizeof(struct atsasc_data_hdr), ihl;
    const struct iphdr* iph = (const struct iphdr*)ip;
    u16 sport, dport;
    if (skb->len < sizeof(struct atsasc_data_hdr) + 20 || (ip[0] >> 4) != 4)
        return;
    ihl = 4u * (ip[0] & 15);
    if (ntohs(iph->tot_len) > QFP_MAX_IP_LEN || ihl < 20 || avail < ihl + 4)
        return;
    memcpy(&sport, ip + ihl, 2);
    memcpy(&dport, ip + ihl + 2, 2);
    qfp_add_down(iph->saddr, sport, iph->daddr, dport, iph->protocol, dst, rec->ifmac, 0, 0);
}

int ats_tunnel_send(struct sk_buff* skb, struct net_device* dev, struct ats_demux_interface* rec,
                    const u8* src, const u8* dst, u16 type, int first, int last, struct rtable* rt,
                    int bcast) {
    struct atsasc_data_hdr* h;
    u16 flags = 0;
    CLVIF_TRACE("%s: ats_tunnel_send, start, flag=%u\n", __FUNCTION__, bcast);
    if (bcast) {
        struct atsasc_l2hdr_opt* opt;
        u64 seq = 0;
        CLVIF_TRACE("%s: ats_tunnel_send, building L2 options\n", __FUNCTION__);
        if (is_l2fw_type(type)) {
            struct atsasc_data_hdr_with_opt_l2fw* x =
                (struct atsasc_data_hdr_with_opt_l2fw*)skb_push(skb, sizeof *x);
            memset(x, 0, sizeof *x);
            memcpy(x->hdr.l2fw_eth.dst_mac, dst, ETH_ALEN);
            memcpy(x->hdr.l2fw_eth.src_mac, src, ETH_ALEN);
            x->hdr.l2fw_eth.proto = type;
            x->hdr.l2fw_eth.reserved = htons((u16)(skb->len - sizeof *x));
            flags = ATSASC_FLAG_L2FW;
            opt = &x->opt;
            skb->qfp_eligible = 0;
            CLVIF_TRACE(
                "%s: ats_tunnel_send, non-ip broadcast: \n                       src= " MAC_FMT
                " dst= " MAC_FMT " protocol=%04x \n",
                __FUNCTION__, MAC_ARGS(src), MAC_ARGS(dst), ntohs(type));
        } else {
            struct atsasc_data_hdr_with_opt* x =
                (struct atsasc_data_hdr_with_opt*)skb_push(skb, sizeof *x);
            memset(x, 0, sizeof *x);
            if ((skb->quor_flags & 0x10) && type == htons(ETH_P_IP)) {
                memcpy(x->hdr.client_mac, src, ETH_ALEN);
                flags = ATSASC_FLAG_SRC_MAC;
            } else {
                memcpy(x->hdr.client_mac, dst, ETH_ALEN);
            }
            x->hdr.proto = type;
            opt = &x->opt;
        }
        opt->optflags = htons(ATSASC_OPT_SEQ);
        flags |= ATSASC_FLAG_OPT;
        wncreg_get_seq(&seq);
        opt->seq.seqh = htons((u16)(seq >> 32));
        opt->seq.seql = htonl((u32)seq);
        CLVIF_TRACE("%s: clvif: wncreg_get_seq returns %llu\n", __FUNCTION__,
                    (unsigned long long)seq);
        CLVIF_TRACE("%s: clvif: network order high %u low %u\n", __FUNCTION__, opt->seq.seqh,
                    opt->seq.seql);
    } else {
        CLVIF_TRACE("%s: ats_tunnel_send, flag not set, pushing normal header\n", __FUNCTION__);
        if (is_l2fw_type(type)) {
            struct atsasc_data_hdr_l2fw* x = (struct atsasc_data_hdr_l2fw*)skb_push(skb, sizeof *x);
            memset(x, 0, sizeof *x);
            skb->qfp_eligible = 0;
            flags = ATSASC_FLAG_L2FW;
            memcpy(x->l2fw_eth.dst_mac, dst, ETH_ALEN);
            memcpy(x->l2fw_eth.src_mac, src, ETH_ALEN);
            x->l2fw_eth.proto = type;
            x->l2fw_eth.reserved = htons((u16)(skb->len - sizeof *x));
            CLVIF_TRACE(
                "%s: ats_tunnel_send, non-ip unicast: \n                       src= " MAC_FMT
                " dst= " MAC_FMT " protocol=%04x \n",
                __FUNCTION__, MAC_ARGS(src), MAC_ARGS(dst), ntohs(type));
        } else {
            struct atsasc_data_hdr* x = (struct atsasc_data_hdr*)skb_push(skb, sizeof *x);
            memset(x, 0, sizeof *x);
            memcpy(x->client_mac, dst, ETH_ALEN);
            x->proto = type;
        }
    }
    if (bcast)
        flags |= ATSASC_FLAG_BCAST;
    if (first)
        flags |= ATSASC_FLAG_SOM;
    if (last)
        flags |= ATSASC_FLAG_EOM;
    if (rec->flags & 1) {
        skb->qfp_eligible = 0;
        flags |= ATSASC_FLAG_ENCRYPTED;
    }
    h = (struct atsasc_data_hdr*)skb->data;
    h->flags = htons(flags);
    h->flowtag = htons(skb->quor_flowtag);
    h->seqno = htons(rec->sequenceNumber);
    rec->sequenceNumber++;
    h->ack_losses = htons((u16)rec->losses);
    QUOR_DEBUGP(7, "MTUN PKT -> ");
    if (rt) {
        CLVIF_TRACE("%s: ats_tunnel_send, transmitting via L3 tunnel, flag %u\n", __FUNCTION__,
                    bcast);
        return clvif_l3_tunnel_transmit(skb, rec, dev);
    }
    if (skb->qfp_eligible && !skb->wireless_origin && !(flags & ATSASC_FLAG_L2FW) &&
        type == htons(ETH_P_IP))
        learn_down(skb, rec, dst);
    CLVIF_TRACE("%s: ats_tunnel_send, calling clvif_l2_transmit, flag %u\n", __FUNCTION__, bcast);
    return clvif_l2_transmit(skb, rec, dev, bcast);
}

/* The secure AP's encryption of the whole payload; 0, or -1 with the frame freed and
 * counted. */
static int tx_encrypt(struct sk_buff* skb, struct ats_demux_interface* rec,
                      struct net_device_stats* stats) {
    QUOR_DEBUGP(7, "*** Tunnel is secure ***");
    QUOR_DEBUGP(7, "Data len: %d, Data ->", (int)skb->len);
    QUOR_DEBUGP(7, "skb headroom: %d, tailroom: %d", (int)skb_headroom(skb), skb_tailroom(skb));
    if (ats_handle_encrypt(skb, rec) != 0) {
        stats->tx_dropped++;
        kfree_skb(skb);
        return -1;
    }
    return 0;
}

/* A copy of n bytes of the frame from off on; null when none can be made. */
static struct sk_buff* piece_of(struct sk_buff* skb, unsigned off, unsigned n) {
    struct sk_buff* p = skb_copy(skb, GFP_ATOMIC);
    if (!p)
        return NULL;
    skb_pull(p, off);
    skb_trim(p, n);
    return p;
}

/* The length of the next piece when left bytes remain: m, unless that would leave a
 * last piece shorter than 22 bytes. */
static unsigned piece_len(unsigned left, unsigned m) {
    return left - m > 21 ? m : left - 22;
}

static void send_l2_pieces(struct sk_buff* skb, struct net_device* dev,
                           struct ats_demux_interface* rec, const u8* src, const u8* dst, u16 type,
                           int bcast, unsigned m) {
    unsigned off = 0, left = skb->len, n;
    struct sk_buff* p;
    skb->qfp_eligible = 0;
    CLVIF_TRACE("%s: Full packet skblen %d\n", __FUNCTION__, (int)skb->len);
    n = piece_len(left, m);
    p = piece_of(skb, 0, n);
    if (!p) {
        kfree_skb(skb);
        return;
    }
    off += n, left -= n;
    CLVIF_TRACE("%s: calling ats_tunnel_send 3 trim len %d mtu %d next_frag len %d\n", __FUNCTION__,
                (int)n, (int)m, (int)left);
    ats_tunnel_send(p, dev, rec, src, dst, type, 1, 0, NULL, bcast);
    CLVIF_TRACE("%s: before while loop, skblen %u mtu %u flag %u\n", __FUNCTION__, left, m, bcast);
    while (left > m) {
        n = piece_len(left, m);
        p = piece_of(skb, off, n);
        if (!p) {
            kfree_skb(skb);
            return;
        }
        off += n, left -= n;
        CLVIF_TRACE("%s: in while loop, skblen %u mtu %u flag %u\n", __FUNCTION__, left, m, bcast);
        ats_tunnel_send(p, dev, rec, src, dst, type, 0, 0, NULL, bcast);
    }
    skb_pull(skb, off);
    CLVIF_TRACE("%s: after while loop, sending EOM, skblen %u mtu %u flag %u\n", __FUNCTION__,
                (unsigned)skb->len, m, bcast);
    ats_tunnel_send(skb, dev, rec, src, dst, type, 0, 1, NULL, bcast);
}

/* The fragment size m of a payload: what is left of mtu after the tunnel's overhead,
 * whole cipher blocks for a secure AP. */
static unsigned fragment_size(unsigned mtu, unsigned overhead, int secure) {
    unsigned m = mtu > overhead + 32 ? mtu - overhead : 32;
    return secure ? m + m % 8 - 8 : m;
}

void ats_frag_and_send(struct sk_buff* skb, struct net_device* dev, struct ats_demux_interface* rec,
                       const u8* src, const u8* dst, u16 type, int bcast) {
    struct clvif_dev_info* info = (struct clvif_dev_info*)dev->priv;
    struct net_device_stats* stats = &info->dev_stats;
    int secure = rec->flags & 1;
    u8 bypass = 0;
    unsigned m;
    CLVIF_TRACE("%s: flag : %u\n", __FUNCTION__, bcast);
    skb = tx_room(skb, dev);
    if (!skb) {
        stats->tx_dropped++;
        return;
    }
    if (type == htons(ETH_P_IPV6_))
        clvif_ipv6_mss_mangle(skb, IPV6_TCP_MSS);
    if (wncreg_client_lookup(dst, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, &bypass) ==
            0 &&
        bypass == 1) {
        u8* eth = skb_push(skb, ETH_HLEN);
        memcpy(eth, dst, ETH_ALEN);
        memcpy(eth + ETH_ALEN, src, ETH_ALEN);
        memcpy(eth + 2 * ETH_ALEN, &type, 2);
        if (!skb->dev)
            skb->dev = info->real_dev;
        dev_queue_xmit(skb);
        return;
    }
    if (rec->ipaddr) {
        struct rtable* rt = NULL;
        struct rt_key key;
        memset(&key, 0, sizeof key);
        key.dst = rec->ipaddr;
        if (ip_route_output_key(&rt, &key) != 0) {
            stats->tx_errors++;
            kfree_skb(skb);
            QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_ip_route_output_errors);
            return;
        }
        CLVIF_TRACE("%s: CLVIF : " IP_FMT " \n", __FUNCTION__, IP_ARGS(rec->ipaddr));
        dst_release(skb->dst);
        skb->dst = &rt->u.dst;
        skb->dev = rt->u.dst.dev;
        m = fragment_size(rt->u.dst.pmtu, tunnel_overhead(type, bcast, secure) + L3_OVERHEAD,
                          secure);
        CLVIF_TRACE("%s: ethertype 0x%04x secure %d - tot_len %d : mtu %d\n", __FUNCTION__,
                    ntohs(type), secure, (int)skb->len, (int)m);
        if (type == htons(ETH_P_IP) && skb->len >= 20) {
            const struct iphdr* iph = (const struct iphdr*)skb->data;
            if ((iph->frag_off & htons(0x4000)) && ntohs(iph->tot_len) > m) {
                if (force_frag(skb, m) != 0) {
                    kfree_skb(skb);
                    stats->tx_errors++;
                    return;
                }
                skb->qfp_eligible = 0;
                stats->tx_window_errors++;
            }
        }
        if (secure && tx_encrypt(skb, rec, stats) != 0)
            return;
        CLVIF_TRACE("%s: calling ats_tunnel_send 1\n", __FUNCTION__);
        ats_tunnel_send(skb, dev, rec, src, dst, type, 1, 1, rt, bcast);
        return;
    }
    m = fragment_size(info->real_dev->mtu, tunnel_overhead(type, bcast, secure), secure);
    CLVIF_TRACE("%s: ethertype 0x%04x secure %d - tot_len %d : mtu %d\n", __FUNCTION__, ntohs(type),
                secure, (int)skb->len, (int)m);
    if (secure && tx_encrypt(skb, rec, stats) != 0)
        return;
    if (skb->len <= m) {
        CLVIF_TRACE("%s: calling ats_tunnel_send 2 len %d\n\n", __FUNCTION__, (int)skb->len);
        ats_tunnel_send(skb, dev, rec, src, dst, type, 1, 1, NULL, bcast);
        return;
    }
    send_l2_pieces(skb, dev, rec, src, dst, type, bcast, m);
}

int ats_send_copy(struct sk_buff* skb, struct net_device* dev, struct ats_demux_interface* rec,
                  const u8* src, const u8* dst, u16 type, int i) {
    struct sk_buff* copy =
        skb_copy_expand(skb, TX_HEADROOM + L3_OVERHEAD + ETH_HLEN, TX_TAILROOM, GFP_ATOMIC);
    if (!copy)
        return -1;
    CLVIF_TRACE("%s: clvif_dev_hard_start_xmit, broadcast, ats_frag_and_send with flag 1, i=%d\n",
                __FUNCTION__, i);
    ats_frag_and_send(copy, dev, rec, src, dst, type, 1);
    return 0;
}

/* Destination port 68 of a UDP datagram in IPv4 at ip (len bytes), and the offset of its
 * UDP payload; 0 when it is not one. */
static unsigned dhcp_reply_payload(const u8* ip, unsigned len) {
    unsigned ihl;
    if (len < 20 || (ip[0] >> 4) != 4 || ip[9] != IPPROTO_UDP_)
        return 0;
    ihl = 4u * (ip[0] & 15);
    if (ihl < 20 || len < ihl + 8 || get_be16(ip + ihl + 2) != DHCP_CLIENT_PORT)
        return 0;
    return ihl + 8;
}

static int tx_drop(struct sk_buff* skb, struct net_device_stats* stats) {
    stats->tx_dropped++;
    kfree_skb(skb);
    return 0;
}

/* A unicast frame (data at its payload) to the client dst. */
static int xmit_unicast(struct sk_buff* skb, struct net_device* dev, const u8* src, const u8* dst,
                        u16 type) {
    struct net_device_stats* stats = &((struct clvif_dev_info*)dev->priv)->dev_stats;
    u32 captive = 0, bridging = 0, lookup_captive = 0;
    u16 filter_id = 0, captive_filter_id = 0;
    u8 state = 0, authenticated = 0, ap_mac[ETH_ALEN];
    struct ats_demux_interface* rec;
    u16 t = ntohs(type);
    wncreg_client_lookup_vlan(dst, NULL, NULL, NULL, NULL, &captive, 1, &bridging, &state,
                              &authenticated, NULL, &filter_id, &captive_filter_id);
    skb->quor_filter_id = captive && !authenticated ? captive_filter_id : filter_id;
    if ((t == ETH_P_IPV6_ && !(bridging & BRIDGING_IPV6)) ||
        (t == ETH_P_AIRF && !(bridging & BRIDGING_AIRF)) ||
        ((t == ETH_P_AARP_ || t == ETH_P_ATALK_) && !(bridging & BRIDGING_ATALK)))
        return tx_drop(skb, stats);
    if (wncreg_lookup_mac_and_captive(dst, ap_mac, &lookup_captive) != 0)
        return tx_drop(skb, stats);
    if (lookup_captive && !ats_captive_portal_filter_out(skb, dst, state))
        return tx_drop(skb, stats);
    spin_lock_bh(&ats_demux_lock);
    rec = ats_demux(ap_mac);
    if (!rec) {
        QUOR_DEBUGP(7, "clvif: rcvd message has unknown ATS of '" MAC_FMT "'", MAC_ARGS(ap_mac));
        kfree_skb(skb);
        spin_unlock_bh(&ats_demux_lock);
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_unknown_ap);
        return 0;
    }
    if (t == ETH_P_IP && skb->len >= 20 && skb->data[9] == IPPROTO_ESP_ &&
        inet_addr_type(((const struct iphdr*)skb->data)->saddr) == RTN_LOCAL)
        wncreg_vpn_pkt_count(dst, skb->len, 0);
    ats_frag_and_send(skb, dev, rec, src, dst, type, 0);
    spin_unlock_bh(&ats_demux_lock);
    return 0;
}

/* A broadcast or multicast frame: one copy to every AP that takes them, or with IGMP
 * snooping an IPv4 multicast to the APs of the group's listeners. */
static int xmit_group(struct sk_buff* skb, struct net_device* dev, const u8* src, const u8* dst,
                      u16 type) {
    struct clvif_dev_info* info = (struct clvif_dev_info*)dev->priv;
    unsigned i;
    skb->qfp_eligible = 0;
    if (atomic_read(&info->snoop_table_enable) && dst[0] == 0x01 && dst[1] == 0x00 &&
        dst[2] == 0x5e && type == htons(ETH_P_IP) && skb->len >= 20 &&
        skb->data[9] != IPPROTO_IGMP_) {
        spin_lock_bh(&ats_demux_lock);
        ats_dev_mcast_xmit(skb, dev, src, dst, type);
        kfree_skb(skb);
        spin_unlock_bh(&ats_demux_lock);
        return 0;
    }
    spin_lock_bh(&ats_demux_lock);
    for (i = 0; i < ATS_DEMUX_HASH_SIZE; i++) {
        struct ats_demux_interface* rec;
        for (rec = ats_demux_hash[i]; rec; rec = rec->next) {
            if (rec->ats_mode != AP_MODE_NO_BROADCAST)
                ats_send_copy(skb, dev, rec, src, dst, type, (int)i);
        }
    }
    kfree_skb(skb);
    spin_unlock_bh(&ats_demux_lock);
    return 0;
}

int ats_dev_hard_start_xmit(struct sk_buff* skb, struct net_device* dev) {
    struct net_device_stats* stats = &((struct clvif_dev_info*)dev->priv)->dev_stats;
    u8 dst[ETH_ALEN], src[ETH_ALEN];
    u16 type;
    unsigned udp;
    CLVIF_TRACE("%s: clvif_dev_hard_start_xmit, start\n", __FUNCTION__);
    if (skb_shared(skb)) {
        struct sk_buff* copy = skb_copy(skb, GFP_ATOMIC);
        kfree_skb(skb);
        if (!copy) {
            stats->tx_dropped++;
            QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_packet_copies);
            return 0;
        }
        skb = copy;
        stats->collisions++;
    }
    if (skb->len < ETH_HLEN)
        return tx_drop(skb, stats);
    skb->dev = qfp_downstream_dev;
    memcpy(dst, skb->data, ETH_ALEN);
    memcpy(src, skb->data + ETH_ALEN, ETH_ALEN);
    if (skb->protocol == htons(ETH_P_SNAP_MARK)) {
        skb->qfp_eligible = 0;
        skb_pull(skb, 2 * ETH_ALEN);
        type = htons(ETH_P_SNAP_MARK);
    } else {
        memcpy(&type, skb->data + 2 * ETH_ALEN, 2);
        skb_pull(skb, ETH_HLEN);
    }
    if ((dst[0] & 1) && type == htons(ETH_P_IP) &&
        (udp = dhcp_reply_payload(skb->data, skb->len)) != 0) {
        skb->qfp_eligible = 0;
        if (skb->len >= udp + DHCP_CHADDR + ETH_ALEN) {
            const u8* chaddr = skb->data + udp + DHCP_CHADDR;
            u32 ess = 0;
            if (wncreg_dhcp_no_broadcast()) {
                memcpy(dst, chaddr, ETH_ALEN);
            } else if (wncreg_client_lookup_ess(chaddr, &ess) == 0 && ess != 0) {
                CLVIF_TRACE("%s: clvif_dev_hard_start_xmit, found ESS, %u\n", __FUNCTION__, ess);
                skb->quor_flowtag = (u16)(ess << 8);
            }
        }
    }
    if (skb->quor_vlan_index_out == VLAN_INDEX_INVALID)
        return tx_drop(skb, stats);
    if (!(dst[0] & 1))
        return xmit_unicast(skb, dev, src, dst, type);
    return xmit_group(skb, dev, src, dst, type);
}

int ats_dev_set_mac_address(struct net_device* dev, void* addr) {
    memcpy(dev->dev_addr, ((struct sockaddr*)addr)->sa_data, dev->addr_len);
    return 0;
}
