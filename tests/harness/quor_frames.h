// Builders of the system's own wire formats for tests and benchmarks: mailbox transport
// messages with and without their length field, discovery messages, capture-tunnel
// fragments, AP data tunnel frames and the IPv4 packets inside them. Header-only.
#pragma once

#include "atsasc_tunnel.h"
#include "pcap_writer.h"

namespace Quor::Test {

struct CommAddr {
    uint16_t node_type, instance, mailbox;
};

// A transport message: routing header, mailbox header, payload.
inline Bytes CommMessage(CommAddr src, CommAddr dst, uint16_t protocol, uint32_t msg_id,
                         const Bytes& payload = {}, uint8_t flags = 0, uint8_t version = 0) {
    return ByteBuilder()
        .be16(src.node_type)
        .be16(src.instance)
        .be16(dst.node_type)
        .be16(dst.instance)
        .u8(flags)
        .u8(version)
        .be16(src.mailbox)
        .be16(dst.mailbox)
        .be16(protocol)
        .be32(msg_id)
        .bytes(payload)
        .take();
}

// An encrypted transport message: routing header with flag 2, initial vector, ciphertext.
inline Bytes EncryptedCommMessage(CommAddr src, CommAddr dst, const Bytes& iv,
                                  const Bytes& cipher) {
    return ByteBuilder()
        .be16(src.node_type)
        .be16(src.instance)
        .be16(dst.node_type)
        .be16(dst.instance)
        .u8(2)
        .u8(0)
        .bytes(iv)
        .bytes(cipher)
        .take();
}

// The transport's 2-byte length field in front of a message (length = the message's size
// unless given).
inline Bytes LengthPrefixed(const Bytes& msg, int length = -1) {
    return ByteBuilder()
        .be16(length < 0 ? msg.size() : static_cast<unsigned>(length))
        .bytes(msg)
        .take();
}

inline Bytes DiscMessage(uint16_t proto, uint16_t length, uint16_t type, uint16_t flags,
                         const Bytes& payload = {}) {
    return ByteBuilder().be16(proto).be16(length).be16(type).be16(flags).bytes(payload).take();
}

// Outer header of a capture-tunnel fragment of the given version (0 to 10).
inline ByteBuilder CaptureHeader(uint16_t version, uint16_t frag, uint32_t seq = 1,
                                 uint16_t frag_len = 0) {
    ByteBuilder b;
    b.be16(version).be16(frag_len).be16(frag);
    if (version >= 1)
        b.be32(seq);
    return b;
}

// A minimal 802.11 data frame: frame control 0x0802 (data, from DS), addresses 1-3.
inline Bytes WlanDataFrame() {
    return ByteBuilder()
        .be16(0x0802)
        .be16(0)
        .bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55})
        .bytes({0x00, 0x66, 0x77, 0x88, 0x99, 0xaa})
        .bytes({0x00, 0xbb, 0xcc, 0xdd, 0xee, 0xff})
        .be16(0x0010)
        .bytes({0xaa, 0xaa, 0x03, 0, 0, 0, 0x88, 0xb5})
        .fill(8, 0x5a)
        .take();
}

// Radio information of a received frame, versions 2 and later (20 bytes, 29 from version 5).
inline void ReceiveRadio(ByteBuilder& b, uint16_t version, uint16_t rx_flags) {
    if (version >= 5)
        b.be64(0x0123456789abcdefULL);
    b.be16(rx_flags).u8(10).u8(40);  // flags, silence, signal
    if (version >= 5)
        b.u8(30);                   // signal-to-noise ratio
    b.u8(21).u8(22).u8(110).u8(7);  // left, right RSSI, rate, CCA delay
    b.be32(0xdeadbeef).u8(6).u8(0).be16(42).be32(0x00c0ffee);
}

// Radio information of a transmitted frame (13 bytes, 14 from version 5).
inline void TransmitRadio(ByteBuilder& b, uint16_t version, uint32_t tx_flags) {
    b.be32(tx_flags).be32(0x11223344).be16(42).u8(1).u8(110).u8(11);
    if (version >= 5)
        b.u8(17);
}

// A first fragment of version 2 or later: direction from version 4, from version 5 the
// radio block's length word (the size of the fields unless given) and 4 unused bytes.
inline Bytes CaptureFrame(uint16_t version, uint16_t direction, const Bytes& wlan,
                          int block_len = -1, uint16_t frag = 0, uint16_t rx_flags = 0x8000,
                          uint32_t tx_flags = 0x00030201) {
    ByteBuilder b = CaptureHeader(version, frag);
    if (version >= 4)
        b.be16(direction);
    ByteBuilder radio;
    if (direction == 1 || version < 4)
        ReceiveRadio(radio, version, rx_flags);
    else
        TransmitRadio(radio, version, tx_flags);
    Bytes r = radio.take();
    if (version >= 5)
        b.be16(block_len < 0 ? r.size() : static_cast<unsigned>(block_len)).be32(0);
    return b.bytes(r).bytes(wlan).take();
}

// The ones'-complement sum of 16-bit big-endian words (odd tail padded), not folded.
inline uint32_t OnesSum(const uint8_t* p, size_t n, uint32_t sum = 0) {
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += (p[i] << 8) | p[i + 1];
    if (n & 1)
        sum += p[n - 1] << 8;
    return sum;
}
inline uint16_t FoldSum(uint32_t sum) {
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}
// 0 when the IPv4 header at ip verifies.
inline uint16_t Ipv4HeaderCheck(const uint8_t* ip) {
    return FoldSum(OnesSum(ip, 4 * (ip[0] & 15)));
}
// 0 when the TCP or UDP checksum of the IPv4 packet at ip (len bytes) verifies.
inline uint16_t Ipv4TransportCheck(const uint8_t* ip, size_t len) {
    size_t ihl = 4 * (ip[0] & 15);
    uint32_t sum = OnesSum(ip + 12, 8) + ip[9] + static_cast<uint32_t>(len - ihl);
    return FoldSum(OnesSum(ip + ihl, len - ihl, sum));
}

// An IPv4 packet with valid checksums: TCP (proto 6, a 20-byte header with the flags
// given, or with the options after it) or UDP (17) between the addresses and ports, or
// another protocol with the payload right after the IPv4 header.
inline Bytes Ipv4Packet(uint8_t proto, const Bytes& saddr, const Bytes& daddr, uint16_t sport,
                        uint16_t dport, const Bytes& payload = {}, uint8_t tcp_flags = 0x02,
                        const Bytes& tcp_options = {}) {
    ByteBuilder t;
    if (proto == 6) {
        t.be16(sport).be16(dport).be32(1).be32(0);
        t.u8((5 + tcp_options.size() / 4) << 4).u8(tcp_flags).be16(8192).be16(0).be16(0);
        t.bytes(tcp_options);
    } else if (proto == 17) {
        t.be16(sport).be16(dport).be16(8 + payload.size()).be16(0);
    }
    t.bytes(payload);
    Bytes l4 = t.take();
    ByteBuilder ip;
    ip.u8(0x45).u8(0x28).be16(20 + l4.size()).be16(7).be16(0).u8(64).u8(proto).be16(0);
    Bytes pkt = ip.bytes(saddr).bytes(daddr).bytes(l4).take();
    uint16_t hc = FoldSum(OnesSum(pkt.data(), 20));
    pkt[10] = hc >> 8, pkt[11] = hc & 0xff;
    if (proto == 6 || proto == 17) {
        size_t at = 20 + (proto == 6 ? 16 : 6);
        uint16_t c = Ipv4TransportCheck(pkt.data(), pkt.size());
        pkt[at] = c >> 8, pkt[at + 1] = c & 0xff;
    }
    return pkt;
}

// An AP data tunnel frame in the basic layout: header and payload.
inline Bytes AtsFrame(uint16_t flags, uint16_t seqno, uint16_t ack_losses, const Bytes& client,
                      uint16_t proto, const Bytes& payload) {
    return ByteBuilder()
        .be16(0)
        .be16(flags)
        .be16(seqno)
        .be16(ack_losses)
        .bytes(client)
        .be16(proto)
        .bytes(payload)
        .take();
}

// The L2FW layout (flag 0x0010 added): the client frame's own addresses and type;
// reserved = the payload's length unless given.
inline Bytes AtsL2fwFrame(uint16_t flags, uint16_t seqno, const Bytes& dst, const Bytes& src,
                          uint16_t proto, const Bytes& payload, int reserved = -1) {
    return ByteBuilder()
        .be16(0)
        .be16(flags | ATSASC_FLAG_L2FW)
        .be16(seqno)
        .be16(0)
        .be16(reserved < 0 ? payload.size() : static_cast<unsigned>(reserved))
        .bytes(dst)
        .bytes(src)
        .be16(proto)
        .bytes(payload)
        .take();
}

}  // namespace Quor::Test
