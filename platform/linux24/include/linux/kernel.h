/* printk, log levels and small helpers. */
#ifndef _QUOR_LINUX_KERNEL_H
#define _QUOR_LINUX_KERNEL_H

#include <linux/types.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#define KERN_EMERG "<0>"
#define KERN_ALERT "<1>"
#define KERN_CRIT "<2>"
#define KERN_ERR "<3>"
#define KERN_WARNING "<4>"
#define KERN_NOTICE "<5>"
#define KERN_INFO "<6>"
#define KERN_DEBUG "<7>"

QUOR_KAPI_BEGIN
/* Writes to the kernel log ($QUOR_ROOT/opt/quor/var/log/kern.log); a line that starts
 * with "<N>" carries level N, other lines level 4.  Returns the characters formatted. */
int printk(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int vprintk(const char* fmt, va_list args);
/* Stack trace of the current context into the kernel log. */
void dump_stack(void);
void panic(const char* fmt, ...) __attribute__((format(printf, 1, 2), noreturn));
unsigned long simple_strtoul(const char* cp, char** endp, unsigned int base);
long simple_strtol(const char* cp, char** endp, unsigned int base);
/* Flushes file systems to disk. */
void fsync_dev_all(void);
QUOR_KAPI_END

#define BUG()                                                            \
    do {                                                                 \
        printk(KERN_EMERG "kernel BUG at %s:%d!\n", __FILE__, __LINE__); \
        abort();                                                         \
    } while (0)
#define BUG_ON(c)  \
    do {           \
        if (c)     \
            BUG(); \
    } while (0)

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))

#endif
