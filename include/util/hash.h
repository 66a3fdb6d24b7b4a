/* Generic chained hash table over a block allocator (kernel code).  No call takes a
 * lock: the table's owner serialises. */
#ifndef QUOR_UTIL_HASH_H
#define QUOR_UTIL_HASH_H

#include <linux/types.h>

#include "util/balloc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry, one block: key reference, data reference, next entry, then a copy of the
 * key and, aligned to a pointer, a copy of the data. */
typedef struct hash_entry {
    void* key;
    void* data;
    struct hash_entry* next;
} hash_entry_t;

typedef u32 (*hash_fn_t)(const void* key, u32 hash_size);
typedef int (*hash_cmp_t)(const void* stored_key, const void* key, u32 key_size);
struct hash_table;
typedef void (*hash_iterate_fn_t)(struct hash_table* table, void* key, void* data, void* arg);

typedef struct hash_table {
    hash_fn_t hash_fn; /* bucket of a key, below hash_size */
    hash_cmp_t cmp;    /* 0 when equal */
    u32 key_size;
    u32 data_size;
    u32 hash_size;       /* number of buckets */
    u32 entry_size;      /* hash_entry_size_get(key_size, data_size) */
    balloc_t* pballoc;   /* where entries come from */
    balloc_t balloc;     /* the table's own allocator (hash_init) */
    hash_entry_t** hash; /* the caller's buckets, all empty at init */
} hash_table_t;

kmem_cache_t* hash_init(hash_table_t* table, const char* name, hash_fn_t hash_fn, hash_cmp_t cmp,
                        u32 key_size, u32 data_size, u32 hash_size, hash_entry_t** buckets);
void hash_init_balloc(hash_table_t* table, balloc_t* balloc, hash_fn_t hash_fn, hash_cmp_t cmp,
                      u32 key_size, u32 data_size, u32 hash_size, hash_entry_t** buckets);
u32 hash_entry_size_get(u32 key_size, u32 data_size);
/* 0 new entry; 1 the key existed and was overwritten; -ENOBUFS no block. */
int hash_insert(hash_table_t* table, const void* key, const void* data);
void* hash_lookup(hash_table_t* table, const void* key);
void hash_remove(hash_table_t* table, const void* key);
/* fn may remove the entry it is given. */
void hash_iterate(hash_table_t* table, hash_iterate_fn_t fn, void* arg);
hash_entry_t* hash_get_first(hash_table_t* table, u32 index, void** key, void** data);
hash_entry_t* hash_get_next(hash_table_t* table, hash_entry_t* entry, void** key, void** data);
void hash_destroy(hash_table_t* table);

#ifdef __cplusplus
}
#endif

#endif
