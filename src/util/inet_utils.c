/*
 * Address parsing, timestamps and key-value lists, for user space and (built with
 * __KERNEL__) for the kernel module knmsmsg.
 */
#ifdef __KERNEL__
#include <linux/interrupt.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/time.h>
#define kv_free(p) kfree(p)
#else
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#define kv_free(p) free(p)
#endif

#include "util/inet_utils.h"

#define INET_TEXT_MAX 16

static int hex_value(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static int upper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

int inet_utils_parse_inet(const char* text, unsigned length, void* out4) {
    char buf[INET_TEXT_MAX + 1];
    unsigned char* out = (unsigned char*)out4;
    unsigned n = 0, parts = 0, value = 0, digits = 0;
    const char* p;

    if (length > INET_TEXT_MAX)
        return -75;
    while (n < length && text[n])
        n++;
    memcpy(buf, text, n);
    buf[n] = 0;

    for (p = buf;; p++) {
        if (*p >= '0' && *p <= '9') {
            if (value <= 255)
                value = value * 10 + (unsigned)(*p - '0');
            digits++;
            continue;
        }
        /* "." ends the part; anything else ends the part and the scan. */
        if (digits == 0 || value > 255)
            return -22;
        out[parts++] = (unsigned char)value;
        if (parts == 4)
            return 0;
        if (*p != '.')
            return -55;
        value = 0;
        digits = 0;
    }
}

static int parse_groups(const char* text, unsigned length, unsigned char* out, unsigned max) {
    unsigned i, groups = 0, value = 0, digits = 0;

    memset(out, 0, max);
    for (i = 0;; i++) {
        int c, d;
        if (i >= length)
            return -55;
        c = upper((unsigned char)text[i]);
        d = hex_value(c);
        if (d >= 0) {
            value = value * 16 + (unsigned)d;
            if (++digits > 2)
                return -75;
            continue;
        }
        if (c != ':' && c != '-' && c != 0)
            return -22;
        if (groups == max)
            return -75;
        out[groups++] = (unsigned char)value;
        value = 0;
        digits = 0;
        if (c == 0)
            break;
    }
    return groups < 6 ? -55 : 0;
}

int inet_utils_parse_eth(const char* text, unsigned length, void* out6) {
    return parse_groups(text, length, (unsigned char*)out6, 6);
}

int inet_utils_parse_ipv6(const char* text, unsigned length, void* out16) {
    return parse_groups(text, length, (unsigned char*)out16, 16);
}

#ifdef __KERNEL__
/* Days since 1970-01-01 to month and day (proleptic Gregorian calendar). */
static void civil_from_days(long z, unsigned* month, unsigned* day) {
    long era, doe, yoe, doy, mp;
    z += 719468;
    era = (z >= 0 ? z : z - 146096) / 146097;
    doe = z - era * 146097;
    yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    mp = (5 * doy + 2) / 153;
    *day = (unsigned)(doy - (153 * mp + 2) / 5 + 1);
    *month = (unsigned)(mp < 10 ? mp + 3 : mp - 9);
}
#endif

int timestamp_get_now(char* buf) {
    unsigned month, day, hour, minute, second, ms;
    struct timeval tv;
#ifdef __KERNEL__
    long secs;
    do_gettimeofday(&tv);
    secs = (long)tv.tv_sec - sys_tz.tz_minuteswest * 60L;
    civil_from_days(secs / 86400, &month, &day);
    hour = (unsigned)(secs % 86400 / 3600);
    minute = (unsigned)(secs % 3600 / 60);
    second = (unsigned)(secs % 60);
#else
    struct tm tm;
    time_t t;
    gettimeofday(&tv, NULL);
    t = tv.tv_sec;
    localtime_r(&t, &tm);
    month = (unsigned)tm.tm_mon + 1;
    day = (unsigned)tm.tm_mday;
    hour = (unsigned)tm.tm_hour;
    minute = (unsigned)tm.tm_min;
    second = (unsigned)tm.tm_sec;
#endif
    ms = (unsigned)(tv.tv_usec / 1000);
    snprintf(buf, 19, "%02u/%02u %02u:%02u:%02u.%03u", month % 100, day % 100, hour % 100,
             minute % 100, second % 100, ms % 1000);
    return 18;
}

#ifndef __KERNEL__
void* kvalloc(unsigned size) {
    return calloc(1, size ? size : 1);
}
#endif

static char* kv_strdup(const char* s) {
    size_t n = strlen(s) + 1;
    char* copy = (char*)kvalloc((unsigned)n);
    if (copy)
        memcpy(copy, s, n);
    return copy;
}

kvm_t* kvm_alloc(void) {
    return (kvm_t*)kvalloc(sizeof(kvm_t));
}

kvm_entry_t* kvm_find(kvm_t* list, const char* key) {
    kvm_entry_t* e;
    if (!list || !key)
        return NULL;
    for (e = list->head; e; e = e->next) {
        if (strcmp(e->key, key) == 0)
            return e;
    }
    return NULL;
}

void kvm_del(kvm_t* list, const char* key) {
    kvm_entry_t** pp;
    if (!list || !key)
        return;
    for (pp = &list->head; *pp; pp = &(*pp)->next) {
        kvm_entry_t* e = *pp;
        if (strcmp(e->key, key) != 0)
            continue;
        *pp = e->next;
        if (list->cursor == e)
            list->cursor = NULL;
        kv_free(e->key);
        kv_free(e->value);
        kv_free(e);
        return;
    }
}

kvm_entry_t* kvm_add(kvm_t* list, const char* key, const char* value) {
    kvm_entry_t* e;
    if (!list || !key || !value)
        return NULL;
    /* The text form cannot carry these: refuse rather than write a list that reads
     * back differently. */
    if (strchr(key, '=') || strchr(key, '\n') || strchr(value, '\n'))
        return NULL;
    e = (kvm_entry_t*)kvalloc(sizeof *e);
    if (!e)
        return NULL;
    kvm_del(list, key);
    e->key = kv_strdup(key);
    e->value = kv_strdup(value);
    if (!e->key || !e->value) {
        kv_free(e->key);
        kv_free(e->value);
        kv_free(e);
        return NULL;
    }
    kvm_insert(&list->head, e);
    return e;
}

void kvm_insert(kvm_entry_t** head, kvm_entry_t* entry) {
    if (!head || !entry)
        return;
    entry->next = *head;
    *head = entry;
}

kvm_entry_t* kvm_first(kvm_t* list) {
    if (!list)
        return NULL;
    list->cursor = list->head;
    return list->cursor;
}

kvm_entry_t* kvm_next(kvm_t* list) {
    if (!list)
        return NULL;
    list->cursor = list->cursor ? list->cursor->next : list->head;
    return list->cursor;
}

int kvn_size(kvm_t* list) {
    kvm_entry_t* e;
    int size = 0;
    if (!list || !list->head)
        return 0;
    for (e = list->head; e; e = e->next)
        size += (int)(strlen(e->key) + strlen(e->value) + 2);
    return size + 1;
}

static char* build_text(kvm_t* list, int one_line) {
    kvm_entry_t* e;
    size_t size = 1, pos = 0;
    char* text;
    if (!list)
        return NULL;
    kv_free(list->text);
    list->text = NULL;
    for (e = list->head; e; e = e->next)
        size += strlen(e->key) + strlen(e->value) + 2;
    text = (char*)kvalloc((unsigned)size);
    if (!text)
        return NULL;
    for (e = list->head; e; e = e->next) {
        size_t k = strlen(e->key), v = strlen(e->value);
        if (one_line && e != list->head)
            text[pos++] = ' ';
        memcpy(text + pos, e->key, k);
        pos += k;
        text[pos++] = '=';
        memcpy(text + pos, e->value, v);
        pos += v;
        if (!one_line)
            text[pos++] = '\n';
    }
    text[pos] = 0;
    list->text = text;
    return text;
}

char* htonkv(kvm_t* list) {
    return build_text(list, 0);
}
char* printkv(kvm_t* list) {
    return build_text(list, 1);
}

kvm_t* ntohkv(char* text) {
    kvm_t* list;
    char* p = text;
    if (!text)
        return NULL;
    list = kvm_alloc();
    if (!list)
        return NULL;
    while (*p) {
        char* key = p;
        char* eq = strchr(p, '=');
        char* nl = strchr(p, '\n');
        char* value;
        if (!eq || (nl && nl < eq)) { /* a line without "=" */
            kvm_free(list);
            return NULL;
        }
        *eq = 0;
        value = eq + 1;
        nl = strchr(value, '\n');
        if (nl) {
            *nl = 0;
            p = nl + 1;
        } else {
            p = value + strlen(value);
        }
        if (!kvm_add(list, key, value)) {
            kvm_free(list);
            return NULL;
        }
    }
    return list;
}

void kvm_free(kvm_t* list) {
    kvm_entry_t* e;
    if (!list)
        return;
    e = list->head;
    while (e) {
        kvm_entry_t* next = e->next;
        kv_free(e->key);
        kv_free(e->value);
        kv_free(e);
        e = next;
    }
    kv_free(list->text);
    kv_free(list);
}

#ifdef __KERNEL__
EXPORT_SYMBOL(inet_utils_parse_inet);
EXPORT_SYMBOL(inet_utils_parse_eth);
EXPORT_SYMBOL(inet_utils_parse_ipv6);
EXPORT_SYMBOL(timestamp_get_now);
EXPORT_SYMBOL(kvm_alloc);
EXPORT_SYMBOL(kvm_add);
EXPORT_SYMBOL(kvm_del);
EXPORT_SYMBOL(kvm_find);
EXPORT_SYMBOL(kvm_insert);
EXPORT_SYMBOL(kvm_first);
EXPORT_SYMBOL(kvm_next);
EXPORT_SYMBOL(kvn_size);
EXPORT_SYMBOL(htonkv);
EXPORT_SYMBOL(printkv);
EXPORT_SYMBOL(ntohkv);
EXPORT_SYMBOL(kvm_free);
#endif
