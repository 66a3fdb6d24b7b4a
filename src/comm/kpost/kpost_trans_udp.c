/* The UDP transport: frames in IPv4/UDP datagrams from port comm_trans_udp_port (5000)
 * to the route's port, built in place in front of the routing header. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/ip.h>
#include <linux/kernel.h>
#include <linux/netdevice.h>
#include <linux/netfilter_ipv4.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/udp.h>
#include <net/checksum.h>
#include <net/ip.h>
#include <net/route.h>

#include "kpost_internal.h"
#include "util/inet_utils.h"

#define KPOST_IP_TOS 0xB8
#define KPOST_IP_TTL 64
#define KPOST_UDP_IP_HDRS 28

static int kpost_trans_udp_send(struct sk_buff* skb, const u8* address, u16 port) {
    struct rtable* rt;
    struct rt_key key;
    struct sk_buff* orig = NULL;
    struct comm_eth_hdr* eh;
    struct udphdr* uh;
    struct iphdr* iph;
    unsigned need, L;
    u32 daddr, saddr;

    if (port == 0) {
        kfree_skb(skb);
        return 0;
    }
    memcpy(&daddr, address, 4);
    memset(&key, 0, sizeof key);
    key.dst = daddr;
    if (ip_route_output_key(&rt, &key) != 0) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_route_error);
        return -ENETUNREACH;
    }
    need = rt->u.dst.dev->hard_header_len + 2 + KPOST_UDP_IP_HDRS;
    if (skb_headroom(skb) < need) {
        struct sk_buff* copy;
        if (skb->protocol == KPOST_SKB_TAG) {
            QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_misc_error);
            ip_rt_put(rt);
            return -EBADMSG;
        }
        copy = skb_realloc_headroom(skb, need);
        if (!copy) {
            QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_memory_error);
            ip_rt_put(rt);
            return -ENOMEM;
        }
        /* The caller keeps the frame it gave until the copy has gone out. */
        orig = skb;
        skb = copy;
    }
    eh = (struct comm_eth_hdr*)skb_push(skb, sizeof *eh);
    eh->len = htons((u16)(skb->len - sizeof *eh));
    L = skb->len;

    skb->dev = rt->u.dst.dev;
    dst_release(skb->dst);
    skb->dst = &rt->u.dst; /* the buffer holds the route's reference now */
    skb->nfct = NULL;

    saddr = g_l3comm_ha_sharedIp ? g_l3comm_ha_sharedIp : rt->rt_src;
    uh = (struct udphdr*)skb_push(skb, sizeof *uh);
    memset(uh, 0, sizeof *uh);
    iph = (struct iphdr*)skb_push(skb, sizeof *iph);
    memset(iph, 0, sizeof *iph);
    uh->source = htons((u16)comm_trans_udp_port);
    uh->dest = htons(port);
    uh->len = htons((u16)(L + sizeof *uh));
    uh->check = csum_tcpudp_magic(saddr, rt->rt_dst, (u16)(L + sizeof *uh), IPPROTO_UDP,
                                  csum_partial(uh, (int)(L + sizeof *uh), 0));
    if (uh->check == 0)
        uh->check = 0xffff;
    iph->version = 4;
    iph->ihl = 5;
    iph->tos = KPOST_IP_TOS;
    iph->tot_len = htons((u16)skb->len);
    __ip_select_ident(iph, &rt->u.dst);
    iph->frag_off = 0;
    iph->ttl = KPOST_IP_TTL;
    iph->protocol = IPPROTO_UDP;
    iph->saddr = saddr;
    iph->daddr = rt->rt_dst;
    ip_send_check(iph);
    skb->nh.raw = (unsigned char*)iph;
    skb->h.raw = (unsigned char*)uh;

    if (skb->len > rt->u.dst.pmtu) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_misc_error);
        if (orig) {
            kfree_skb(skb);
        } else {
            skb_pull(skb, KPOST_UDP_IP_HDRS + sizeof *eh);
        }
        return -EMSGSIZE;
    }
    NF_HOOK(PF_INET, NF_IP_LOCAL_OUT, skb, NULL, skb->dev, ip_finish_output);
    if (orig)
        kfree_skb(orig);
    return 0;
}

static int kpost_trans_udp_printaddr(char* text, int size, const u8* address) {
    return snprintf(text, (size_t)size, "%d.%d.%d.%d", address[0], address[1], address[2],
                    address[3]);
}

static int kpost_trans_udp_parseaddr(char* text, int length, u8* address) {
    return inet_utils_parse_inet(text, (unsigned)length, address);
}

static int kpost_trans_udp_verify_srcaddr(struct sk_buff* skb, const u8* address) {
    struct iphdr* iph = (struct iphdr*)skb->nh.raw;
    unsigned type = inet_addr_type(iph->daddr);
    if (type != RTN_UNICAST && type != RTN_LOCAL)
        return -1;
    return memcmp(&iph->saddr, address, 4) == 0 ? 0 : -1;
}

/* Local input, ahead of the packet filter: datagrams to the transport's port. */
static unsigned int kpost_udp_receive(unsigned int hooknum, struct sk_buff** pskb,
                                      const struct net_device* in, const struct net_device* out,
                                      int (*okfn)(struct sk_buff*)) {
    struct sk_buff* skb = *pskb;
    struct iphdr* iph;
    struct udphdr* uh;
    u16 word, flen, sport, ulen;
    (void)hooknum;
    (void)in;
    (void)out;
    (void)okfn;

    if (skb->protocol != htons(ETH_P_IP) || skb->len < 24)
        return NF_ACCEPT;
    iph = (struct iphdr*)skb->nh.raw;
    memcpy(&word, skb->nh.raw + 22, 2);
    if (iph->protocol != IPPROTO_UDP || word != htons((u16)comm_trans_udp_port))
        return NF_ACCEPT;

    if (skb_shared(skb) || skb_cloned(skb)) {
        struct sk_buff* n = skb_copy(skb, GFP_ATOMIC);
        kfree_skb(skb);
        if (!n)
            return NF_STOLEN;
        skb = n;
        *pskb = n;
    }
    if (skb->len < KPOST_UDP_IP_HDRS) {
        kfree_skb(skb);
        return NF_STOLEN;
    }
    iph = (struct iphdr*)skb->data;
    uh = (struct udphdr*)(skb->data + 20);
    ulen = ntohs(uh->len);
    /* The checksum is optional in UDP over IPv4; when the sender set one, a datagram
     * that fails it was damaged on the way. */
    if (uh->check != 0 && (ulen < sizeof *uh || ulen > skb->len - 20 ||
                           csum_tcpudp_magic(iph->saddr, iph->daddr, ulen, IPPROTO_UDP,
                                             csum_partial(uh, ulen, 0)) != 0)) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_misc_error);
        kfree_skb(skb);
        return NF_STOLEN;
    }
    sport = ntohs(uh->source);
    skb_pull(skb, KPOST_UDP_IP_HDRS);
    if (skb->len < 2) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_bad_headroom);
        kfree_skb(skb);
        return NF_STOLEN;
    }
    memcpy(&flen, skb->data, 2);
    flen = ntohs(flen);
    if ((unsigned)flen + 2 > skb->len) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_bad_headroom);
        kfree_skb(skb);
        return NF_STOLEN;
    }
    skb_pull(skb, 2);
    skb_trim(skb, flen);
    if (kpost_routing_rcv(skb, sport) != 0)
        kfree_skb(skb);
    return NF_STOLEN;
}

static struct nf_hook_ops kpost_udp_hook = {
    {NULL, NULL}, kpost_udp_receive, PF_INET, NF_IP_LOCAL_IN, -150,
};

int kpost_trans_udp_init(void) {
    nf_register_hook(&kpost_udp_hook);
    return kpost_routing_trans_add(KPOST_TRANS_UDP, "UDP", kpost_trans_udp_send,
                                   kpost_trans_udp_printaddr, kpost_trans_udp_parseaddr,
                                   kpost_trans_udp_verify_srcaddr);
}

void kpost_trans_udp_exit(void) {
    kpost_routing_trans_del(KPOST_TRANS_UDP);
    nf_unregister_hook(&kpost_udp_hook);
}
