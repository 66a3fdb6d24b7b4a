/*
 * Header fields of the seven protocols of quor.so, one list per protocol.
 *
 * Each entry: F(identifier, name, filter abbreviation, type, display, value table, mask,
 * description). The lists expand into the `hf_*` identifiers, their extern declarations
 * and the registration arrays (quor_protocols.c), so a field is described here only.
 */
#ifndef QUOR_FIELDS_H
#define QUOR_FIELDS_H

/* AP-controller layer-2 tunnel. */
#define QUOR_FIELDS_atsasc_data(F)                                                                 \
    F(hf_atsasc_data_flowtag, "FlowTag", "quor.atsasc.flowtag", FT_UINT16, BASE_DEC, NULL, 0x0,    \
      "The protocol version being used")                                                           \
    F(hf_atsasc_data_flags, "Flags", "quor.atsasc.flags", FT_UINT16, BASE_HEX, NULL, 0x0,          \
      "Miscellaneous flags")                                                                       \
    F(hf_atsasc_data_client, "ClientMac", "quor.atsasc.clientmac", FT_ETHER, BASE_NONE, NULL, 0x0, \
      "Client MAC Address")                                                                        \
    F(hf_atsasc_data_type, "Type", "quor.atsasc.type", FT_UINT16, BASE_HEX, NULL, 0x0,             \
      "Tunneled Ethernet Type")

/* Controller IP tunnel. */
#define QUOR_FIELDS_wncasc_data(F)                                                              \
    F(hf_wncasc_data_flowtag, "Flowtag", "quor.wncasc_data.flowtag", FT_UINT16, BASE_DEC, NULL, \
      0x0, "QOS Flowtag for the tunneled data packet")

/* The emulated UDP tunnel shows no fields of its own. */
#define QUOR_FIELDS_atsasc_udp(F)

/* Comm wrapper: the transport's length field. */
#define QUOR_FIELDS_atsasc_comm(F)                                                          \
    F(hf_atsasc_comm_len, "Length", "quor.atsasc_comm.len", FT_UINT16, BASE_DEC, NULL, 0x0, \
      "Length of the following Comm frame (including net & mbx hdrs)")

/* Mailbox transport message: routing header, mailbox header, and for an enciphered
 * message the flag value and the initial vector sent in clear. */
#define QUOR_FIELDS_comm(F)                                                                        \
    F(hf_comm_src_ntype, "Src Node Type", "quor.comm.src.ntype", FT_INT16, BASE_DEC,               \
      VALS(comm_ntypes), 0x0, "Source Node Type")                                                  \
    F(hf_comm_src_ninst, "Src Node Inst", "quor.comm.src.ninst", FT_INT16, BASE_DEC, NULL, 0x0,    \
      "Source Node Instance")                                                                      \
    F(hf_comm_dst_ntype, "Dst Node Type", "quor.comm.dst.ntype", FT_INT16, BASE_DEC,               \
      VALS(comm_ntypes), 0x0, "Destination Node Type")                                             \
    F(hf_comm_dst_ninst, "Dst Node Inst", "quor.comm.dst.ninst", FT_INT16, BASE_DEC, NULL, 0x0,    \
      "Destination Node Instance")                                                                 \
    F(hf_comm_flags, "Flags", "quor.comm.flags", FT_UINT8, BASE_HEX, VALS(comm_flag_vals), 0x0,    \
      "Transport flag: 2 if the rest of the message is encrypted")                                 \
    F(hf_comm_control, "Control", "quor.comm.ctrl", FT_BOOLEAN, 8, NULL, 0x80,                     \
      "True if this is a control frame")                                                           \
    F(hf_comm_version, "Version", "quor.comm.ver", FT_UINT8, BASE_DEC, NULL, 0x0,                  \
      "Version of the Comm protocol being used")                                                   \
    F(hf_comm_src_mbx, "Src Mailbox", "quor.comm.src.mbx", FT_INT16, BASE_DEC, NULL, 0x0,          \
      "Source Mailbox ID")                                                                         \
    F(hf_comm_dst_mbx, "Dst Mailbox", "quor.comm.dst.mbx", FT_INT16, BASE_DEC, NULL, 0x0,          \
      "Destination Mailbox ID")                                                                    \
    F(hf_comm_protocol, "Protocol", "quor.comm.proto", FT_UINT16, BASE_DEC, VALS(comm_proto), 0x0, \
      "Protocol/Frame type")                                                                       \
    F(hf_comm_msg_id, "MessageId", "quor.comm.msgid", FT_UINT32, BASE_DEC, NULL, 0x0,              \
      "Message ID")                                                                                \
    F(hf_comm_iv, "Initial Vector", "quor.comm.iv", FT_BYTES, BASE_NONE, NULL, 0x0,                \
      "Initial vector of the encrypted mailbox header and payload")

/* Discovery message. */
#define QUOR_FIELDS_disc(F)                                                                      \
    F(hf_disc_proto, "Protocol", "quor.disc.proto", FT_UINT16, BASE_HEX, NULL, 0x0,              \
      "The protocol version being used")                                                         \
    F(hf_disc_len, "Length", "quor.disc.len", FT_UINT16, BASE_DEC, NULL, 0x0,                    \
      "Length of this message")                                                                  \
    F(hf_disc_msgtype, "MsgType", "quor.disc.msgtype", FT_UINT16, BASE_DEC, VALS(disc_msgtypes), \
      0x0, "Type of this message")                                                               \
    F(hf_disc_flags, "Flags", "quor.disc.flags", FT_UINT16, BASE_HEX, NULL, 0x0,                 \
      "Miscellaneous flags")

/* AP capture tunnel. */
#define QUOR_FIELDS_atssniff(F)                                                                    \
    F(hf_atssniff_version, "Capture Tunnel Version", "quor.cap.version", FT_UINT16, BASE_DEC,      \
      NULL, 0x0, "The version of the tunnel")                                                      \
    F(hf_atssniff_outer_len, "Capture Tunnel Fragment Length", "quor.cap.outer.fraglen",           \
      FT_UINT16, BASE_DEC, NULL, 0x0, "The length of the fragment")                                \
    F(hf_atssniff_frag, "Fragment Field", "quor.cap.frags", FT_UINT16, BASE_HEX, NULL, 0x0,        \
      "Fragment Field")                                                                            \
    F(hf_atssniff_frag_fragmented, "Fragmented", "quor.cap.outer.fragmented", FT_BOOLEAN, 16,      \
      NULL, 0x8000, "Fragmented")                                                                  \
    F(hf_atssniff_frag_morefrags, "More Fragments", "quor.cap.outer.morefrags", FT_BOOLEAN, 16,    \
      NULL, 0x4000, "More Fragments")                                                              \
    F(hf_atssniff_frag_fragnumber, "Fragment Number", "quor.cap.outer.fragnumber", FT_UINT16,      \
      BASE_DEC, NULL, 0x3FFF, "Fragment Number")                                                   \
    F(hf_atssniff_seq, "Capture Tunnel Frame Sequence Number", "quor.cap.outer.seq", FT_UINT32,    \
      BASE_DEC, NULL, 0x0, "The sequence number of the capture frame")                             \
    F(hf_atssniff_frame_type, "Capture Tunnel Frame Direction", "quor.cap.direction", FT_UINT16,   \
      BASE_DEC, VALS(direction_vals), 0x0, "Was this frame transmitted or received")               \
    F(hf_atssniff_rx_plcp, "PLCP Header", "quor.cap.rx.plcp", FT_UINT64, BASE_HEX, NULL, 0x0,      \
      "PCLP Header")                                                                               \
    F(hf_atssniff_rx_flags, "Receive Flags", "quor.cap.rx.flags", FT_UINT16, BASE_HEX, NULL, 0x0,  \
      "Receive flags")                                                                             \
    F(hf_atssniff_rx_flags_diversity_enabled, "Received with Diversity?",                          \
      "quor.cap.rx.flags.diversity", FT_BOOLEAN, 16, NULL, 0x8000, "Diversity")                    \
    F(hf_atssniff_rx_flags_antenna_select, "Antenna select", "quor.cap.rx.flags.antenna_select",   \
      FT_UINT16, BASE_DEC, VALS(antenna_select_vals), 0x7000, "Antenna select")                    \
    F(hf_atssniff_rx_flags_short_preamble, "Short Preamble?", "quor.cap.rx.flags.shortpreamble",   \
      FT_BOOLEAN, 16, NULL, 0x800, "Short Preamble")                                               \
    F(hf_atssniff_rx_flags_assigned, "Sender is Assigned?", "quor.cap.rx.flags.assigned",          \
      FT_BOOLEAN, 16, NULL, 0x400, "Assigned")                                                     \
    F(hf_atssniff_rx_flags_fcs_failure, "Checksum is Invalid?", "quor.cap.rx.flags.fcs_failure",   \
      FT_BOOLEAN, 16, NULL, 0x200, "Invalid Checksum")                                             \
    F(hf_atssniff_rx_flags_frame_too_late, "Frame too late after CCA?",                            \
      "quor.cap.rx.flags.frame_too_late", FT_BOOLEAN, 16, NULL, 0x100, "Frame too late")           \
    F(hf_atssniff_rx_silence, "Silence", "quor.cap.rx.silence", FT_UINT8, BASE_DEC, NULL, 0x0,     \
      "The signal strength right before the packet")                                               \
    F(hf_atssniff_rx_signal, "Signal", "quor.cap.rx.signal", FT_UINT8, BASE_DEC, NULL, 0x0,        \
      "The signal strength during the packet")                                                     \
    F(hf_atssniff_rx_snr, "Signal-To-Noise Ratio", "quor.cap.rx.snr", FT_UINT8, BASE_DEC, NULL,    \
      0x0, "The signal-to-noise ratio")                                                            \
    F(hf_atssniff_rx_left_rssi, "Left antenna RSSI value", "quor.cap.rx.left_rssi", FT_UINT8,      \
      BASE_DEC, NULL, 0x0, "The RSSI from the left antenna")                                       \
    F(hf_atssniff_rx_right_rssi, "Right antenna RSSI value", "quor.cap.rx.right_rssi", FT_UINT8,   \
      BASE_DEC, NULL, 0x0, "The RSSI from the right antenna")                                      \
    F(hf_atssniff_rx_rate, "802.11 Rate (in 100kbps)", "quor.cap.rx.rate", FT_UINT8, BASE_DEC,     \
      VALS(rate_vals), 0x0, "The 802.11 packet rate")                                              \
    F(hf_atssniff_rx_cca_dclk, "CCA to first bit delay (in microseconds)", "quor.cap.rx.cca_dclk", \
      FT_UINT8, BASE_DEC, NULL, 0x0, "The time from the CCA high to the first data bit")           \
    F(hf_atssniff_rx_length, "802.11 Total Frame Length", "quor.cap.rx.length", FT_UINT16,         \
      BASE_DEC, NULL, 0x0, "The length of the received 802.11 frame")                              \
    F(hf_atssniff_rx_time, "Reception Time", "quor.cap.rx.time", FT_UINT32, BASE_HEX, NULL, 0x0,   \
      "Lower TSF time the frame")                                                                  \
    F(hf_atssniff_rx_channel, "Channel", "quor.cap.rx.channel", FT_UINT8, BASE_DEC, NULL, 0x0,     \
      "The channel the frame was received on")                                                     \
    F(hf_atssniff_rx_crc, "Cyclic-Redundancy-Check", "quor.cap.rx.crc", FT_UINT32, BASE_HEX, NULL, \
      0x0, "The CRC of the 802.11 frame")                                                          \
    F(hf_atssniff_tx_flags, "Transmit Flags", "quor.cap.tx.flags", FT_UINT32, BASE_HEX, NULL, 0x0, \
      "Transmit flags")                                                                            \
    F(hf_atssniff_tx_flags_success, "Successful Transmission", "quor.cap.tx.flags.success",        \
      FT_BOOLEAN, 32, NULL, 0x1, "Was this frame acknowledged")                                    \
    F(hf_atssniff_tx_flags_init_cts, "CTS received for initial transmission",                      \
      "quor.cap.tx.flags.initcts", FT_BOOLEAN, 32, NULL, 0x2,                                      \
      "If an RTS was sent for the initial transmission, was a CTS received")                       \
    F(hf_atssniff_tx_flags_retry1_cts, "CTS received for first retransmission",                    \
      "quor.cap.tx.flags.retry1cts", FT_BOOLEAN, 32, NULL, 0x4,                                    \
      "If an RTS was sent for the first retransmission, was a CTS received")                       \
    F(hf_atssniff_tx_flags_retry2_cts, "CTS received for second retransmission",                   \
      "quor.cap.tx.flags.retry2cts", FT_BOOLEAN, 32, NULL, 0x8,                                    \
      "If an RTS was sent for the second retransmission, was a CTS received")                      \
    F(hf_atssniff_tx_flags_retry3_cts, "CTS received for third retransmission",                    \
      "quor.cap.tx.flags.retry3cts", FT_BOOLEAN, 32, NULL, 0x10,                                   \
      "If an RTS was sent for the third retransmission, was a CTS received")                       \
    F(hf_atssniff_tx_flags_retry4_cts, "CTS received for fourth retransmission",                   \
      "quor.cap.tx.flags.retry4cts", FT_BOOLEAN, 32, NULL, 0x20,                                   \
      "If an RTS was sent for the fourth retransmission, was a CTS received")                      \
    F(hf_atssniff_tx_flags_retry5_cts, "CTS received for fifth retransmission",                    \
      "quor.cap.tx.flags.retry5cts", FT_BOOLEAN, 32, NULL, 0x40,                                   \
      "If an RTS was sent for the fifth retransmission, was a CTS received")                       \
    F(hf_atssniff_tx_flags_retry6_cts, "CTS received for sixth retransmission",                    \
      "quor.cap.tx.flags.retry6cts", FT_BOOLEAN, 32, NULL, 0x80,                                   \
      "If an RTS was sent for the sixth retransmission, was a CTS received")                       \
    F(hf_atssniff_tx_flags_retry7_cts, "CTS received for seventh retransmission",                  \
      "quor.cap.tx.flags.retry7cts", FT_BOOLEAN, 32, NULL, 0x100,                                  \
      "If an RTS was sent for the seventh retransmission, was a CTS received")                     \
    F(hf_atssniff_tx_flags_ack_ps, "PS bit of ACK", "quor.cap.tx.flags.ackps", FT_BOOLEAN, 32,     \
      NULL, 0x200, "PS bit of acknowledgement (if any)")                                           \
    F(hf_atssniff_tx_flags_ack_rssi, "RSSI of ACK", "quor.cap.tx.flags.ackrssi", FT_UINT32,        \
      BASE_DEC, NULL, 0xFC00, "RSSI of acknowledgement (if any)")                                  \
    F(hf_atssniff_tx_flags_retries, "Retries", "quor.cap.tx.flags.retries", FT_UINT32, BASE_DEC,   \
      NULL, 0xFF0000, "Retransmissions attempted (zero if frame transmitted only once)")           \
    F(hf_atssniff_tx_flags_antenna, "Antenna used for ACK", "quor.cap.tx.flags.antenna",           \
      FT_UINT32, BASE_DEC, VALS(antenna_select_vals), 0x7000000, "Antenna used")                   \
    F(hf_atssniff_tx_flags_short_preamble, "Short preamble", "quor.cap.tx.flags.preamble",         \
      FT_BOOLEAN, 32, NULL, 0x8000000,                                                             \
      "Short preamble used to transmit the frame (or final frame if retried)")                     \
    F(hf_atssniff_tx_time, "Transmit Time", "quor.cap.tx.time", FT_UINT32, BASE_HEX, NULL, 0x0,    \
      "Lower TSF time the frame (or final frame if retried, was transmitted)")                     \
    F(hf_atssniff_tx_length, "Length", "quor.cap.tx.length", FT_UINT16, BASE_DEC, NULL, 0x0,       \
      "The length of the received 802.11 frame")                                                   \
    F(hf_atssniff_tx_antenna, "TX Antenna", "quor.cap.tx.antenna", FT_UINT8, BASE_DEC,             \
      VALS(antenna_select_vals), 0x0,                                                              \
      "Antenna used to transmit the frame (or final frame if retried)")                            \
    F(hf_atssniff_tx_rate, "Rate", "quor.cap.tx.rate", FT_UINT8, BASE_DEC, VALS(rate_vals), 0x0,   \
      "Rate used to transmit the frame (or final frame if retried)")                               \
    F(hf_atssniff_tx_channel, "Channel", "quor.cap.tx.channel", FT_UINT8, BASE_DEC, NULL, 0x0,     \
      "Channel the frame was transmitted on")                                                      \
    F(hf_atssniff_tx_power, "Power", "quor.cap.tx.power", FT_UINT8, BASE_DEC, NULL, 0x0,           \
      "Power the frame was transmitted with")

/* Subtree indexes per protocol. */
#define QUOR_SUBTREES_wncasc_data(E) E(ett_wncasc_data)
#define QUOR_SUBTREES_atsasc_udp(E) E(ett_atsasc_udp)
#define QUOR_SUBTREES_atsasc_data(E) E(ett_atsasc_data)
#define QUOR_SUBTREES_atsasc_comm(E) E(ett_atsasc_comm)
#define QUOR_SUBTREES_comm(E) E(ett_comm)
#define QUOR_SUBTREES_disc(E) E(ett_disc)
#define QUOR_SUBTREES_atssniff(E) \
    E(ett_atssniff) E(ett_atssniff_frag) E(ett_atssniff_rx_flags) E(ett_atssniff_tx_flags)

/* Expert findings per protocol: E(identifier, abbreviation, group, severity, summary). */
#define QUOR_EXPERTS_wncasc_data(X)
#define QUOR_EXPERTS_atsasc_udp(X)
#define QUOR_EXPERTS_atsasc_data(X)
#define QUOR_EXPERTS_atsasc_comm(X)                                                \
    X(ei_atsasc_comm_len, "quor.atsasc_comm.len.exceeded", PI_MALFORMED, PI_ERROR, \
      "Length field exceeds the bytes that follow it")
#define QUOR_EXPERTS_comm(X)
#define QUOR_EXPERTS_disc(X)                                        \
    X(ei_disc_len, "quor.disc.len.exceeded", PI_MALFORMED, PI_WARN, \
      "Length field exceeds the bytes of the message")
#define QUOR_EXPERTS_atssniff(X)                                                  \
    X(ei_atssniff_radio_len, "quor.cap.radio.len.mismatch", PI_PROTOCOL, PI_WARN, \
      "Radio block length differs from the size of its known fields")

#endif
