// The fixture of the client virtual interface's tests: a node whose kernel host runs
// clvif over a veth end (eth0, its peer eth1 in the same node), its control files, the
// mailbox tool for AP entries and the kernel log.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../harness/node_fixture.h"
#include "../harness/quor_frames.h"

namespace ClvifTest {

using QuorTest::BinPath;
using QuorTest::Node;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

const std::string kIp = "/usr/sbin/ip";

const std::string kHeader =
    "\n  Id | MAC Address       | IP Address\t\tPort\tMode\n     | WBS Address       |\n"
    "----------------------------------------------------------------------\n";
const std::string kStatsHeader =
    "\n  Id | AP Statistics\n"
    "-------------------------------------------------------------------------------\n";

// One write on an open file and what reading it from position 0 gives then.
struct Written {
    int rc;  // the write's result, or -errno
    std::string reply;
};

class ClvifNode : public ::testing::Test {
  protected:
    Node node;
    // Further interfaces of the node handed to khost (veths, each with its peer NAMEp).
    std::vector<std::string> netdevs;
    // Further modules, loaded after the others.
    std::vector<std::string> extra_modules;

    // Starts the node with eth0 (a veth end, its peer eth1 up) at the real MTU given,
    // the modules with clvif over eth0 (or without its parameter).
    bool StartNode(bool real_if = true, int real_mtu = 1500) {
        Node::Options o;
        // eth1 plays the wire's far end and sends only what a test writes there: its own
        // IPv6 stack would announce it (duplicate address detection, listener reports)
        // whenever it comes to it, and eth0's multicast frames reach ats.
        o.setup = {{kIp, "link", "add", "eth0", "type", "veth", "peer", "name", "eth1"},
                   {kIp, "link", "set", "eth0", "mtu", std::to_string(real_mtu)},
                   {"/usr/sbin/sysctl", "-qw", "net.ipv6.conf.eth1.disable_ipv6=1"},
                   {kIp, "link", "set", "eth1", "up"}};
        o.modules = {"knmsmsg",  "kappliance", "kpost",
                     "wncreg",   "qfp",        real_if ? "clvif:g_real_if_name=eth0" : "clvif",
                     "kcounters"};
        o.modules.insert(o.modules.end(), extra_modules.begin(), extra_modules.end());
        std::vector<std::string> args = {"--netdev", "eth0"};
        for (const std::string& n : netdevs) {
            o.setup.push_back({kIp, "link", "add", n, "type", "veth", "peer", "name", n + "p"});
            o.setup.push_back({kIp, "link", "set", n, "up"});
            o.setup.push_back({kIp, "link", "set", n + "p", "up"});
            args.insert(args.end(), {"--netdev", n});
        }
        node.SetKhostArgs(args);
        return node.Start(o);
    }
    void TearDown() override { node.StopAll(); }

    std::string P(const std::string& rel) { return node.NsPath(rel); }

    bool SetKernel(const std::string& file, const std::string& value) {
        int fd = open(P("/proc/sys/" + file).c_str(), O_WRONLY);
        bool ok = fd >= 0 && write(fd, value.data(), value.size()) == (ssize_t)value.size();
        if (fd >= 0)
            close(fd);
        return ok;
    }
    // Debug lines of every level, none held back by the rate limiter.
    bool Verbose(int level = 7) {
        return SetKernel("net/core/message_cost", "0") &&
               SetKernel("net/core/netdev_quor_debugp_level", std::to_string(level));
    }

    static Written WriteOn(int fd, const std::string& text) {
        Written w;
        ssize_t n = write(fd, text.data(), text.size());
        w.rc = n < 0 ? -errno : (int)n;
        char buf[8192];
        ssize_t r = pread(fd, buf, sizeof buf, 0);
        w.reply.assign(buf, r > 0 ? (size_t)r : 0);
        return w;
    }
    // One command on a fresh open of the file.
    Written Command(const std::string& file, const std::string& text) {
        int fd = open(P(file).c_str(), O_RDWR);
        if (fd < 0)
            return {-errno, ""};
        Written w = WriteOn(fd, text);
        close(fd);
        return w;
    }
    Written Config(const std::string& text) { return Command("/proc/quor/clvif/config", text); }
    // What a successful write returns: all of it.
    static int Len(const std::string& text) { return (int)text.size(); }

    // The interface as ip shows it; "" when there is none.
    std::string Link(const std::string& dev) {
        std::string out;
        return node.Run({kIp, "-o", "link", "show", dev}, &out) == 0 ? out : "";
    }
    int Ip(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kIp};
        argv.insert(argv.end(), args.begin(), args.end());
        return node.Run(argv);
    }
    // The kernel log lines holding text.
    std::vector<std::string> LogLines(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& l : Node::Lines(node.host().KernLog()))
            if (l.find(text) != std::string::npos)
                out.push_back(l);
        return out;
    }
    bool WaitLog(const std::string& text, size_t count = 1) {
        return WaitUntil([&] { return LogLines(text).size() >= count; }, 5000);
    }

    // A 120-byte control message for mailbox 121, in hex.
    static std::string Entry(uint32_t type, int16_t ap, const std::string& mac, uint32_t secure,
                             uint32_t mode, const std::string& ifmac) {
        unsigned char m[120] = {0};
        auto put32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; i++)
                m[at + i] = (unsigned char)(v >> (8 * i));
        };
        auto putmac = [&](int at, const std::string& text) {
            unsigned b[6];
            sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
            for (int i = 0; i < 6; i++)
                m[at + i] = (unsigned char)b[i];
        };
        put32(0, type);
        m[6] = (unsigned char)ap;
        m[7] = (unsigned char)((uint16_t)ap >> 8);
        putmac(8, mac);
        put32(104, secure);
        put32(108, mode);
        putmac(112, ifmac);
        std::string hex;
        char b[3];
        for (unsigned char c : m) {
            snprintf(b, sizeof b, "%02x", c);
            hex += b;
        }
        return hex;
    }
    int Send(int from, const std::string& hex) {
        return node.Run(
            {BinPath("mbx"), "send", "--from", std::to_string(from), "0:0:121", "--hex", hex});
    }
    std::string ApTable() { return ReadFile(P("/proc/quor/clvif/ap_table")); }
};

using Quor::Test::AtsFrame;
using Quor::Test::ByteBuilder;
using Quor::Test::Bytes;
using Quor::Test::Ipv4Packet;

const Bytes kAp = {0x02, 0xaa, 0, 0, 0, 0x07};
const std::string kApText = "02:aa:00:00:00:07";
const Bytes kMarker = {0x02, 0xcc, 0, 0, 0, 0x99};
const std::string kMarkerText = "02:cc:00:00:00:99";
const Bytes kClientIp = {10, 9, 0, 50}, kOutside = {198, 51, 100, 7}, kCtl = {10, 9, 0, 1};

inline std::string MacText(const Bytes& m) {
    char b[18];
    snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}

// A node with eth0 and ats up, AP 7 in the table: tunnel frames written on eth1 (the
// AP's side), what clvif delivers read back on ats.
class ClvifTunnel : public ClvifNode {
  protected:
    int ap_fd = -1, ats_fd = -1;
    Bytes eth0_mac;
    Bytes marker_ap = kAp;        // the AP of the marker client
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
    // Without IPv6 on ats the node's stack sends nothing there of its own accord.
    void Up(const std::string& add = "add", bool ats_ipv6 = true) {
        ASSERT_TRUE(StartNode());
        if (!ats_ipv6) {
            ASSERT_EQ(node.Run({"/usr/sbin/sysctl", "-qw", "net.ipv6.conf.ats.disable_ipv6=1"}), 0);
        }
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
        // Packet sockets are made with protocol 0, which receives nothing, and take their
        // protocol when bound to their interface: one made with its protocol would take
        // frames of every interface until bound (eth0's own IPv6 announcements, which
        // arrive on eth1, among them) and deliver them later as if they came on ats.
        ap_fd = node.NetSocket(AF_PACKET, SOCK_RAW, 0);
        ats_fd = node.NetSocket(AF_PACKET, SOCK_RAW, 0);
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

    // The next frame received on fd (not one the node sends) that accept takes, or
    // nothing after 10 s.
    template <typename Accept>
    static Bytes NextFrame(int fd, Accept accept) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        uint8_t buf[70000];
        while (std::chrono::steady_clock::now() < end) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            struct sockaddr_ll from {};
            socklen_t fl = sizeof from;
            ssize_t n = recvfrom(fd, buf, sizeof buf, 0, (struct sockaddr*)&from, &fl);
            if (n > 0 && from.sll_pkttype != PACKET_OUTGOING) {
                Bytes f(buf, buf + n);
                if (accept(f))
                    return f;
            }
        }
        return {};
    }
    // The next frame received on ats (not the stack's own), or nothing after 10 s.
    Bytes NextOnAts() {
        return NextFrame(ats_fd, [](const Bytes&) { return true; });
    }
    // The frames delivered on ats for what was sent since the last call: a marker frame
    // is sent behind them, and everything before it is theirs.
    std::vector<Bytes> Delivered() {
        Bytes marker = Ipv4Packet(17, {10, 9, 0, 98}, {10, 9, 0, 99}, 9, 9, {'m', 'k'});
        Send(Basic(kMarker, 0x0800, marker), marker_ap);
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
    // Frames as a failed check shows them: each one's length and first 64 bytes in hex.
    static std::string Shown(const std::vector<Bytes>& frames) {
        std::string out;
        for (const Bytes& f : frames) {
            char b[4];
            out += std::to_string(f.size()) + " bytes:";
            for (size_t i = 0; i < f.size() && i < 64; i++) {
                snprintf(b, sizeof b, " %02x", f[i]);
                out += b;
            }
            out += "\n";
        }
        return out;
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

inline Bytes Mac(std::initializer_list<uint8_t> m) {
    return Bytes(m);
}
inline Bytes Slice(const Bytes& f, size_t from, size_t n) {
    return Bytes(f.begin() + from, f.begin() + from + n);
}

// The AP's side of the tunnel cipher: openssl with the AP route's key and the initial
// vector given (encrypt, or decrypt with -d).
inline Bytes ApCipher(const std::string& key, const Bytes& iv, const Bytes& data,
                      bool decrypt = false) {
    char dir[] = "/tmp/clvif-enc-XXXXXX";
    if (!mkdtemp(dir))
        return {};
    std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
    std::ofstream(in, std::ios::binary).write((const char*)data.data(), data.size());
    std::string khex, ivhex;
    char b[3];
    for (unsigned char c : key)
        snprintf(b, sizeof b, "%02x", c), khex += b;
    for (unsigned char c : iv)
        snprintf(b, sizeof b, "%02x", c), ivhex += b;
    std::string cmd = std::string("openssl enc -des-ede3-cbc -nopad") + (decrypt ? " -d" : "") +
                      " -K " + khex + " -iv " + ivhex + " -in " + in + " -out " + out;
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

const std::string kAp8Text = "02:aa:00:00:00:08";
const Bytes kIfmac7 = {0x02, 0xaa, 0, 0, 0, 0x17}, kIfmac8 = {0x02, 0xaa, 0, 0, 0, 0x18};
const Bytes kClient = {0x02, 0xcc, 0, 0, 0, 1};
const Bytes kClientAddr = {10, 20, 0, 50};
const std::string kKey = "0123456789abcdefghijklmn";

// One tunnel frame as read on eth1: its Ethernet header and the tunnel header's fields.
struct Tunnel {
    Bytes eth_dst;
    uint16_t type = 0, flags = 0, flowtag = 0, seqno = 0;
    Bytes frame;  // from the tunnel header on
    uint16_t Be16(size_t at) const { return (frame[at] << 8) | frame[at + 1]; }
    Bytes At(size_t at, size_t n) const { return Slice(frame, at, n); }
    Bytes From(size_t at) const { return Bytes(frame.begin() + at, frame.end()); }
};

// Frames to the APs: tunnel frames read on eth1, frames written on ats.
class ClvifTx : public ClvifTunnel {
  protected:
    int tun_fd = -1;

    void TearDown() override {
        if (tun_fd >= 0)
            close(tun_fd);
        ClvifTunnel::TearDown();
    }

    // The node with ats addressed (10.20.0.1/24, no IPv6 of its own), AP 7 (secure with
    // "adds") and the markers' AP 8 in the table, the client behind AP 7 with a static
    // neighbour entry.
    void TxUp(const std::string& add = "add", const std::string& client_keys = "") {
        Up(add, false);
        ASSERT_EQ(Ip({"addr", "add", "10.20.0.1/24", "dev", "ats"}), 0);
        std::string line = "add 8 " + kAp8Text + " 02:aa:00:00:00:18\n";
        ASSERT_EQ(Config(line).rc, Len(line));
        Client(kMarkerText, "", kAp8Text);
        marker_ap = {0x02, 0xaa, 0, 0, 0, 8};
        Client(MacText(kClient), "ip 10.20.0.50 " + client_keys);
        ASSERT_EQ(Ip({"neigh", "add", "10.20.0.50", "lladdr", MacText(kClient), "dev", "ats", "nud",
                      "permanent"}),
                  0);
        tun_fd = node.NetSocket(AF_PACKET, SOCK_RAW, 0);  // its protocol once bound
        ASSERT_TRUE(Bind(tun_fd, "eth1", 0x4000));
        if (add == "adds") {
            Route("add 3 7 0 10.9.0.77\n");
            Route("session_key 3 7 " + kKey + "\n");
        }
    }
    void Route(const std::string& line) {
        Written w = Command("/proc/quor/kpost/rt_config", line);
        ASSERT_EQ(w.rc, Len(line)) << line << w.reply;
    }

    // The node's stack sends a UDP datagram of n payload bytes (filled with fill) to the
    // client.
    void SendUdp(size_t n, uint8_t fill = 0x5a) {
        int fd = node.NetSocket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        struct sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(9000);
        memcpy(&to.sin_addr, kClientAddr.data(), 4);
        Bytes payload(n, fill);
        EXPECT_EQ(sendto(fd, payload.data(), n, 0, (struct sockaddr*)&to, sizeof to), (ssize_t)n);
        close(fd);
    }
    // Writes a whole Ethernet frame on ats, as the host's stack would send it.
    void Inject(const Bytes& dst, uint16_t type, const Bytes& payload, const Bytes& src = {}) {
        Bytes f = ByteBuilder()
                      .bytes(dst)
                      .bytes(src.empty() ? eth0_mac : src)
                      .be16(type)
                      .bytes(payload)
                      .take();
        ASSERT_EQ(send(ats_fd, f.data(), f.size(), 0), (ssize_t)f.size());
    }

    // The tunnel frames sent to the APs since the last call: a marker frame to the marker
    // client (behind AP 8) is written behind them, and everything before it is theirs.
    std::vector<Tunnel> Sent() {
        Bytes marker = Ipv4Packet(17, {10, 20, 0, 1}, {10, 20, 0, 99}, 9, 9, {'m', 'k'});
        Inject(kMarker, 0x0800, marker);
        std::vector<Tunnel> out;
        for (;;) {
            Bytes f = NextFrame(tun_fd, [](const Bytes& b) { return b.size() >= 14 + 16; });
            if (f.empty())
                break;
            Tunnel t;
            t.eth_dst.assign(f.begin(), f.begin() + 6);
            t.type = (f[12] << 8) | f[13];
            t.frame.assign(f.begin() + 14, f.end());
            t.flowtag = t.Be16(0), t.flags = t.Be16(2), t.seqno = t.Be16(4);
            if (t.At(8, 6) == kMarker && t.From(16) == marker)
                return out;
            out.push_back(t);
        }
        ADD_FAILURE() << "the marker frame did not arrive";
        return out;
    }

    // A column of ats's row in /proc/net/dev (0 rx bytes ... 10 tx errors, 11 tx drops).
    unsigned long DevCounter(int column) {
        for (const auto& l : Node::Lines(ReadFile(P("/proc/net/dev")))) {
            if (l.rfind("   ats:", 0) != 0)
                continue;
            unsigned long v[16];
            if (sscanf(l.c_str() + 7, "%lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu", &v[0],
                       &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10],
                       &v[11]) == 12)
                return v[column];
        }
        return ~0ul;
    }
    // An ap_stats field of the AP given.
    long long ApStat(int ap, const std::string& name) {
        std::string s = ReadFile(P("/proc/quor/clvif/ap_stats"));
        char key[16];
        snprintf(key, sizeof key, "%4d | ", ap);
        size_t at = s.find(key);
        at = at == std::string::npos ? at : s.find(name + ": ", at);
        return at == std::string::npos ? -1 : atoll(s.c_str() + at + name.size() + 2);
    }
};

// The UDP payload at the end of a tunnelled IPv4 datagram.
inline Bytes UdpPayload(const Bytes& ip) {
    size_t ihl = 4 * (ip[0] & 15);
    return Bytes(ip.begin() + ihl + 8, ip.end());
}

}  // namespace ClvifTest
