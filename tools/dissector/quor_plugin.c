/*
 * Entry points of the analyser plug-in quor.so.
 */
#include <ws_version.h>

#include "quor_protocols.h"

WS_DLL_PUBLIC_DEF const gchar plugin_version[] = "2.5";
WS_DLL_PUBLIC_DEF const int plugin_want_major = WIRESHARK_VERSION_MAJOR;
WS_DLL_PUBLIC_DEF const int plugin_want_minor = WIRESHARK_VERSION_MINOR;

WS_DLL_PUBLIC void plugin_register(void);

#define QUOR_CALL_REGISTER(key, ...) proto_register_quor_##key();
#define QUOR_CALL_HANDOFF(key, ...) proto_reg_handoff_quor_##key();

/* Registers the protocols once, however often the host calls in, and not again when a
 * second copy of the plug-in was loaded beside this one. */
static gboolean quor_registered_here = FALSE;

static void quor_register_protocols(void) {
    if (proto_atsasc_udp != -1 || proto_get_id_by_filter_name("quor_atsasc_udp") != -1)
        return;
    quor_registered_here = TRUE;
    QUOR_PROTOCOLS(QUOR_CALL_REGISTER)
}

static void quor_register_handoffs(void) {
    if (!quor_registered_here)
        return;
    quor_find_host_dissectors();
    QUOR_PROTOCOLS(QUOR_CALL_HANDOFF)
}

void plugin_register(void) {
    static const proto_plugin plugin = {quor_register_protocols, quor_register_handoffs};
    proto_register_plugin(&plugin);
}
