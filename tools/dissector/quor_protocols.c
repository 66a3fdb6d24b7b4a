/*
 * Registration of the seven protocols, their fields, subtrees and expert findings, and their
 * hand-offs to the analyser's dissector tables. Everything that differs between the
 * protocols comes from the lists in quor_protocols.h and quor_fields.h.
 */
#include "quor_protocols.h"

#define QUOR_DEFINE_FIELD(id, ...) int id = -1;
#define QUOR_DEFINE_SUBTREE(id) gint id = -1;
#define QUOR_DEFINE_EXPERT(id, ...) expert_field id = EI_INIT;
#define QUOR_FIELD_ENTRY(id, name, abbrev, type, display, vals, mask, desc) \
    {&id, {name, abbrev, type, display, vals, mask, desc, HFILL}},
#define QUOR_SUBTREE_ENTRY(id) &id,
#define QUOR_EXPERT_ENTRY(id, abbrev, group, severity, summary) \
    {&id, {abbrev, group, severity, summary, EXPFILL}},

/* Every array ends in an unused entry, so that protocols without fields or expert findings
 * still have a well-formed array; the entry is never registered. */
#define QUOR_DEFINE_PROTOCOL(key, lname, sname, fname, dname, fn)                              \
    int proto_##key = -1;                                                                      \
    QUOR_FIELDS_##key(QUOR_DEFINE_FIELD) QUOR_SUBTREES_##key(QUOR_DEFINE_SUBTREE)              \
        QUOR_EXPERTS_##key(QUOR_DEFINE_EXPERT)                                                 \
                                                                                               \
            void proto_register_quor_##key(void) {                                             \
        static hf_register_info hf[] = {QUOR_FIELDS_##key(QUOR_FIELD_ENTRY){                   \
            NULL, {NULL, NULL, FT_NONE, BASE_NONE, NULL, 0x0, NULL, HFILL}}};                  \
        static gint* ett[] = {QUOR_SUBTREES_##key(QUOR_SUBTREE_ENTRY) NULL};                   \
        static ei_register_info ei[] = {QUOR_EXPERTS_##key(QUOR_EXPERT_ENTRY){                 \
            NULL, {NULL, PI_MALFORMED, PI_ERROR, NULL, EXPFILL}}};                             \
        quor_register_protocol(&proto_##key, lname, sname, fname, dname, fn, hf,               \
                               (int)array_length(hf) - 1, ett, (int)array_length(ett) - 1, ei, \
                               (int)array_length(ei) - 1);                                     \
    }                                                                                          \
                                                                                               \
    void proto_reg_handoff_quor_##key(void) {                                                  \
        static gboolean done = FALSE;                                                          \
        if (!done) {                                                                           \
            done = TRUE;                                                                       \
            quor_bind(dname);                                                                  \
        }                                                                                      \
    }

guint UdpPort = 9177;

/* Fixed bindings to the analyser's tables. UDP port 5000 carries the transport's 2-byte
 * length field in front of the routing header, so it goes to the length-prefixed dissector. */
static const struct {
    const char* dissector;
    const char* table;
    guint value;
} quor_bindings[] = {
    {"quor_atsasc_comm", "udp.port", 5000},
    {"quor_capture", "ethertype", 0x5000},
};

/* Tables in which every dissector of the plug-in can be chosen through "Decode As". */
static const char* const quor_decode_as_tables[] = {"udp.port", "ethertype"};

static void quor_register_protocol(int* proto, const char* lname, const char* sname,
                                   const char* fname, const char* dname, dissector_t fn,
                                   hf_register_info* hf, int nhf, gint** ett, int nett,
                                   ei_register_info* ei, int nei) {
    *proto = proto_register_protocol(lname, sname, fname);
    if (nhf > 0)
        proto_register_field_array(*proto, hf, nhf);
    proto_register_subtree_array(ett, nett);
    if (nei > 0)
        expert_register_field_array(expert_register_protocol(*proto), ei, nei);
    register_dissector(dname, fn, *proto);
}

static void quor_bind(const char* dname) {
    dissector_handle_t handle = find_dissector(dname);
    if (handle == NULL)
        return;
    for (size_t i = 0; i < array_length(quor_bindings); i++)
        if (strcmp(quor_bindings[i].dissector, dname) == 0)
            dissector_add_uint(quor_bindings[i].table, quor_bindings[i].value, handle);
    if (strcmp(dname, "quor_capture") == 0)
        dissector_add_uint("udp.port", UdpPort, handle);
    for (size_t i = 0; i < array_length(quor_decode_as_tables); i++)
        dissector_add_for_decode_as(quor_decode_as_tables[i], handle);
}

QUOR_PROTOCOLS(QUOR_DEFINE_PROTOCOL)
