/*
 * The kernel message transport as its users see it: the socket address of mailbox
 * sockets (address family 30) and, for kernel modules, the in-kernel mailbox calls.
 */
#ifndef QUOR_COMM_KPOST_H
#define QUOR_COMM_KPOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AF_QUOR_KPOST 30
#define PF_QUOR_KPOST AF_QUOR_KPOST

/* sendto flags value that asks for the payload to be enciphered. */
#define KPOST_MSG_SECURE 0x800
/* ioctl that sets this node's instance to the low 16 bits of its argument. */
#define KPOST_IOCTL_SET_NODE_INSTANCE 3
/* ioctl that gives the bytes the receive queue of the local mailbox named by the low 16
 * bits of its argument can still take (0 when full; -ENOENT without such a mailbox). */
#define KPOST_IOCTL_MAILBOX_ROOM 4
/* Receive limit of a mailbox socket, in bytes of buffer memory. */
#define KPOST_SOCKET_RCVBUF 1536000

/* Mailbox ids from this one up are searched for a free one at bind. */
#define KPOST_FIRST_DYNAMIC_MAILBOX 16384
/* The system-wide mailbox ids are 1 to this one.  Only a privileged process binds these
 * and the searched ids. */
#define KPOST_LAST_SYSTEM_MAILBOX 126

/* A mailbox address (16 bytes, host byte order). */
struct sockaddr_quor_kpost {
    uint16_t smk_family; /* AF_QUOR_KPOST */
    int16_t smk_node;    /* 0: this node */
    int16_t smk_node_instance;
    int16_t smk_mailbox;
    uint32_t number_of_transmits; /* for a reliable send */
    uint32_t transmit_interval;
};

/* Node pairs of the transport's address header. */
#define COMM_NODE_LOCAL 0, 0
#define COMM_NODE_GLOBAL -1, -1
#define COMM_NODE_CURRENT_WNC 1, -1
#define COMM_NODE_CURRENT_ASC 2, -1

/* Out-of-band record between a program and the reliability engine. */
typedef enum {
    CSRE_UNKNOWN = 0,
    CSRE_ACK = 1,
    CSRE_NACK = 2,
    CSRE_NOMBOX = 3,
    CSRE_TIMEOUT = 4,
    CSRE_RELIABILITY_OPTION = 5,
    CSRE_CANCEL_MESSAGE = 6
} csre_control_message_type_t;

typedef enum {
    CSRE_OPT_DEFAULT = 0,
    CSRE_OPT_RELIABLE = 1,
    CSRE_OPT_ACK = 2,
    CSRE_OPT_NACK = 4,
    CSRE_OPT_SEQ = 8,
    CSRE_OPT_NOT = 256,
    CSRE_OPT_TI = 257
} csre_reliability_option_t;

enum { CSRE_DATA_ATTACHED = 0, CSRE_NO_DATA_ATTACHED = 1 };

typedef struct {
    uint32_t message_id;
    uint32_t data_message_presence;
    uint32_t data_message; /* reference to a comm_message */
} csre_control_message_ack_option_t;

typedef struct {
    uint32_t option;
    uint32_t value;
} csre_control_message_reliability_option_t;

typedef struct {
    uint32_t message_id;
} csre_control_message_cancel_option_t;

typedef struct {
    uint32_t message_type;
    union {
        csre_control_message_ack_option_t ack;
        csre_control_message_ack_option_t nack;
        csre_control_message_ack_option_t timeout;
        csre_control_message_reliability_option_t reliability;
        csre_control_message_cancel_option_t cancel;
        uint8_t raw[12];
    } u;
} csre_control_message_t;

#ifdef __KERNEL__
#include <linux/skbuff.h>
#include <linux/types.h>

/* A message: its length and its payload, inside a network buffer of the transport
 * (the payload follows the buffer's headroom, so the length may be unaligned). */
typedef struct __attribute__((packed)) comm_message {
    u32 len;
    unsigned char payload[];
} comm_message;

/* An in-kernel mailbox (opaque). */
typedef struct comm_mailbox comm_mailbox_t;

/* Receive callback: 0 keeps the message (its owner frees or sends it), a negative
 * errno refuses it and the transport frees it (-ENOBUFS: no room). */
typedef int (*comm_rcv_callback_t)(comm_mailbox_t* handle, s16 mailbox, s16 node, s16 instance,
                                   s16 src_mailbox, comm_message* message, void* arg);
typedef void (*comm_error_callback_t)(comm_mailbox_t* handle, int error, void* arg);
/* Writes the Info column of /proc/quor/kpost/mailboxes into text (size bytes). */
typedef void (*comm_printstats_callback_t)(s16 mailbox, char* text, int size, void* arg);

int comm_mailbox_create(comm_mailbox_t** handle, s16 mailbox, comm_rcv_callback_t rcv,
                        comm_error_callback_t error, comm_printstats_callback_t printstats,
                        void* arg);
int comm_mailbox_close(comm_mailbox_t* handle);
int comm_mailbox_connect(comm_mailbox_t* handle, s16 node, s16 instance, s16 mailbox);
int comm_mailbox_unconnect(comm_mailbox_t* handle);
int comm_mailbox_getpeername(comm_mailbox_t* handle, s16* node, s16* instance, s16* mailbox);
void comm_mailbox_get_local_address(s16* node, s16* instance);
void* comm_mailbox_get_callback_arg(comm_mailbox_t* handle);
comm_message* comm_mailbox_message_alloc(u32 len);
void comm_mailbox_message_free(comm_message* message);
int comm_mailbox_sendto(comm_mailbox_t* handle, s16 node, s16 instance, s16 mailbox,
                        comm_message* message);
int comm_mailbox_send(comm_mailbox_t* handle, comm_message* message);

/* Module frame. */
extern s16 g_our_node;
extern s16 g_our_node_instance;
extern int kpost_is_initialized;
int start_kpost(s16 node, s16 instance);
/* Refused (-EBUSY) while mailboxes other than the transport's own exist. */
int stop_kpost(void);

typedef int (*kpost_rcv_callback_t)(s16 mailbox, s16 node, s16 instance, s16 src_mailbox,
                                    struct sk_buff* skb, void* arg);
struct sk_buff* kpost_mailbox_alloc_skb(u32 size, int gfp_mask);
int kpost_mailbox_rcv(s16 node, s16 instance, struct sk_buff* skb, u8 flag);
void kdump(const void* address, unsigned length);

/* The session key of the route to (node, instance): at most 64 bytes and its length
 * out, 0; -EINVAL (length 0) without such a route. */
int kpost_routing_rt_get_key(s16 node, s16 instance, u8* key, u16* key_len);
/* The IPv4 address (network order) of the UDP route to (node, instance): 0; -EINVAL
 * without such a route (or one over another transport). */
int kpost_routing_rt_get_ipaddr(s16 node, s16 instance, u32* addr);
/* Triple DES (EDE) in CBC mode over length bytes (whole blocks) in place; key 24 bytes,
 * iv 8 bytes (copied first, so it may lie inside data); encrypt 1, decrypt 0. */
void kpost_encrypt(u8* data, u32 length, const u8* key, const u8* iv, int encrypt);
#endif /* __KERNEL__ */

#ifdef __cplusplus
}
#endif

#endif
