/*
 * Address parsing, timestamps and key-value lists.  The same code is built into the
 * runtime library and, for the kernel, into the module knmsmsg.
 */
#ifndef QUOR_UTIL_INET_UTILS_H
#define QUOR_UTIL_INET_UTILS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Dotted IPv4 text (at most 16 characters within length) to 4 bytes, first part
 * first.  0; -22 a part above 255 or without digits; -55 fewer than four parts;
 * -75 the text is too long. */
int inet_utils_parse_inet(const char* text, unsigned length, void* out4);
/* Six hex byte groups of one or two digits, separated by ':' or '-' and ended by the
 * terminating zero within length (pass the string length plus 1), to 6 bytes.
 * 0; -22 a character not allowed; -55 too few groups or no terminator within length;
 * -75 a group of three or more digits, or more than six groups. */
int inet_utils_parse_eth(const char* text, unsigned length, void* out6);
/* The same syntax for an IPv6 address written as up to 16 bytes (at least 6). */
int inet_utils_parse_ipv6(const char* text, unsigned length, void* out16);

/* Local time as "MM/DD hh:mm:ss.mmm" (18 characters and a zero byte); returns 18. */
int timestamp_get_now(char* buf);

/* size bytes, zero-filled (in the kernel: never sleeps in interrupt context). */
void* kvalloc(unsigned size);

typedef struct kvm_entry {
    char* key;
    char* value;
    struct kvm_entry* next;
} kvm_entry_t;

/* A key-value list, newest entry first, keys unique. */
typedef struct kvm {
    kvm_entry_t* head;
    kvm_entry_t* cursor; /* entry of the last kvm_first/kvm_next */
    char* text;          /* buffer of the last htonkv/printkv */
} kvm_t;

kvm_t* kvm_alloc(void);
/* Adds copies of key and value at the head, replacing the key's old entry.  A key
 * holding "=" or a newline, or a value holding a newline, cannot be carried by the
 * text form and is refused (NULL, list unchanged); NULL also when memory is short. */
kvm_entry_t* kvm_add(kvm_t* list, const char* key, const char* value);
void kvm_del(kvm_t* list, const char* key);
kvm_entry_t* kvm_find(kvm_t* list, const char* key);
void kvm_insert(kvm_entry_t** head, kvm_entry_t* entry);
kvm_entry_t* kvm_first(kvm_t* list);
kvm_entry_t* kvm_next(kvm_t* list);
/* Bytes of the text form with its zero byte; 0 for an empty or missing list. */
int kvn_size(kvm_t* list);
/* Lines "key=value\n" then a zero byte, in the list's buffer; NULL when short of memory. */
char* htonkv(kvm_t* list);
/* "key=value key=value" on one line, in the list's buffer. */
char* printkv(kvm_t* list);
/* Parses the text form (modifying text) into a new list; NULL when a line has no "=". */
kvm_t* ntohkv(char* text);
void kvm_free(kvm_t* list);

#ifdef __cplusplus
}
#endif

#endif
