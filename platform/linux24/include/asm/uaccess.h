/* Copies between "user" buffers and kernel memory.  In the kernel host the user
 * buffers of /proc and socket calls are already in the host's memory, so a copy
 * never faults; the results follow the kernel's: bytes not copied. */
#ifndef _QUOR_ASM_UACCESS_H
#define _QUOR_ASM_UACCESS_H

#include <linux/string.h>
#include <linux/types.h>

#define VERIFY_READ 0
#define VERIFY_WRITE 1

static inline unsigned long copy_to_user(void* to, const void* from, unsigned long n) {
    if (!to && n)
        return n;
    memcpy(to, from, n);
    return 0;
}
static inline unsigned long copy_from_user(void* to, const void* from, unsigned long n) {
    if (!from && n)
        return n;
    memcpy(to, from, n);
    return 0;
}
#define __copy_to_user copy_to_user
#define __copy_from_user copy_from_user
#define verify_area(type, addr, size) ((addr) ? 0 : -EFAULT)
#define access_ok(type, addr, size) ((addr) != 0)
#define put_user(x, ptr) (*(ptr) = (x), 0)
#define get_user(x, ptr) ((x) = *(ptr), 0)
#define __put_user put_user
#define __get_user get_user

#endif
