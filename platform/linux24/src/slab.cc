// Kernel memory: kmalloc and slab caches over the host's allocator.
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/slab.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

void quor_note_atomic_sleep();

struct kmem_cache_s {
    std::string name;
    size_t size;
    std::atomic<long> live{0};
    void (*ctor)(void*, kmem_cache_t*, unsigned long);
};

namespace {

std::mutex g_caches_mutex;
std::set<std::string>& CacheNames() {
    static auto* names = new std::set<std::string>();
    return *names;
}

void CheckContext(int flags) {
    if ((flags & GFP_KERNEL) && in_interrupt()) {
        quor_note_atomic_sleep();
        printk(KERN_ERR "BUG: sleeping allocation in interrupt context\n");
    }
}

}  // namespace

extern "C" {

void* kmalloc(size_t size, int flags) {
    CheckContext(flags);
    return malloc(size ? size : 1);
}

void kfree(const void* ptr) {
    free(const_cast<void*>(ptr));
}
void* vmalloc(unsigned long size) {
    return malloc(size ? size : 1);
}
void vfree(void* ptr) {
    free(ptr);
}

kmem_cache_t* kmem_cache_create(const char* name, size_t size, size_t, unsigned long,
                                void (*ctor)(void*, kmem_cache_t*, unsigned long),
                                void (*)(void*, kmem_cache_t*, unsigned long)) {
    if (!name || size == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_caches_mutex);
    if (!CacheNames().insert(name).second) {
        printk(KERN_ERR "kmem_cache_create: duplicate cache %s\n", name);
        return nullptr;
    }
    auto* c = new kmem_cache_s;
    c->name = name;
    c->size = size;
    c->ctor = ctor;
    return c;
}

int kmem_cache_destroy(kmem_cache_t* cache) {
    if (!cache)
        return 0;
    if (cache->live.load() != 0) {
        printk(KERN_ERR "kmem_cache_destroy: Can't free all objects %p\n", (void*)cache);
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(g_caches_mutex);
        CacheNames().erase(cache->name);
    }
    delete cache;
    return 0;
}

void* kmem_cache_alloc(kmem_cache_t* cache, int flags) {
    if (!cache)
        return nullptr;
    CheckContext(flags);
    void* p = malloc(cache->size);
    if (!p)
        return nullptr;
    cache->live++;
    if (cache->ctor)
        cache->ctor(p, cache, 0);
    return p;
}

void kmem_cache_free(kmem_cache_t* cache, void* obj) {
    if (!cache || !obj)
        return;
    cache->live--;
    free(obj);
}

const char* kmem_cache_name(kmem_cache_t* cache) {
    return cache ? cache->name.c_str() : nullptr;
}
size_t kmem_cache_size(kmem_cache_t* cache) {
    return cache ? cache->size : 0;
}

}  // extern "C"
