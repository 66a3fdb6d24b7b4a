/* The UDP header. */
#ifndef _QUOR_LINUX_UDP_H
#define _QUOR_LINUX_UDP_H

#include <linux/types.h>

struct udphdr {
    u16 source;
    u16 dest;
    u16 len;
    u16 check;
} __attribute__((packed));

#endif
