/*
 * The AP-controller and controller IP tunnels: each shows its own header and hands the
 * carried frame to the analyser's Ethernet or IPv4 dissector.
 */
#include <string.h>

#include "quor_protocols.h"

#define ATSASC_DATA_HDR_LEN 12 /* flow tag, flags, client MAC, Ethernet type */
#define ATSASC_DATA_MAC_OFFSET 4
#define ETH_DST_LEN 6

/*
 * AP-controller layer-2 tunnel data: the carried frame is rebuilt as an Ethernet frame with
 * destination 00:00:00:00:00:00, the client MAC as source and the tunnel's type.
 */
int dissect_quor_atsasc_data(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data _U_) {
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q ATS-ASC Data");
    col_set_str(pinfo->cinfo, COL_INFO, "Quor ATS-ASC L2 Tunneled Data");

    /* The header is needed whole, with or without a tree. */
    tvb_ensure_bytes_exist(tvb, 0, ATSASC_DATA_HDR_LEN);
    if (tree) {
        proto_item* ti =
            proto_tree_add_item(tree, proto_atsasc_data, tvb, 0, ATSASC_DATA_HDR_LEN, ENC_NA);
        proto_tree* sub = proto_item_add_subtree(ti, ett_atsasc_data);
        proto_tree_add_item(sub, hf_atsasc_data_flowtag, tvb, 0, 2, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_atsasc_data_flags, tvb, 2, 2, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_atsasc_data_client, tvb, 4, 6, ENC_NA);
        proto_tree_add_item(sub, hf_atsasc_data_type, tvb, 10, 2, ENC_BIG_ENDIAN);
    }

    /* A zeroed destination in front of the bytes from the client MAC on; the copy is sized
     * for exactly what is written into it. */
    guint tail = tvb_captured_length_remaining(tvb, ATSASC_DATA_MAC_OFFSET);
    gint reported = tvb_reported_length_remaining(tvb, ATSASC_DATA_MAC_OFFSET);
    guint8* frame = (guint8*)wmem_alloc0(pinfo->pool, ETH_DST_LEN + tail);
    tvb_memcpy(tvb, frame + ETH_DST_LEN, ATSASC_DATA_MAC_OFFSET, tail);
    tvbuff_t* eth = tvb_new_child_real_data(tvb, frame, ETH_DST_LEN + tail,
                                            ETH_DST_LEN + (reported > 0 ? reported : 0));
    add_new_data_source(pinfo, eth, "Tunneled Ethernet frame");
    return quor_call_host(QUOR_HOST_ETH, eth, pinfo, tree);
}

/* Emulated tunnel over UDP: the datagram is the Ethernet frame. */
int dissect_quor_atsasc_udp(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data _U_) {
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q ATS-ASC UDP");
    col_set_str(pinfo->cinfo, COL_INFO, "Quor Emulated ATS-ASC UDP Tunnel");
    proto_item* ti = proto_tree_add_item(tree, proto_atsasc_udp, tvb, 0, -1, ENC_NA);
    proto_tree* sub = proto_item_add_subtree(ti, ett_atsasc_udp);
    (void)sub; /* the tunnel shows no fields of its own */
    return quor_call_host(QUOR_HOST_ETH, tvb, pinfo, tree);
}

/*
 * Controller IP tunnel data: an IPv4 packet whose total-length field carries the QoS flow
 * tag. The IPv4 dissector gets a copy with the total length restored; the received bytes
 * stay as they were.
 */
int dissect_quor_wncasc_data(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data _U_) {
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q WNC-ASC Data");
    col_set_str(pinfo->cinfo, COL_INFO, "Quor WNC-ASC Data IP Tunnel");

    tvb_ensure_bytes_exist(tvb, 0, 4);
    if (tree) {
        proto_item* ti = proto_tree_add_item(tree, proto_wncasc_data, tvb, 0, -1, ENC_NA);
        proto_tree* sub = proto_item_add_subtree(ti, ett_wncasc_data);
        proto_tree_add_item(sub, hf_wncasc_data_flowtag, tvb, 2, 2, ENC_BIG_ENDIAN);
    }

    guint captured = tvb_captured_length(tvb);
    guint reported = tvb_reported_length(tvb);
    guint16 total = (guint16)MIN(reported, 0xFFFF);
    guint8* packet = (guint8*)tvb_memdup(pinfo->pool, tvb, 0, captured);
    packet[2] = (guint8)(total >> 8);
    packet[3] = (guint8)(total & 0xFF);
    tvbuff_t* ip = tvb_new_child_real_data(tvb, packet, captured, reported);
    add_new_data_source(pinfo, ip, "IPv4 packet with total length");
    return quor_call_host(QUOR_HOST_IP, ip, pinfo, tree);
}
