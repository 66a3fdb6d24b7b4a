/* Kernel memory: kmalloc and slab caches. */
#ifndef _QUOR_LINUX_SLAB_H
#define _QUOR_LINUX_SLAB_H

#include <linux/types.h>

#define GFP_ATOMIC 0x01
#define GFP_KERNEL 0x02
#define GFP_USER 0x04
#define GFP_NOIO 0x08
#define GFP_DMA 0x10

#define SLAB_HWCACHE_ALIGN 0x2000
#define SLAB_NO_REAP 0x1000
#define SLAB_KERNEL GFP_KERNEL
#define SLAB_ATOMIC GFP_ATOMIC

typedef struct kmem_cache_s kmem_cache_t;

QUOR_KAPI_BEGIN
void* kmalloc(size_t size, int flags);
void kfree(const void* ptr);
void* vmalloc(unsigned long size);
void vfree(void* ptr);

/* A cache of objects of one size.  Names are unique: a second cache with a name in
 * use is refused (NULL). */
kmem_cache_t* kmem_cache_create(const char* name, size_t size, size_t offset, unsigned long flags,
                                void (*ctor)(void*, kmem_cache_t*, unsigned long),
                                void (*dtor)(void*, kmem_cache_t*, unsigned long));
/* Returns 0, or 1 (and keeps the cache) while objects of it are still allocated. */
int kmem_cache_destroy(kmem_cache_t* cache);
void* kmem_cache_alloc(kmem_cache_t* cache, int flags);
void kmem_cache_free(kmem_cache_t* cache, void* obj);
const char* kmem_cache_name(kmem_cache_t* cache);
size_t kmem_cache_size(kmem_cache_t* cache);
QUOR_KAPI_END

#endif
