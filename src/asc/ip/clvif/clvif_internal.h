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

struct ats_mc_snoop_table;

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
int ats_demux_insert(struct ats_demux_interface* rec);
void ats_demux_remove(const u8* mac);

/* The device. */
int clvif_dev_init(void);
void clvif_dev_exit(void);
int clvif_create_interface(struct net_device** out, const char* name);
int clvif_remove_interface(const char* name);
int ats_dev_hard_start_xmit(struct sk_buff* skb, struct net_device* dev);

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
int ats_packet_rcv(struct sk_buff* skb, struct net_device* dev, struct packet_type* pt);
/* Entered with ats_demux_lock held (bottom halves off); releases it on every path. */
int ats_packet_l2_rcv(struct sk_buff* skb, struct ats_demux_interface* rec);

/* Tunnel encryption of a secure AP's payloads: 0, or -1 (no room, no key). */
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
