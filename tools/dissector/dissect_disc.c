/*
 * The discovery message: an 8-byte header (protocol version, length, message type, flags)
 * and its payload.
 */
#include "quor_protocols.h"

#define DISC_HDR_LEN 8

int dissect_quor_disc(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data _U_) {
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q Disc");

    tvb_ensure_bytes_exist(tvb, 0, DISC_HDR_LEN);
    guint16 len = tvb_get_ntohs(tvb, 2);
    guint16 type = tvb_get_ntohs(tvb, 4);
    col_add_fstr(pinfo->cinfo, COL_INFO, "%s (Len = %u)",
                 val_to_str_const(type, disc_msgtypes, "Unknown message"), len);

    if (tree) {
        proto_item* ti = proto_tree_add_item(tree, proto_disc, tvb, 0, -1, ENC_NA);
        proto_tree* sub = proto_item_add_subtree(ti, ett_disc);
        proto_tree_add_item(sub, hf_disc_proto, tvb, 0, 2, ENC_BIG_ENDIAN);
        proto_item* len_item = proto_tree_add_item(sub, hf_disc_len, tvb, 2, 2, ENC_BIG_ENDIAN);
        if (len > tvb_reported_length(tvb))
            expert_add_info_format(pinfo, len_item, &ei_disc_len,
                                   "Length field (%u) exceeds the %u bytes of the message", len,
                                   tvb_reported_length(tvb));
        proto_tree_add_item(sub, hf_disc_msgtype, tvb, 4, 2, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_disc_flags, tvb, 6, 2, ENC_BIG_ENDIAN);
    }

    if (tvb_reported_length_remaining(tvb, DISC_HDR_LEN) > 0)
        quor_call_host(QUOR_HOST_DATA, tvb_new_subset_remaining(tvb, DISC_HDR_LEN), pinfo, tree);
    return tvb_captured_length(tvb);
}
