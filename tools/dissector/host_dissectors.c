/*
 * The analyser's own dissectors that the plug-in's dissectors hand payloads to. Every
 * handle is looked up by name and checked before use: a missing one falls back to "data".
 */
#include "quor_protocols.h"

/* Names of today's analyser; the tunnelled Ethernet frames carry no checksum. */
static const char* const quor_host_names[] = {
    [QUOR_HOST_IP] = "ip",
    [QUOR_HOST_DATA] = "data",
    [QUOR_HOST_ETH] = "eth_withoutfcs",
    [QUOR_HOST_WLAN] = "wlan",
};

static dissector_handle_t quor_host_handles[array_length(quor_host_names)];
static dissector_handle_t quor_comm_handle;

void quor_find_host_dissectors(void) {
    for (size_t i = 0; i < array_length(quor_host_names); i++)
        quor_host_handles[i] = find_dissector(quor_host_names[i]);
    quor_comm_handle = find_dissector("quor_comm");
}

int quor_call_host(enum quor_host_dissector which, tvbuff_t* tvb, packet_info* pinfo,
                   proto_tree* tree) {
    dissector_handle_t handle = quor_host_handles[which];
    if (handle == NULL)
        return call_data_dissector(tvb, pinfo, tree);
    return call_dissector(handle, tvb, pinfo, tree);
}

int quor_call_comm(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree) {
    if (quor_comm_handle == NULL)
        return quor_call_host(QUOR_HOST_DATA, tvb, pinfo, tree);
    return call_dissector(quor_comm_handle, tvb, pinfo, tree);
}
