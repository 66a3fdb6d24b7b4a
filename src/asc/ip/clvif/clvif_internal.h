/* clvif: the client virtual interface module's shared records and calls. */
#ifndef QUOR_CLVIF_INTERNAL_H
#define QUOR_CLVIF_INTERNAL_H

#include <asm/atomic.h>
#include <linux/netdevice.h>
#include <linux/notifier.h>
#include <linux/quor_debugp.h>
#include <linux/quor_qtrace.h>
#include <linux/skbuff.h>
#include <linux/spinlock.h>
#include <linux/types.h>

#include "comm/kpost.h"
#include "util/balloc.h"

#define CLVIF_DEV_MAGIC 0x51756f72
#define ATS_DEMUX_HASH_SIZE 1024
#define ATS_SNOOP_HASH_SIZE 256
#define CLVIF_TUNNEL_HDR_LEN 16

#define MAC_FMT "%02x:%02x:%02x:%02x:%02x:%02x"
#define MAC_ARGS(m) (m)[0], (m)[1], (m)[2], (m)[3], (m)[4], (m)[5]
#define IP_FMT "%u.%u.%u.%u"
#define IP_ARGS(a) \
    ((const u8*)&(a))[0], ((const u8*)&(a))[1], ((const u8*)&(a))[2], ((const u8*)&(a))[3]

/* Ethernet types of client frames (host values), the registrar's bridging bits and the
 * VLAN index of a blocked client. */
enum {
    ETH_P_IPV6_ = 0x86dd,
    ETH_P_AIRF = 0x8895,
    ETH_P_ATALK_ = 0x809b,
    ETH_P_AARP_ = 0x80f3,
    ETH_P_SNAP_MARK = 0xaaaa,
    BRIDGING_AIRF = 1,
    BRIDGING_IPV6 = 2,
    BRIDGING_ATALK = 4,
    VLAN_INDEX_INVALID = 0x1000,
};

/* IGMP snooping: per group and ESS the APs with listeners, per AP its source filter. */
struct ats_mc_src_list {
    u32 addr; /* network order */
    struct ats_mc_src_list* next;
};

struct ats_mc_snoop_table;
struct ats_snoop_info {
    u8 ap_mac[6];
    u8 filter_mode; /* 0 EXCLUDE, 1 INCLUDE */
    struct ats_mc_src_list* src_list;
    struct ats_mc_snoop_table* snoop_table;
    struct ats_snoop_info* next;
};

struct ats_mc_snoop_table {
    int family;
    u32 mc_in_addr; /* network order */
    int essid;
    struct ats_snoop_info* ap_info;
    struct ats_mc_snoop_table* next;
};

/* The private record of the device "ats". */
struct clvif_dev_info {
    int magic;
    struct ats_mc_snoop_table* snoop_table[ATS_SNOOP_HASH_SIZE];
    spinlock_t snoop_table_lock;
    atomic_t snoop_table_enable;
    u32 snoop_age_timeout;
    comm_mailbox_t* comm; /* mailbox 96; also the sender of the packet paths' messages */
    comm_message* comm_message;
    struct net_device* real_dev; /* referenced while the device exists */
    struct net_device_stats dev_stats;
};

/* One AP of the demultiplexing table, keyed by its MAC. */
struct ats_demux_interface {
    u16 node_id;
    u8 mac[6];
    u8 ifmac[6];
    struct sk_buff_head frag_queue;
    u32 frag_bytes;
    u32 frags;
    u32 reassembly_ok;
    u32 reassembly_drops;
    u32 rx_pkts, rx_bytes;
    u32 tx_pkts, tx_bytes;
    u32 ipaddr; /* network order; 0 until learnt */
    u32 mode;
    u32 ats_mode; /* 0 tunnel, otherwise bridge */
    u16 port;     /* host order */
    u64 losses;
    u64 ackLosses;
    u16 sequenceNumber;
    u16 lastSequenceRcv;
    u16 lastAckLosses;
    u16 flags; /* bit 0: the AP's tunnel is encrypted */
    u16 sec_key_len;
    u8 sec_key[64];
    struct ats_demux_interface* next;
};

/* Module-wide switches and state. */
extern TraceFlag_t clvif_trace_flag;
extern u32 clvif_share_ip;
extern int clvif_strict_vlan;
extern u8 dump_begin;
extern char* g_real_if_name;
extern struct net_device* g_ats_dev;
extern struct notifier_block clvif_dump_notifier;

#define CLVIF_TRACE(fmt, ...)                              \
    do {                                                   \
        if (clvif_trace_flag.bitValue)                     \
            QTrace(&clvif_trace_flag, fmt, ##__VA_ARGS__); \
    } while (0)

static inline u16 get_be16(const u8* p) {
    return (u16)((p[0] << 8) | p[1]);
}

/* The counters of the device "ats". */
static inline struct net_device_stats* ats_stats(void) {
    return &((struct clvif_dev_info*)g_ats_dev->priv)->dev_stats;
}

/* The AP table. */
extern struct ats_demux_interface* ats_demux_hash[ATS_DEMUX_HASH_SIZE];
extern spinlock_t ats_demux_lock;
extern balloc_t ats_demux_allocator;

static inline unsigned ats_demux_bucket(const u8* m) {
    return (unsigned)((m[0] ^ m[2] ^ m[4]) + 256 * ((m[1] ^ m[3] ^ m[5]) & 3));
}

/* The allocator of the records: 0 or -ENOMEM. */
int clvif_demux_init(void);
void clvif_demux_exit(void);
int clvif_register_interface(u16 node_id, const u8* mac, const u8* ifmac, u16 flags, u32 mode);
int clvif_update_interface(const u8* mac, u32 ipaddr, u16 port);
int clvif_unregister_interface(const u8* mac);
void clvif_flush(void);
struct ats_demux_interface* ats_demux(const u8* mac);
/* Under the lock: 0 appended, 1 replaced a record of the same MAC, -ENOMEM when the
 * look-up index could not grow (nothing changed). */
int ats_demux_insert(struct ats_demux_interface* rec);
void ats_demux_remove(const u8* mac);

/* The device. */
int clvif_dev_init(void);
void clvif_dev_exit(void);
int clvif_create_interface(struct net_device** out, const char* name);
int clvif_remove_interface(const char* name);
int ats_dev_hard_start_xmit(struct sk_buff* skb, struct net_device* dev);
int ats_dev_set_mac_address(struct net_device* dev, void* addr);

/* Transmit to APs (type in network order, bcast 1 for a broadcast copy); each consumes
 * the frame.  Entered with ats_demux_lock held. */
void ats_frag_and_send(struct sk_buff* skb, struct net_device* dev, struct ats_demux_interface* rec,
                       const u8* src, const u8* dst, u16 type, int bcast);
/* A broadcast copy of the frame to the AP (trace index i): 0, or -1 without memory. */
int ats_send_copy(struct sk_buff* skb, struct net_device* dev, struct ats_demux_interface* rec,
                  const u8* src, const u8* dst, u16 type, int i);
struct rtable;
int ats_tunnel_send(struct sk_buff* skb, struct net_device* dev, struct ats_demux_interface* rec,
                    const u8* src, const u8* dst, u16 type, int first, int last, struct rtable* rt,
                    int bcast);
int clvif_l2_transmit(struct sk_buff* skb, struct ats_demux_interface* rec, struct net_device* dev,
                      int bcast);
/* The layer-3 tunnel's transmit: the frame's data at the tunnel header, its route to
 * the AP attached; 0, or -ENETUNREACH when the route loops through dev. */
int clvif_l3_tunnel_transmit(struct sk_buff* skb, struct ats_demux_interface* rec,
                             struct net_device* dev);
/* IGMP snooping's multicast transmit (the frame at its IPv4 header, not consumed). */
void ats_dev_mcast_xmit(struct sk_buff* skb, struct net_device* dev, const u8* src, const u8* dst,
                        u16 type);

/* Control files. */
int clvif_proc_init(void);
void clvif_proc_cleanup(void);

/* Mailboxes and packet paths. */
int clvif_entry_rcv(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance, s16 src_mailbox,
                    comm_message* message, void* arg);
int ats_snoop_comm_recv(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance,
                        s16 src_mailbox, comm_message* message, void* arg);
void clvif_disable_snoop_table(struct clvif_dev_info* info);
void clvif_clear_snoop_table(struct clvif_dev_info* info);
/* Hands a client's IGMP packet (data at its Ethernet header) to the IGMP daemon. */
void ats_send_igmp_pkt_to_daemon(struct sk_buff* skb, const u8* ap_mac, u32 essid,
                                 struct net_device* dev, u16 atsid);
/* The directory /proc/quor/clvif (null until the control files exist). */
extern struct proc_dir_entry* proc_quor_clvif_dir;
int ats_packet_rcv(struct sk_buff* skb, struct net_device* dev, struct packet_type* pt);
/* Entered with ats_demux_lock held (bottom halves off); releases it on every path. */
int ats_packet_l2_rcv(struct sk_buff* skb, struct ats_demux_interface* rec);

/* What delivery needs of the client's policy (from the registrar's VLAN look-up) and of
 * its AP's record (copied before the table's lock is released). */
struct clvif_client_policy {
    u32 vlan_index;
    u16 vlan_tag;
    u32 dhcp_server; /* network order */
    u32 captive;
    u8 state;
    u32 bridging;
};
struct clvif_ap_copy {
    u8 mac[6];
    u8 ifmac[6];
    u16 node_id;
};

/* Set by another module: sees the client frames delivered (non-zero ends delivery). */
extern int (*quor_clvif_receive_hook)(struct sk_buff* skb, struct net_device* dev,
                                      const u8* ap_ifmac);
/* The copies of a layer-2 bridged frame (data at its Ethernet header): consumes it and
 * releases ats_demux_lock; -1 when the receive hook ended it, else 0. */
int ats_bridge_l2(struct sk_buff* skb, const struct clvif_client_policy* pol,
                  struct ats_demux_interface* rec);
/* The copies and the local delivery of an admitted frame (the lock released): consumes
 * it; -1 when the receive hook or the own-address ARP rule ended it, else 0. */
int ats_deliver_frame(struct sk_buff* skb, const struct clvif_client_policy* pol,
                      const struct clvif_ap_copy* ap);
/* The DHCP option code's value (at most out_len bytes) from the options (from the magic
 * cookie on, len bytes): 0, or -1 when it is not there. */
int dhcpPktOptionsParse(const u8* options, unsigned len, u8 code, u8* out, unsigned out_len);
/* The UDP destination port of an IPv4 frame (data at its Ethernet header) and the
 * offset of its UDP payload; 0 when it is not UDP over IPv4. */
unsigned clvif_udp_payload_at(const struct sk_buff* skb, u16* dport);
/* The DHCP message type of a BOOTP message of n bytes; 0 without one. */
u8 clvif_dhcp_message_type(const u8* bootp, unsigned n);
/* A roaming client's DHCP request to the roaming tunnel: 0 when taken (and freed),
 * CLVIF_ICR_NOT_MINE when the caller keeps the frame. */
#define CLVIF_ICR_NOT_MINE 0xfffe0001u
struct ethhdr;
u32 ats_send_dhcp_packet_to_icr_tunnel(struct sk_buff* skb, struct ethhdr* eth, u32 client_ip);

/* Tunnel encryption of a secure AP's payloads: 0, or -1 (no headroom for the initial
 * block, no memory for the padding's room, no key). */
int ats_handle_encrypt(struct sk_buff* skb, struct ats_demux_interface* rec);
int ats_handle_decrypt(struct sk_buff* skb, struct ats_demux_interface* rec);

/* Filters of client frames: 1 pass, 0 refuse; the frame is never freed. */
int ats_filter_in(struct sk_buff* skb, u32 captive, u32 vlan_ip);
int ats_filter_captive(struct sk_buff* skb, u8 state, u32 vlan_ip, u8 authenticated, u8 alt_ports);
int ats_captive_portal_filter_out(struct sk_buff* skb, const u8* client, u8 state);

/* Rewriting in place with incremental checksums; both return 0. */
struct iphdr;
int clvif_packet_nat(struct iphdr* iph, u32 addr, u16 port, int direction);
int clvif_ipv6_mss_mangle(struct sk_buff* skb, u16 new_mss);
int clvif_l3_init(void);
void clvif_l3_terminate(void);

#endif
