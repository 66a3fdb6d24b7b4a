/*
 * The AP data tunnel: the header in front of every client frame exchanged with an AP,
 * in an Ethernet frame of type 0x4000 or after an IPv4/UDP header.  All fields are in
 * network byte order.  Four layouts; the flags say which one is present:
 *
 *   basic (16 bytes)           flowtag flags seqno ack_losses client_mac proto
 *   L2FW (24 bytes, 0x0010)    flowtag flags seqno ack_losses reserved dst src proto
 *   basic + options (24 bytes) the basic layout, then optflags seqh seql
 *   L2FW + options (32 bytes)  the L2FW layout, then optflags seqh seql
 *
 * Shared by the module's receive and transmit paths and by the tests' frame builders.
 */
#ifndef QUOR_ATSASC_TUNNEL_H
#define QUOR_ATSASC_TUNNEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ETH_P_ATSASC 0x4000

/* Flags (host values). */
#define ATSASC_FLAG_BCAST 0x0001     /* the client frame was broadcast or multicast */
#define ATSASC_FLAG_SOM 0x0002       /* first (or only) piece */
#define ATSASC_FLAG_EOM 0x0004       /* last (or only) piece */
#define ATSASC_FLAG_OPT 0x0008       /* the option part follows */
#define ATSASC_FLAG_L2FW 0x0010      /* the client's Ethernet header is in the tunnel header */
#define ATSASC_FLAG_SRC_MAC 0x0040   /* client_mac holds the frame's source */
#define ATSASC_FLAG_ENCRYPTED 0x1000 /* the payload is enciphered */

/* Option flags. */
#define ATSASC_OPT_SEQ 0x0001 /* the broadcast sequence is valid */

/* The payload of an L2FW frame starting with these two bytes carries an LLC/SNAP
 * header of this length. */
#define ATSASC_LLC_SNAP_LEN 8
/* The initial block in front of an enciphered payload, and the cipher's block. */
#define ATSASC_IV_LEN 8

struct atsasc_data_hdr {
    uint16_t flowtag;
    uint16_t flags;
    uint16_t seqno;
    uint16_t ack_losses;
    uint8_t client_mac[6];
    uint16_t proto;
} __attribute__((packed));

struct atsasc_l2fw_eth {
    uint16_t reserved; /* payload bytes after the header; frames may be padded beyond */
    uint8_t dst_mac[6];
    uint8_t src_mac[6];
    uint16_t proto;
} __attribute__((packed));

struct atsasc_data_hdr_l2fw {
    uint16_t flowtag;
    uint16_t flags;
    uint16_t seqno;
    uint16_t ack_losses;
    struct atsasc_l2fw_eth l2fw_eth;
} __attribute__((packed));

/* The 48-bit broadcast sequence. */
struct atsasc_seq_sync {
    uint16_t seqh; /* bits 32-47 */
    uint32_t seql; /* bits 0-31 */
} __attribute__((packed));

struct atsasc_l2hdr_opt {
    uint16_t optflags;
    struct atsasc_seq_sync seq;
} __attribute__((packed));

struct atsasc_data_hdr_with_opt {
    struct atsasc_data_hdr hdr;
    struct atsasc_l2hdr_opt opt;
} __attribute__((packed));

struct atsasc_data_hdr_with_opt_l2fw {
    struct atsasc_data_hdr_l2fw hdr;
    struct atsasc_l2hdr_opt opt;
} __attribute__((packed));

/* The header length of a frame from an AP (which carries no option part). */
static inline unsigned atsasc_rx_hdr_len(uint16_t flags) {
    return (flags & ATSASC_FLAG_L2FW) ? sizeof(struct atsasc_data_hdr_l2fw)
                                      : sizeof(struct atsasc_data_hdr);
}

#ifdef __cplusplus
}
#endif

#endif
