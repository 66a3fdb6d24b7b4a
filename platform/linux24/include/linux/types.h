/* Basic kernel types of the kernel host's Linux 2.4-style API. */
#ifndef _QUOR_LINUX_TYPES_H
#define _QUOR_LINUX_TYPES_H

/* The host's own definitions (__u32 and the like) come first: the C library's
 * headers include <linux/types.h> too, and must find what they expect. */
#include_next <linux/types.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

#ifndef __cplusplus
#ifndef __bool_true_false_are_defined
#include <stdbool.h>
#endif
#endif

#ifdef __cplusplus
#define QUOR_KAPI_BEGIN extern "C" {
#define QUOR_KAPI_END }
#else
#define QUOR_KAPI_BEGIN
#define QUOR_KAPI_END
#endif

#endif
