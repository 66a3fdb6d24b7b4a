/* The IPv4 header. */
#ifndef _QUOR_LINUX_IP_H
#define _QUOR_LINUX_IP_H

#include <linux/types.h>

#ifndef IPPROTO_TCP
#define IPPROTO_TCP 6
#endif
#ifndef IPPROTO_UDP
#define IPPROTO_UDP 17
#endif
#define IPVERSION 4
#define IP_DF 0x4000

struct iphdr {
    u8 ihl : 4, version : 4;
    u8 tos;
    u16 tot_len;
    u16 id;
    u16 frag_off;
    u8 ttl;
    u8 protocol;
    u16 check;
    u32 saddr;
    u32 daddr;
} __attribute__((packed));

#endif
