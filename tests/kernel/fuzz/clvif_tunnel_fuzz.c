/* Fuzz target: what the APs' side sends clvif.  The input is a run of records: a kind
 * byte, a 16-bit length and that many bytes.  Kind 0 is a tunnel frame from the AP's
 * interface (Ethernet type 0x4000, the outer header's source the AP), taken by the
 * module's receive path (checks, loss counting, reassembly, decryption, the client's
 * frame rebuilt, filters, admission); kind 1 is a command written to the module's
 * config file (/proc/quor/clvif/config).  The registrar knows one client of the one AP;
 * delivery and bridging here take the frame and free it, and check that a frame rebuilt
 * from pieces carries the addresses of the first piece's header. */
#include <assert.h>
#include <linux/fs.h>
#include <linux/skbuff.h>
#include <stdint.h>
#include <string.h>

#include "../../../include/atsasc_tunnel.h"
#include "../../../src/asc/ip/clvif/clvif_internal.h"
#include "../../../src/asc/ip/clvif/clvif_proc.c"

static const u8 kAp[6] = {0x02, 0xaa, 0, 0, 0, 1};
static const u8 kApIf[6] = {0x02, 0xaa, 0, 0, 0, 2};
static const u8 kClient[6] = {0x02, 0xcc, 0, 0, 0, 1};
static u8 g_captive, g_bridging, g_authenticated;

/* The module's switches and device. */
TraceFlag_t clvif_trace_flag;
u32 clvif_share_ip;
int clvif_strict_vlan;
u8 dump_begin;
struct net_device* g_ats_dev;
static struct net_device g_dev;
static struct clvif_dev_info g_info;

/* The registrar, the classifier, kpost's key look-up and the delivery, as this target
 * plays them. */
int wncreg_client_lookup_ats_by_client_mac(const u8* client, u8* ap_mac, u8* unused) {
    (void)unused;
    if (memcmp(client, kClient, 6) != 0)
        return -1;
    memcpy(ap_mac, kAp, 6);
    return 0;
}
int wncreg_client_lookup_vlan(const u8* client, u32* vlan_index, u16* vlan_tag, u32* vlan_ip,
                              u32* dhcp_server, u32* captive, int one, u32* bridging, u8* state,
                              u8* authenticated, u8* alt_ports, u16* filter_id,
                              u16* captive_filter_id) {
    (void)client, (void)one, (void)dhcp_server, (void)alt_ports, (void)filter_id;
    (void)captive_filter_id;
    *vlan_index = 1;
    *vlan_tag = 10;
    *vlan_ip = 0x0100000a;
    *captive = g_captive;
    *bridging = g_bridging;
    *state = 1;
    *authenticated = g_authenticated;
    return 0;
}
/* The header of the first piece queued for reassembly, as the frame brought it. */
static u8 g_first[24];
static int g_have_first;
/* Reassemblies done before the frame now being received. */
static u32 g_ok_before;

/* A frame from a reassembly has the source (and, unless it went to a group, the
 * destination) that the first piece's header gives. */
static void CheckAddresses(const struct sk_buff* skb) {
    struct ats_demux_interface* rec = ats_demux(kAp);
    const u8* eth = skb->data;
    u16 f;
    if (!rec || rec->reassembly_ok == g_ok_before)
        return;
    assert(g_have_first);
    f = (u16)(g_first[2] << 8 | g_first[3]);
    if (f & ATSASC_FLAG_L2FW) {
        assert(memcmp(eth + 6, g_first + 16, 6) == 0);
        if (skb->pkt_type == PACKET_HOST)
            assert(memcmp(eth, g_first + 10, 6) == 0);
    } else {
        assert(memcmp(eth + 6, g_first + 8, 6) == 0);
        if (skb->pkt_type == PACKET_HOST)
            assert(memcmp(eth, g_dev.dev_addr, 6) == 0);
    }
}

int ats_deliver_frame(struct sk_buff* skb, const struct clvif_client_policy* pol,
                      const struct clvif_ap_copy* ap) {
    (void)pol, (void)ap;
    CheckAddresses(skb);
    kfree_skb(skb);
    return 0;
}
int ats_bridge_l2(struct sk_buff* skb, const struct clvif_client_policy* pol,
                  struct ats_demux_interface* rec) {
    (void)pol, (void)rec;
    CheckAddresses(skb);
    kfree_skb(skb);
    spin_unlock_bh(&ats_demux_lock);
    return 0;
}

static void Frame(const u8* bytes, size_t n) {
    struct sk_buff* skb = alloc_skb(ETH_HLEN + n + 64, GFP_ATOMIC);
    struct ats_demux_interface* rec = ats_demux(kAp);
    u32 frags = rec ? rec->frags : 0, pending = rec ? rec->frag_bytes : 0;
    u16 f = n >= 4 ? (u16)(bytes[2] << 8 | bytes[3]) : 0;
    u8 header[24];
    u8* outer;
    if (!skb)
        return;
    g_ok_before = rec ? rec->reassembly_ok : 0;
    memset(header, 0, sizeof header);
    memcpy(header, bytes, n < sizeof header ? n : sizeof header);
    skb_reserve(skb, 32);
    outer = skb_put(skb, ETH_HLEN);
    memcpy(outer, kApIf, 6);
    memcpy(outer + 6, kAp, 6);
    outer[12] = 0x40, outer[13] = 0;
    skb->mac.raw = outer;
    skb_pull(skb, ETH_HLEN);
    memcpy(skb_put(skb, n), bytes, n);
    skb->dev = &g_dev;
    skb->pkt_type = PACKET_HOST;
    ats_packet_rcv(skb, &g_dev, NULL);
    /* A piece queued on an empty queue (or one a first piece emptied) is the first. */
    rec = ats_demux(kAp);
    if (rec && rec->frags != frags && rec->frag_bytes != 0 &&
        (pending == 0 || (f & ATSASC_FLAG_SOM))) {
        memcpy(g_first, header, sizeof g_first);
        g_have_first = 1;
    }
}

static void Command(const u8* bytes, size_t n) {
    struct file file;
    loff_t pos = 0;
    memset(&file, 0, sizeof file);
    if (ats_proc_config_open(NULL, &file) != 0)
        return;
    ats_proc_config_write(&file, (const char*)bytes, n, &pos);
    proc_cmd_release(NULL, &file);
}

int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc, (void)argv;
    g_dev.priv = &g_info;
    memcpy(g_dev.dev_addr, kApIf, 6);
    g_ats_dev = &g_dev;
    clvif_demux_init();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    g_captive = data[0] & 1;
    g_bridging = (data[0] >> 1) & 7;
    g_authenticated = (data[0] >> 4) & 1;
    clvif_strict_vlan = (data[0] >> 5) & 3;
    clvif_register_interface(7, kAp, kApIf, (data[0] >> 7) & 1, 0);
    g_have_first = 0;
    for (size_t at = 1; at + 3 <= size;) {
        unsigned kind = data[at];
        size_t n = (size_t)data[at + 1] << 8 | data[at + 2];
        at += 3;
        if (n > size - at)
            n = size - at;
        if (kind & 1)
            Command(data + at, n);
        else
            Frame(data + at, n);
        at += n;
    }
    /* The next input starts with a fresh table. */
    clvif_flush();
    return 0;
}
