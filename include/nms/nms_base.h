/*
 * Basic value types of the management message codec.
 *
 * The codec is built twice from the same sources: for user space (library nmscodec) and
 * for kernel code (library nmscodec_kernel, compiled with QUOR_KERNEL defined).  The
 * kernel build uses nothing but the compiler's freestanding headers and block copy,
 * string length and compare, which every kernel provides.
 */
#ifndef QUOR_NMS_NMS_BASE_H
#define QUOR_NMS_NMS_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef QUOR_KERNEL
#define NMS_MEMCPY __builtin_memcpy
#define NMS_MEMMOVE __builtin_memmove
#define NMS_MEMSET __builtin_memset
#define NMS_MEMCMP __builtin_memcmp
#define NMS_STRLEN __builtin_strlen
#define NMS_STRCMP __builtin_strcmp
static inline size_t nms_strnlen(const char* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n] != 0) {
        ++n;
    }
    return n;
}
#define NMS_STRNLEN nms_strnlen
#else
#include <string.h>
#define NMS_MEMCPY memcpy
#define NMS_MEMMOVE memmove
#define NMS_MEMSET memset
#define NMS_MEMCMP memcmp
#define NMS_STRLEN strlen
#define NMS_STRCMP strcmp
#define NMS_STRNLEN strnlen
#endif

#ifdef __cplusplus
#define NMS_EXTERN_C_BEGIN extern "C" {
#define NMS_EXTERN_C_END }
#else
#define NMS_EXTERN_C_BEGIN
#define NMS_EXTERN_C_END
#endif

#define NMS_PACKED __attribute__((packed))

/* Enumerations that travel on the wire hold any 32-bit value a peer sends. */
#ifdef __cplusplus
#define NMS_ENUM_BASE : int32_t
#else
#define NMS_ENUM_BASE
#endif

/* Capacity of one message: the payload of one mailbox datagram. */
#define NMS_BUFFER_SIZE 1400
/* Longest text sent; longer texts are cut. */
#define NMS_MAX_TEXT_LENGTH 1024
/* Capacity of a byte array. */
#define NMS_BYTE_ARRAY_SIZE 256

/* A MAC address: its 6 bytes in wire order. */
typedef struct NMS_PACKED {
    uint8_t data[6];
} NmsMacAddress_t;

/* An IPv6 address: its 16 bytes in wire order. */
typedef struct NMS_PACKED {
    uint8_t data[16];
} NmsIpv6Address_t;

/* Up to 256 bytes with their count. */
typedef struct NMS_PACKED {
    uint32_t m_Length;
    uint8_t m_Buf[NMS_BYTE_ARRAY_SIZE];
} NmsByteArray_t;

/* An IPv4 address held as an integer in host order (10.0.0.1 is 0x0A000001). */
typedef uint32_t NmsIpAddress_t;
typedef uint32_t NmsTime_t;
/* Seconds since 1970 (signed, like time_t on the appliance). */
typedef int32_t NmsAbsTime_t;
/* A set whose bits are the values of a display enumeration. */
typedef uint32_t NmsBitmask_t;

/* Node types and instances of the transport. */
typedef int16_t CommNodeType_t;
typedef int16_t CommNodeInstance_t;
/* State of a management transaction: 0 begin, 1 commit, 2 abort. */
typedef int16_t TransactionStateType_t;

/* Byte order of multi-byte integers in a message buffer. */
typedef enum endian_t NMS_ENUM_BASE { BIG = 0, LITTLE = 1 } endian_t;

#endif
