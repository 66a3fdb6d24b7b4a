// Client frames from the controller to the APs: sent by the node's own stack to clients
// with a static neighbour on "ats", or written on "ats" with a packet socket; the tunnel
// frames read on eth1 (the APs' side) with a packet socket; counters from ap_stats,
// /proc/net/dev and the kcounters listing.
#include "clvif_fixture.h"

namespace {

using namespace ClvifTest;

TEST_F(ClvifTx, UnicastToLayer2Ap) {
    TxUp();
    // 1,400 bytes of IPv4: one frame.
    SendUdp(1400 - 28);
    std::vector<Tunnel> t = Sent();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].eth_dst, kIfmac7);
    EXPECT_EQ(t[0].type, 0x4000);
    EXPECT_EQ(t[0].flags, 0x0006);
    EXPECT_EQ(t[0].At(8, 6), kClient);
    EXPECT_EQ(t[0].Be16(14), 0x0800);
    ASSERT_EQ(t[0].frame.size(), 16u + 1400u);
    EXPECT_EQ(UdpPayload(t[0].From(16)), Bytes(1372, 0x5a));
    uint16_t first = t[0].seqno;

    // 1,490 bytes: pieces of 1,468 and 22, each with the next sequence number.
    SendUdp(1490 - 28, 0x33);
    t = Sent();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].flags, 0x0002);
    EXPECT_EQ(t[1].flags, 0x0004);
    EXPECT_EQ(t[0].frame.size(), 16u + 1468u);
    EXPECT_EQ(t[1].frame.size(), 16u + 22u);
    EXPECT_EQ(t[0].seqno, (uint16_t)(first + 1));
    EXPECT_EQ(t[1].seqno, (uint16_t)(first + 2));
    Bytes whole = ByteBuilder().bytes(t[0].From(16)).bytes(t[1].From(16)).take();
    EXPECT_EQ(UdpPayload(whole), Bytes(1462, 0x33));
    EXPECT_EQ(ApStat(7, "LastSeqSent"), first + 3);
    EXPECT_EQ(ApStat(7, "Tx Packets"), 3);
    EXPECT_EQ(ApStat(7, "Tx Bytes"), 3 * 14 + 16 * 3 + 1400 + 1490);
}

TEST_F(ClvifTx, SecureApEnciphersBeforeCutting) {
    TxUp("adds");
    SendUdp(1490 - 28, 0x44);
    std::vector<Tunnel> t = Sent();
    // M = 1,472: the initial block and 1,496 bytes of ciphertext in 1,472 + 32.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].flags, 0x1002);
    EXPECT_EQ(t[1].flags, 0x1004);
    ASSERT_EQ(t[0].frame.size(), 16u + 1472u);
    ASSERT_EQ(t[1].frame.size(), 16u + 32u);
    Bytes wire = ByteBuilder().bytes(t[0].From(16)).bytes(t[1].From(16)).take();
    Bytes clear = ApCipher(kKey, Slice(wire, 0, 8), Bytes(wire.begin() + 8, wire.end()), true);
    ASSERT_EQ(clear.size(), 1496u);
    EXPECT_EQ(Bytes(clear.begin() + 1490, clear.end()), Bytes(6, 0));  // zeroed padding
    clear.resize(1490);
    EXPECT_EQ(UdpPayload(clear), Bytes(1462, 0x44));

    // An IPv6 multicast: the secure AP's copy in the 32-byte layout with flags 0x101f,
    // reserved the bytes after the header; the plain AP's with 0x001f.
    Bytes v6(60, 0);
    v6[0] = 0x60, v6[6] = 17, v6[7] = 1;
    v6[5] = 20;
    Inject({0x33, 0x33, 0, 0, 0, 1}, 0x86dd, v6);
    t = Sent();
    ASSERT_EQ(t.size(), 2u);
    for (const Tunnel& c : t) {
        bool secure = c.eth_dst == kIfmac7;
        EXPECT_EQ(c.flags, secure ? 0x101f : 0x001f);
        EXPECT_EQ(c.Be16(8), c.frame.size() - 32);
        EXPECT_EQ(c.At(10, 6), Bytes({0x33, 0x33, 0, 0, 0, 1}));
        EXPECT_EQ(c.At(16, 6), eth0_mac);
        EXPECT_EQ(c.Be16(22), 0x86dd);
        EXPECT_EQ(c.Be16(24), 1);  // optflags
        EXPECT_EQ(c.frame.size(), 32u + (secure ? 8u + 64u : 60u));
    }
}

TEST_F(ClvifTx, BroadcastCopies) {
    TxUp();
    // AP 9 takes no broadcast copies (mode 1).
    ASSERT_EQ(ClvifNode::Send(6, Entry(26, 9, "02:aa:00:00:00:09", 0, 1, "02:aa:00:00:00:19")), 0);
    ASSERT_TRUE(
        WaitUntil([&] { return ApTable().find("02:aa:00:00:00:09") != std::string::npos; }));
    Bytes arp(28, 7);
    Inject(Bytes(6, 0xff), 0x0806, arp);
    std::vector<Tunnel> t = Sent();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NE(t[0].eth_dst, t[1].eth_dst);
    uint64_t seqs[2];
    for (int i = 0; i < 2; i++) {
        const Tunnel& c = t[i];
        EXPECT_TRUE(c.eth_dst == kIfmac7 || c.eth_dst == kIfmac8);
        EXPECT_EQ(c.flags, 0x000f);
        ASSERT_EQ(c.frame.size(), 24u + 28u);
        EXPECT_EQ(c.At(8, 6), Bytes(6, 0xff));
        EXPECT_EQ(c.Be16(14), 0x0806);
        EXPECT_EQ(c.Be16(16), 1);
        seqs[i] = ((uint64_t)c.Be16(18) << 32) | ((uint64_t)c.Be16(20) << 16) | c.Be16(22);
        EXPECT_EQ(c.From(24), arp);
        EXPECT_EQ(c.seqno, c.eth_dst == kIfmac7 ? ApStat(7, "LastSeqSent") - 1
                                                : ApStat(8, "LastSeqSent") - 2);  // and the marker
    }
    EXPECT_EQ(seqs[1], seqs[0] + 1);  // the registrar's sequence
    EXPECT_EQ(ApStat(9, "Tx Packets"), 0);

    // DHCP replies to the broadcast address: to every AP with the client's ESS as flow
    // tag, or as unicast to the client when the registrar says so.
    Client(MacText(kClient), "ip 10.20.0.50 ess 3");
    Bytes bootp(240, 0);
    bootp[0] = 2;
    std::copy(kClient.begin(), kClient.end(), bootp.begin() + 28);
    Bytes reply = Ipv4Packet(17, {10, 20, 0, 1}, {255, 255, 255, 255}, 67, 68, bootp);
    Inject(Bytes(6, 0xff), 0x0800, reply);
    t = Sent();
    ASSERT_EQ(t.size(), 2u);
    for (const Tunnel& c : t) {
        EXPECT_EQ(c.flags, 0x000f);
        EXPECT_EQ(c.flowtag, 0x0300);
        EXPECT_EQ(c.From(24), reply);
    }
    Registrar("dhcp_no_broadcast 1\n");
    Inject(Bytes(6, 0xff), 0x0800, reply);
    t = Sent();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].eth_dst, kIfmac7);
    EXPECT_EQ(t[0].flags, 0x0006);
    EXPECT_EQ(t[0].At(8, 6), kClient);
    EXPECT_EQ(t[0].From(16), reply);
}

TEST_F(ClvifTx, RefusedFramesAreCounted) {
    TxUp();
    Client("02:cc:00:00:00:02", "", "02:aa:00:00:00:0e");  // its AP is not in the table
    unsigned long dropped = DevCounter(11);
    Bytes udp = Ipv4Packet(17, {10, 20, 0, 1}, kClientAddr, 9, 9, {1});
    Inject({0x02, 0xcc, 0, 0, 0, 3}, 0x0800, udp);  // nobody's client
    Inject(kClient, 0x86dd, Bytes(60, 0));          // IPv6 not bridged for it
    Inject(Bytes{0x02, 0xcc, 0, 0, 0, 2}, 0x0800, udp);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(DevCounter(11), dropped + 2);
    EXPECT_EQ(Slot("clvif_unknown_ap"), 1);
    EXPECT_EQ(ApStat(7, "Tx Packets"), 0);
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(P("/proc/skbuffs")).find("live 0") != std::string::npos;
    })) << ReadFile(P("/proc/skbuffs"));
}

}  // namespace

// The layer-3 tunnel: the AP is a second node beyond veth0 (10.30.0.7, and 10.30.0.8 and
// .9 as other senders), speaking from UDP port 7777.
class ClvifL3 : public ClvifTx {
  protected:
    Node ap;
    void TearDown() override {
        ap.StopAll();
        ClvifTx::TearDown();
    }
    void L3Up() {
        TxUp();
        Node::Options o;
        o.modules = {"knmsmsg"};
        ASSERT_TRUE(ap.Start(o));
        ASSERT_TRUE(Node::Connect(node, "10.30.0.1/24", ap, "10.30.0.7/24"));
        for (const char* a : {"10.30.0.8/24", "10.30.0.9/24"})
            ASSERT_EQ(ap.Run({kIp, "addr", "add", a, "dev", "veth0"}), 0);
        Route("add 3 7 0 10.30.0.7\n");
    }
    // A UDP socket of the AP's node bound to from:port.
    int ApSocket(const std::string& from, uint16_t port) {
        int fd = ap.NetSocket(AF_INET, SOCK_DGRAM, 0);
        struct sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, from.c_str(), &a.sin_addr);
        int one = 1;
        setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &one, sizeof one);
        EXPECT_EQ(bind(fd, (struct sockaddr*)&a, sizeof a), 0) << from;
        return fd;
    }
    static void SendTo(int fd, const std::string& to, uint16_t port, const Bytes& b) {
        struct sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, to.c_str(), &a.sin_addr);
        EXPECT_EQ(sendto(fd, b.data(), b.size(), 0, (struct sockaddr*)&a, sizeof a),
                  (ssize_t)b.size());
    }
    // The next datagram on fd (empty after 10 s) and its TOS.
    static Bytes Receive(int fd, int* tos = nullptr) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1)
            return {};
        uint8_t buf[70000];
        char control[64];
        struct iovec iov = {buf, sizeof buf};
        struct msghdr m {};
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        ssize_t n = recvmsg(fd, &m, 0);
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&m); c && tos; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS)
                *tos = *(uint8_t*)CMSG_DATA(c);
        return n > 0 ? Bytes(buf, buf + n) : Bytes();
    }
    static Bytes Announcement(const Bytes& mac) { return AtsFrame(0x0026, 1, 0, mac, 0, {}); }
};

TEST_F(ClvifL3, AnnouncementsDataAndTransmit) {
    L3Up();
    // Not the tunnel's port: left to the stack.
    int other = node.NetSocket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(9394);
    ASSERT_EQ(bind(other, (struct sockaddr*)&a, sizeof a), 0);
    int fd = ApSocket("10.30.0.7", 7777), stranger = ApSocket("10.30.0.8", 7778);
    SendTo(fd, "10.30.0.1", 9394, {1, 2, 3});
    EXPECT_EQ(Receive(other), Bytes({1, 2, 3}));
    close(other);

    // An announcement from another address than the AP's route's is refused; the AP's
    // own sets the address and port, also when the registrar refuses the update.
    SendTo(stranger, "10.30.0.1", 9393, Announcement(kAp));
    Registrar("ats_update_result 1\n");
    SendTo(fd, "10.30.0.1", 9393, Announcement(kAp));
    ASSERT_TRUE(WaitUntil([&] { return ApTable().find("10.30.0.7\t\t7777") != std::string::npos; }))
        << ApTable();
    EXPECT_NE(Calls().find("ats_ip_and_port_update " + kApText + " 10.30.0.7:7777"),
              std::string::npos);
    EXPECT_EQ(Calls().find("10.30.0.8"), std::string::npos) << Calls();

    // Data: from the AP's address as its client's frame; from another, dropped.
    const Bytes udp = Ipv4Packet(17, kClientAddr, {10, 20, 0, 60}, 5000, 6000, {9, 9});
    SendTo(stranger, "10.30.0.1", 9393, AtsFrame(0x0006, 1, 0, kClient, 0x0800, udp));
    SendTo(fd, "10.30.0.1", 9393, AtsFrame(0x0006, 2, 0, kClient, 0x0800, udp));
    Bytes got = NextFrame(ats_fd, [](const Bytes& f) {
        return f.size() >= 14 && Bytes(f.begin() + 6, f.begin() + 12) == kClient;
    });
    ASSERT_EQ(got.size(), 14 + udp.size());
    EXPECT_EQ(Slice(got, 6, 6), kClient);
    EXPECT_EQ(Bytes(got.begin() + 14, got.end()), udp);
    EXPECT_EQ(ApStat(7, "Rx Packets"), 1);

    // Frames to the AP's clients: UDP from 9393 to 7777 with the carried TOS.
    int s = node.NetSocket(AF_INET, SOCK_DGRAM, 0);
    int tos_out = 0x28;
    ASSERT_EQ(setsockopt(s, IPPROTO_IP, IP_TOS, &tos_out, sizeof tos_out), 0);
    struct sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(9000);
    memcpy(&to.sin_addr, kClientAddr.data(), 4);
    Bytes payload(100, 0x61);
    ASSERT_EQ(sendto(s, payload.data(), payload.size(), 0, (struct sockaddr*)&to, sizeof to), 100);
    int tos = -1;
    Bytes d = Receive(fd, &tos);
    ASSERT_EQ(d.size(), 16u + 128u);
    EXPECT_EQ(tos, 0x28);
    EXPECT_EQ((d[2] << 8) | d[3], 0x0006);
    EXPECT_EQ(Slice(d, 8, 6), kClient);
    EXPECT_EQ(UdpPayload(Bytes(d.begin() + 16, d.end())), payload);

    // A 1,500-byte tunnel frame over a 1,500-byte path: two IPv4 fragments on the wire.
    int pkt = ap.NetSocket(AF_PACKET, SOCK_DGRAM, 0);  // its protocol once bound
    ASSERT_TRUE(Bind(pkt, "veth0", ETH_P_IP));
    unsigned long forced = DevCounter(10);
    Bytes big(1484 - 28, 0x62);
    ASSERT_EQ(sendto(s, big.data(), big.size(), 0, (struct sockaddr*)&to, sizeof to),
              (ssize_t)big.size());
    d = Receive(fd);
    ASSERT_EQ(d.size(), 1500u);
    EXPECT_EQ(UdpPayload(Bytes(d.begin() + 16, d.end())), big);
    int fragments = 0;
    uint8_t buf[2000];
    for (;;) {
        struct pollfd p = {pkt, POLLIN, 0};
        if (poll(&p, 1, 200) != 1)
            break;
        ssize_t n = recv(pkt, buf, sizeof buf, 0);
        if (n >= 20 && buf[9] == 17 && Bytes(buf + 12, buf + 16) == Bytes({10, 30, 0, 1}) &&
            (buf[6] & 0x3f) | buf[7])
            ++fragments;
    }
    EXPECT_EQ(fragments, 2);
    EXPECT_EQ(DevCounter(10), forced);  // no errors
    close(pkt);

    // A kernel that refuses to fragment a DF frame: dropped as a transmit error, nothing
    // sent; a frame that fits still goes.
    int df = IP_PMTUDISC_DO;
    ASSERT_EQ(setsockopt(s, IPPROTO_IP, IP_MTU_DISCOVER, &df, sizeof df), 0);
    ASSERT_TRUE(SetKernel("kernel/quor_force_frag_refuse", "1"));
    ASSERT_EQ(sendto(s, big.data(), big.size(), 0, (struct sockaddr*)&to, sizeof to),
              (ssize_t)big.size());
    EXPECT_TRUE(WaitUntil([&] { return DevCounter(10) == forced + 1; }));
    ASSERT_EQ(sendto(s, payload.data(), payload.size(), 0, (struct sockaddr*)&to, sizeof to), 100);
    d = Receive(fd);
    EXPECT_EQ(d.size(), 16u + 128u);  // the small frame, not the refused one
    ASSERT_TRUE(SetKernel("kernel/quor_force_frag_refuse", "0"));
    close(s);
    close(fd);
    close(stranger);
}

TEST_F(ClvifL3, UnroutableAndLoopingAps) {
    L3Up();
    ASSERT_TRUE(Verbose());
    // AP 8 (the markers' AP) and AP 9 announce from their routes' addresses.
    Route("add 3 8 0 10.30.0.8\n");
    std::string line = "add 9 02:aa:00:00:00:09 02:aa:00:00:00:19\n";
    ASSERT_EQ(Config(line).rc, Len(line));
    Route("add 3 9 0 10.30.0.9\n");
    int f8 = ApSocket("10.30.0.8", 7778), f9 = ApSocket("10.30.0.9", 7779);
    SendTo(f8, "10.30.0.1", 9393, Announcement(Bytes{0x02, 0xaa, 0, 0, 0, 8}));
    SendTo(f9, "10.30.0.1", 9393, Announcement(Bytes{0x02, 0xaa, 0, 0, 0, 9}));
    ASSERT_TRUE(WaitUntil([&] {
        std::string t = ApTable();
        return t.find("10.30.0.8\t\t7778") != std::string::npos &&
               t.find("10.30.0.9\t\t7779") != std::string::npos;
    })) << ApTable();
    Client("02:cc:00:00:00:08", "", kAp8Text);
    Client("02:cc:00:00:00:09", "", "02:aa:00:00:00:09");
    ASSERT_EQ(Ip({"route", "add", "unreachable", "10.30.0.8/32"}), 0);
    ASSERT_EQ(Ip({"route", "add", "10.30.0.9/32", "dev", "ats"}), 0);
    unsigned long errors = DevCounter(10);
    Bytes udp = Ipv4Packet(17, {10, 20, 0, 1}, kClientAddr, 9, 9, {1});
    Inject({0x02, 0xcc, 0, 0, 0, 8}, 0x0800, udp);
    Inject({0x02, 0xcc, 0, 0, 0, 9}, 0x0800, udp);
    EXPECT_TRUE(WaitUntil([&] { return DevCounter(10) == errors + 1; }));
    EXPECT_EQ(Slot("clvif_ip_route_output_errors"), 1);
    EXPECT_TRUE(WaitLog("Routing Loop 10.30.0.9"));
    EXPECT_EQ(ApStat(9, "Tx Packets"), 0);
    close(f8);
    close(f9);
}
