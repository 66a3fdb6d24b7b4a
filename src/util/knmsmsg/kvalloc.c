/* The zero-filling allocator of the key-value lists' kernel build. */
#include <linux/interrupt.h>
#include <linux/module.h>
#include <linux/slab.h>
#include <linux/string.h>

#include "util/inet_utils.h"

void* kvalloc(unsigned size) {
    void* p = kmalloc(size ? size : 1, in_interrupt() ? GFP_ATOMIC : GFP_KERNEL);
    if (p)
        memset(p, 0, size ? size : 1);
    return p;
}

EXPORT_SYMBOL(kvalloc);
