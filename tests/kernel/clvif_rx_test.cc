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

const Bytes kAp = {0x02, 0xaa, 0, 0, 0, 0x07};
const std::string kApText = "02:aa:00:00:00:07";
const Bytes kMarker = {0x02, 0xcc, 0, 0, 0, 0x99};
const std::string kMarkerText = "02:cc:00:00:00:99";
const Bytes kClientIp = {10, 9, 0, 50}, kOutside = {198, 51, 100, 7}, kCtl = {10, 9, 0, 1};

std::string MacText(const Bytes& m) {
    char b[18];
    snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}

class ClvifTunnel : public ClvifNode {
  protected:
    int ap_fd = -1, ats_fd = -1;
    Bytes eth0_mac;
    uint16_t seq = 100, ack = 0;  // of the next frame Basic builds

    void TearDown() override {
        if (ap_fd >= 0)
            close(ap_fd);
        if (ats_fd >= 0)
            close(ats_fd);
        ClvifNode::TearDown();
    }

    int IfIndex(int fd, const char* name) {
        struct ifreq ifr {};
        snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", name);
        return ioctl(fd, SIOCGIFINDEX, &ifr) == 0 ? ifr.ifr_ifindex : -1;
    }
    bool Bind(int fd, const char* name, uint16_t proto) {
        struct sockaddr_ll a {};
        a.sll_family = AF_PACKET;
        a.sll_protocol = htons(proto);
        a.sll_ifindex = IfIndex(fd, name);
        return a.sll_ifindex > 0 && bind(fd, (struct sockaddr*)&a, sizeof a) == 0;
    }

    // The node with eth0 and ats up, the AP 7 registered, the marker client known.
    void Up(const std::string& add = "add") {
        ASSERT_TRUE(StartNode());
        ASSERT_EQ(Ip({"addr", "add", "10.9.0.1/24", "dev", "eth0"}), 0);
        ASSERT_EQ(Ip({"link", "set", "eth0", "up"}), 0);
        ASSERT_TRUE(WaitUntil([&] { return Link("eth0").find(",UP") != std::string::npos; }));
        ASSERT_EQ(Ip({"link", "set", "ats", "up"}), 0);
        ASSERT_TRUE(WaitUntil([&] { return Link("ats").find(",UP") != std::string::npos; }));
        std::string veth = Link("eth0");
        size_t at = veth.find("link/ether ");
        ASSERT_NE(at, std::string::npos);
        unsigned b[6];
        sscanf(veth.c_str() + at + 11, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4],
               &b[5]);
        eth0_mac.assign(b, b + 6);
        ap_fd = node.NetSocket(AF_PACKET, SOCK_RAW, 0);
        ats_fd = node.NetSocket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
        ASSERT_TRUE(Bind(ap_fd, "eth1", 0));
        ASSERT_TRUE(Bind(ats_fd, "ats", ETH_P_ALL));
        std::string line = add + " 7 " + kApText + " 02:aa:00:00:00:17\n";
        ASSERT_EQ(Config(line).rc, Len(line));
        Client(kMarkerText, "");
        ASSERT_TRUE(Verbose(3));
    }
    void Client(const std::string& mac, const std::string& keys, const std::string& ap = kApText) {
        std::string line = "client " + mac + " " + ap + " ap 7 " + keys + "\n";
        ASSERT_EQ(Command("/proc/quor/wncreg/config", line).rc, Len(line)) << line;
    }
    void Registrar(const std::string& line) {
        ASSERT_EQ(Command("/proc/quor/wncreg/config", line).rc, Len(line)) << line;
    }

    // Writes a tunnel frame to eth0 from the outer source given.
    void Send(const Bytes& tunnel, const Bytes& src = kAp) {
        Bytes f = ByteBuilder().bytes(eth0_mac).bytes(src).be16(0x4000).bytes(tunnel).take();
        ASSERT_EQ(send(ap_fd, f.data(), f.size(), 0), (ssize_t)f.size());
    }
    uint16_t Seq() { return seq++; }
    // A complete basic-layout frame of the client.
    Bytes Basic(const Bytes& client, uint16_t proto, const Bytes& payload,
                uint16_t flags = 0x0006) {
        return AtsFrame(flags, Seq(), ack, client, proto, payload);
    }

    // The next frame received on ats (not the stack's own), or nothing after 10 s.
    Bytes NextOnAts() {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        uint8_t buf[70000];
        while (std::chrono::steady_clock::now() < end) {
            struct pollfd p = {ats_fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            struct sockaddr_ll from {};
            socklen_t fl = sizeof from;
            ssize_t n = recvfrom(ats_fd, buf, sizeof buf, 0, (struct sockaddr*)&from, &fl);
            if (n > 0 && from.sll_pkttype != PACKET_OUTGOING)
                return Bytes(buf, buf + n);
        }
        return {};
    }
    // The frames delivered on ats for what was sent since the last call: a marker frame
    // is sent behind them, and everything before it is theirs.
    std::vector<Bytes> Delivered() {
        Bytes marker = Ipv4Packet(17, {10, 9, 0, 98}, {10, 9, 0, 99}, 9, 9, {'m', 'k'});
        Send(Basic(kMarker, 0x0800, marker));
        std::vector<Bytes> out;
        for (;;) {
            Bytes f = NextOnAts();
            if (f.empty()) {
                ADD_FAILURE() << "the marker frame did not arrive";
                return out;
            }
            if (f.size() >= 14 && Bytes(f.begin() + 6, f.begin() + 12) == kMarker &&
                Bytes(f.begin() + 14, f.end()) == marker)
                return out;
            out.push_back(f);
        }
    }
    // The one frame delivered for what was sent (empty when none was).
    Bytes One() {
        std::vector<Bytes> d = Delivered();
        EXPECT_LE(d.size(), 1u);
        return d.empty() ? Bytes() : d[0];
    }

    // Counters: ats's receive drops, a kcounters slot, an ap_stats field.
    unsigned long RxDropped() {
        for (const auto& l : Node::Lines(ReadFile(P("/proc/net/dev")))) {
            unsigned long v[4];
            if (l.rfind("   ats:", 0) == 0 &&
                sscanf(l.c_str() + 7, "%lu %lu %lu %lu", &v[0], &v[1], &v[2], &v[3]) == 4)
                return v[3];
        }
        return ~0ul;
    }
    int Slot(const std::string& tag) {
        for (const auto& l : Node::Lines(Command("/proc/quor/kcounters/counters", "").reply))
            if (l.rfind(tag + " ", 0) == 0)
                return atoi(l.c_str() + 48);
        return -1;
    }
    long long Stat(const std::string& name) {
        std::string s = ReadFile(P("/proc/quor/clvif/ap_stats"));
        size_t at = s.find(name + ": ");
        return at == std::string::npos ? -1 : atoll(s.c_str() + at + name.size() + 2);
    }
    std::string Calls() { return ReadFile(P("/proc/quor/wncreg/calls")); }
};

Bytes Mac(std::initializer_list<uint8_t> m) {
    return Bytes(m);
}
Bytes Slice(const Bytes& f, size_t from, size_t n) {
    return Bytes(f.begin() + from, f.begin() + from + n);
}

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
    EXPECT_TRUE(Delivered().empty());
    EXPECT_EQ(RxDropped(), dropped + 5);
    EXPECT_EQ(Slot("clvif_unknown_ap"), 2);
    EXPECT_EQ(Stat("Rx Packets"), 1);  // the marker
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(P("/proc/skbuffs")).find("live 0") != std::string::npos;
    })) << ReadFile(P("/proc/skbuffs"));
}

// The payload as the AP enciphers it: openssl with the AP route's key, the first block
// the initial vector.
Bytes ApEncrypt(const std::string& key, const Bytes& iv, const Bytes& clear) {
    char dir[] = "/tmp/clvif-enc-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
    std::ofstream(in, std::ios::binary).write((const char*)clear.data(), clear.size());
    std::string khex, ivhex;
    char b[3];
    for (unsigned char c : key)
        snprintf(b, sizeof b, "%02x", c), khex += b;
    for (unsigned char c : iv)
        snprintf(b, sizeof b, "%02x", c), ivhex += b;
    std::string cmd = "openssl enc -des-ede3-cbc -nopad -K " + khex + " -iv " + ivhex + " -in " +
                      in + " -out " + out;
    Bytes r;
    if (system(cmd.c_str()) == 0) {
        std::ifstream f(out, std::ios::binary);
        r.assign(std::istreambuf_iterator<char>(f), {});
    }
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
    return r;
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
    Bytes wire = ByteBuilder().bytes(iv).bytes(ApEncrypt(key, iv, padded)).take();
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
