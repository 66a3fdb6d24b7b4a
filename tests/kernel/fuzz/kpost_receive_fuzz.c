/* Fuzz target: what the network brings kpost's transports.  The input is a run of
 * records: a kind byte, a 16-bit length and that many bytes.  Kind 0 is a command written
 * to the route file (rt_config); kind 1 an IPv4 datagram, from its header on, handed to
 * the UDP transport's input hook; kind 2 an Ethernet frame, from its link header on,
 * handed to the Ethernet transport's receive entry.  This node is 1:1; what routing would
 * send on goes nowhere.  Checked on every input: a frame delivered to a local mailbox came
 * over the transport of its source's route, and no UDP route has learnt port 0 (the send
 * path drops everything for such a route). */
#include <assert.h>
#include <linux/fs.h>
#include <linux/if_ether.h>
#include <linux/netfilter_ipv4.h>
#include <stdint.h>
#include <string.h>

#include "../../../src/comm/kpost/kpost_rt_proc.c"
#include "../../../src/comm/kpost/kpost_trans_eth.c"
#include "../../../src/comm/kpost/kpost_trans_udp.c"

static const u8 kOurMac[ETH_ALEN] = {0x02, 0x11, 0, 0, 0, 1};

int kpost_mailbox_rcv(s16 node, s16 instance, struct sk_buff* skb, u8 has_key) {
    const struct kpost_rt_entry* src = kpost_rttable_lookup(node, instance);
    u32 came = skb->protocol == htons(ETH_P_IP) ? KPOST_TRANS_UDP : KPOST_TRANS_ETH;
    (void)has_key;
    assert(src && src->transport == came);
    kfree_skb(skb);
    return 0;
}

static int Sink(struct sk_buff* skb, const u8* address, u16 port) {
    (void)address, (void)port;
    kfree_skb(skb);
    return 0;
}

static void Command(const u8* bytes, size_t n) {
    struct file file;
    loff_t pos = 0;
    memset(&file, 0, sizeof file);
    if (kpost_rt_proc_config_open(NULL, &file) != 0)
        return;
    kpost_rt_proc_config_write(&file, (const char*)bytes, n, &pos);
    proc_cmd_release(NULL, &file);
}

static void Datagram(const u8* bytes, size_t n) {
    struct sk_buff* skb = alloc_skb(n + 64, GFP_ATOMIC);
    if (!skb)
        return;
    skb_reserve(skb, 32);
    memcpy(skb_put(skb, n), bytes, n);
    skb->protocol = htons(ETH_P_IP);
    skb->pkt_type = PACKET_HOST;
    skb->nh.raw = skb->data;
    if (kpost_udp_receive(NF_IP_LOCAL_IN, &skb, NULL, NULL, NULL) == NF_ACCEPT)
        kfree_skb(skb); /* not the transport's: the stack's own, which takes it no further */
}

static void EthernetFrame(const u8* bytes, size_t n) {
    struct sk_buff* skb;
    if (n < ETH_HLEN)
        return;
    skb = alloc_skb(n + 64, GFP_ATOMIC);
    if (!skb)
        return;
    skb_reserve(skb, 32);
    memcpy(skb_put(skb, n), bytes, n);
    skb->mac.raw = skb->data;
    skb->protocol = htons(0x4001);
    if (bytes[0] & 1)
        skb->pkt_type = PACKET_BROADCAST;
    else
        skb->pkt_type = memcmp(bytes, kOurMac, ETH_ALEN) == 0 ? PACKET_HOST : PACKET_OTHERHOST;
    skb_pull(skb, ETH_HLEN);
    skb->nh.raw = skb->data;
    kpost_trans_eth_rcv(skb, NULL, NULL);
}

static void CheckPorts(void) {
    u32 i;
    const struct kpost_rt_entry* e;
    for (i = 0; i < rt_hash_size; i++)
        for (e = g_rttable[i]; e; e = e->next)
            assert(e->transport != KPOST_TRANS_UDP || e->port != 0);
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    g_our_node = 1;
    g_our_node_instance = 1;
    /* Each input starts with an empty table, as the module does. */
    if (kpost_routing_start() != 0)
        return 0;
    kpost_trans_udp_init();
    kpost_trans_eth_init();
    g_transports[KPOST_TRANS_UDP].send = Sink;
    g_transports[KPOST_TRANS_ETH].send = Sink;
    while (at + 3 <= size) {
        unsigned kind = data[at];
        size_t n = (size_t)data[at + 1] << 8 | data[at + 2];
        at += 3;
        if (n > size - at)
            n = size - at;
        if (kind % 3 == 0)
            Command(data + at, n);
        else if (kind % 3 == 1)
            Datagram(data + at, n);
        else
            EthernetFrame(data + at, n);
        CheckPorts();
        at += n;
    }
    kpost_trans_eth_exit();
    kpost_trans_udp_exit();
    kpost_routing_stop();
    return 0;
}
