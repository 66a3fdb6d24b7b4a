/* Block allocator: fixed-size blocks from a slab cache of their own (kernel code). */
#ifndef QUOR_UTIL_BALLOC_H
#define QUOR_UTIL_BALLOC_H

#include <linux/slab.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _balloc_t {
    kmem_cache_t* cache;
    u32 entry_size;
} balloc_t;

/* Makes the cache, named from the allocator's address and the first 8 characters of
 * name, and stores it with the size; returns the cache, NULL on failure. */
kmem_cache_t* balloc_init(balloc_t* b, const char* name, u32 size);
/* Destroys the cache; every block must have been freed. */
void balloc_cleanup(balloc_t* b);
/* One block or NULL; never sleeps in interrupt or bottom-half context. */
void* balloc_malloc(balloc_t* b);
void balloc_free(balloc_t* b, void* block);
u32 balloc_entry_size_get(balloc_t* b);

#ifdef __cplusplus
}
#endif

#endif
