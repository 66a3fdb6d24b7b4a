/*
 * The protocols of quor.so: identifiers, fields, subtrees, value tables and the calls the
 * dissectors make into each other and into the analyser's own dissectors.
 */
#ifndef QUOR_PROTOCOLS_H
#define QUOR_PROTOCOLS_H

#include <epan/expert.h>
#include <epan/packet.h>

#include "quor_fields.h"

/*
 * The seven protocols in registration order:
 * P(key, long name, short name, filter name, dissector name, dissector function).
 */
#define QUOR_PROTOCOLS(P)                                                                         \
    P(wncasc_data, "Quor WNC-ASC Data IP Tunnel", "Q WNC-ASC Data", "quor_wncasc_data",           \
      "quor_wncasc_data", dissect_quor_wncasc_data)                                               \
    P(atsasc_udp, "Quor Emulated ATS-ASC UDP Tunnel", "Q ATS-ASC UDP", "quor_atsasc_udp",         \
      "quor_atsasc_udp", dissect_quor_atsasc_udp)                                                 \
    P(atsasc_data, "Quor ATS-ASC L2 Tunnel", "Q ATS-ASC Data", "quor_atsasc_data",                \
      "quor_atsasc_data", dissect_quor_atsasc_data)                                               \
    P(atsasc_comm, "Quor ATS-ASC Comm Subsystem Message", "Q ATS-ASC Comm", "quor_atsasc_comm",   \
      "quor_atsasc_comm", dissect_quor_atsasc_comm)                                               \
    P(comm, "Quor Comm Subsystem Message", "Q Comm", "quor_comm", "quor_comm", dissect_quor_comm) \
    P(disc, "Quor Discovery Message", "Q Discovery", "quor_disc", "quor_disc", dissect_quor_disc) \
    P(atssniff, "Quor ATS Capture Message", "Q Cap", "quor.cap", "quor_capture",                  \
      dissect_quor_atssniff)

#define QUOR_DECLARE_FIELD(id, ...) extern int id;
#define QUOR_DECLARE_SUBTREE(id) extern gint id;
#define QUOR_DECLARE_EXPERT(id, ...) extern expert_field id;
#define QUOR_DECLARE_PROTOCOL(key, lname, sname, fname, dname, fn)                  \
    extern int proto_##key;                                                         \
    int fn(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data);        \
    void proto_register_quor_##key(void);                                           \
    void proto_reg_handoff_quor_##key(void);                                        \
    QUOR_FIELDS_##key(QUOR_DECLARE_FIELD) QUOR_SUBTREES_##key(QUOR_DECLARE_SUBTREE) \
        QUOR_EXPERTS_##key(QUOR_DECLARE_EXPERT)

QUOR_PROTOCOLS(QUOR_DECLARE_PROTOCOL)

/* Value tables. */
extern const value_string comm_ntypes[];
extern const value_string comm_proto[];
extern const value_string comm_proto_short[];
extern const value_string comm_flag_vals[];
extern const value_string disc_msgtypes[];
extern const value_string direction_vals[];
extern const value_string antenna_select_vals[];
extern const value_string rate_vals[];

/* Value of the transport's flag byte for an encrypted message. */
#define QUOR_COMM_FLAG_ENCRYPTED 2

/* UDP port of the capture tunnel. */
extern guint UdpPort;

/* The analyser's own dissectors that the plug-in hands payloads to. */
enum quor_host_dissector { QUOR_HOST_IP, QUOR_HOST_DATA, QUOR_HOST_ETH, QUOR_HOST_WLAN };

/* Looks the analyser's dissectors up once, at hand-off. */
void quor_find_host_dissectors(void);

/* Hands tvb to one of them; falls back to the data dissector when it is not available. */
int quor_call_host(enum quor_host_dissector which, tvbuff_t* tvb, packet_info* pinfo,
                   proto_tree* tree);

/* Hands tvb to the mailbox transport dissector (as "data" when it is not registered). */
int quor_call_comm(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree);

#endif
