/* Doubly linked circular lists with an embedded head. */
#ifndef _QUOR_LINUX_LIST_H
#define _QUOR_LINUX_LIST_H

#include <linux/stddef.h>

struct list_head {
    struct list_head *next, *prev;
};

#define LIST_HEAD_INIT(name) \
    { &(name), &(name) }
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)
#define INIT_LIST_HEAD(ptr)  \
    do {                     \
        (ptr)->next = (ptr); \
        (ptr)->prev = (ptr); \
    } while (0)

static inline void __list_link(struct list_head* entry, struct list_head* prev,
                               struct list_head* next) {
    next->prev = entry;
    entry->next = next;
    entry->prev = prev;
    prev->next = entry;
}
static inline void list_add(struct list_head* entry, struct list_head* head) {
    __list_link(entry, head, head->next);
}
static inline void list_add_tail(struct list_head* entry, struct list_head* head) {
    __list_link(entry, head->prev, head);
}
static inline void list_del(struct list_head* entry) {
    entry->next->prev = entry->prev;
    entry->prev->next = entry->next;
    entry->next = entry->prev = 0;
}
static inline void list_del_init(struct list_head* entry) {
    entry->next->prev = entry->prev;
    entry->prev->next = entry->next;
    INIT_LIST_HEAD(entry);
}
static inline int list_empty(const struct list_head* head) {
    return head->next == head;
}

#define list_entry(ptr, type, member) ((type*)((char*)(ptr)-offsetof(type, member)))
#define list_for_each(pos, head) for (pos = (head)->next; pos != (head); pos = pos->next)
#define list_for_each_safe(pos, n, head) \
    for (pos = (head)->next, n = pos->next; pos != (head); pos = n, n = pos->next)

#endif
