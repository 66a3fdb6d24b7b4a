/* The Ethernet transport: frames of type 0x4001 straight on an interface. */
#include <asm/byteorder.h>
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/netdevice.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "kpost_internal.h"
#include "util/inet_utils.h"

#define KPOST_ETH_P 0x4001
#define KPOST_ETH_PRIORITY 0xFFFF0001u

static int kpost_trans_eth_send(struct sk_buff* skb, const u8* address, u16 port) {
    struct net_device* dev;
    struct sk_buff* orig = NULL;
    struct comm_eth_hdr* eh;
    int ifindex;
    (void)port;

    memcpy(&ifindex, address + 6, sizeof ifindex);
    dev = dev_get_by_index(ifindex);
    if (!dev)
        return -ENODEV;
    if (skb_headroom(skb) < (unsigned)dev->hard_header_len + 2) {
        struct sk_buff* copy;
        if (skb->protocol == KPOST_SKB_TAG) {
            QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_bad_headroom);
            dev_put(dev);
            return -EMSGSIZE;
        }
        copy = skb_realloc_headroom(skb, dev->hard_header_len + 2);
        if (!copy) {
            QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_headroom_failed);
            dev_put(dev);
            return -ENOMEM;
        }
        /* The caller keeps the frame it gave until the copy has gone out. */
        orig = skb;
        skb = copy;
    }
    eh = (struct comm_eth_hdr*)skb_push(skb, sizeof *eh);
    eh->len = htons((u16)(skb->len - sizeof *eh));
    if (skb->len > dev->mtu) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_bad_headroom);
        if (orig)
            kfree_skb(skb);
        else
            skb_pull(skb, sizeof *eh);
        dev_put(dev);
        return -EMSGSIZE;
    }
    skb->nh.raw = skb->data;
    skb->mac.raw = skb->data;
    skb->protocol = htons(KPOST_ETH_P);
    skb->pkt_type = PACKET_HOST;
    dev->hard_header(skb, dev, KPOST_ETH_P, (void*)address, NULL, skb->len);
    skb->dev = dev;
    skb->priority = KPOST_ETH_PRIORITY;
    dev_queue_xmit(skb);
    if (orig)
        kfree_skb(orig);
    dev_put(dev);
    return 0;
}

static int kpost_trans_eth_printaddr(char* text, int size, const u8* address) {
    int ifindex;
    struct net_device* dev;
    int n;
    memcpy(&ifindex, address + 6, sizeof ifindex);
    dev = dev_get_by_index(ifindex);
    n = snprintf(text, (size_t)size, "%02X:%02X:%02X:%02X:%02X:%02X %s", address[0], address[1],
                 address[2], address[3], address[4], address[5], dev ? dev->name : "NO DEV");
    if (dev)
        dev_put(dev);
    return n;
}

static int kpost_trans_eth_parseaddr(char* text, int length, u8* address) {
    char *blank = memchr(text, ' ', (size_t)length), *last;
    struct net_device* dev;
    int err, ifindex;
    if (!blank)
        return -EINVAL;
    *blank = 0;
    err = inet_utils_parse_eth(text, (unsigned)(blank - text) + 1, address);
    *blank = ' ';
    last = strrchr(text, ' ');
    dev = dev_get_by_name(last + 1);
    if (!dev)
        return -ENODEV;
    ifindex = dev->ifindex;
    memcpy(address + 6, &ifindex, sizeof ifindex);
    dev_put(dev);
    return err;
}

static int kpost_trans_eth_verify_srcaddr(struct sk_buff* skb, const u8* address) {
    const struct ethhdr* eth = (const struct ethhdr*)skb->mac.raw;
    if (!eth || (eth->h_dest[0] & 1))
        return -1;
    return memcmp(eth->h_source, address, ETH_ALEN) == 0 ? 0 : -1;
}

static int kpost_trans_eth_rcv(struct sk_buff* skb, struct net_device* dev,
                               struct packet_type* pt) {
    u16 flen;
    (void)dev;
    (void)pt;
    if (skb->pkt_type == PACKET_OTHERHOST) {
        kfree_skb(skb);
        return NET_RX_DROP;
    }
    if (skb_shared(skb) || skb_cloned(skb)) {
        struct sk_buff* n = skb_copy(skb, GFP_ATOMIC);
        kfree_skb(skb);
        if (!n)
            return NET_RX_DROP;
        skb = n;
    }
    if (skb->len < 2) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_bad_headroom);
        kfree_skb(skb);
        return NET_RX_DROP;
    }
    memcpy(&flen, skb->data, 2);
    flen = ntohs(flen);
    if ((unsigned)flen + 2 > skb->len) {
        QUOR_KCOUNTER_INC(g_quor_kcounters_kpost_bad_headroom);
        kfree_skb(skb);
        return NET_RX_DROP;
    }
    skb_pull(skb, 2);
    skb_trim(skb, flen); /* link padding goes */
    if (kpost_routing_rcv(skb, 0) != 0) {
        kfree_skb(skb);
        return NET_RX_DROP;
    }
    return NET_RX_SUCCESS;
}

static struct packet_type kpost_packet_type = {
    0, NULL, kpost_trans_eth_rcv, NULL, NULL,
};

int kpost_trans_eth_init(void) {
    kpost_packet_type.type = htons(KPOST_ETH_P);
    dev_add_pack(&kpost_packet_type);
    return kpost_routing_trans_add(KPOST_TRANS_ETH, "Ethernet", kpost_trans_eth_send,
                                   kpost_trans_eth_printaddr, kpost_trans_eth_parseaddr,
                                   kpost_trans_eth_verify_srcaddr);
}

void kpost_trans_eth_exit(void) {
    kpost_routing_trans_del(KPOST_TRANS_ETH);
    dev_remove_pack(&kpost_packet_type);
}
