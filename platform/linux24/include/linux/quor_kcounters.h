/* The appliance kernel's table of event counters and its one counter array. */
#ifndef _QUOR_LINUX_QUOR_KCOUNTERS_H
#define _QUOR_LINUX_QUOR_KCOUNTERS_H

#include <linux/types.h>

/* X(enumerator suffix): the counters in table order. */
#define QUOR_KCOUNTERS(X)                \
    X(ipv4_ttl_drops)                    \
    X(ipv4_header_checksum_errors)       \
    X(ipv4_sr_failed)                    \
    X(ipv4_frag_needed)                  \
    X(ipv4_packets_forwarded)            \
    X(ipv4_build_xmit_errors)            \
    X(ipv4_fragmented_packets)           \
    X(ipv4_input_header_errors)          \
    X(ipv4_output_errors)                \
    X(dev_packets_dropped_throttle)      \
    X(dev_squeeze)                       \
    X(clvif_reassembled_packets)         \
    X(clvif_encryption_mode_mismatch)    \
    X(clvif_no_reassembly_headroom)      \
    X(clvif_bmcast_multiple_essid_drop)  \
    X(clvif_unknown_ap)                  \
    X(clvif_packet_copies)               \
    X(clvif_ip_route_output_errors)      \
    X(rebridging_device_register_failed) \
    X(rebridging_handoffs_to_wired)      \
    X(wncreg_mailbox_register_failed)    \
    X(wncreg_assign_table_add_error)     \
    X(wncreg_bss_lookup_failed)          \
    X(wncreg_ess_lookup_failed)          \
    X(wncreg_ats_out_of_sync)            \
    X(wncreg_ip_conflict)                \
    X(wncreg_update_route_failed)        \
    X(wncreg_table_state_init_failed)    \
    X(regtable_create_entry_failed)      \
    X(regtable_lookup_failed)            \
    X(regtable_checkin_failed)           \
    X(regtable_checkout_failed)          \
    X(kpost_message_alloc_failed)        \
    X(kpost_assemble_skb_header_error)   \
    X(kpost_message_free_error)          \
    X(kpost_message_send_failed)         \
    X(kpost_kalloc_failed)               \
    X(kpost_rt_add_failed)               \
    X(kpost_route_error)                 \
    X(kpost_headroom_failed)             \
    X(kpost_bad_headroom)                \
    X(kpost_memory_error)                \
    X(kpost_misc_error)

enum {
#define QUOR_KCOUNTER_ENUM(n) g_quor_kcounters_##n,
    QUOR_KCOUNTERS(QUOR_KCOUNTER_ENUM)
#undef QUOR_KCOUNTER_ENUM
        g_quor_kcounters_last
};

enum { g_quor_kcounters_array_clvif_l2fw_packets, g_quor_kcounters_arrays_last };

typedef struct {
    s32 value;
    char tag[64];
    char display_name[64];
} kcounters_counter_t;

typedef struct {
    u32 curr_size;
    u32 max_size;
    char tag[64];
    char display_name[64];
} kcounters_array_desc_t;

#define QUOR_KCOUNTERS_ARRAY_MAX 64

QUOR_KAPI_BEGIN
extern kcounters_counter_t g_quor_kcounters_table[g_quor_kcounters_last];
extern kcounters_array_desc_t g_quor_kcounters_array_name;
extern s32* g_quor_kcounters_array_ptr;
QUOR_KAPI_END

/* Counts one event in slot n (an enumerator above). */
#define QUOR_KCOUNTER_INC(n) \
    (__atomic_add_fetch(&g_quor_kcounters_table[(n)].value, 1, __ATOMIC_RELAXED))

#endif
