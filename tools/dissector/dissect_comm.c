/*
 * The kernel mailbox transport: the length-prefixed frame as it travels in UDP datagrams
 * and Ethernet frames, and the message itself (routing header, mailbox header, payload).
 */
#include <stdio.h>

#include "quor_protocols.h"

#define COMM_LEN_FIELD 2
#define COMM_NET_HDR_LEN 10
#define COMM_MBX_HDR_LEN 10
#define COMM_HDR_LEN (COMM_NET_HDR_LEN + COMM_MBX_HDR_LEN)
#define COMM_IV_LEN 8

/* The length field, then a transport message of that many bytes. */
int dissect_quor_atsasc_comm(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data _U_) {
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q ATS-ASC Comm");
    col_set_str(pinfo->cinfo, COL_INFO, "Quor ATS-ASC Communication Subsystem");

    guint16 len = tvb_get_ntohs(tvb, 0);
    proto_item* ti = proto_tree_add_item(tree, proto_atsasc_comm, tvb, 0, COMM_LEN_FIELD, ENC_NA);
    proto_tree* sub = proto_item_add_subtree(ti, ett_atsasc_comm);
    proto_item* len_item =
        proto_tree_add_item(sub, hf_atsasc_comm_len, tvb, 0, COMM_LEN_FIELD, ENC_BIG_ENDIAN);

    /* Bytes beyond the length field (link padding) are not part of the message; a length
     * field that promises more than arrived is flagged, and the message keeps its claimed
     * length so that reading past the end reports a short frame. */
    gint present = tvb_reported_length_remaining(tvb, COMM_LEN_FIELD);
    if (len > present)
        expert_add_info_format(pinfo, len_item, &ei_atsasc_comm_len,
                               "Length field (%u) exceeds the %d bytes that follow it", len,
                               present);
    gint captured = tvb_captured_length_remaining(tvb, COMM_LEN_FIELD);
    tvbuff_t* msg = tvb_new_subset_length_caplen(tvb, COMM_LEN_FIELD, MIN(len, captured), len);
    return COMM_LEN_FIELD + quor_call_comm(msg, pinfo, tree);
}

/* A number as its text from vals, or as a decimal number when vals has none. */
static const char* quor_val_text(wmem_allocator_t* pool, guint32 value, const value_string* vals) {
    const char* text = try_val_to_str(value, vals);
    return text ? text : wmem_strdup_printf(pool, "%u", value);
}

int dissect_quor_comm(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data _U_) {
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q Comm");

    guint8 flags = tvb_get_guint8(tvb, 8);
    gboolean encrypted = flags == QUOR_COMM_FLAG_ENCRYPTED;
    /* In an encrypted message only the routing header and the initial vector are clear. */
    guint hdr_len = encrypted ? COMM_NET_HDR_LEN + COMM_IV_LEN : COMM_HDR_LEN;
    tvb_ensure_bytes_exist(tvb, 0, hdr_len);

    /* The summary takes every number as unsigned 16 bits, so that a type outside the table
     * shows as a number even where the field shows a name (0xFFFF: 65535 and "Global"). */
    guint16 src_type = tvb_get_ntohs(tvb, 0), src_inst = tvb_get_ntohs(tvb, 2);
    guint16 dst_type = tvb_get_ntohs(tvb, 4), dst_inst = tvb_get_ntohs(tvb, 6);
    const char* src_text = quor_val_text(pinfo->pool, src_type, comm_ntypes);
    const char* dst_text = quor_val_text(pinfo->pool, dst_type, comm_ntypes);
    if (encrypted) {
        col_add_fstr(pinfo->cinfo, COL_INFO, "(%s %u) -> (%s %u) [Encrypted]", src_text, src_inst,
                     dst_text, dst_inst);
    } else {
        guint16 src_mbx = tvb_get_ntohs(tvb, 10), dst_mbx = tvb_get_ntohs(tvb, 12);
        guint16 proto = tvb_get_ntohs(tvb, 14);
        guint32 msg_id = tvb_get_ntohl(tvb, 16);
        col_add_fstr(pinfo->cinfo, COL_INFO, "(%s %u: %u) -> (%s %u: %u) [%s] MsgId=%u", src_text,
                     src_inst, src_mbx, dst_text, dst_inst, dst_mbx,
                     quor_val_text(pinfo->pool, proto, comm_proto_short), msg_id);
    }

    if (tree) {
        proto_item* ti = proto_tree_add_item(tree, proto_comm, tvb, 0, hdr_len, ENC_NA);
        proto_tree* sub = proto_item_add_subtree(ti, ett_comm);
        proto_tree_add_item(sub, hf_comm_src_ntype, tvb, 0, 2, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_comm_src_ninst, tvb, 2, 2, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_comm_dst_ntype, tvb, 4, 2, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_comm_dst_ninst, tvb, 6, 2, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_comm_flags, tvb, 8, 1, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_comm_control, tvb, 8, 1, ENC_BIG_ENDIAN);
        proto_tree_add_item(sub, hf_comm_version, tvb, 9, 1, ENC_BIG_ENDIAN);
        if (encrypted) {
            proto_tree_add_item(sub, hf_comm_iv, tvb, COMM_NET_HDR_LEN, COMM_IV_LEN, ENC_NA);
        } else {
            proto_tree_add_item(sub, hf_comm_src_mbx, tvb, 10, 2, ENC_BIG_ENDIAN);
            proto_tree_add_item(sub, hf_comm_dst_mbx, tvb, 12, 2, ENC_BIG_ENDIAN);
            proto_tree_add_item(sub, hf_comm_protocol, tvb, 14, 2, ENC_BIG_ENDIAN);
            proto_tree_add_item(sub, hf_comm_msg_id, tvb, 16, 4, ENC_BIG_ENDIAN);
        }
    }

    /* The payload (or, encrypted, the ciphertext) as data. */
    if (tvb_reported_length_remaining(tvb, hdr_len) > 0)
        quor_call_host(QUOR_HOST_DATA, tvb_new_subset_remaining(tvb, hdr_len), pinfo, tree);
    return tvb_captured_length(tvb);
}
