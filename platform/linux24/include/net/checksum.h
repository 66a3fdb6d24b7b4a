/* Internet checksums (RFC 1071). */
#ifndef _QUOR_NET_CHECKSUM_H
#define _QUOR_NET_CHECKSUM_H

#include <asm/byteorder.h>
#include <linux/types.h>

/* The 32-bit ones'-complement sum of len bytes added to sum (not folded). */
static inline unsigned int csum_partial(const void* buf, int len, unsigned int sum) {
    const unsigned char* p = (const unsigned char*)buf;
    u64 acc = sum;
    while (len > 1) {
        acc += (u32)((p[0] << 8) | p[1]);
        p += 2;
        len -= 2;
    }
    if (len > 0)
        acc += (u32)(p[0] << 8);
    while (acc >> 32)
        acc = (acc & 0xffffffffu) + (acc >> 32);
    return (unsigned int)acc;
}
/* Folds the sum to 16 bits and complements it; the result is in network byte order. */
static inline u16 csum_fold(unsigned int sum) {
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return htons((u16)~sum);
}
/* The UDP/TCP checksum from the pseudo-header (addresses in network byte order) and
 * the partial sum of header and data. */
static inline u16 csum_tcpudp_magic(u32 saddr, u32 daddr, unsigned short len, unsigned short proto,
                                    unsigned int sum) {
    u32 s = ntohl(saddr), d = ntohl(daddr);
    u64 acc = (u64)sum + (s >> 16) + (s & 0xffff) + (d >> 16) + (d & 0xffff) + proto + len;
    while (acc >> 32)
        acc = (acc & 0xffffffffu) + (acc >> 32);
    return csum_fold((unsigned int)acc);
}

#endif
