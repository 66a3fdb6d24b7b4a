// Tunnel frames from an AP through clvif: written with a packet socket on eth1 (the veth
// peer of the controller's eth0, standing for the AP's side), read back rebuilt on "ats"
// with a packet socket; the registrar stand-in told the clients, the AP entered through
// "config", the counters read from ap_stats, /proc/net/dev and the kcounters listing,
// marks from the module's trace lines.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "../harness/quor_frames.h"
#include "clvif_fixture.h"

namespace {

using namespace ClvifTest;
using Quor::Test::AtsFrame;
using Quor::Test::AtsL2fwFrame;
using Quor::Test::ByteBuilder;
using Quor::Test::Bytes;
using Quor::Test::Ipv4HeaderCheck;
using Quor::Test::Ipv4Packet;
using Quor::Test::Ipv4TransportCheck;

TEST_F(ClvifTunnel, ClientFramesAreRebuilt) {
    Up();
    const Bytes client = Mac({0x02, 0xcc, 0, 0, 0, 1});
    Client(MacText(client), "ip 10.9.0.50");
    Bytes udp = Ipv4Packet(17, kClientIp, {10, 9, 0, 60}, 5000, 6000, {1, 2, 3});
    Bytes mcast = Ipv4Packet(17, kClientIp, {239, 1, 2, 3}, 5000, 6000, {4});
    Bytes ats_mac(eth0_mac);
    Bytes bcast(6, 0xff), group = {0x01, 0x00, 0x5e, 0x01, 0x02, 0x03};
    Bytes snap = {0xaa, 0xaa, 3, 0, 0, 0, 0x08, 0x00};  // LLC/SNAP in front of the packet
    snap.insert(snap.end(), udp.begin(), udp.end());
    const Bytes inner_dst = {0x02, 0xdd, 0, 0, 0, 5};
    struct Case {
        const char* name;
        Bytes tunnel;
        Bytes want;
    };
    const Case cases[] = {
        {"basic", Basic(client, 0x0800, udp),
         ByteBuilder().bytes(ats_mac).bytes(client).be16(0x0800).bytes(udp).take()},
        {"broadcast", Basic(client, 0x0806, Bytes(28, 1), 0x0007),
         ByteBuilder().bytes(bcast).bytes(client).be16(0x0806).bytes(Bytes(28, 1)).take()},
        {"multicast", Basic(client, 0x0800, mcast),
         ByteBuilder().bytes(group).bytes(client).be16(0x0800).bytes(mcast).take()},
        {"L2FW", AtsL2fwFrame(0x0006, Seq(), inner_dst, client, 0x0800, udp),
         ByteBuilder().bytes(inner_dst).bytes(client).be16(0x0800).bytes(udp).take()},
        {"L2FW with LLC/SNAP", AtsL2fwFrame(0x0006, Seq(), inner_dst, client, snap.size(), snap),
         ByteBuilder().bytes(inner_dst).bytes(client).be16(snap.size()).bytes(snap).take()},
    };
    for (const Case& c : cases) {
        Send(c.tunnel);
        EXPECT_EQ(One(), c.want) << c.name;
    }
    EXPECT_EQ(Stat("Rx Packets"), 5 + 5);  // with the markers
}

TEST_F(ClvifTunnel, LossesAndReassembly) {
    Up();
    const Bytes client = Mac({0x02, 0xcc, 0, 0, 0, 1});
    Client(MacText(client), "");
    Bytes arp(28, 7);
    auto frame = [&](uint16_t flags, uint16_t s, uint16_t a, const Bytes& payload) {
        return AtsFrame(flags, s, a, client, 0x0806, payload);
    };
    // The markers take sequence numbers too: each step is measured with its marker
    // right behind it.
    auto losses_after = [&](std::initializer_list<uint16_t> seqs) {
        long long before = Stat("RX Detected Loss");
        for (uint16_t s : seqs)
            Send(frame(0x0006, s, ack, arp));
        seq = static_cast<uint16_t>(*(seqs.end() - 1) + 1);
        EXPECT_EQ(Delivered().size(), seqs.size());
        return Stat("RX Detected Loss") - before;
    };
    seq = 10;
    EXPECT_EQ(losses_after({10}), 9);          // from the fresh record's 0
    EXPECT_EQ(losses_after({12, 13, 17}), 3);  // 12 after the marker's 11
    EXPECT_EQ(losses_after({65535, 2}), 2);    // 65535 is behind 18; 2 is 3 on from it
    EXPECT_EQ(losses_after({10, 9}), 6);       // 10 after the marker's 3; 9 adds nothing
    EXPECT_EQ(Stat("LastSeqRcvd"), 10);        // the marker's

    // Reported losses: just below the 16-bit limit, then 3: one wrap.
    Send(frame(0x0006, Seq(), 65534, arp));
    ack = 3;
    Send(frame(0x0006, Seq(), ack, arp));
    EXPECT_EQ(Delivered().size(), 2u);
    EXPECT_EQ(Stat("TX Detected Loss"), 0x10000 + 3);
    EXPECT_EQ(Stat("LastAckRcvd"), 3);

    // Three pieces of one frame.
    Bytes whole(300);
    for (size_t i = 0; i < whole.size(); i++)
        whole[i] = static_cast<uint8_t>(i);
    Bytes a(whole.begin(), whole.begin() + 100), b(whole.begin() + 100, whole.begin() + 200),
        c(whole.begin() + 200, whole.end());
    Send(frame(0x0002, Seq(), ack, a));
    Send(frame(0x0000, Seq(), ack, b));
    Send(frame(0x0004, Seq(), ack, c));
    std::vector<Bytes> d = Delivered();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(Slice(d[0], 14, d[0].size() - 14), whole);
    EXPECT_EQ(Stat("Frags"), 2);
    EXPECT_EQ(Stat("ReassemblyOK"), 1);
    EXPECT_EQ(Slot("clvif_reassembled_packets"), 1);

    // A first piece while collecting starts over; a lone last piece is dropped.
    Send(frame(0x0002, Seq(), ack, a));
    Send(frame(0x0002, Seq(), ack, b));
    Send(frame(0x0004, Seq(), ack, c));
    d = Delivered();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(Slice(d[0], 14, d[0].size() - 14), ByteBuilder().bytes(b).bytes(c).take());
    EXPECT_EQ(Stat("ReassemblyErr"), 1);
    Send(frame(0x0004, Seq(), ack, c));
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(Stat("ReassemblyErr"), 2);

    // Pieces beyond 64 KiB abandon the reassembly.
    Bytes big(1400, 9);
    Send(frame(0x0002, Seq(), ack, big));
    for (int i = 0; i < 46; i++)  // the 46th would pass 64 KiB
        Send(frame(0x0000, Seq(), ack, big));
    Send(frame(0x0004, Seq(), ack, c));
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(Stat("ReassemblyErr"), 4);  // the cap, then the lone last piece
    EXPECT_EQ(Stat("ReassemblyOK"), 2);
}

// The pieces of one frame in both layouts: the whole frame is read with the first
// piece's header (its addresses, its type), each piece's bytes after its own header.
TEST_F(ClvifTunnel, ReassemblyReadsTheFirstPiecesHeader) {
    Up();
    const Bytes client = Mac({0x02, 0xcc, 0, 0, 0, 1});
    const Bytes inner_dst = {0x02, 0xdd, 0, 0, 0, 5};
    Client(MacText(client), "");
    Bytes a(20, 0x11), b(8, 0x22);
    const Bytes body = ByteBuilder().bytes(a).bytes(b).take();
    struct Case {
        const char* name;
        Bytes first, last, want;
    };
    const Case cases[] = {
        {"L2FW, then basic", AtsL2fwFrame(0x0002, 0, inner_dst, client, 0x0806, a),
         AtsFrame(0x0004, 0, ack, client, 0x0800, b),
         ByteBuilder().bytes(inner_dst).bytes(client).be16(0x0806).bytes(body).take()},
        {"basic, then L2FW", AtsFrame(0x0002, 0, ack, client, 0x0806, a),
         AtsL2fwFrame(0x0004, 0, inner_dst, client, 0x0800, b),
         ByteBuilder().bytes(eth0_mac).bytes(client).be16(0x0806).bytes(body).take()},
        // The first piece is no longer than its header; the last one's is longer.
        {"basic header alone, then L2FW", AtsFrame(0x0002, 0, ack, client, 0x0806, {}),
         AtsL2fwFrame(0x0004, 0, inner_dst, client, 0x0800, b),
         ByteBuilder().bytes(eth0_mac).bytes(client).be16(0x0806).bytes(b).take()},
    };
    for (const Case& c : cases) {
        Bytes first = c.first, last = c.last;
        // Consecutive sequence numbers: no losses counted.
        first[4] = (uint8_t)(seq >> 8), first[5] = (uint8_t)seq, ++seq;
        last[4] = (uint8_t)(seq >> 8), last[5] = (uint8_t)seq, ++seq;
        Send(first);
        Send(last);
        std::vector<Bytes> d = Delivered();
        ASSERT_EQ(d.size(), 1u) << c.name << "\n" << Shown(d);
        EXPECT_EQ(d[0], c.want) << c.name << "\n" << Shown(d);
    }
    EXPECT_EQ(Stat("ReassemblyOK"), 3);
}

TEST_F(ClvifTunnel, FramesOfUnknownSendersAreDropped) {
    Up();
    const Bytes client = Mac({0x02, 0xcc, 0, 0, 0, 1}), lost = Mac({0x02, 0xcc, 0, 0, 0, 2});
    Client(MacText(client), "");
    Client(MacText(lost), "", "02:aa:00:00:00:08");  // its AP is not in the table
    Bytes arp(28, 7);
    unsigned long dropped = RxDropped();
    Send(Basic(Mac({0x02, 0xcc, 0, 0, 0, 3}), 0x0806, arp));  // nobody's client
    Send(Basic(lost, 0x0806, arp));
    Send(Basic(client, 0x0806, arp), Mac({0x02, 0xee, 0, 0, 0, 1}));  // not from its AP
    Send(Bytes{0, 0, 0, 6, 0, 1, 0, 0, 2, 0xcc});                     // cut short
    Send(Bytes{0, 0, 0});
    std::vector<Bytes> d = Delivered();
    EXPECT_TRUE(d.empty()) << Shown(d);
    EXPECT_EQ(RxDropped(), dropped + 5);
    EXPECT_EQ(Slot("clvif_unknown_ap"), 2);
    EXPECT_EQ(Stat("Rx Packets"), 1);  // the marker
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(P("/proc/skbuffs")).find("live 0") != std::string::npos;
    })) << ReadFile(P("/proc/skbuffs"));
}

TEST_F(ClvifTunnel, SecureApFrames) {
    Up("adds");
    const Bytes client = Mac({0x02, 0xcc, 0, 0, 0, 1});
    Client(MacText(client), "");
    const std::string key = "0123456789abcdefghijklmn";
    auto route = [&](const std::string& line) {
        Written w = Command("/proc/quor/kpost/rt_config", line);
        ASSERT_EQ(w.rc, Len(line)) << line << w.reply;
    };
    route("add 3 7 0 10.9.0.77\n");
    Bytes ip = Ipv4Packet(17, kClientIp, {10, 9, 0, 60}, 5000, 6000, Bytes(33, 0x5a));
    ASSERT_EQ(ip.size(), 61u);
    Bytes padded = ip;
    padded.resize(64, 0);
    const Bytes iv = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes wire = ByteBuilder().bytes(iv).bytes(ApCipher(key, iv, padded)).take();
    ASSERT_EQ(wire.size(), 72u);

    // No key on the route yet: dropped; the next frame fetches it again.
    unsigned long dropped = RxDropped();
    Send(Basic(client, 0x0800, wire, 0x1006));
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(RxDropped(), dropped + 1);
    route("session_key 3 7 " + key + "\n");
    Send(Basic(client, 0x0800, wire, 0x1006));
    EXPECT_EQ(One(), ByteBuilder().bytes(eth0_mac).bytes(client).be16(0x0800).bytes(ip).take());

    // Ciphertext in partial blocks is not deciphered.
    Send(Basic(client, 0x0800, Bytes(wire.begin(), wire.end() - 3), 0x1006));
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(RxDropped(), dropped + 2);

    // A clear frame from the secure AP (the markers too): mismatch, delivered all the same.
    int before = Slot("clvif_encryption_mode_mismatch");
    Send(Basic(client, 0x0800, ip));
    EXPECT_EQ(One(), ByteBuilder().bytes(eth0_mac).bytes(client).be16(0x0800).bytes(ip).take());
    EXPECT_EQ(Slot("clvif_encryption_mode_mismatch"), before + 2);
    EXPECT_FALSE(LogLines("encryption mode mismatch. secure mode 1, L2 tunnel mode 0.").empty());
}

TEST_F(ClvifTunnel, MarksAndVlanAdmission) {
    Up();
    ASSERT_EQ(Config("trace on\n").rc, 9);
    const Bytes client = Mac({0x02, 0xcc, 0, 0, 0, 1}), portal = Mac({0x02, 0xcc, 0, 0, 0, 2}),
                bad = Mac({0x02, 0xcc, 0, 0, 0, 3});
    Client(MacText(client), "vlan_index 3 vlan_ip 10.9.3.1 ip 10.9.3.50");
    Client("02:cc:00:00:00:10", "vlan_index 3 ip 10.9.3.7");
    Client("02:cc:00:00:00:11", "vlan_index 5 ip 10.9.5.7");
    // Authenticated at the portal, its filter passing the rest: the portal ports of the
    // controller's own address pass the input filter.
    Client(MacText(portal),
           "vlan_index 3 vlan_ip 10.9.3.1 captive 1 state 4 authenticated 1 "
           "filter_id 9 ip 10.9.3.51");
    Client(MacText(bad), "vlan_index 4096");
    auto to = [&](const Bytes& from_mac, const Bytes& from, const Bytes& dst, uint16_t port) {
        return Basic(from_mac, 0x0800, Ipv4Packet(6, from, dst, 40000, port));
    };
    const Bytes me = {10, 9, 3, 50}, me2 = {10, 9, 3, 51};
    Send(to(client, me, {10, 9, 3, 7}, 80));
    Send(to(client, me, {10, 9, 5, 7}, 80));
    EXPECT_EQ(Delivered().size(), 2u);
    EXPECT_EQ(LogLines("CLVIF: ats_packet_l2_rcv: clvif_dev : 10.9.3.7 vlan_index 3 fwmark").size(),
              1u);
    EXPECT_EQ(LogLines("clvif_dev : vlan_in 3  vlan_out 3 fwmark 13").size(), 1u);
    EXPECT_EQ(LogLines("clvif_dev : vlan_in 3  vlan_out 5 fwmark 525").size(), 1u);

    unsigned long dropped = RxDropped();
    Send(Basic(bad, 0x0806, Bytes(28, 1)));
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(RxDropped(), dropped + 1);

    // Strict separation: loose refuses the controller's own addresses, firm also vlan_ip.
    struct Case {
        const char* mode;
        int own, vlan_ip;  // delivered
    };
    const Case cases[] = {{"off", 1, 1}, {"loose", 0, 1}, {"firm", 0, 0}};
    for (const Case& c : cases) {
        std::string line = std::string("vlan-restrict ") + c.mode + "\n";
        ASSERT_EQ(Config(line).rc, Len(line));
        Send(to(portal, me2, kCtl, 8080));
        EXPECT_EQ(Delivered().size(), (size_t)c.own) << c.mode;
        Send(to(client, me, {10, 9, 3, 1}, 22));
        EXPECT_EQ(Delivered().size(), (size_t)c.vlan_ip) << c.mode;
    }
}

// The registrar's hashes of client MACs and addresses, full of a thousand clients,
// after a client was replaced with a new address and another removed.
TEST_F(ClvifTunnel, AFullRegistrarAnswersEveryClient) {
    Up();
    ASSERT_EQ(Config("trace on\n").rc, 9);
    auto mac = [](int i) { return Mac({0x02, 0xdd, 0, 0, (uint8_t)(i >> 8), (uint8_t)i}); };
    auto ip = [](int i) {
        return "10.8." + std::to_string(i >> 8) + "." + std::to_string(i & 255);
    };
    for (int i = 0; i < 1000; ++i)
        Client(MacText(mac(i)), "vlan_index " + std::string(i == 0 ? "1" : "3") + " ip " + ip(i));
    Client(MacText(mac(500)), "vlan_index 5 ip 10.7.0.1");
    Registrar("del " + MacText(mac(999)) + "\n");
    EXPECT_NE(ReadFile(P("/proc/quor/wncreg/reg_table")).find("Clients: 1000 of 2048"),
              std::string::npos);  // the marker client and 999 of the thousand
    auto to = [&](int from, const Bytes& dst) {
        return Basic(mac(from), 0x0800, Ipv4Packet(17, {10, 8, 0, 0}, dst, 9, 9));
    };
    Send(to(0, {10, 7, 0, 1}));
    Send(to(0, {10, 8, 1, 244}));  // client 500's old address: nobody's now
    Send(to(0, {10, 8, 1, 245}));
    Send(to(998, {198, 51, 100, 7}));
    unsigned long dropped = RxDropped();
    Send(to(999, {198, 51, 100, 7}));
    EXPECT_EQ(Delivered().size(), 4u);
    EXPECT_EQ(RxDropped(), dropped + 1);
    EXPECT_EQ(LogLines("clvif_dev : vlan_in 1  vlan_out 5 fwmark 523").size(), 1u);
    EXPECT_EQ(LogLines("clvif_dev : vlan_in 1  vlan_out 1 fwmark 11").size(), 1u);
    EXPECT_EQ(LogLines("clvif_dev : vlan_in 1  vlan_out 3 fwmark 523").size(), 1u);
    EXPECT_EQ(LogLines("clvif_dev : vlan_in 3  vlan_out 3 fwmark 13").size(), 1u);
}

TEST_F(ClvifTunnel, CaptivePortalAndInputFilters) {
    Up();
    ASSERT_EQ(Config("trace on\n").rc, 9);
    auto mac = [](uint8_t n) { return Mac({0x02, 0xcc, 0, 0, 0, n}); };
    auto tcp = [&](const Bytes& c, const Bytes& dst, uint16_t port) {
        return Basic(c, 0x0800, Ipv4Packet(6, kClientIp, dst, 40000, port));
    };
    // A captive client, the same with the alternate ports, with a passing filter id,
    // authenticated at the portal, on a VLAN.
    Client(MacText(mac(1)), "captive 1 vlan_ip 10.9.0.1");
    Client(MacText(mac(2)), "captive 1 alt_ports 1 vlan_ip 10.9.0.1");
    Client(MacText(mac(3)), "captive 1 captive_filter_id 5 filter_id 6 vlan_ip 10.9.0.1");
    Client(MacText(mac(4)), "captive 1 state 4 authenticated 0 vlan_ip 10.9.0.1");
    Client(MacText(mac(5)), "vlan_index 3 vlan_ip 10.9.3.1");
    Client(MacText(mac(6)), "vlan_index 3 vlan_ip 10.9.3.1 captive 1");
    Client(MacText(mac(7)), "vlan_ip 10.9.0.1");
    Client(MacText(mac(8)), "vlan_ip 10.9.3.1");
    ASSERT_EQ(Command("/proc/quor/qfp/pass_filters", "5\n").rc, 2);

    // Web requests are redirected to the portal, the original address recorded.
    for (uint8_t n : {1, 2}) {
        Send(tcp(mac(n), kOutside, 80));
        Bytes f = One();
        ASSERT_GE(f.size(), 14u + 40u);
        EXPECT_EQ(Slice(f, 14 + 16, 4), kCtl) << (int)n;
        EXPECT_EQ((f[14 + 22] << 8) | f[14 + 23], n == 1 ? 8080 : 7070);
        EXPECT_EQ(Ipv4HeaderCheck(f.data() + 14), 0);
        EXPECT_EQ(Ipv4TransportCheck(f.data() + 14, f.size() - 14), 0);
        EXPECT_NE(
            Calls().find("captive_update " + MacText(mac(n)) +
                         " 198.51.100.7:80 10.9.0.50:40000 10.9.0.1:" + (n == 1 ? "8080" : "7070")),
            std::string::npos)
            << Calls();
    }
    struct Case {
        const char* name;
        Bytes tunnel;
        bool delivered;
    };
    Bytes web3 = tcp(mac(3), kOutside, 80), ssh4 = tcp(mac(4), kOutside, 22);
    const Case cases[] = {
        {"captive UDP 5353", Basic(mac(1), 0x0800, Ipv4Packet(17, kClientIp, kOutside, 5353, 5353)),
         false},
        {"captive DNS", Basic(mac(1), 0x0800, Ipv4Packet(17, kClientIp, kOutside, 4000, 53)), true},
        {"filter id passes", web3, true},
        {"authenticated SSH", ssh4, true},
        {"VLAN SSH to the controller", tcp(mac(5), kCtl, 22), false},
        {"VLAN captive SSH to the controller", tcp(mac(6), kCtl, 22), false},
        {"default network SSH to the controller", tcp(mac(8), kCtl, 22), false},
    };
    for (const Case& c : cases) {
        Send(c.tunnel);
        Bytes f = One();
        EXPECT_EQ(!f.empty(), c.delivered) << c.name;
        if (c.delivered && f.size() > 14) {
            EXPECT_EQ(Slice(f, 14, f.size() - 14), Bytes(c.tunnel.begin() + 16, c.tunnel.end()))
                << c.name;
        }
    }
    EXPECT_NE(Calls().find("captive_authenticated " + MacText(mac(4))), std::string::npos);

    // The shared address counts as the controller's on the default network.
    ASSERT_EQ(Config("share-ip 10.9.0.1\n").rc, Len("share-ip 10.9.0.1\n"));
    Send(tcp(mac(8), kCtl, 22));
    EXPECT_FALSE(One().empty());

    // Wireless management off: HTTPS on the SSL port to vlan_ip passes, SSH does not.
    Registrar("wireless_management_disabled 1\n");
    Send(tcp(mac(7), kCtl, 443));
    EXPECT_FALSE(One().empty());
    Send(tcp(mac(7), kCtl, 22));
    EXPECT_TRUE(One().empty());
}

}  // namespace
