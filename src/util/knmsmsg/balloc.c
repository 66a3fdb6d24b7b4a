/* Block allocator over a slab cache. */
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/slab.h>
#include <stdint.h>

#include "util/balloc.h"

kmem_cache_t* balloc_init(balloc_t* b, const char* name, u32 size) {
    /* The allocator's address makes the name unique among allocators. */
    char cache_name[17];
    snprintf(cache_name, sizeof cache_name, "%08lx%.8s",
             (unsigned long)((uintptr_t)b & 0xffffffffUL), name);
    b->cache = kmem_cache_create(cache_name, size, 0, 0, NULL, NULL);
    b->entry_size = size;
    return b->cache;
}

void balloc_cleanup(balloc_t* b) {
    if (b->cache)
        kmem_cache_destroy(b->cache);
    b->cache = NULL;
}

void* balloc_malloc(balloc_t* b) {
    return kmem_cache_alloc(b->cache, in_interrupt() ? GFP_ATOMIC : GFP_KERNEL);
}

void balloc_free(balloc_t* b, void* block) {
    kmem_cache_free(b->cache, block);
}

u32 balloc_entry_size_get(balloc_t* b) {
    return b->entry_size;
}

EXPORT_SYMBOL(balloc_init);
EXPORT_SYMBOL(balloc_cleanup);
EXPORT_SYMBOL(balloc_malloc);
EXPORT_SYMBOL(balloc_free);
EXPORT_SYMBOL(balloc_entry_size_get);
