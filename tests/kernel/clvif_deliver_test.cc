// What becomes of an admitted client frame: copies on the client's VLAN interface
// (vlan10, a veth of the node handed to khost, read on its peer), copies back to the APs
// through ats (tunnel frames read on eth1), the local delivery on ats, IGMP snooping
// with peerd as the IGMP daemon, DHCP events in qelfd, the roaming tunnel's device.
#include <algorithm>

#include "clvif_fixture.h"

namespace {

using namespace ClvifTest;
using Quor::Test::AtsL2fwFrame;

const Bytes kApMac8 = {0x02, 0xaa, 0, 0, 0, 8};

// ARP of the sender mac from sip to tip (a request).
Bytes Arp(const Bytes& mac, const Bytes& sip, const Bytes& tip) {
    return ByteBuilder()
        .be16(1)
        .be16(0x0800)
        .u8(6)
        .u8(4)
        .be16(1)
        .bytes(mac)
        .bytes(sip)
        .bytes(Bytes(6, 0))
        .bytes(tip)
        .take();
}

// A BOOTP request of the client with the DHCP message type (0: no options at all) and
// further options.
Bytes Dhcp(const Bytes& chaddr, uint8_t type, const Bytes& ciaddr = {0, 0, 0, 0},
           const Bytes& options = {}) {
    ByteBuilder b;
    b.u8(1).u8(1).u8(6).u8(0).be32(0x1234).be16(0).be16(0x8000).bytes(ciaddr);
    b.bytes(Bytes(12, 0)).bytes(chaddr).bytes(Bytes(10 + 64 + 128, 0));
    if (type) {
        b.bytes({99, 130, 83, 99, 53, 1, type}).bytes(options).u8(255);
    }
    return b.take();
}

struct Outcome {
    std::vector<Bytes> vlan;   // on vlan10
    std::vector<Bytes> local;  // delivered on ats
    std::vector<Tunnel> aps;   // back to the APs
};

class ClvifDeliver : public ClvifTx {
  protected:
    int vlan_fd = -1;

    void TearDown() override {
        if (vlan_fd >= 0)
            close(vlan_fd);
        ClvifTx::TearDown();
    }
    // The client 02:cc:00:00:00:01 behind AP 7 on VLAN tag 10 (index 5) with its keys;
    // the marker client on the same VLAN.
    void DeliverUp(const std::string& keys = "", std::vector<std::string> more = {}) {
        netdevs = {"vlan10"};
        netdevs.insert(netdevs.end(), more.begin(), more.end());
        TxUp();
        Client(MacText(kClient), "vlan_index 5 vlan_tag 10 ip 10.0.0.5 " + keys);
        Client(kMarkerText, "vlan_index 5 vlan_tag 10", kAp8Text);
        vlan_fd = node.NetSocket(AF_PACKET, SOCK_RAW, 0);  // its protocol once bound
        ASSERT_TRUE(Bind(vlan_fd, "vlan10p", ETH_P_ALL));
    }
    // The next frame from the client or the marker on fd (the node's own traffic left
    // aside); empty after 10 s.
    Bytes NextFrom(int fd) {
        return NextFrame(fd, [](const Bytes& f) {
            Bytes src(f.begin() + 6, f.begin() + 12);
            return f.size() >= 14 && (src == kClient || src == kMarker);
        });
    }
    // Everything up to the marker's ARP probe on fd.
    std::vector<Bytes> UntilMarker(int fd, const Bytes& marker) {
        std::vector<Bytes> out;
        for (Bytes f = NextFrom(fd); !f.empty(); f = NextFrom(fd)) {
            if (Bytes(f.begin() + 14, f.end()) == marker)
                return out;
            out.push_back(f);
        }
        ADD_FAILURE() << "the marker did not arrive";
        return out;
    }
    // The tunnel frame from the client's AP, then a marker through the same paths: an
    // ARP probe of the marker client (copied to vlan10 and delivered).
    Outcome Through(const Bytes& tunnel) {
        Send(tunnel);
        Bytes probe = Arp(kMarker, {0, 0, 0, 0}, {10, 0, 0, 99});
        Send(AtsFrame(0x0007, Seq(), 0, kMarker, 0x0806, probe), kApMac8);
        Outcome o;
        o.vlan = UntilMarker(vlan_fd, probe);
        o.local = UntilMarker(ats_fd, probe);
        o.aps = Sent();
        return o;
    }
    Bytes FromClient(uint16_t proto, const Bytes& payload, uint16_t flags = 0x0006) {
        return AtsFrame(flags, Seq(), 0, kClient, proto, payload);
    }
    void Write(const std::string& file, const std::string& text) {
        int fd = open(P(file).c_str(), O_WRONLY);
        ASSERT_GE(fd, 0) << file;
        EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size()) << file << text;
        close(fd);
    }
};

TEST_F(ClvifDeliver, MulticastAndBroadcastCopies) {
    DeliverUp();
    Registrar("vlan 10 3 0 0 0\n");
    Registrar("multicast 3 1\n");
    Bytes mc = Ipv4Packet(17, {10, 0, 0, 5}, {239, 1, 2, 3}, 5000, 6000, {1, 2});
    Outcome o = Through(FromClient(0x0800, mc));
    ASSERT_EQ(o.vlan.size(), 1u);
    EXPECT_EQ(Slice(o.vlan[0], 0, 6), Bytes({0x01, 0x00, 0x5e, 0x01, 0x02, 0x03}));
    EXPECT_EQ(Bytes(o.vlan[0].begin() + 14, o.vlan[0].end()), mc);
    ASSERT_EQ(o.local.size(), 1u);
    ASSERT_EQ(o.aps.size(), 2u);  // the clone on ats, flooded to both APs
    for (const Tunnel& t : o.aps) {
        EXPECT_EQ(t.flowtag, 0x0300);
        EXPECT_EQ(t.From(24), mc);
    }

    // A captive client not yet through the portal: dropped and counted.
    Client(MacText(kClient), "vlan_index 5 vlan_tag 10 captive 1 state 1");
    unsigned long dropped = RxDropped();
    o = Through(FromClient(0x0800, mc));
    EXPECT_TRUE(o.vlan.empty() && o.local.empty() && o.aps.empty());
    EXPECT_EQ(RxDropped(), dropped + 1);

    // UDP broadcasts by the port lists: 137 only upstream, 138 both ways; the captive
    // client's DHCP is not held back.
    Write("/proc/quor/udp_bcast_allow_ports", "up 137 138\n");
    Write("/proc/quor/udp_bcast_allow_ports", "down 138\n");
    EXPECT_EQ(ReadFile(P("/proc/quor/udp_bcast_allow_ports")), "up 137 138\ndown 138\n");
    auto bcast = [&](uint16_t port) {
        return FromClient(
            0x0800, Ipv4Packet(17, {10, 0, 0, 5}, {255, 255, 255, 255}, 68, port, Dhcp(kClient, 1)),
            0x0007);
    };
    o = Through(bcast(67));
    EXPECT_EQ(o.vlan.size(), 0u);  // 67 is in no list
    EXPECT_EQ(o.local.size(), 1u);
    Client(MacText(kClient), "vlan_index 5 vlan_tag 10");
    o = Through(bcast(137));
    EXPECT_EQ(o.vlan.size(), 1u);
    EXPECT_TRUE(o.aps.empty());
    EXPECT_EQ(o.local.size(), 1u);
    o = Through(bcast(138));
    EXPECT_EQ(o.vlan.size(), 1u);
    EXPECT_EQ(o.aps.size(), 2u);
    // A copy for a blocked destination (its VLAN index 4096) is dropped by ats.
    Client("02:cc:00:00:00:0f", "ip 255.255.255.255 vlan_index 4096", kAp8Text);
    unsigned long tx_dropped = DevCounter(11);
    o = Through(bcast(138));
    EXPECT_EQ(o.vlan.size(), 1u);
    EXPECT_TRUE(o.aps.empty());
    EXPECT_EQ(DevCounter(11), tx_dropped + 1);
    ASSERT_EQ(Command("/proc/quor/wncreg/config", "del 02:cc:00:00:00:0f\n").rc, 22);
    // Every port upstream, none downstream.
    Write("/proc/sys/net/core/quor_allow_udp_broadcast_up", "1\n");
    o = Through(bcast(9999));
    EXPECT_EQ(o.vlan.size(), 1u);
    EXPECT_TRUE(o.aps.empty());

    // No ESS pair for the VLAN: no copies, counted, still delivered.
    Client(MacText(kClient), "vlan_index 5 vlan_tag 11");
    o = Through(FromClient(0x0800, mc));
    EXPECT_TRUE(o.vlan.empty() && o.aps.empty());
    EXPECT_EQ(o.local.size(), 1u);
    EXPECT_EQ(Slot("clvif_bmcast_multiple_essid_drop"), 1);
}

TEST_F(ClvifDeliver, ArpBridgingAndDhcpPassThrough) {
    DeliverUp("bridging 6 dhcp_server 127.0.0.1");
    Registrar("vlan 10 3 0 0 0\n");
    // A gratuitous ARP for the controller's own address: dropped; for another address:
    // copied to the VLAN and delivered.
    Outcome o = Through(FromClient(0x0806, Arp(kClient, {10, 9, 0, 1}, {10, 9, 0, 1}), 0x0007));
    EXPECT_TRUE(o.vlan.empty() && o.local.empty());
    o = Through(FromClient(0x0806, Arp(kClient, {10, 0, 0, 5}, {10, 0, 0, 5}), 0x0007));
    EXPECT_EQ(o.vlan.size(), 1u);
    EXPECT_EQ(o.local.size(), 1u);

    // Bridged IPv6: to the VLAN and the wireless side, never delivered; a neighbour
    // solicitation from :: only to the VLAN.  AppleTalk only to the VLAN.
    Bytes v6(64, 0);
    v6[0] = 0x60, v6[5] = 24, v6[6] = 58, v6[7] = 255;
    v6[40] = 135;
    Bytes v6_from_me = v6;
    v6_from_me[8] = 0xfe, v6_from_me[9] = 0x80, v6_from_me[23] = 5;
    struct Case {
        const char* name;
        uint16_t proto;
        Bytes payload;
        size_t aps;
    };
    const Case cases[] = {{"IPv6", 0x86dd, v6_from_me, 2},
                          {"IPv6 NS from ::", 0x86dd, v6, 0},
                          {"AppleTalk", 0x809b, Bytes(40, 3), 0}};
    for (const Case& c : cases) {
        o = Through(AtsL2fwFrame(0x0007, Seq(), Bytes(6, 0xff), kClient, c.proto, c.payload));
        EXPECT_EQ(o.vlan.size(), 1u) << c.name;
        EXPECT_TRUE(o.local.empty()) << c.name;
        EXPECT_EQ(o.aps.size(), c.aps) << c.name;
    }

    // A DISCOVER with the VLAN's DHCP server 127.0.0.1: through to the VLAN, reported to
    // the event log, delivered.
    ASSERT_TRUE(node.StartDaemon("qelfd", {BinPath("qelfd")}, node.MailboxReady(104)));
    Bytes discover = Ipv4Packet(17, {0, 0, 0, 0}, {255, 255, 255, 255}, 68, 67, Dhcp(kClient, 1));
    o = Through(FromClient(0x0800, discover, 0x0007));
    EXPECT_EQ(o.vlan.size(), 1u);
    EXPECT_EQ(o.local.size(), 1u);
    std::string out;
    EXPECT_TRUE(WaitUntil([&] {
        node.Run({BinPath("qelfsh"), "-cli", "-since=-1"}, &out);
        return out.find(
                   " | 02:cc:00:00:00:01 | DHCP                   | "
                   "<msg_type=DISCOVER><server_ip=0.0.0.0><server_mac=ff:ff:ff:ff:ff:ff>"
                   "<client_ip=255.255.255.255>") != std::string::npos;
    })) << out;
    // Without a message type: through, but no event.
    o = Through(FromClient(
        0x0800, Ipv4Packet(17, {0, 0, 0, 0}, {255, 255, 255, 255}, 68, 67, Dhcp(kClient, 0)),
        0x0007));
    EXPECT_EQ(o.vlan.size(), 1u);
}

TEST_F(ClvifDeliver, RoamingDhcp) {
    DeliverUp("ess 4", {"0-302010a"});
    Registrar("roaming 1\n");
    int tunnel_fd = node.NetSocket(AF_PACKET, SOCK_RAW, 0);  // its protocol once bound
    ASSERT_TRUE(Bind(tunnel_fd, "0-302010ap", ETH_P_ALL));
    auto request = [&](const Bytes& src, uint8_t type, const Bytes& requested) {
        Bytes opt = {50, 4};
        opt.insert(opt.end(), requested.begin(), requested.end());
        return FromClient(0x0800,
                          Ipv4Packet(17, src, {255, 255, 255, 255}, 68, 67,
                                     Dhcp(kClient, type, {0, 0, 0, 0}, opt)),
                          0x0007);
    };
    // No peer for the ESS: left to delivery.
    Outcome o = Through(request({0, 0, 0, 0}, 1, {10, 0, 0, 5}));
    EXPECT_EQ(o.local.size(), 1u);
    // A REQUEST for an address that stays local from a client without one: reported
    // from 0.0.0.0, dropped either way.
    Client(MacText(kClient), "vlan_index 5 vlan_tag 10 ess 4");
    o = Through(request({0, 0, 0, 0}, 3, {10, 0, 0, 42}));
    EXPECT_TRUE(o.local.empty());
    EXPECT_NE(Calls().find("new_ipaddr_discovered 02:cc:00:00:00:01 10.0.0.42 2 0 0"),
              std::string::npos)
        << Calls();
    o = Through(request({10, 0, 0, 7}, 3, {10, 0, 0, 43}));
    EXPECT_TRUE(o.local.empty());
    EXPECT_EQ(Calls().find("10.0.0.43"), std::string::npos);
    // The ESS's peer 10.1.2.3: the request leaves on 0-302010a without its Ethernet
    // header; a peer without a device: dropped.
    Registrar("peer 4 10.1.2.3\n");
    Bytes req = request({0, 0, 0, 0}, 3, {10, 0, 0, 44});
    o = Through(req);
    EXPECT_TRUE(o.local.empty());
    // (The node's own traffic on the interface is left aside.)
    const Bytes want(req.begin() + 16, req.end());
    bool seen = false;
    uint8_t buf[2000];
    for (int polls = 0; !seen && polls < 50; ++polls) {
        struct pollfd p = {tunnel_fd, POLLIN, 0};
        if (poll(&p, 1, 200) == 1) {
            ssize_t n = recv(tunnel_fd, buf, sizeof buf, 0);
            seen = n > 0 && Bytes(buf, buf + n) == want;
        }
    }
    EXPECT_TRUE(seen);
    Registrar("peer 4 10.1.2.4\n");
    o = Through(request({0, 0, 0, 0}, 3, {10, 0, 0, 45}));
    EXPECT_TRUE(o.local.empty());
    close(tunnel_fd);
}

// ESP between a client and the controller's own address is counted for the client's
// VPN, delivered to the node and sent to the client alike; ESP to or from another address
// is not counted.
TEST_F(ClvifDeliver, EspToAndFromOwnAddressIsCounted) {
    DeliverUp("vlan_ip 10.20.0.1");  // the node's address on ats is the VLAN's
    const Bytes own = {10, 20, 0, 1}, other = {10, 20, 0, 9}, esp(36, 0xe5);
    auto counted = [&](size_t len, int dir) {
        return Calls().find("vpn_pkt_count " + MacText(kClient) + " " + std::to_string(len) + " " +
                            std::to_string(dir)) != std::string::npos;
    };
    Outcome o = Through(FromClient(0x0800, Ipv4Packet(50, {10, 0, 0, 5}, own, 0, 0, esp)));
    EXPECT_EQ(o.local.size(), 1u);
    EXPECT_TRUE(counted(20 + esp.size(), 1)) << Calls();
    Through(FromClient(0x0800, Ipv4Packet(50, {10, 0, 0, 5}, other, 0, 0, Bytes(40, 1))));
    EXPECT_FALSE(counted(20 + 40, 1)) << Calls();

    Inject(kClient, 0x0800, Ipv4Packet(50, own, {10, 0, 0, 5}, 0, 0, Bytes(44, 2)));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_TRUE(counted(20 + 44, 0)) << Calls();
    Inject(kClient, 0x0800, Ipv4Packet(50, other, {10, 0, 0, 5}, 0, 0, Bytes(48, 3)));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_FALSE(counted(20 + 48, 0)) << Calls();
}

// A receive hook another module installs sees each admitted frame with its device and
// the AP's interface MAC; a non-zero answer ends the frame's delivery.
TEST_F(ClvifDeliver, ReceiveHookSeesAndEndsDelivery) {
    extra_modules = {"kclvifhook"};
    DeliverUp("vlan_ip 10.20.0.1");
    const Bytes udp = Ipv4Packet(17, {10, 0, 0, 5}, {10, 20, 0, 1}, 5000, 6000, {4, 2});
    Outcome o = Through(FromClient(0x0800, udp));
    EXPECT_EQ(o.local.size(), 1u);
    std::string calls = ReadFile(P("/proc/quor/clvif_hook"));
    EXPECT_NE(calls.find("ats " + MacText(kIfmac7) + " 0800 " + std::to_string(14 + udp.size())),
              std::string::npos)
        << calls;
    Write("/proc/quor/clvif_hook", "1");  // IPv4 only: the marker still passes
    o = Through(FromClient(0x0800, udp));
    EXPECT_TRUE(o.local.empty());
}

// The mailbox-96 message: command, ESS, AP, group, mode, sources (count given, or theirs).
std::string Snoop(uint32_t type, uint16_t ess = 0, const Bytes& ap = Bytes(6, 0),
                  const Bytes& group = {0, 0, 0, 0}, uint32_t mode = 0,
                  const std::vector<Bytes>& sources = {}, int count = -1) {
    ByteBuilder b;
    auto le32 = [&](uint32_t v) { b.u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); };
    le32(type);
    b.u8(ess).u8(ess >> 8).bytes(ap).u8(0).u8(0).u8(0).u8(0).bytes(group);
    le32(0);
    le32(mode);
    le32(count < 0 ? sources.size() : (uint32_t)count);
    for (const Bytes& s : sources)
        b.bytes(s);
    if (sources.empty())
        b.bytes({0, 0, 0, 0});
    std::string hex;
    char h[3];
    for (uint8_t c : b.take())
        snprintf(h, sizeof h, "%02x", c), hex += h;
    return hex;
}

class ClvifSnoop : public ClvifDeliver {
  protected:
    void SnoopUp() {
        DeliverUp();
        ASSERT_TRUE(Verbose());
        ASSERT_TRUE(node.StartPeerd("igmp", "mailbox 97 igmp raw\n"));
        Registrar("vlan 10 2 0 0 0\n");
        Registrar("multicast 2 1\n");
    }
    // A command from the daemon; waits for the module's debug line saying it was done.
    void Command96(const std::string& hex, const std::string& done) {
        size_t before = LogLines(done).size();
        ASSERT_EQ(node.Peer("igmp", "sendraw 97 0:0:96 " + hex).rfind("ok", 0), 0u);
        ASSERT_TRUE(WaitLog(done, before + 1)) << done;
    }
    std::string Table() { return ReadFile(P("/proc/quor/clvif/igmp_snoop_table")); }
    // The APs (7, 8) that get a multicast to 239.1.1.1 from the source address.
    std::vector<int> Receivers(const Bytes& src) {
        Outcome o =
            Through(FromClient(0x0800, Ipv4Packet(17, src, {239, 1, 1, 1}, 5000, 6000, {7})));
        std::vector<int> aps;
        for (const Tunnel& t : o.aps)
            aps.push_back(t.eth_dst == kIfmac7 ? 7 : t.eth_dst == kIfmac8 ? 8 : 0);
        std::sort(aps.begin(), aps.end());
        return aps;
    }
};

TEST_F(ClvifSnoop, FiltersPerApAndCommands) {
    SnoopUp();
    const Bytes group = {239, 1, 1, 1}, a = kAp, b = kApMac8;
    Command96(Snoop(2), "Snoop table enabled");
    ASSERT_NE(Table().find("Index   Vlan   Multicast group"), std::string::npos);
    Command96(Snoop(0, 2, a, group, 0), "Source filter mode set to 0");
    Command96(Snoop(0, 2, b, group, 1, {{10, 0, 0, 5}}), "Source filter mode set to 1");
    EXPECT_EQ(Receivers({10, 0, 0, 5}), std::vector<int>({7, 8}));
    EXPECT_EQ(Receivers({10, 0, 0, 6}), std::vector<int>({7}));
    // B leaves (INCLUDE without sources); a group of another ESS is its own entry.
    Command96(Snoop(0, 2, b, group, 1), "AP info deleted for");
    EXPECT_EQ(Receivers({10, 0, 0, 5}), std::vector<int>({7}));
    Command96(Snoop(0, 1, a, group, 0), "Source filter mode set to 0");
    Command96(Snoop(0, 3, a, group, 0), "Source filter mode set to 0");
    std::string t = Table();
    EXPECT_NE(t.find("239        1      0xef010101          02:aa:00:00:00:07  EXCLUDE\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("237        3      0xef010101          "), std::string::npos) << t;
    EXPECT_NE(t.find("        2      0xef010101"), std::string::npos) << t;

    // Unknown commands, short updates and other senders change nothing.
    Command96(Snoop(4), "Unrecognised snoop command 4");
    Command96(Snoop(0, 2, b, group, 1, {{10, 0, 0, 5}}, 3), "Snoop update of 36 bytes is short");
    ASSERT_EQ(node.Peer("igmp", "sendraw 95 0:0:96 " + Snoop(1)).rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitLog("Unrecognised comm message 95"));
    EXPECT_EQ(Table(), t);

    // Disable and enable keep the groups, clear empties them.
    Command96(Snoop(3), "Snoop table disabled");
    EXPECT_EQ(access(P("/proc/quor/clvif/igmp_snoop_table").c_str(), F_OK), -1);
    EXPECT_EQ(Receivers({10, 0, 0, 6}), std::vector<int>({7, 8}));  // flooded
    Command96(Snoop(2), "Snoop table enabled");
    EXPECT_EQ(Table(), t);
    Command96(Snoop(1), "Snoop table cleared");
    EXPECT_EQ(Table(),
              "Index   Vlan   Multicast group          AP mac     Filter mode     Sources\n");
    EXPECT_TRUE(Receivers({10, 0, 0, 6}).empty());
}

// An AP's source list is rewritten in place: a shorter list frees the surplus nodes, a
// longer one adds nodes, and only the sources listed last let packets through.
TEST_F(ClvifSnoop, SourceListsShrinkAndGrow) {
    SnoopUp();
    const Bytes group = {239, 1, 1, 1}, b = kApMac8;
    const Bytes s5 = {10, 0, 0, 5}, s6 = {10, 0, 0, 6}, s7 = {10, 0, 0, 7}, s9 = {10, 0, 0, 9};
    auto listed = [&]() {
        std::string t = Table();
        size_t n = 0;
        for (size_t at = t.find("0xa0000"); at != std::string::npos; at = t.find("0xa0000", at + 1))
            n++;
        return n;
    };
    const std::vector<int> none, only_b = {8};
    Command96(Snoop(2), "Snoop table enabled");
    Command96(Snoop(0, 2, b, group, 1, {s5, s6, s7}), "Source filter mode set to 1");
    EXPECT_EQ(listed(), 3u) << Table();
    for (const Bytes& s : {s5, s6, s7})
        EXPECT_EQ(Receivers(s), only_b);
    EXPECT_EQ(Receivers(s9), none);

    Command96(Snoop(0, 2, b, group, 1, {s9}), "Source filter mode set to 1");
    EXPECT_EQ(listed(), 1u) << Table();
    EXPECT_NE(Table().find("0xa000009 "), std::string::npos) << Table();
    EXPECT_EQ(Receivers(s9), only_b);
    for (const Bytes& s : {s5, s6, s7})
        EXPECT_EQ(Receivers(s), none);

    Command96(Snoop(0, 2, b, group, 1, {s5, s6, s7}), "Source filter mode set to 1");
    EXPECT_EQ(listed(), 3u) << Table();
    for (const Bytes& s : {s5, s6, s7})
        EXPECT_EQ(Receivers(s), only_b);
    EXPECT_EQ(Receivers(s9), none);
}

TEST_F(ClvifSnoop, ClientIgmpGoesToTheDaemon) {
    SnoopUp();
    Command96(Snoop(2), "Snoop table enabled");
    Bytes report =
        Ipv4Packet(2, {10, 0, 0, 5}, {239, 1, 1, 1}, 0, 0, {0x16, 0, 0xfa, 0xfd, 239, 1, 1, 1});
    Outcome o = Through(FromClient(0x0800, report));
    EXPECT_TRUE(o.aps.empty());
    EXPECT_EQ(o.local.size(), 1u);
    std::vector<std::string> log = node.WaitPeerLog("igmp", 1);
    ASSERT_EQ(log.size(), 1u);
    std::string hex;
    char h[3];
    for (uint8_t c : report)
        snprintf(h, sizeof h, "%02x", c), hex += h;
    // The packet, then ESS 2, the AP, AP number 7, 0 and the client.
    hex +=
        "0200"
        "02aa00000007"
        "0700"
        "0000"
        "02cc00000001";
    EXPECT_NE(log[0].find("\"len\": " + std::to_string(report.size() + 18)), std::string::npos)
        << log[0];
    EXPECT_NE(log[0].find(hex), std::string::npos) << log[0];
}

}  // namespace
