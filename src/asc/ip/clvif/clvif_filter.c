/* The per-frame filters of client traffic: what a client may send to the controller's
 * own addresses, the captive portal on the way in (DNS and DHCP pass, web requests are
 * redirected to the portal, the rest needs the client's filter id) and on the way back
 * (the portal's replies get the address the client asked for back).  They look at IPv4
 * only and never free the frame: the caller drops a refused one. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/if_ether.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/quor_fastpath.h>
#include <linux/string.h>
#include <net/route.h>

#include "clvif_internal.h"

#ifndef ETH_P_ARP
#define ETH_P_ARP 0x0806
#endif

enum {
    PORTAL_HTTP = 8080,
    PORTAL_HTTPS = 8081,
    PORTAL_ALT_HTTP = 7070,
    PORTAL_ALT_HTTPS = 7071,
    CAPTIVE_AUTHENTICATED = 4,
    PROTO_ESP = 50,
};

#define MAC_FMT "%02x:%02x:%02x:%02x:%02x:%02x"
#define MAC_ARGS(m) (m)[0], (m)[1], (m)[2], (m)[3], (m)[4], (m)[5]
#define IP_FMT "%u.%u.%u.%u"
#define IP_ARGS(a) \
    ((const u8*)&(a))[0], ((const u8*)&(a))[1], ((const u8*)&(a))[2], ((const u8*)&(a))[3]

/* The IPv4 header at ip (len bytes of frame from it) with its transport ports. */
struct ipv4_view {
    struct iphdr* iph;
    u16 sport, dport; /* host order; 0 when the protocol has no ports */
};

/* 1 when the packet's IPv4 header and, for TCP and UDP, its transport header are whole
 * within the packet's own length (the link may pad a short packet: its total length, not
 * the frame's, says where the packet ends); -1 for an IPv4 packet too short for them or
 * whose lengths do not fit the frame, which no filter lets through. */
static int ipv4_view(u8* ip, unsigned len, struct ipv4_view* v) {
    struct iphdr* iph = (struct iphdr*)ip;
    unsigned ihl, total;
    if (len < sizeof *iph)
        return -1;
    ihl = 4u * iph->ihl;
    total = ntohs(iph->tot_len);
    if (ihl < sizeof *iph || total < ihl || total > len)
        return -1;
    v->iph = iph;
    v->sport = v->dport = 0;
    if (iph->protocol == IPPROTO_TCP || iph->protocol == IPPROTO_UDP) {
        if (total < ihl + (iph->protocol == IPPROTO_TCP ? 20u : 8u))
            return -1;
        v->sport = (u16)((ip[ihl] << 8) | ip[ihl + 1]);
        v->dport = (u16)((ip[ihl + 2] << 8) | ip[ihl + 3]);
    }
    return 1;
}

/* The IPv4 packet of a frame whose data starts at its Ethernet header: 1 with v filled,
 * 0 when the frame is not IPv4, -1 when it is too short to be looked at. */
static int eth_ipv4(struct sk_buff* skb, struct ipv4_view* v) {
    const struct ethhdr* eth = (const struct ethhdr*)skb->data;
    if (skb->len < ETH_HLEN)
        return -1;
    if (eth->h_proto != htons(ETH_P_IP))
        return 0;
    return ipv4_view(skb->data + ETH_HLEN, skb->len - ETH_HLEN, v);
}

static int is_portal_port(u16 port) {
    return port == PORTAL_HTTP || port == PORTAL_HTTPS || port == PORTAL_ALT_HTTP ||
           port == PORTAL_ALT_HTTPS;
}

static int is_local(u32 addr) {
    return inet_addr_type(addr) == RTN_LOCAL;
}

static int classifier_passes(const struct ipv4_view* v, u16 filter_id, u8 state) {
    return quor_clsfy_packet_match_rule(v->iph->saddr, v->iph->daddr, v->sport, v->dport, filter_id,
                                        v->iph->protocol, v->iph->tot_len, 0, state);
}

int ats_filter_in(struct sk_buff* skb, u32 captive, u32 vlan_ip) {
    struct ipv4_view v;
    u32 d;
    int local, management;
    int ip = eth_ipv4(skb, &v);
    if (ip <= 0)
        return ip == 0;
    d = v.iph->daddr;
    local = is_local(d);
    if (d == vlan_ip)
        management = 1;
    else if (!local)
        return 1;
    else
        management = skb->quor_vlan_index_in == 0 && clvif_share_ip != 0 && d == clvif_share_ip;
    if (!management)
        return captive && v.iph->protocol == IPPROTO_TCP && is_portal_port(v.dport);
    if (!wncreg_wireless_management_disabled())
        return 1;
    if (v.iph->protocol == IPPROTO_UDP)
        return v.dport == 500;
    if (v.iph->protocol == PROTO_ESP)
        return 1;
    if (v.iph->protocol == IPPROTO_TCP)
        return v.dport == ntohs(wncreg_ssl_server_port_get()) || v.dport == 80 ||
               v.dport == PORTAL_HTTPS;
    return 0;
}

/* The portal port a web request to dport is redirected to, or 0. */
static u16 redirect_port(u16 dport, u8 alt_ports) {
    if (dport == 80)
        return alt_ports ? PORTAL_ALT_HTTP : PORTAL_HTTP;
    if (dport == 443 || dport == PORTAL_HTTPS)
        return alt_ports ? PORTAL_ALT_HTTPS : PORTAL_HTTPS;
    return 0;
}

int ats_filter_captive(struct sk_buff* skb, u8 state, u32 vlan_ip, u8 authenticated, u8 alt_ports) {
    struct ipv4_view v;
    const u8* client = skb->data + 6; /* the Ethernet source */
    u16 rport;
    int rc;
    int ip = eth_ipv4(skb, &v);
    if (ip <= 0)
        return ip == 0;
    if (state == CAPTIVE_AUTHENTICATED && v.iph->protocol == IPPROTO_TCP &&
        !is_portal_port(v.dport)) {
        if (!authenticated)
            wncreg_captive_authenticated(client);
        return 1;
    }
    if (v.iph->protocol == IPPROTO_UDP) {
        if (v.dport == 53 || v.dport == 67)
            return 1;
        goto fallback;
    }
    if (v.iph->protocol != IPPROTO_TCP)
        goto fallback;
    rport = redirect_port(v.dport, alt_ports);
    if (!rport)
        goto fallback;
    if (state == CAPTIVE_AUTHENTICATED && authenticated && v.dport == PORTAL_HTTPS)
        return 1;
    if (!((is_local(v.iph->daddr) || v.iph->daddr == vlan_ip) &&
          wncreg_wireless_management_disabled()) &&
        state != CAPTIVE_AUTHENTICATED && skb->quor_filter_id &&
        classifier_passes(&v, skb->quor_filter_id, state))
        return 1;
    rc = wncreg_captive_update(client, v.iph->daddr, htons(v.dport), v.iph->saddr, htons(v.sport),
                               vlan_ip, htons(rport));
    if (rc == 0 || rc == -EEXIST) {
        clvif_packet_nat(v.iph, vlan_ip, htons(rport), 1);
        return 1;
    }
    QUOR_DEBUGP(7,
                "can't update captive entry - drop it" MAC_FMT " dip=" IP_FMT
                " dport=%d                                    sip=" IP_FMT
                " sport=%d                                    nip=" IP_FMT " nport=%d ",
                MAC_ARGS(client), IP_ARGS(v.iph->daddr), v.dport, IP_ARGS(v.iph->saddr), v.sport,
                IP_ARGS(vlan_ip), rport);
fallback:
    if (state != CAPTIVE_AUTHENTICATED)
        skb->quor_flags |= state;
    return state == CAPTIVE_AUTHENTICATED || skb->quor_filter_id != 0;
}

int ats_captive_portal_filter_out(struct sk_buff* skb, const u8* client, u8 state) {
    struct ipv4_view v;
    u32 orig_addr;
    u16 orig_port;
    if (skb->protocol != htons(ETH_P_IP) || ipv4_view(skb->data, skb->len, &v) <= 0) {
        if (skb->protocol == htons(ETH_P_ARP))
            return 1;
        goto last;
    }
    if (v.iph->protocol == IPPROTO_UDP && (v.sport == 53 || v.sport == 67))
        return 1;
    if (v.iph->protocol == IPPROTO_TCP && is_portal_port(v.sport)) {
        if (state != CAPTIVE_AUTHENTICATED && skb->quor_filter_id &&
            classifier_passes(&v, skb->quor_filter_id, state))
            return 1;
        if (wncreg_captive_lookup(client, v.iph->daddr, htons(v.dport), v.iph->saddr,
                                  htons(v.sport), &orig_addr, &orig_port) == 0) {
            clvif_packet_nat(v.iph, orig_addr, orig_port, 0);
            return 1;
        }
    }
    if (is_local(v.iph->saddr))
        return 1;
last:
    return state == CAPTIVE_AUTHENTICATED || skb->quor_filter_id != 0;
}
