/*
 * The AP capture tunnel: one captured 802.11 frame, possibly cut into fragments, each with
 * an outer header; the first fragment also carries the radio information of the capture.
 * The 802.11 frame goes to the analyser's 802.11 dissector, continuation fragments to data.
 *
 * The payload offset is computed from the same walk over the fields whether or not the
 * analyser builds a tree, so the summary and the detail view always agree.
 */
#include "quor_protocols.h"

#define CAP_MAX_VERSION 10 /* a first word above this marks a trace without a version */
#define CAP_OLD_RADIO_LEN 16
#define CAP_RX_RADIO_LEN 20
#define CAP_TX_RADIO_LEN 13
#define CAP_DIRECTION_RX 1

static int* const cap_frag_bits[] = {&hf_atssniff_frag_fragmented, &hf_atssniff_frag_morefrags,
                                     &hf_atssniff_frag_fragnumber, NULL};

static int* const cap_rx_flag_bits[] = {&hf_atssniff_rx_flags_diversity_enabled,
                                        &hf_atssniff_rx_flags_antenna_select,
                                        &hf_atssniff_rx_flags_short_preamble,
                                        &hf_atssniff_rx_flags_assigned,
                                        &hf_atssniff_rx_flags_fcs_failure,
                                        &hf_atssniff_rx_flags_frame_too_late,
                                        NULL};

static int* const cap_tx_flag_bits[] = {&hf_atssniff_tx_flags_success,
                                        &hf_atssniff_tx_flags_init_cts,
                                        &hf_atssniff_tx_flags_retry1_cts,
                                        &hf_atssniff_tx_flags_retry2_cts,
                                        &hf_atssniff_tx_flags_retry3_cts,
                                        &hf_atssniff_tx_flags_retry4_cts,
                                        &hf_atssniff_tx_flags_retry5_cts,
                                        &hf_atssniff_tx_flags_retry6_cts,
                                        &hf_atssniff_tx_flags_retry7_cts,
                                        &hf_atssniff_tx_flags_ack_ps,
                                        &hf_atssniff_tx_flags_ack_rssi,
                                        &hf_atssniff_tx_flags_retries,
                                        &hf_atssniff_tx_flags_antenna,
                                        &hf_atssniff_tx_flags_short_preamble,
                                        NULL};

/* A flag word shown as "<label>: 0x%04X" with a subtree of its bits. */
static void cap_add_flag_word(proto_tree* tree, tvbuff_t* tvb, int offset, int len, int hf,
                              gint ett, const char* label, int* const* bits) {
    guint32 value = len == 2 ? tvb_get_ntohs(tvb, offset) : tvb_get_ntohl(tvb, offset);
    proto_item* ti =
        proto_tree_add_uint_format(tree, hf, tvb, offset, len, value, "%s: 0x%04X", label, value);
    proto_tree* sub = proto_item_add_subtree(ti, ett);
    for (int i = 0; bits[i] != NULL; i++)
        proto_tree_add_item(sub, *bits[i], tvb, offset, len, ENC_BIG_ENDIAN);
}

static void cap_add(proto_tree* tree, int hf, tvbuff_t* tvb, int* offset, int len) {
    proto_tree_add_item(tree, hf, tvb, *offset, len, ENC_BIG_ENDIAN);
    *offset += len;
}

/* Radio information of versions 0 and 1: 16 bytes. */
static int cap_old_radio(proto_tree* tree, tvbuff_t* tvb, int offset) {
    proto_tree_add_item(tree, hf_atssniff_rx_silence, tvb, offset, 1, ENC_BIG_ENDIAN);
    proto_tree_add_item(tree, hf_atssniff_rx_signal, tvb, offset + 1, 1, ENC_BIG_ENDIAN);
    proto_tree_add_item(tree, hf_atssniff_rx_rate, tvb, offset + 2, 1, ENC_BIG_ENDIAN);
    proto_tree_add_item(tree, hf_atssniff_rx_crc, tvb, offset + 4, 4, ENC_BIG_ENDIAN);
    proto_tree_add_item(tree, hf_atssniff_rx_length, tvb, offset + 8, 2, ENC_BIG_ENDIAN);
    proto_tree_add_item(tree, hf_atssniff_rx_time, tvb, offset + 12, 4, ENC_BIG_ENDIAN);
    return offset + CAP_OLD_RADIO_LEN;
}

/* Radio information of a received frame, versions 2 and later. */
static int cap_rx_radio(proto_tree* tree, tvbuff_t* tvb, int offset, guint16 version) {
    if (version >= 5)
        cap_add(tree, hf_atssniff_rx_plcp, tvb, &offset, 8);
    gboolean diversity = (tvb_get_ntohs(tvb, offset) & 0x8000) != 0;
    cap_add_flag_word(tree, tvb, offset, 2, hf_atssniff_rx_flags, ett_atssniff_rx_flags,
                      "Received Frame Flags", cap_rx_flag_bits);
    offset += 2;
    cap_add(tree, hf_atssniff_rx_silence, tvb, &offset, 1);
    cap_add(tree, hf_atssniff_rx_signal, tvb, &offset, 1);
    if (version >= 5)
        cap_add(tree, hf_atssniff_rx_snr, tvb, &offset, 1);
    if (diversity) {
        proto_tree_add_item(tree, hf_atssniff_rx_left_rssi, tvb, offset, 1, ENC_BIG_ENDIAN);
        proto_tree_add_item(tree, hf_atssniff_rx_right_rssi, tvb, offset + 1, 1, ENC_BIG_ENDIAN);
    }
    offset += 2;
    cap_add(tree, hf_atssniff_rx_rate, tvb, &offset, 1);
    if (!diversity)
        proto_tree_add_item(tree, hf_atssniff_rx_cca_dclk, tvb, offset, 1, ENC_BIG_ENDIAN);
    offset += 1;
    cap_add(tree, hf_atssniff_rx_crc, tvb, &offset, 4);
    cap_add(tree, hf_atssniff_rx_channel, tvb, &offset, 1);
    offset += 1;
    cap_add(tree, hf_atssniff_rx_length, tvb, &offset, 2);
    cap_add(tree, hf_atssniff_rx_time, tvb, &offset, 4);
    return offset;
}

/* Radio information of a transmitted frame, versions 4 and later. */
static int cap_tx_radio(proto_tree* tree, tvbuff_t* tvb, int offset, guint16 version) {
    cap_add_flag_word(tree, tvb, offset, 4, hf_atssniff_tx_flags, ett_atssniff_tx_flags,
                      "Transmit Frame Flags", cap_tx_flag_bits);
    offset += 4;
    cap_add(tree, hf_atssniff_tx_time, tvb, &offset, 4);
    cap_add(tree, hf_atssniff_tx_length, tvb, &offset, 2);
    cap_add(tree, hf_atssniff_tx_antenna, tvb, &offset, 1);
    cap_add(tree, hf_atssniff_tx_rate, tvb, &offset, 1);
    cap_add(tree, hf_atssniff_tx_channel, tvb, &offset, 1);
    if (version >= 5)
        cap_add(tree, hf_atssniff_tx_power, tvb, &offset, 1);
    return offset;
}

/* Radio information of versions 2 and later; returns where the 802.11 frame starts. */
static int cap_new_radio(proto_tree* tree, packet_info* pinfo, tvbuff_t* tvb, int offset,
                         guint16 version) {
    guint16 direction = CAP_DIRECTION_RX;
    if (version >= 4) {
        direction = tvb_get_ntohs(tvb, offset);
        cap_add(tree, hf_atssniff_frame_type, tvb, &offset, 2);
    }
    if (version < 5)
        return direction == CAP_DIRECTION_RX ? cap_rx_radio(tree, tvb, offset, version)
                                             : cap_tx_radio(tree, tvb, offset, version);

    /* From version 5 the block's own length word says where the 802.11 frame starts. */
    guint16 block_len = tvb_get_ntohs(tvb, offset);
    offset += 6;
    int end = direction == CAP_DIRECTION_RX ? cap_rx_radio(tree, tvb, offset, version)
                                            : cap_tx_radio(tree, tvb, offset, version);
    if (offset + block_len != end)
        proto_tree_add_expert_format(tree, pinfo, &ei_atssniff_radio_len, tvb, offset - 6, 2,
                                     "Radio block length %u differs from the %d bytes of its "
                                     "fields",
                                     block_len, end - offset);
    return offset + block_len;
}

int dissect_quor_atssniff(tvbuff_t* tvb, packet_info* pinfo, proto_tree* tree, void* data _U_) {
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q-Cap");
    col_set_str(pinfo->cinfo, COL_INFO, "Quor ATS Capture tunnelled data");

    guint16 version = tvb_get_ntohs(tvb, 0);
    gboolean unversioned = version > CAP_MAX_VERSION;
    int frag_offset = unversioned ? 2 : 4;
    guint16 frag_number = tvb_get_ntohs(tvb, frag_offset) & 0x3FFF;

    proto_item* ti = proto_tree_add_item(tree, proto_atssniff, tvb, 0, -1, ENC_NA);
    proto_tree* sub = proto_item_add_subtree(ti, ett_atssniff);
    int offset;
    if (unversioned) {
        proto_tree_add_subtree(sub, tvb, 0, 0, ett_atssniff, NULL,
                               "  *** WARNING: You are using a non-versioned Quor Capture Trace!!! "
                               "***");
        proto_tree_add_subtree(sub, tvb, 0, 0, ett_atssniff, NULL,
                               "  *** Please upgrade your ATS to versions > 1.0 proper ***");
        offset = 4 + (frag_number == 0 ? CAP_OLD_RADIO_LEN : 0);
    } else {
        offset = 0;
        cap_add(sub, hf_atssniff_version, tvb, &offset, 2);
        cap_add(sub, hf_atssniff_outer_len, tvb, &offset, 2);
        cap_add_flag_word(sub, tvb, offset, 2, hf_atssniff_frag, ett_atssniff_frag,
                          "Capture Tunnel Fragmentation", cap_frag_bits);
        offset += 2;
        if (version >= 1)
            cap_add(sub, hf_atssniff_seq, tvb, &offset, 4);
        if (frag_number == 0)
            offset = version <= 1 ? cap_old_radio(sub, tvb, offset)
                                  : cap_new_radio(sub, pinfo, tvb, offset, version);
    }
    proto_item_set_len(ti, MIN(offset, (int)tvb_captured_length(tvb)));

    tvbuff_t* payload = tvb_new_subset_remaining(tvb, offset);
    if (frag_number == 0)
        return offset + quor_call_host(QUOR_HOST_WLAN, payload, pinfo, tree);
    quor_call_host(QUOR_HOST_DATA, payload, pinfo, tree);
    col_set_str(pinfo->cinfo, COL_PROTOCOL, "Q-Cap 802.11 Continuation");
    col_set_str(pinfo->cinfo, COL_INFO, "Quor ATS Capture Fragment Continuation");
    return tvb_captured_length(tvb);
}
