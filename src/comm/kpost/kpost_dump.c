/* Message dumps and the consistency report of the transport. */
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/module.h>

#include "kpost_internal.h"

void kpost_qassert_report(const char* expr, const char* file, int line) {
    printk(
        "<0>QASSERT: Expression '%s' (= %d) failed assertion\n  at %s:%d, stack trace "
        "following...\n",
        expr, 0, file, line);
    dump_stack();
    if (!in_interrupt())
        fsync_dev_all();
}

void head(void) {
    printk("<7>\n  addr      0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n");
}

/* One line of 16 bytes; bytes past the area show as blanks. */
void ldump(const void* address, unsigned length) {
    const unsigned char* p = (const unsigned char*)address;
    char hex[16][3];
    unsigned i;
    if (length == 0)
        return;
    for (i = 0; i < 16; i++) {
        if (i < length)
            snprintf(hex[i], sizeof hex[i], "%02x", p[i]);
        else
            snprintf(hex[i], sizeof hex[i], "  ");
    }
    printk("%10p %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s %s\n", address, hex[0], hex[1],
           hex[2], hex[3], hex[4], hex[5], hex[6], hex[7], hex[8], hex[9], hex[10], hex[11],
           hex[12], hex[13], hex[14], hex[15]);
}

void kdump(const void* address, unsigned length) {
    const unsigned char* p = (const unsigned char*)address;
    unsigned off;
    if (length == 0)
        return;
    head();
    for (off = 0; off < length; off += 16)
        ldump(p + off, length - off);
}

EXPORT_SYMBOL(kdump);
