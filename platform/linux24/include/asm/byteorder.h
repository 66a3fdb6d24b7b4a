/* Byte order of the (little-endian) host; kernel code uses these names. */
#ifndef _QUOR_ASM_BYTEORDER_H
#define _QUOR_ASM_BYTEORDER_H

#include <linux/types.h>

static inline u16 __quor_bswap16(u16 x) {
    return (u16)__builtin_bswap16(x);
}
static inline u32 __quor_bswap32(u32 x) {
    return __builtin_bswap32(x);
}

#ifndef htons
#define htons(x) __quor_bswap16((u16)(x))
#define ntohs(x) __quor_bswap16((u16)(x))
#define htonl(x) __quor_bswap32((u32)(x))
#define ntohl(x) __quor_bswap32((u32)(x))
#endif
#define cpu_to_be16(x) htons(x)
#define be16_to_cpu(x) ntohs(x)
#define cpu_to_be32(x) htonl(x)
#define be32_to_cpu(x) ntohl(x)

#endif
