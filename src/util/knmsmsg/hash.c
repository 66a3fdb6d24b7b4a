/* Generic chained hash table; entries are blocks of a block allocator. */
#include <linux/errno.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/string.h>

#include "util/hash.h"

#define ENTRY_ALIGN sizeof(void*)
#define ROUND_UP(n) (((n) + ENTRY_ALIGN - 1) / ENTRY_ALIGN * ENTRY_ALIGN)

u32 hash_entry_size_get(u32 key_size, u32 data_size) {
    return (u32)ROUND_UP(sizeof(hash_entry_t) + key_size) + data_size;
}

void hash_init_balloc(hash_table_t* table, balloc_t* balloc, hash_fn_t hash_fn, hash_cmp_t cmp,
                      u32 key_size, u32 data_size, u32 hash_size, hash_entry_t** buckets) {
    table->hash_fn = hash_fn;
    table->cmp = cmp;
    table->key_size = key_size;
    table->data_size = data_size;
    table->hash_size = hash_size;
    table->entry_size = hash_entry_size_get(key_size, data_size);
    table->pballoc = balloc;
    table->hash = buckets;
}

kmem_cache_t* hash_init(hash_table_t* table, const char* name, hash_fn_t hash_fn, hash_cmp_t cmp,
                        u32 key_size, u32 data_size, u32 hash_size, hash_entry_t** buckets) {
    hash_init_balloc(table, &table->balloc, hash_fn, cmp, key_size, data_size, hash_size, buckets);
    return balloc_init(&table->balloc, name, table->entry_size);
}

static hash_entry_t** find_slot(hash_table_t* table, const void* key) {
    hash_entry_t** pp = &table->hash[table->hash_fn(key, table->hash_size)];
    while (*pp && table->cmp((*pp)->key, key, table->key_size) != 0)
        pp = &(*pp)->next;
    return pp;
}

int hash_insert(hash_table_t* table, const void* key, const void* data) {
    hash_entry_t** pp = find_slot(table, key);
    hash_entry_t* e = *pp;
    if (e) {
        memcpy(e->data, data, table->data_size);
        memcpy(e->key, key, table->key_size);
        return 1;
    }
    e = (hash_entry_t*)balloc_malloc(table->pballoc);
    if (!e)
        return -ENOBUFS;
    e->key = (char*)e + sizeof(hash_entry_t);
    e->data = (char*)e + ROUND_UP(sizeof(hash_entry_t) + table->key_size);
    e->next = NULL;
    memcpy(e->data, data, table->data_size);
    memcpy(e->key, key, table->key_size);
    *pp = e; /* the end of the chain */
    return 0;
}

void* hash_lookup(hash_table_t* table, const void* key) {
    hash_entry_t* e = *find_slot(table, key);
    return e ? e->data : NULL;
}

void hash_remove(hash_table_t* table, const void* key) {
    hash_entry_t** pp = find_slot(table, key);
    hash_entry_t* e = *pp;
    if (!e)
        return;
    *pp = e->next;
    balloc_free(table->pballoc, e);
}

void hash_iterate(hash_table_t* table, hash_iterate_fn_t fn, void* arg) {
    u32 i;
    for (i = 0; i < table->hash_size; i++) {
        hash_entry_t* e = table->hash[i];
        while (e) {
            hash_entry_t* next = e->next; /* fn may remove e */
            fn(table, e->key, e->data, arg);
            e = next;
        }
    }
}

static hash_entry_t* give(hash_entry_t* e, void** key, void** data) {
    if (key)
        *key = e ? e->key : NULL;
    if (data)
        *data = e ? e->data : NULL;
    return e;
}

hash_entry_t* hash_get_first(hash_table_t* table, u32 index, void** key, void** data) {
    return give(index < table->hash_size ? table->hash[index] : NULL, key, data);
}

hash_entry_t* hash_get_next(hash_table_t* table, hash_entry_t* entry, void** key, void** data) {
    (void)table;
    return give(entry ? entry->next : NULL, key, data);
}

void hash_destroy(hash_table_t* table) {
    u32 i;
    for (i = 0; i < table->hash_size; i++) {
        hash_entry_t* e = table->hash[i];
        while (e) {
            hash_entry_t* next = e->next;
            balloc_free(table->pballoc, e);
            e = next;
        }
    }
    if (table->pballoc == &table->balloc)
        balloc_cleanup(&table->balloc);
}

EXPORT_SYMBOL(hash_init);
EXPORT_SYMBOL(hash_init_balloc);
EXPORT_SYMBOL(hash_entry_size_get);
EXPORT_SYMBOL(hash_insert);
EXPORT_SYMBOL(hash_lookup);
EXPORT_SYMBOL(hash_remove);
EXPORT_SYMBOL(hash_iterate);
EXPORT_SYMBOL(hash_get_first);
EXPORT_SYMBOL(hash_get_next);
EXPORT_SYMBOL(hash_destroy);
