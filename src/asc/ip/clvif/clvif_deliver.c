/* Where an admitted client frame goes besides the controller's own stack: layer-2
 * bridged protocols, gratuitous ARP, multicast and UDP broadcasts are copied to the
 * client's VLAN interface ("vlan<tag>", or "quor" without a VLAN) and back to the
 * wireless side through "ats" once per ESS of the VLAN; IGMP goes to the IGMP daemon
 * while snooping is on; DHCP requests go through to the VLAN interface when its DHCP
 * server is 127.0.0.1, each reported as a station event; roaming clients' DHCP may go
 * to the roaming tunnel.  Then the frame enters the stack as received on "ats".
 *
 * The DHCP options are searched, and ARP and BOOTP fields read, only within the frame;
 * the device list is walked under dev_base_lock. */
#include <asm/byteorder.h>
#include <linux/if_ether.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/quor_fastpath.h>
#include <linux/quor_kcounters.h>
#include <linux/quor_udp_bcast.h>
#include <linux/string.h>
#include <net/route.h>

#include "clvif_internal.h"
#include "comm/comm_mailbox_ids.h"
#include "qelf_message.h"

enum {
    ETH_P_ARP_ = 0x0806,
    IPPROTO_IGMP_ = 2,
    IPPROTO_UDP_ = 17,
    IPPROTO_ESP_ = 50,
    IPPROTO_ICMPV6_ = 58,
    ICMPV6_NEIGHBOUR_SOLICITATION = 135,
    DHCP_SERVER_PORT = 67,
    DHCP_COOKIE_AT = 236, /* in the BOOTP message */
    DHCP_CHADDR_AT = 28,
    DHCP_OPTION_MESSAGE_TYPE = 53,
    CAPTIVE_AUTHENTICATED = 4,
    IPV6_HLEN_ = 40,
};

static const u8 dhcp_cookie[4] = {99, 130, 83, 99};

/* The VLAN interface of the client. */
static void vlan_if_name(char* name, const struct clvif_client_policy* pol) {
    if (pol->vlan_index)
        snprintf(name, IFNAMSIZ, "vlan%d", pol->vlan_tag);
    else
        snprintf(name, IFNAMSIZ, "quor");
}

static int is_ats_dev(const struct net_device* d) {
    return strncmp(d->name, "ats", 3) == 0;
}

/* Queues a clone of the frame on dev; for "ats" with the ESS's flow tag and, when the
 * ESS is marked, the source-MAC flag.  Failures skip the copy. */
static void queue_clone(struct sk_buff* skb, struct net_device* dev, u32 ess, u32 mark) {
    struct sk_buff* c = skb_clone(skb, GFP_ATOMIC);
    if (!c)
        return;
    c->dev = dev;
    if (is_ats_dev(dev)) {
        c->quor_flowtag = (u16)(ess << 8);
        if (mark)
            c->quor_flags |= 0x10;
    }
    dev_queue_xmit(c);
}

int dhcpPktOptionsParse(const u8* options, unsigned len, u8 code, u8* out, unsigned out_len) {
    unsigned i = 4;
    while (i < len) {
        u8 c = options[i];
        unsigned n;
        if (c == 0) {
            i++;
            continue;
        }
        if (c == 255 || i + 1 >= len)
            return -1;
        n = options[i + 1];
        if (c == code) {
            if (i + 2 + n > len)
                return -1;
            memcpy(out, options + i + 2, n < out_len ? n : out_len);
            return 0;
        }
        i += 2 + n;
    }
    return -1;
}

unsigned clvif_udp_payload_at(const struct sk_buff* skb, u16* dport) {
    const u8* ip = skb->data + ETH_HLEN;
    unsigned ihl;
    if (skb->protocol != htons(ETH_P_IP) || skb->len < ETH_HLEN + 20 || ip[9] != IPPROTO_UDP_)
        return 0;
    ihl = 4u * (ip[0] & 15);
    if (ihl < 20 || skb->len < ETH_HLEN + ihl + 8)
        return 0;
    *dport = get_be16(ip + ihl + 2);
    return ETH_HLEN + ihl + 8;
}

static const char* dhcp_type_name(u8 t) {
    static const char* const names[] = {"UNKNOWN", "DISCOVER", "OFFER",   "REQUEST", "DECLINE",
                                        "ACK",     "NACK",     "RELEASE", "INFO"};
    return t < sizeof names / sizeof names[0] ? names[t] : "UNKNOWN";
}

/* The DHCP message type of the BOOTP message at bootp (n bytes): 0 when it has none. */
u8 clvif_dhcp_message_type(const u8* bootp, unsigned n) {
    u8 t = 0;
    if (n < DHCP_COOKIE_AT + 4 || memcmp(bootp + DHCP_COOKIE_AT, dhcp_cookie, 4) != 0)
        return 0;
    if (dhcpPktOptionsParse(bootp + DHCP_COOKIE_AT, n - DHCP_COOKIE_AT, DHCP_OPTION_MESSAGE_TYPE,
                            &t, 1) != 0)
        return 0;
    return t ? t : 0xff;
}

/* The station event of a DHCP request passed through (best effort). */
static void dhcp_event(struct sk_buff* skb, unsigned bootp_at) {
    const struct clvif_dev_info* info = (const struct clvif_dev_info*)g_ats_dev->priv;
    const struct iphdr* iph = (const struct iphdr*)(skb->data + ETH_HLEN);
    const u8* bootp = skb->data + bootp_at;
    unsigned n = skb->len - bootp_at;
    QelfMessage* q;
    comm_message* msg;
    u8 t;
    int len;
    if (n < DHCP_CHADDR_AT + ETH_ALEN || (t = clvif_dhcp_message_type(bootp, n)) == 0)
        return;
    msg = comm_mailbox_message_alloc(sizeof(QelfMessage));
    if (!msg)
        return;
    q = (QelfMessage*)msg->payload;
    memset(q, 0, sizeof *q);
    q->magic = QELF_MAGIC;
    q->command = QELF_CMD_NEW_EVENT;
    q->record.event_type = QELF_EVENT_DHCP;
    q->record.log_class = QELF_LOG_RING_ONLY;
    memcpy(q->record.mac, bootp + DHCP_CHADDR_AT, ETH_ALEN);
    len = snprintf(
        q->record.text, sizeof q->record.text,
        "<msg_type=%s><server_ip=%d.%d.%d.%d><server_mac=" MAC_FMT "><client_ip=%d.%d.%d.%d>",
        dhcp_type_name(t), IP_ARGS(iph->saddr), MAC_ARGS(skb->data), IP_ARGS(iph->daddr));
    q->record.text_len =
        (u32)(len < (int)sizeof q->record.text ? len : (int)sizeof q->record.text - 1);
    if (comm_mailbox_sendto(info->comm, 0, 0, COMM_MBXID_QELF_SERVER, msg) < 0)
        comm_mailbox_message_free(msg);
}

/* An ICMPv6 neighbour solicitation from the unspecified address. */
static int is_dad_solicitation(const struct sk_buff* skb) {
    const u8* ip6 = skb->data + ETH_HLEN;
    static const u8 zero[16];
    return skb->len >= ETH_HLEN + IPV6_HLEN_ + 1 && ip6[6] == IPPROTO_ICMPV6_ &&
           ip6[IPV6_HLEN_] == ICMPV6_NEIGHBOUR_SOLICITATION && memcmp(ip6 + 8, zero, 16) == 0;
}

int ats_bridge_l2(struct sk_buff* skb, const struct clvif_client_policy* pol,
                  struct ats_demux_interface* rec) {
    u16 type = ntohs(skb->protocol);
    int atalk = type == ETH_P_ATALK_ || type == ETH_P_AARP_, ret = 0;
    char vname[IFNAMSIZ];
    struct net_device* d;
    skb->qfp_eligible = 0;
    if (type == ETH_P_IPV6_) {
        skb_pull(skb, ETH_HLEN);
        clvif_ipv6_mss_mangle(skb, 1408);
        skb_push(skb, ETH_HLEN);
    }
    vlan_if_name(vname, pol);
    read_lock(&dev_base_lock);
    for (d = dev_base; d; d = d->next) {
        if (strncmp(d->name, vname, IFNAMSIZ) == 0) {
            queue_clone(skb, d, 0, 0);
        } else if (is_ats_dev(d) && !atalk && !(type == ETH_P_IPV6_ && is_dad_solicitation(skb))) {
            u32 parent = 0, child = 0, pm = 0, cm = 0;
            if (wncreg_vlan_tag_lookup(pol->vlan_tag, 0, &parent, &child, &pm, &cm) == 0) {
                CLVIF_TRACE("%s: IPv6: vlan_tag(%d) ess_parent(%d) ess_child(%d)\n",
                            "ats_packet_l2_rcv", pol->vlan_tag, (int)parent, (int)child);
                if (parent)
                    queue_clone(skb, d, parent, 0);
                if (child)
                    queue_clone(skb, d, child, 0);
            }
        }
    }
    read_unlock(&dev_base_lock);
    if (quor_clvif_receive_hook && type == ETH_P_IPV6_ &&
        quor_clvif_receive_hook(skb, skb->dev, rec->ifmac) != 0)
        ret = -1;
    kfree_skb(skb);
    spin_unlock_bh(&ats_demux_lock);
    return ret;
}

/* The copies of a multicast or UDP broadcast for each ESS of the VLAN: to the VLAN
 * interface, and with ats (downstream) to the wireless side; IGMP goes to the daemon
 * instead while snooping is on (multicast only). */
static void group_copies(struct sk_buff* skb, const struct clvif_client_policy* pol,
                         const struct clvif_ap_copy* ap, const u32* ess, const u32* mark,
                         int multicast, int downstream) {
    const u8* ip = skb->data + ETH_HLEN;
    char vname[IFNAMSIZ];
    struct net_device* d;
    int i;
    vlan_if_name(vname, pol);
    read_lock(&dev_base_lock);
    for (d = dev_base; d; d = d->next) {
        int ats = is_ats_dev(d);
        if (ats && multicast && d->hard_start_xmit == ats_dev_hard_start_xmit &&
            atomic_read(&((struct clvif_dev_info*)d->priv)->snoop_table_enable) &&
            skb->protocol == htons(ETH_P_IP) && ip[9] == IPPROTO_IGMP_) {
            for (i = 0; i < 2; i++)
                if (ess[i])
                    ats_send_igmp_pkt_to_daemon(skb, ap->mac, ess[i], d, ap->node_id);
            continue;
        }
        if (!(ats && downstream) && strncmp(d->name, vname, IFNAMSIZ) != 0)
            continue;
        for (i = 0; i < 2; i++) {
            if (!ess[i] || (multicast && !wncreg_multicast_get(ess[i])))
                continue;
            if (multicast)
                CLVIF_TRACE(i ? "%s: ats_packet_l2_rcv Ess-pair multicast dev_queue_xmit\n"
                              : "%s: ats_packet_l2_rcv multicast dev_queue_xmit\n",
                            "ats_packet_l2_rcv");
            else
                CLVIF_TRACE(i ? "%s: ats_packet_l2_rcv Ess-pair udp_bcast dev_queue_xmit\n"
                              : "%s: ats_packet_l2_rcv udp_bcast dev_queue_xmit\n",
                            "ats_packet_l2_rcv");
            queue_clone(skb, d, ess[i], mark[i]);
        }
    }
    read_unlock(&dev_base_lock);
}

/* Whether a UDP broadcast to dport passes upstream (to the VLAN) and downstream. */
static void bcast_permissions(u16 dport, int* up, int* down) {
    int i, j;
    *up = *down = 0;
    if (g_quor_allow_udp_broadcast_up) {
        *up = 1;
        *down = g_quor_allow_udp_broadcast_down != 0;
        return;
    }
    for (i = 0; i < QUOR_UDP_BCAST_PORTS && g_udp_upstream_bcast_allow_ports[i]; i++) {
        if (g_udp_upstream_bcast_allow_ports[i] != dport)
            continue;
        *up = 1;
        for (j = 0; j < QUOR_UDP_BCAST_PORTS && g_udp_downstream_bcast_allow_ports[j]; j++)
            if (g_udp_downstream_bcast_allow_ports[j] == dport)
                *down = 1;
    }
}

static int rx_drop(struct sk_buff* skb) {
    ats_stats()->rx_dropped++;
    kfree_skb(skb);
    return 0;
}

/* The ESS pair of the client's VLAN: 0, or -1 (counted) when the registrar has none. */
static int ess_pair(const struct clvif_client_policy* pol, u32* ess, u32* mark, const char* kind) {
    if (wncreg_vlan_tag_lookup(pol->vlan_tag, 0, &ess[0], &ess[1], &mark[0], &mark[1]) != 0) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_clvif_bmcast_multiple_essid_drop);
        return -1;
    }
    CLVIF_TRACE("%s: %s: vlan_tag(%d) ess_parent(%d) ess_child(%d)\n", "ats_packet_l2_rcv", kind,
                pol->vlan_tag, (int)ess[0], (int)ess[1]);
    return 0;
}

int ats_deliver_frame(struct sk_buff* skb, const struct clvif_client_policy* pol,
                      const struct clvif_ap_copy* ap) {
    u8 client[ETH_ALEN];
    u32 client_ip = 0, ess[2] = {0, 0}, mark[2] = {0, 0};
    int unauth = pol->captive && pol->state != CAPTIVE_AUTHENTICATED;
    unsigned udp;
    u16 dport = 0;
    u8 on = 0;
    memcpy(client, skb->data + ETH_ALEN, ETH_ALEN);

    if (skb->pkt_type == PACKET_BROADCAST && skb->protocol == htons(ETH_P_ARP_)) {
        skb->qfp_eligible = 0;
        if (skb->len >= ETH_HLEN + 28) {
            u32 sip, tip;
            memcpy(&sip, skb->data + ETH_HLEN + 14, 4);
            memcpy(&tip, skb->data + ETH_HLEN + 24, 4);
            if (sip == tip || sip == 0) {
                char vname[IFNAMSIZ];
                struct net_device* d;
                if (sip && inet_addr_type(sip) == RTN_LOCAL) {
                    CLVIF_TRACE(
                        "%s: Client is arping using one of the local ip, so drop the "
                        "packets\n",
                        "ats_packet_l2_rcv");
                    kfree_skb(skb);
                    return -1;
                }
                vlan_if_name(vname, pol);
                read_lock(&dev_base_lock);
                for (d = dev_base; d; d = d->next)
                    if (strncmp(d->name, vname, IFNAMSIZ) == 0) {
                        CLVIF_TRACE("%s: ats_packet_l2_rcv calling dev_queue_xmit\n",
                                    "ats_packet_l2_rcv");
                        queue_clone(skb, d, 0, 0);
                        break;
                    }
                read_unlock(&dev_base_lock);
            }
        }
    }
    wncreg_client_lookup(client, &client_ip, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    if (quor_clvif_receive_hook && quor_clvif_receive_hook(skb, skb->dev, ap->ifmac) != 0) {
        kfree_skb(skb);
        return -1;
    }
    udp = clvif_udp_payload_at(skb, &dport);
    if (skb->pkt_type == PACKET_MULTICAST) {
        if (unauth) {
            QUOR_DEBUGP(7, "multicast of unauth CP user is silently dropped.");
            return rx_drop(skb);
        }
        skb->qfp_eligible = 0;
        if (ess_pair(pol, ess, mark, "MC") == 0)
            group_copies(skb, pol, ap, ess, mark, 1, 1);
    } else if (skb->pkt_type == PACKET_BROADCAST && udp) {
        int up, down;
        if (unauth && dport != DHCP_SERVER_PORT) {
            QUOR_DEBUGP(7, "broadcast of unauth CP user is silently dropped.");
            return rx_drop(skb);
        }
        if (ess_pair(pol, ess, mark, "BC") == 0) {
            bcast_permissions(dport, &up, &down);
            if (up)
                group_copies(skb, pol, ap, ess, mark, 0, down);
        }
    }
    if (wncreg_get_icr_flag(&on) == 0 && on == 1 &&
        ats_send_dhcp_packet_to_icr_tunnel(skb, (struct ethhdr*)skb->data, client_ip) == 0)
        return 0;
    if (pol->dhcp_server == htonl(0x7f000001) && udp && dport == DHCP_SERVER_PORT) {
        char vname[IFNAMSIZ];
        struct net_device* d;
        int cloned = 0;
        skb->qfp_eligible = 0;
        vlan_if_name(vname, pol);
        CLVIF_TRACE("%s: dhcp itf %s\n\n", "ats_packet_l2_rcv", vname);
        read_lock(&dev_base_lock);
        for (d = dev_base; d; d = d->next)
            if (strncmp(d->name, vname, IFNAMSIZ) == 0) {
                struct sk_buff* c = skb_clone(skb, GFP_ATOMIC);
                if (c) {
                    c->dev = d;
                    CLVIF_TRACE("%s: ats_packet_l2_rcv dhcp_passthru dev_queue_xmit\n",
                                "ats_packet_l2_rcv");
                    dev_queue_xmit(c);
                    cloned = 1;
                }
                break;
            }
        read_unlock(&dev_base_lock);
        if (cloned)
            dhcp_event(skb, udp);
    }
    if (skb->len >= ETH_HLEN)
        skb_pull(skb, ETH_HLEN);
    if (skb->protocol == htons(ETH_P_IP) && skb->len >= 20 && skb->data[9] == IPPROTO_ESP_ &&
        inet_addr_type(((const struct iphdr*)skb->data)->daddr) == RTN_LOCAL) {
        skb->qfp_eligible = 0;
        wncreg_vpn_pkt_count(client, skb->len, 1);
    }
    skb->wireless_origin = 1;
    netif_rx(skb);
    return 0;
}
