/* Shared between the parts of the transport module. */
#ifndef KPOST_INTERNAL_H
#define KPOST_INTERNAL_H

#include <linux/net.h>
#include <linux/proc_fs.h>
#include <linux/quor_kcounters.h>
#include <linux/skbuff.h>
#include <linux/socket.h>
#include <linux/spinlock.h>
#include <linux/types.h>

#include "comm/kpost.h"

#define KPOST_HEADROOM 106
#define KPOST_TAILROOM 8
#define KPOST_SKB_TAG 0xabcd
#define KPOST_MAILBOX_HDR_LEN 10

/* The 10-byte mailbox header, big-endian on the wire. */
struct comm_mailbox_hdr {
    u16 smailbox;
    u16 dmailbox;
    u16 protocol;
    u32 message_id;
} __attribute__((packed));

/* One local mailbox. */
struct kpost_mailbox {
    s16 id;
    int connected;
    s16 peer_node, peer_instance, peer_mailbox;
    kpost_rcv_callback_t rcv;
    comm_error_callback_t error;
    comm_printstats_callback_t printstats;
    void* arg;
    u32 tx, tx_errors, rx, rx_errors;
    struct kpost_mailbox* next;
};

/* The reliability engine's operations (installed by a module outside the system). */
struct kpost_csre_ops {
    void (*mailbox_inserted)(struct kpost_mailbox* mbx);
    void (*mailbox_closed)(struct kpost_mailbox* mbx);
    int (*send)(struct kpost_mailbox* sender, s16 node, s16 instance, s16 mailbox,
                struct msghdr* msg, struct sk_buff* skb);
    void (*rcv)(struct comm_mailbox_hdr* hdr, struct sk_buff* skb, s16 node, s16 instance,
                s16 mailbox);
    int (*oob_read)(struct socket* sock, struct msghdr* msg, int size, int flags);
    int (*oob_write)(struct socket* sock, struct msghdr* msg, int len);
    void (*after_send)(struct socket* sock, int result);
    unsigned int (*poll)(struct socket* sock);
};
extern struct kpost_csre_ops* csre;

extern spinlock_t kpost_dispatch_mailbox_lock;
extern struct proc_dir_entry* g_proc_quor_kpost;
extern u32 mailbox_hash_size;
extern u32 g_kpost_stats[6];
extern s16 g_our_lumo_node, g_our_lumo_node_instance, g_our_simulated;
extern u32 g_l3comm_ha_sharedIp;
extern u8 g_encryption_on;

/* Mailbox table (kpost_mailbox.c). */
int kpost_mailbox_start(void);
void kpost_mailbox_stop(void);
int kpost_mailbox_count(void);
int kpost_mailbox_create(s16 id, kpost_rcv_callback_t rcv, comm_error_callback_t error,
                         comm_printstats_callback_t printstats, void* arg);
int kpost_mailbox_close(s16 id);
int kpost_mailbox_connect(s16 id, s16 node, s16 instance, s16 mailbox);
int kpost_mailbox_unconnect(s16 id);
int kpost_mailbox_getpeername(s16 id, s16* node, s16* instance, s16* mailbox);
int kpost_mailbox_sendto(s16 id, s16 node, s16 instance, s16 mailbox, struct msghdr* msg,
                         struct sk_buff* skb);
int kpost_mailbox_send(s16 id, struct sk_buff* skb);
void* kpost_mailbox_getdata(s16 id);
/* The bytes the receive queue of local mailbox id can still take: -ENOENT without such a
 * mailbox; INT_MAX for a mailbox of kernel code, whose callback keeps no queue. */
int kpost_mailbox_room(s16 id);

/* Mailbox sockets (kpost_socket.c). */
int kpost_socket_start(void);
int kpost_socket_rcvcallback(s16 id, s16 node, s16 instance, s16 src, struct sk_buff* skb,
                             void* arg);
/* The bytes the receive queue of the mailbox socket sock can still take (0 when full). */
int kpost_socket_room(struct socket* sock);
void kpost_socket_stop(void);

/* The 10-byte routing header and the 2-byte length field in front of it. */
struct comm_network_hdr {
    s16 snode;
    s16 sinstance;
    s16 dnode;
    s16 dinstance;
    u8 flag;
    u8 version;
} __attribute__((packed));
struct comm_eth_hdr {
    u16 len;
} __attribute__((packed));
struct comm_secure_iv {
    u8 iv[8];
} __attribute__((packed));
#define KPOST_NETWORK_HDR_LEN 10
#define KPOST_SECURE_IV_LEN 8
#define KPOST_FLAG_ENCRYPTED 2
#define KPOST_RT_KEY_MAX 64
#define KPOST_TRANSPORTS 16
#define KPOST_TRANS_UDP 0
#define KPOST_TRANS_ETH 1

/* One route: how a remote node address is reached. */
struct kpost_rt_entry {
    s16 node;
    s16 instance;
    u16 key_len;
    u8 key[KPOST_RT_KEY_MAX];
    u8 secure;
    u8 address[16];
    u16 port;
    u32 transport;
    struct kpost_rt_entry* next;
    /* Next entry of the same lookup chain: the chains above follow the node alone, so
     * the routes of the instances of one node type all share one; lookups go through
     * chains of the whole address instead. */
    struct kpost_rt_entry* next_by_address;
};

/* One transport row. */
typedef int (*kpost_trans_send_t)(struct sk_buff* skb, const u8* address, u16 port);
typedef int (*kpost_trans_printaddr_t)(char* text, int size, const u8* address);
typedef int (*kpost_trans_parseaddr_t)(char* text, int length, u8* address);
typedef int (*kpost_trans_verify_t)(struct sk_buff* skb, const u8* address);
struct kpost_transport {
    u32 in_use;
    u32 number;
    char name[12];
    kpost_trans_send_t send;
    kpost_trans_printaddr_t printaddr;
    kpost_trans_parseaddr_t parseaddr;
    kpost_trans_verify_t verify;
};

extern spinlock_t kpost_routing_lock;
extern struct kpost_transport g_transports[KPOST_TRANSPORTS];
extern struct kpost_rt_entry** g_rttable;
extern u32 rt_hash_size;
extern u32 comm_trans_udp_port;

/* Routing (kpost_routing.c). */
int kpost_routing_start(void);
void kpost_routing_stop(void);
int kpost_destination_is_local(s16 node, s16 instance);
int kpost_routing_send(s16 node, s16 instance, struct sk_buff* skb, int encrypt);
int kpost_routing_rcv(struct sk_buff* skb, u16 port);
int kpost_rttable_insert(const struct kpost_rt_entry* copy);
struct kpost_rt_entry* kpost_rttable_lookup(s16 node, s16 instance);
int kpost_routing_rt_add(s16 node, s16 instance, u32 transport, const u8* address, u16 port,
                         const u8* key, u16 key_len);
int kpost_routing_rt_del(s16 node, s16 instance);
int kpost_routing_rt_get_key(s16 node, s16 instance, u8* key, u16* key_len);
int kpost_routing_rt_get_ipaddr(s16 node, s16 instance, u32* addr);
int kpost_routing_rt_set_key(s16 node, s16 instance, const u8* key, u16 key_len);
int kpost_routing_rt_toggle_securecomm(s16 node, s16 instance, u8 on);
int kpost_routing_trans_add(u32 number, const char* name, kpost_trans_send_t send,
                            kpost_trans_printaddr_t printaddr, kpost_trans_parseaddr_t parseaddr,
                            kpost_trans_verify_t verify);
int kpost_routing_trans_del(u32 number);

/* Route files (kpost_rt_proc.c). */
int kpost_routing_proc_init(void);
void kpost_routing_proc_exit(void);

/* Transports (kpost_trans_udp.c, kpost_trans_eth.c). */
int kpost_trans_udp_init(void);
void kpost_trans_udp_exit(void);
int kpost_trans_eth_init(void);
void kpost_trans_eth_exit(void);

/* Payload cipher (kpost_encrypt.c). */
void kpost_encrypt(u8* data, u32 length, const u8* key, const u8* iv, int encrypt);

/* 1 when a message handed to an in-kernel mailbox was sent by a mailbox of this node,
 * 0 when it arrived from another node (kpost_api.c). */
int kpost_message_from_this_node(comm_message* message);

/* Control and echo mailboxes (kpost_services.c). */
int kpost_services_init(void);
void kpost_services_exit(void);

/* Log lines of drops and refusals (kpost_droplog.c), limited per source and reason.
 * A source is the transport address a frame came from, or a sending node. */
enum kpost_drop_reason {
    KPOST_DROP_VERSION,
    KPOST_DROP_LOOP,
    KPOST_DROP_UNKNOWN_NODE,
    KPOST_DROP_UNKNOWN_SOURCE,
    KPOST_DROP_TRANSPORT,
    KPOST_DROP_DECRYPT,
    KPOST_DROP_UNROUTABLE,
    KPOST_DROP_CONTROL,
    KPOST_DROP_NO_KEY,
    KPOST_DROP_REASONS
};
#define KPOST_SOURCE_NODE 0xfe
#define KPOST_SOURCE_NONE 0xff
struct kpost_source {
    u32 transport; /* KPOST_TRANS_UDP, KPOST_TRANS_ETH or KPOST_SOURCE_* */
    u8 address[8];
};
/* The link or IPv4 source of a received frame. */
void kpost_frame_source(const struct sk_buff* skb, struct kpost_source* source);
void kpost_node_source(s16 node, s16 instance, struct kpost_source* source);
/* Writes the line (printk's format) unless this source has written too many lines of
 * this reason lately; 1 when it was written. */
int kpost_droplog(unsigned reason, const struct kpost_source* source, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

/* Consistency report. */
void kpost_qassert_report(const char* expr, const char* file, int line);
#define KPOST_QASSERT(expr)                                  \
    do {                                                     \
        if (!(expr))                                         \
            kpost_qassert_report(#expr, __FILE__, __LINE__); \
    } while (0)

void head(void);
void ldump(const void* address, unsigned length);

#endif
