// The client virtual interface's rewriting, encryption and outbound captive-portal filter
// linked straight into a test program on the kernel layer, with the registrar, the
// classifier and kpost's key look-up played by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/skbuff.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "../harness/quor_frames.h"

using Quor::Test::Bytes;
using Quor::Test::FoldSum;
using Quor::Test::Ipv4HeaderCheck;
using Quor::Test::Ipv4Packet;
using Quor::Test::Ipv4TransportCheck;
using Quor::Test::OnesSum;

// The AP record as the module lays it out (its fields up to the key cache).
struct ats_demux_interface {
    uint16_t node_id;
    uint8_t mac[6];
    uint8_t ifmac[6];
    struct sk_buff_head frag_queue;
    uint32_t frag_bytes, frags, reassembly_ok, reassembly_drops;
    uint32_t rx_pkts, rx_bytes, tx_pkts, tx_bytes;
    uint32_t ipaddr, mode, ats_mode;
    uint16_t port;
    uint64_t losses, ackLosses;
    uint16_t sequenceNumber, lastSequenceRcv, lastAckLosses, flags, sec_key_len;
    uint8_t sec_key[64];
    ats_demux_interface* next;
};

extern "C" {
int clvif_packet_nat(void* iph, uint32_t addr, uint16_t port, int direction);
int clvif_ipv6_mss_mangle(struct sk_buff* skb, uint16_t new_mss);
int ats_handle_encrypt(struct sk_buff* skb, ats_demux_interface* rec);
int ats_handle_decrypt(struct sk_buff* skb, ats_demux_interface* rec);
int ats_captive_portal_filter_out(struct sk_buff* skb, const uint8_t* client, uint8_t state);
int ats_filter_captive(struct sk_buff* skb, uint8_t state, uint32_t vlan_ip, uint8_t authenticated,
                       uint8_t alt_ports);

// The module's switch and the outside calls, as this test sets them.
uint32_t clvif_share_ip;
static std::vector<uint8_t> g_key;
static int g_key_fetches;
int kpost_routing_rt_get_key(int16_t node, int16_t instance, uint8_t* key, uint16_t* len) {
    ++g_key_fetches;
    if (node != 3 || instance != 7 || g_key.empty()) {
        *len = 0;
        return -22;
    }
    memcpy(key, g_key.data(), g_key.size());
    *len = static_cast<uint16_t>(g_key.size());
    return 0;
}
static int g_classifier_passes;
int quor_clsfy_packet_match_rule(uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint8_t,
                                 uint16_t, int, int) {
    return g_classifier_passes;
}
static bool g_lookup_found;
int wncreg_captive_lookup(const uint8_t*, uint32_t, uint16_t, uint32_t, uint16_t,
                          uint32_t* orig_addr, uint16_t* orig_port) {
    if (!g_lookup_found)
        return -2;
    *orig_addr = inet_addr("198.51.100.7");
    *orig_port = htons(80);
    return 0;
}
int wncreg_wireless_management_disabled(void) {
    return 0;
}
uint16_t wncreg_ssl_server_port_get(void) {
    return htons(443);
}
void wncreg_captive_authenticated(const uint8_t*) {}
int wncreg_captive_update(const uint8_t*, uint32_t, uint16_t, uint32_t, uint16_t, uint32_t,
                          uint16_t) {
    return 0;
}
}

namespace {

// A buffer holding bytes with headroom and tailroom given.
struct Skb {
    struct sk_buff* skb;
    Skb(const Bytes& b, unsigned headroom = 32, unsigned tailroom = 32) {
        skb = alloc_skb(headroom + b.size() + tailroom, 0);
        skb_reserve(skb, headroom);
        memcpy(skb_put(skb, b.size()), b.data(), b.size());
    }
    ~Skb() { kfree_skb(skb); }
    Bytes bytes() const { return Bytes(skb->data, skb->data + skb->len); }
};

const Bytes kClient = {10, 0, 0, 5}, kServer = {10, 0, 0, 1};

TEST(ClvifRewrite, NatKeepsBothChecksums) {
    for (int direction : {1, 0}) {
        Bytes p = Ipv4Packet(6, kClient, kServer, 40000, 80, {'G', 'E', 'T'}, 0x18);
        ASSERT_EQ(Ipv4TransportCheck(p.data(), p.size()), 0);
        EXPECT_EQ(clvif_packet_nat(p.data(), inet_addr("10.0.0.9"), htons(8080), direction), 0);
        EXPECT_EQ(Ipv4HeaderCheck(p.data()), 0) << direction;
        EXPECT_EQ(Ipv4TransportCheck(p.data(), p.size()), 0) << direction;
        const Bytes nine = {10, 0, 0, 9};
        size_t addr = direction ? 16 : 12, port = direction ? 22 : 20;
        EXPECT_EQ(Bytes(p.begin() + addr, p.begin() + addr + 4), nine);
        EXPECT_EQ((p[port] << 8) | p[port + 1], 8080);
        // The other side is untouched.
        EXPECT_EQ(Bytes(p.begin() + (direction ? 12 : 16), p.begin() + (direction ? 16 : 20)),
                  direction ? kClient : kServer);
    }
}

// An IPv6 TCP segment (no extension headers) with the options and flags given, its TCP
// checksum valid.
Bytes Ipv6Tcp(const Bytes& options, uint8_t flags, uint8_t next = 6) {
    Quor::Test::ByteBuilder b;
    size_t tcp_len = 20 + options.size();
    b.be32(0x60000000).be16(tcp_len).u8(next).u8(64);
    for (int i = 0; i < 2; i++)
        b.bytes({0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(1 + i)});
    b.be16(40000).be16(443).be32(1).be32(0).u8((tcp_len / 4) << 4).u8(flags).be16(8192);
    b.be16(0).be16(0).bytes(options);
    Bytes p = b.take();
    uint32_t sum = OnesSum(p.data() + 8, 32) + 6 + static_cast<uint32_t>(tcp_len);
    uint16_t c = FoldSum(OnesSum(p.data() + 40, tcp_len, sum));
    p[56] = c >> 8, p[57] = c & 0xff;
    return p;
}
uint16_t Ipv6TcpCheck(const Bytes& p) {
    size_t tcp_len = p.size() - 40;
    return FoldSum(OnesSum(p.data() + 40, tcp_len, OnesSum(p.data() + 8, 32) + 6 + tcp_len));
}

TEST(ClvifRewrite, Ipv6MssOfConnectionRequests) {
    const Bytes mss1460 = {2, 4, 0x05, 0xb4}, mss1400 = {2, 4, 0x05, 0x78};
    struct Case {
        const char* name;
        Bytes options;
        uint8_t flags, next;
        int mss_at;  // offset of the MSS value in the segment, -1: nothing changes
    };
    const Case cases[] = {
        {"SYN", mss1460, 0x02, 6, 62},
        {"SYN-ACK", mss1460, 0x12, 6, 62},
        {"NOP NOP MSS", {1, 1, 2, 4, 0x05, 0xb4, 0, 0}, 0x02, 6, 64},
        {"zero length byte", {30, 0, 2, 4, 0x05, 0xb4, 0, 0}, 0x02, 6, 64},
        {"MSS 1400 stays", mss1400, 0x02, 6, -1},
        {"no SYN", mss1460, 0x10, 6, -1},
        {"not TCP", mss1460, 0x02, 17, -1},
        {"no options", {}, 0x02, 6, -1},
    };
    for (const Case& c : cases) {
        Bytes p = Ipv6Tcp(c.options, c.flags, c.next);
        Skb s(p);
        EXPECT_EQ(clvif_ipv6_mss_mangle(s.skb, 1408), 0);
        Bytes out = s.bytes();
        if (c.mss_at < 0) {
            EXPECT_EQ(out, p) << c.name;
            continue;
        }
        EXPECT_EQ(out[c.mss_at], 0x05) << c.name;
        EXPECT_EQ(out[c.mss_at + 1], 0x80) << c.name;
        EXPECT_EQ(Ipv6TcpCheck(out), 0) << c.name;
    }
}

// The payload deciphered as the AP does: the first 8 bytes are the vector of the rest.
Bytes ApDecrypt(const Bytes& key, const Bytes& wire) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    Bytes out(wire.size());
    int n = 0, m = 0;
    EVP_DecryptInit_ex(ctx, EVP_des_ede3_cbc(), nullptr, key.data(), wire.data());
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_DecryptUpdate(ctx, out.data(), &n, wire.data() + 8, (int)wire.size() - 8);
    EVP_DecryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(n + m);
    return out;
}

Bytes Key() {
    Bytes k;
    for (int i = 0; i < 24; i++)
        k.push_back(static_cast<uint8_t>(0x11 * (i % 8) + i));
    return k;
}

TEST(ClvifCrypt, PayloadsGrowToWholeBlocksAfterTheInitialBlock) {
    g_key = Key();
    for (unsigned len : {100u, 96u}) {
        ats_demux_interface rec{};
        rec.node_id = 7;
        Bytes payload(len);
        for (unsigned i = 0; i < len; i++)
            payload[i] = static_cast<uint8_t>(i * 7);
        Skb s(payload, 32, 8);
        // The tailroom the padding goes into holds old bytes: they must not leave.
        memset(s.skb->tail, 0xee, skb_tailroom(s.skb));
        ASSERT_EQ(ats_handle_encrypt(s.skb, &rec), 0);
        Bytes wire = s.bytes();
        EXPECT_EQ(wire.size(), len == 100 ? 112u : 104u);
        Bytes clear = ApDecrypt(g_key, wire);
        ASSERT_EQ(clear.size(), wire.size() - 8);
        EXPECT_EQ(Bytes(clear.begin(), clear.begin() + len), payload);
        EXPECT_EQ(Bytes(clear.begin() + len, clear.end()), Bytes(clear.size() - len, 0));
        // The module's own decryption gives the payload back in place.
        ASSERT_EQ(ats_handle_decrypt(s.skb, &rec), 0);
        EXPECT_EQ(Bytes(s.skb->data + 8, s.skb->data + 8 + len), payload);
    }
}

TEST(ClvifCrypt, EqualPayloadsDifferOnTheWire) {
    g_key = Key();
    ats_demux_interface rec{};
    rec.node_id = 7;
    Bytes payload(64, 0x42);
    Skb a(payload), b(payload);
    ASSERT_EQ(ats_handle_encrypt(a.skb, &rec), 0);
    ASSERT_EQ(ats_handle_encrypt(b.skb, &rec), 0);
    EXPECT_NE(Bytes(a.skb->data, a.skb->data + 8), Bytes(b.skb->data, b.skb->data + 8));
    EXPECT_NE(Bytes(a.skb->data + 8, a.skb->data + 16), Bytes(b.skb->data + 8, b.skb->data + 16));
    EXPECT_EQ(ApDecrypt(g_key, a.bytes()), payload);
    EXPECT_EQ(ApDecrypt(g_key, b.bytes()), payload);
}

TEST(ClvifCrypt, FailuresLeaveTheKeyToBeFetchedAgain) {
    g_key.clear();
    g_key_fetches = 0;
    ats_demux_interface rec{};
    rec.node_id = 7;
    Skb a(Bytes(16, 1)), b(Bytes(24, 1));
    EXPECT_EQ(ats_handle_decrypt(a.skb, &rec), -1);
    EXPECT_EQ(ats_handle_encrypt(b.skb, &rec), -1);
    EXPECT_EQ(g_key_fetches, 2);
    EXPECT_EQ(rec.sec_key_len, 0);
    // With a key: fetched once, then taken from the record.
    g_key = Key();
    EXPECT_EQ(ats_handle_decrypt(a.skb, &rec), 0);
    EXPECT_EQ(ats_handle_decrypt(a.skb, &rec), 0);
    EXPECT_EQ(g_key_fetches, 3);
    // Ciphertext in partial blocks, no room for the initial block.
    Skb partial(Bytes(8 + 13, 1)), no_head(Bytes(16, 1), 4);
    EXPECT_EQ(ats_handle_decrypt(partial.skb, &rec), -1);
    EXPECT_EQ(ats_handle_encrypt(no_head.skb, &rec), -1);
    EXPECT_EQ(no_head.skb->len, 16u);
}

TEST(ClvifCrypt, ABufferWithoutTailroomGetsRoomForZeroedPadding) {
    g_key = Key();
    ats_demux_interface rec{};
    rec.node_id = 7;
    Skb s(Bytes(13, 1), 32, 0);
    // The buffer's own slack filled up with old bytes, the length off whole blocks.
    unsigned slack = (unsigned)skb_tailroom(s.skb);
    memset(skb_put(s.skb, slack), 0xee, slack);
    if (s.skb->len % 8 == 0)
        skb_pull(s.skb, 1);
    ASSERT_EQ(skb_tailroom(s.skb), 0);
    Bytes payload = s.bytes();
    // A clone shares the old area, which must stay as it was.
    struct sk_buff* clone = skb_clone(s.skb, 0);
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(ats_handle_encrypt(s.skb, &rec), 0);
    Bytes wire = s.bytes();
    EXPECT_EQ(wire.size() % 8, 0u);
    EXPECT_EQ(wire.size(), 8 + payload.size() + (8 - payload.size() % 8));
    Bytes clear = ApDecrypt(g_key, wire);
    EXPECT_EQ(Bytes(clear.begin(), clear.begin() + payload.size()), payload);
    EXPECT_EQ(Bytes(clear.begin() + payload.size(), clear.end()),
              Bytes(clear.size() - payload.size(), 0));
    EXPECT_EQ(Bytes(clone->data, clone->data + clone->len), payload);
    kfree_skb(clone);
}

TEST(ClvifFilters, PortalRepliesOnTheWayOut) {
    const uint8_t client[6] = {0, 0x11, 0x22, 0x33, 0x44, 0x55};
    const Bytes portal = {10, 9, 0, 1}, outside = {203, 0, 113, 9}, loopback = {127, 0, 0, 1};
    struct Case {
        const char* name;
        uint16_t type;
        Bytes packet;
        uint8_t state;
        uint16_t filter_id;
        int classifier, found;
        int pass;
        bool rewritten;
    };
    const Case cases[] = {
        {"ARP", 0x0806, Bytes(28, 0), 0, 0, 0, 0, 1, false},
        {"other type, captive", 0x86dd, Bytes(40, 0), 0, 0, 0, 0, 0, false},
        {"other type, filter id", 0x86dd, Bytes(40, 0), 0, 3, 0, 0, 1, false},
        {"DNS reply", 0x0800, Ipv4Packet(17, outside, kClient, 53, 40000), 0, 0, 0, 0, 1, false},
        {"DHCP reply", 0x0800, Ipv4Packet(17, outside, kClient, 67, 68), 0, 0, 0, 0, 1, false},
        {"other UDP", 0x0800, Ipv4Packet(17, outside, kClient, 5353, 5353), 0, 0, 0, 0, 0, false},
        {"portal reply, known", 0x0800, Ipv4Packet(6, portal, kClient, 8080, 40000), 0, 0, 0, 1, 1,
         true},
        {"portal reply, unknown", 0x0800, Ipv4Packet(6, portal, kClient, 8080, 40000), 0, 0, 0, 0,
         0, false},
        {"portal reply, classifier passes", 0x0800, Ipv4Packet(6, portal, kClient, 7071, 40000), 0,
         5, 1, 1, 1, false},
        {"reply from the controller", 0x0800, Ipv4Packet(6, loopback, kClient, 22, 40000), 0, 0, 0,
         0, 1, false},
        {"authenticated", 0x0800, Ipv4Packet(6, outside, kClient, 22, 40000), 4, 0, 0, 0, 1, false},
        {"filter id", 0x0800, Ipv4Packet(6, outside, kClient, 22, 40000), 0, 2, 0, 0, 1, false},
        {"captive", 0x0800, Ipv4Packet(6, outside, kClient, 22, 40000), 0, 0, 0, 0, 0, false},
        {"truncated IPv4", 0x0800, Bytes(12, 0x45), 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Skb s(c.packet);
        s.skb->protocol = htons(c.type);
        s.skb->quor_filter_id = c.filter_id;
        g_classifier_passes = c.classifier;
        g_lookup_found = c.found;
        EXPECT_EQ(ats_captive_portal_filter_out(s.skb, client, c.state), c.pass) << c.name;
        Bytes out = s.bytes();
        if (!c.rewritten) {
            EXPECT_EQ(out, c.packet) << c.name;
            continue;
        }
        EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 16), (Bytes{198, 51, 100, 7})) << c.name;
        EXPECT_EQ((out[20] << 8) | out[21], 80) << c.name;
        EXPECT_EQ(Ipv4HeaderCheck(out.data()), 0) << c.name;
        EXPECT_EQ(Ipv4TransportCheck(out.data(), out.size()), 0) << c.name;
    }
}

// An IPv4 packet cut to the given length, its total length saying so.
Bytes Cut(Bytes pkt, size_t len) {
    pkt.resize(len);
    pkt[2] = static_cast<uint8_t>(len >> 8), pkt[3] = static_cast<uint8_t>(len);
    return pkt;
}

// The inbound captive filter's fallback: what it refuses keeps the state in quor_flags.
// An IPv4 packet too short for its headers is dropped unmarked, whatever it claims.
TEST(ClvifFilters, CaptiveFallbackMarksTheFrame) {
    const Bytes outside = {203, 0, 113, 9};
    struct Case {
        const char* name;
        Bytes packet;
        uint8_t state;
        uint16_t filter_id;
        int pass;
        uint32_t flags;
    };
    const Case cases[] = {
        {"UDP 5353", Ipv4Packet(17, kClient, outside, 5353, 5353), 2, 0, 0, 2},
        {"UDP 5353, filter id", Ipv4Packet(17, kClient, outside, 5353, 5353), 2, 7, 1, 2},
        {"ICMP", Ipv4Packet(1, kClient, outside, 0, 0, Bytes(8, 0)), 1, 0, 0, 1},
        {"TCP 22", Ipv4Packet(6, kClient, outside, 40000, 22), 3, 0, 0, 3},
        {"DHCP", Ipv4Packet(17, kClient, outside, 68, 67), 2, 0, 1, 0},
        {"truncated IPv4", Bytes(12, 0x45), 2, 0, 0, 0},
        {"TCP cut to 10 bytes", Cut(Ipv4Packet(6, kClient, outside, 40000, 80), 30), 2, 0, 0, 0},
        {"UDP cut to 4 bytes", Cut(Ipv4Packet(17, kClient, outside, 40000, 53), 24), 2, 0, 0, 0},
        {"TCP header only in the link's padding",
         [&] {
             Bytes p = Cut(Ipv4Packet(6, kClient, outside, 40000, 80), 40);
             p[3] = 20;
             return p;
         }(),
         2, 7, 0, 0},
        {"longer than the frame",
         [&] {
             Bytes p = Ipv4Packet(17, kClient, outside, 68, 67);
             p[3] = static_cast<uint8_t>(p[3] + 1);
             return p;
         }(),
         2, 0, 0, 0},
        {"authenticated, TCP cut", Cut(Ipv4Packet(6, kClient, outside, 40000, 22), 30), 4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes frame = Quor::Test::EthFrame(0x0800, c.packet);
        Skb s(frame);
        s.skb->quor_flags = 0;
        s.skb->quor_filter_id = c.filter_id;
        g_classifier_passes = 0;
        EXPECT_EQ(ats_filter_captive(s.skb, c.state, inet_addr("10.9.0.1"), 0, 0), c.pass)
            << c.name;
        EXPECT_EQ(s.skb->quor_flags, c.flags) << c.name;
        EXPECT_EQ(s.bytes(), frame) << c.name;
    }
}

}  // namespace
