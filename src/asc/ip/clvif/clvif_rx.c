/* Tunnel frames from the APs (Ethernet type 0x4000): the AP of the client, loss
 * counting, reassembly of pieces, decryption, the client's own Ethernet frame rebuilt
 * as if the client sat on "ats", the registrar's VLAN and policy, admission. */
#include <asm/byteorder.h>
#include <linux/if_ether.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/quor_fastpath.h>
#include <linux/quor_kcounters.h>
#include <linux/string.h>
#include <net/route.h>

#include "atsasc_tunnel.h"
#include "clvif_internal.h"

enum {
    REASSEMBLY_HEADROOM = 94,
    /* The most a reassembly may hold per AP: a longer frame is not a client's. */
    REASSEMBLY_MAX_BYTES = 65536,
    IPV4_MIN_HLEN = 20,
    IPV6_HLEN = 40,
};

static void reassembly_abandon(struct ats_demux_interface* rec) {
    rec->reassembly_drops++;
    skb_queue_purge(&rec->frag_queue);
    rec->frag_bytes = 0;
}

/* Appends a piece to the reassembly; the piece is consumed.  0 when it was queued, -1
 * when the reassembly was abandoned for it. */
static int reassembly_queue(struct ats_demux_interface* rec, struct sk_buff* skb, u16 f,
                            unsigned hlen) {
    if (f & ATSASC_FLAG_L2FW) {
        unsigned want = hlen + get_be16(skb->data + 8);
        if (skb->len > want)
            skb_trim(skb, want);
    }
    if (rec->frag_bytes + skb->len > REASSEMBLY_MAX_BYTES) {
        kfree_skb(skb);
        reassembly_abandon(rec);
        return -1;
    }
    skb_queue_tail(&rec->frag_queue, skb);
    rec->frag_bytes += skb->len;
    return 0;
}

/* The whole frame of the queued pieces (the first piece's header, then every piece's
 * bytes after its own header, each piece read with the header length its own flags
 * give), or null after abandoning the reassembly. */
static struct sk_buff* reassemble(struct ats_demux_interface* rec) {
    struct sk_buff* whole = alloc_skb(REASSEMBLY_HEADROOM + rec->frag_bytes, GFP_ATOMIC);
    struct sk_buff* piece;
    int first = 1;
    if (!whole) {
        reassembly_abandon(rec);
        return NULL;
    }
    skb_reserve(whole, REASSEMBLY_HEADROOM);
    while ((piece = skb_dequeue(&rec->frag_queue)) != NULL) {
        unsigned phlen = atsasc_rx_hdr_len(get_be16(piece->data + 2));
        unsigned from = first ? 0 : phlen;
        unsigned n = piece->len - from;
        if (n > (unsigned)skb_tailroom(whole)) {
            if (net_ratelimit())
                printk("<0>%s@%d: Reassembly ran out of space in ats_packet_l2_rcv!!!",
                       "ats_packet_l2_rcv", __LINE__);
            kfree_skb(whole);
            kfree_skb(piece);
            reassembly_abandon(rec);
            return NULL;
        }
        memcpy(skb_put(whole, n), piece->data + from, n);
        first = 0;
        kfree_skb(piece);
    }
    whole->dev = g_ats_dev;
    rec->frag_bytes = 0;
    rec->reassembly_ok++;
    QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_reassembled_packets);
    return whole;
}

/* Frees the frame, counts it dropped, releases the table: the refusals of admission. */
static int ats_refuse(struct sk_buff* skb) {
    ats_stats()->rx_dropped++;
    kfree_skb(skb);
    spin_unlock_bh(&ats_demux_lock);
    return 0;
}

int ats_packet_l2_rcv(struct sk_buff* skb, struct ats_demux_interface* rec) {
    struct net_device_stats* stats = ats_stats();
    u16 f, seq, ack, type;
    unsigned hlen, s8 = 0;
    u8 dst[ETH_ALEN], src[ETH_ALEN], snap[10];
    int bcast, l2fw, bridged;
    struct clvif_client_policy pol;
    struct clvif_ap_copy ap;
    /* What the registrar does not fill in stays 0. */
    u16 vlan_tag = 0, filter_id = 0, captive_filter_id = 0;
    u32 vlan_ip = 0, dhcp_server = 0, captive = 0, bridging = 0;
    u8 state = 0, authenticated = 0, alt_ports = 0;
    struct ethhdr* eth;

    if (dump_begin) {
        kfree_skb(skb);
        spin_unlock_bh(&ats_demux_lock);
        return 0;
    }
    if (skb->len < 4)
        return ats_refuse(skb);
    f = get_be16(skb->data + 2);
    hlen = atsasc_rx_hdr_len(f);
    if (skb->len < hlen)
        return ats_refuse(skb);
    if ((f & ATSASC_FLAG_SOM) && rec->frag_bytes != 0)
        reassembly_abandon(rec);

    seq = get_be16(skb->data + 4);
    if ((s16)(u16)(seq - rec->lastSequenceRcv) > 1)
        rec->losses += (u64)((s16)(u16)(seq - rec->lastSequenceRcv) - 1);
    rec->lastSequenceRcv = seq;
    ack = get_be16(skb->data + 6);
    if ((s16)(u16)(ack - rec->lastAckLosses) > 0 && ack < rec->lastAckLosses)
        rec->ackLosses += 0x10000;
    rec->ackLosses = (rec->ackLosses & ~(u64)0xffff) | ack;
    rec->lastAckLosses = ack;

    if (!(f & ATSASC_FLAG_EOM)) {
        rec->frags++;
        reassembly_queue(rec, skb, f, hlen);
        spin_unlock_bh(&ats_demux_lock);
        return 0;
    }
    if (rec->frag_bytes != 0) {
        if (reassembly_queue(rec, skb, f, hlen) != 0) {
            spin_unlock_bh(&ats_demux_lock);
            return 0;
        }
        skb = reassemble(rec);
        if (!skb) {
            spin_unlock_bh(&ats_demux_lock);
            return 0;
        }
        /* The whole frame begins with the first piece's header: its flags, not the last
         * piece's, say the header's layout and length, and whether the frame was a
         * broadcast or enciphered. */
        f = get_be16(skb->data + 2);
        hlen = atsasc_rx_hdr_len(f);
    } else if (!(f & ATSASC_FLAG_SOM)) {
        rec->reassembly_drops++;
        kfree_skb(skb);
        spin_unlock_bh(&ats_demux_lock);
        return 0;
    }

    if (skb_shared(skb) || skb_cloned(skb)) {
        struct sk_buff* copy = skb_copy(skb, GFP_ATOMIC);
        kfree_skb(skb);
        if (!copy) {
            spin_unlock_bh(&ats_demux_lock);
            return 0;
        }
        skb = copy;
        stats->collisions++;
    }

    l2fw = (f & ATSASC_FLAG_L2FW) != 0;
    if (l2fw) {
        const struct atsasc_data_hdr_l2fw* h = (const struct atsasc_data_hdr_l2fw*)skb->data;
        memcpy(dst, h->l2fw_eth.dst_mac, ETH_ALEN);
        memcpy(src, h->l2fw_eth.src_mac, ETH_ALEN);
        type = ntohs(h->l2fw_eth.proto);
        if (skb->len >= hlen + 2 && skb->data[hlen] == 0xaa && skb->data[hlen + 1] == 0xaa &&
            skb->len >= hlen + ATSASC_LLC_SNAP_LEN) {
            memcpy(snap, &h->l2fw_eth.proto, sizeof snap);
            type = ETH_P_SNAP_MARK;
            s8 = ATSASC_LLC_SNAP_LEN;
        }
    } else {
        const struct atsasc_data_hdr* h = (const struct atsasc_data_hdr*)skb->data;
        memcpy(src, h->client_mac, ETH_ALEN);
        memcpy(dst, g_ats_dev->dev_addr, ETH_ALEN);
        type = ntohs(h->proto);
    }
    bcast = (f & ATSASC_FLAG_BCAST) != 0;

    QUOR_DEBUGP(7, "\n*** L2 Pkt received, len %d***", (int)skb->len);
    if (!skb_pull(skb, hlen + s8))
        return ats_refuse(skb);

    if (f & ATSASC_FLAG_ENCRYPTED) {
        unsigned cut = 0;
        if (ats_handle_decrypt(skb, rec) != 0)
            return ats_refuse(skb);
        skb->qfp_eligible = 0;
        if (skb->len > 7)
            __skb_pull(skb, ATSASC_IV_LEN);
        /* The cipher pads to whole blocks: the packet's own length tells its end. */
        if (type == ETH_P_IP && skb->len >= 4)
            cut = get_be16(skb->data + 2);
        else if (type == ETH_P_IPV6_ && skb->len >= 6)
            cut = IPV6_HLEN + get_be16(skb->data + 4);
        if (cut && cut < skb->len)
            skb_trim(skb, cut);
        QUOR_DEBUGP(7, "decrypt pkt: skb_data(0x%08x) skb_tail(0x%08x) skb_len(%d) tot_len(%d)",
                    (unsigned)(unsigned long)skb->data, (unsigned)(unsigned long)skb->tail,
                    (int)skb->len, (int)cut);
        QUOR_DEBUGP(7, "Decrypt data");
    }
    if ((rec->flags & 1) != ((f & ATSASC_FLAG_ENCRYPTED) != 0)) {
        QUOR_DEBUGP(3, "encryption mode mismatch. secure mode %d, L2 tunnel mode %d.",
                    rec->flags & 1, (f & ATSASC_FLAG_ENCRYPTED) != 0);
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_encryption_mode_mismatch);
    }
    if (skb_headroom(skb) < ETH_HLEN + s8) {
        if (net_ratelimit())
            printk("<0>%s@%d: Reassembly ran out of space in ats_packet_l2_rcv!!!",
                   "ats_packet_l2_rcv", __LINE__);
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_no_reassembly_headroom);
        return ats_refuse(skb);
    }

    eth = (struct ethhdr*)skb_push(skb, ETH_HLEN + s8);
    memcpy(eth->h_dest, dst, ETH_ALEN);
    memcpy(eth->h_source, src, ETH_ALEN);
    if (s8) {
        memcpy(skb->data + 2 * ETH_ALEN, snap, sizeof snap);
        skb->protocol = htons(get_be16(snap + 8));
    } else {
        eth->h_proto = htons(type);
        skb->protocol = htons(type);
    }
    skb->mac.raw = skb->nh.raw = skb->data;
    skb->pkt_type = PACKET_HOST;
    skb->quor_vlan_index_in = skb->quor_vlan_index_out = 0;

    wncreg_client_lookup_vlan(eth->h_source, &skb->quor_vlan_index_in, &vlan_tag, &vlan_ip,
                              &dhcp_server, &captive, 1, &bridging, &state, &authenticated,
                              &alt_ports, &filter_id, &captive_filter_id);
    skb->quor_vlan_index_out = skb->quor_vlan_index_in;
    skb->quor_filter_id = captive && !authenticated ? captive_filter_id : filter_id;

    if (bcast) {
        skb->qfp_eligible = 0;
        memset(eth->h_dest, 0xff, ETH_ALEN);
        skb->pkt_type = PACKET_BROADCAST;
    }
    if (type == ETH_P_IP) {
        const struct iphdr* iph = (const struct iphdr*)(skb->data + ETH_HLEN);
        const u8* d = (const u8*)&iph->daddr;
        if (skb->len < ETH_HLEN + IPV4_MIN_HLEN)
            return ats_refuse(skb);
        if (d[0] >= 224 && d[0] <= 239) {
            skb->qfp_eligible = 0;
            eth->h_dest[0] = 0x01, eth->h_dest[1] = 0x00, eth->h_dest[2] = 0x5e;
            eth->h_dest[3] = d[1] & 0x7f, eth->h_dest[4] = d[2], eth->h_dest[5] = d[3];
            skb->pkt_type = PACKET_MULTICAST;
        }
        wncreg_ipaddr_lookup_and_register(iph->daddr, 0, 0, 0, 0, 0, 0, 0,
                                          &skb->quor_vlan_index_out, 0, 0, 0, -1);
        CLVIF_TRACE("%s: clvif_dev : %u.%u.%u.%u vlan_index %u fwmark %u \n", "ats_packet_l2_rcv",
                    d[0], d[1], d[2], d[3], skb->quor_vlan_index_in, (unsigned)skb->nfmark);
        skb->quor_dscp = iph->tos;
    }

    bridged = (type == ETH_P_IPV6_ && (bridging & BRIDGING_IPV6)) ||
              (type == ETH_P_AIRF && (bridging & BRIDGING_AIRF)) ||
              ((type == ETH_P_AARP_ || type == ETH_P_ATALK_) && (bridging & BRIDGING_ATALK));
    if (!bridged) {
        skb->nfmark = skb->quor_vlan_index_in == skb->quor_vlan_index_out
                          ? skb->quor_vlan_index_in + 10
                          : skb->quor_vlan_index_in + 522;
        if (!ats_filter_in(skb, captive, vlan_ip))
            return ats_refuse(skb);
        if (captive && !ats_filter_captive(skb, state, vlan_ip, authenticated, alt_ports))
            return ats_refuse(skb);
        if (skb->quor_vlan_index_in == VLAN_INDEX_INVALID)
            return ats_refuse(skb);
        if (clvif_strict_vlan && skb->quor_vlan_index_in != 0 && type == ETH_P_IP) {
            u32 daddr = ((const struct iphdr*)(skb->data + ETH_HLEN))->daddr;
            if (inet_addr_type(daddr) == RTN_LOCAL || (clvif_strict_vlan == 2 && daddr == vlan_ip))
                return ats_refuse(skb);
        }
        CLVIF_TRACE("%s: clvif_dev : vlan_in %u  vlan_out %d fwmark %d \n", "ats_packet_l2_rcv",
                    skb->quor_vlan_index_in, (int)skb->quor_vlan_index_out, (int)skb->nfmark);
    }
    /* Layer-2 bridged protocols skip admission. */
    stats->rx_packets++;
    stats->rx_bytes += skb->len;
    rec->rx_pkts++;
    rec->rx_bytes += skb->len;
    skb->dev = g_ats_dev;
    if (skb->dst) {
        dst_release(skb->dst);
        skb->dst = NULL;
    }
    skb->nfct = NULL;
    memcpy(skb->quor_ap_mac, rec->mac, ETH_ALEN);
    pol.vlan_index = skb->quor_vlan_index_in;
    pol.vlan_tag = vlan_tag;
    pol.dhcp_server = dhcp_server;
    pol.captive = captive;
    pol.state = state;
    pol.bridging = bridging;
    if (bridged)
        return ats_bridge_l2(skb, &pol, rec);
    memcpy(ap.mac, rec->mac, ETH_ALEN);
    memcpy(ap.ifmac, rec->ifmac, ETH_ALEN);
    ap.node_id = rec->node_id;
    spin_unlock_bh(&ats_demux_lock);
    return ats_deliver_frame(skb, &pol, &ap);
}

int ats_packet_rcv(struct sk_buff* skb, struct net_device* dev, struct packet_type* pt) {
    const u8* outer = skb->mac.raw;
    const u8* client;
    u8 ap_mac[ETH_ALEN], unused;
    struct ats_demux_interface* rec;
    u16 f;
    (void)dev, (void)pt;
    if (skb->pkt_type == PACKET_OTHERHOST || dump_begin) {
        kfree_skb(skb);
        return 0;
    }
    /* The flags, then the whole header, must be there before anything is read. */
    f = skb->len >= 4 ? get_be16(skb->data + 2) : 0;
    if (skb->len < 4 || skb->len < atsasc_rx_hdr_len(f)) {
        ats_stats()->rx_dropped++;
        kfree_skb(skb);
        return -1;
    }
    client = skb->data + ((f & ATSASC_FLAG_L2FW) ? 16 : 8);
    QUOR_DEBUGP(7, "clvif: l2_rcv [" MAC_FMT " => " MAC_FMT "], client " MAC_FMT,
                MAC_ARGS(outer + 6), MAC_ARGS(outer), MAC_ARGS(client));
    if (wncreg_client_lookup_ats_by_client_mac(client, ap_mac, &unused) != 0) {
        QUOR_DEBUGP(7, "clvif: No ATS registered with client " MAC_FMT " ", MAC_ARGS(client));
        ats_stats()->rx_dropped++;
        kfree_skb(skb);
        return -1;
    }
    spin_lock_bh(&ats_demux_lock);
    rec = ats_demux(ap_mac);
    /* Only the client's AP itself may send its frames. */
    if (!rec || memcmp(outer + 6, rec->mac, ETH_ALEN) != 0) {
        QUOR_DEBUGP(7, "clvif: rcvd message has unknown ATS of '" MAC_FMT "'", MAC_ARGS(outer + 6));
        ats_stats()->rx_dropped++;
        spin_unlock_bh(&ats_demux_lock);
        kfree_skb(skb);
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_unknown_ap);
        return -1;
    }
    ats_packet_l2_rcv(skb, rec);
    return 0;
}
