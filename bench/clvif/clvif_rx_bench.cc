// Client frames from the APs through clvif: tunnel frames written on the AP's side of a
// veth pair (eth1) with a packet socket and read rebuilt on "ats", against a plain
// forwarder in the same run (a process with a packet socket on the same veth end eth0
// that rebuilds each frame's Ethernet header and writes it to a TAP interface).  The
// forwarder's frames carry their own Ethernet type, so clvif never takes them and the
// forwarder never sees clvif's.
//
// Two nodes run side by side: one with 10 AP records and 10 clients in the registrar,
// one with 1,000 of each.  Frames come from all the node's clients in one random order
// of 4,096 picks, each from its client's own AP.  A run keeps up to 32 frames in flight
// (a window well within every queue on the way, so that none is lost), sent and read in
// batches so that the measuring end costs little beside the path, and counts the frames
// received per second of wall-clock time (the work is in other processes); the cost of
// a frame is the inverse of that rate.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <linux/if_tun.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../bench_targets.h"
#include "../median_reporter.h"
#include "../node_bench.h"
#include "node_fixture.h"
#include "quor_frames.h"

namespace {

using Quor::Test::Bytes;

constexpr uint16_t kTunnelType = 0x4000;
constexpr uint16_t kForwarderType = 0x88b5;  // the IEEE's local experimental type
constexpr unsigned kTunnelHdr = 16;          // basic layout: 0, flags, seq, ack, client, type
constexpr unsigned kWindow = 32;
constexpr unsigned kBatch = 64;
constexpr unsigned kOrder = 4096;
const char* const kIp = "/usr/sbin/ip";
const char* const kForwarderTap = "fwd0";

// The forwarder (this program again, inside the small node): tunnel frames of its own
// type from eth0 to the TAP, each with the Ethernet header the client would have sent.
int Forwarder() {
    int tap = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    struct ifreq ifr {};
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", kForwarderTap);
    if (tap < 0 || ioctl(tap, TUNSETIFF, &ifr) != 0) {
        perror("clvif_rx_bench: /dev/net/tun");
        return 1;
    }
    int ctl = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    unsigned char tap_mac[ETH_ALEN];
    if (ctl < 0 || ioctl(ctl, SIOCGIFHWADDR, &ifr) != 0) {
        perror("clvif_rx_bench: fwd0 address");
        return 1;
    }
    memcpy(tap_mac, ifr.ifr_hwaddr.sa_data, ETH_ALEN);
    if (ioctl(ctl, SIOCGIFFLAGS, &ifr) != 0 ||
        (ifr.ifr_flags |= IFF_UP, ioctl(ctl, SIOCSIFFLAGS, &ifr) != 0)) {
        perror("clvif_rx_bench: fwd0 up");
        return 1;
    }
    int in = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kForwarderType));
    struct sockaddr_ll a {};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(kForwarderType);
    a.sll_ifindex = (int)if_nametoindex("eth0");
    if (in < 0 || a.sll_ifindex == 0 || bind(in, (struct sockaddr*)&a, sizeof a) != 0) {
        perror("clvif_rx_bench: packet socket on eth0");
        return 1;
    }
    unsigned char buf[65536];
    for (;;) {
        ssize_t n = recv(in, buf, sizeof buf, 0);
        if (n < 0)
            return 1;
        if ((size_t)n < ETH_HLEN + kTunnelHdr)
            continue;
        // The client's header in place of the tunnel's last 14 bytes: to the TAP, from
        // the client, of the client's type.
        unsigned char* eth = buf + ETH_HLEN + kTunnelHdr - ETH_HLEN;
        unsigned char client[ETH_ALEN], type[2];
        memcpy(client, buf + ETH_HLEN + 8, ETH_ALEN);
        memcpy(type, buf + ETH_HLEN + 14, 2);
        memcpy(eth, tap_mac, ETH_ALEN);
        memcpy(eth + 6, client, ETH_ALEN);
        memcpy(eth + 12, type, 2);
        ssize_t w = write(tap, eth, (size_t)(buf + n - eth));
        (void)w;
    }
}

std::array<uint8_t, 6> Mac(uint8_t kind, unsigned i) {
    return {0x02, kind, 0, (uint8_t)(i >> 16), (uint8_t)(i >> 8), (uint8_t)i};
}
std::string MacText(const std::array<uint8_t, 6>& m) {
    char b[18];
    snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return b;
}

// One write on a fresh open of a control file; true when it was taken whole.
bool Command(QuorTest::Node& node, const std::string& file, const std::string& line) {
    int fd = open(node.NsPath(file).c_str(), O_RDWR);
    bool ok = fd >= 0 && write(fd, line.data(), line.size()) == (ssize_t)line.size();
    if (fd >= 0)
        close(fd);
    if (!ok)
        fprintf(stderr, "clvif_rx_bench: %s: '%s' refused\n", file.c_str(), line.c_str());
    return ok;
}

int PacketSocket(QuorTest::Node& node, const char* dev, uint16_t proto) {
    int fd = node.NetSocket(AF_PACKET, SOCK_RAW, htons(proto));
    struct sockaddr_ll a {};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(proto);
    struct ifreq ifr {};
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", dev);
    if (fd < 0 || ioctl(fd, SIOCGIFINDEX, &ifr) != 0)
        return -1;
    a.sll_ifindex = ifr.ifr_ifindex;
    if (bind(fd, (struct sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The frames of one path and the sockets that send and receive them.
struct Path {
    std::vector<Bytes> frames;
    int out = -1;  // on eth1
    int in = -1;   // on ats or the forwarder's TAP
};

// A node with clvif over eth0 (its veth peer eth1), `aps` APs and one client on each.
struct Site {
    QuorTest::Node node;
    Bytes eth0_mac;
    std::vector<std::array<uint8_t, 6>> aps, clients;

    bool Start(unsigned count) {
        QuorTest::Node::Options o;
        o.setup = {{kIp, "link", "add", "eth0", "type", "veth", "peer", "name", "eth1"},
                   {kIp, "link", "set", "eth1", "up"}};
        o.modules = {"knmsmsg", "kappliance", "kpost",
                     "wncreg",  "qfp",        "clvif:g_real_if_name=eth0"};
        node.SetKhostArgs({"--netdev", "eth0"});
        if (!node.Start(o) || node.Run({kIp, "addr", "add", "10.9.0.1/24", "dev", "eth0"}) != 0 ||
            node.Run({kIp, "link", "set", "eth0", "up"}) != 0 ||
            !QuorTest::WaitUntil([&] { return Up("eth0"); }) ||
            node.Run({kIp, "link", "set", "ats", "up"}) != 0 ||
            !QuorTest::WaitUntil([&] { return Up("ats"); }))
            return false;
        std::string out;
        size_t at;
        unsigned b[6];
        if (node.Run({kIp, "-o", "link", "show", "eth0"}, &out) != 0 ||
            (at = out.find("link/ether ")) == std::string::npos ||
            sscanf(out.c_str() + at + 11, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4],
                   &b[5]) != 6)
            return false;
        eth0_mac.assign(b, b + 6);
        for (unsigned i = 0; i < count; ++i) {
            aps.push_back(Mac(0xaa, i));
            clients.push_back(Mac(0xcc, i));
            if (!Command(node, "/proc/quor/clvif/config",
                         "add " + std::to_string(i + 1) + " " + MacText(aps[i]) + " " +
                             MacText(Mac(0xab, i)) + "\n") ||
                !Command(node, "/proc/quor/wncreg/config",
                         "client " + MacText(clients[i]) + " " + MacText(aps[i]) + " ap " +
                             std::to_string(i + 1) + " ip 10.9." + std::to_string(1 + i / 250) +
                             "." + std::to_string(1 + i % 250) + "\n"))
                return false;
        }
        return true;
    }
    bool Up(const char* dev) {
        std::string out;
        return node.Run({kIp, "-o", "link", "show", dev}, &out) == 0 &&
               out.find(",UP") != std::string::npos;
    }

    // Tunnel frames of the given type, from every client in one random order: a UDP
    // datagram of 100 bytes to an address outside the node.
    Path Frames(uint16_t type, const char* in_dev) {
        Path p;
        std::mt19937 rng(7);
        uint16_t seq = 0;
        Bytes payload(100, 0x5a);
        for (unsigned k = 0; k < kOrder; ++k) {
            unsigned i = rng() % clients.size();
            Bytes client(clients[i].begin(), clients[i].end());
            Bytes ip =
                Quor::Test::Ipv4Packet(17, {10, 9, 1, 1}, {198, 51, 100, 7}, 4000, 9, payload);
            Bytes tunnel = Quor::Test::AtsFrame(0x0006, seq++, 0, client, 0x0800, ip);
            p.frames.push_back(Quor::Test::ByteBuilder()
                                   .bytes(eth0_mac)
                                   .bytes(Bytes(aps[i].begin(), aps[i].end()))
                                   .be16(type)
                                   .bytes(tunnel)
                                   .take());
        }
        p.out = PacketSocket(node, "eth1", 0);
        p.in = PacketSocket(node, in_dev, ETH_P_ALL);
        return p;
    }
};

Site* g_small = nullptr;  // 10 APs, and the forwarder
Site* g_full = nullptr;   // 1,000 APs
Path g_paths[3];          // clvif on small, clvif on full, forwarder on small

// Frames received on the path's TAP (not those the host's stack sent there), as many
// as are there after waiting at most a second for the first: their number.
size_t Receive(int fd) {
    static unsigned char bufs[kBatch][2048];
    struct mmsghdr m[kBatch];
    struct iovec iov[kBatch];
    struct sockaddr_ll from[kBatch];
    size_t got = 0;
    while (got == 0) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            return 0;
        for (unsigned i = 0; i < kBatch; ++i) {
            iov[i] = {bufs[i], sizeof bufs[i]};
            m[i].msg_hdr = {};
            m[i].msg_hdr.msg_iov = &iov[i];
            m[i].msg_hdr.msg_iovlen = 1;
            m[i].msg_hdr.msg_name = &from[i];
            m[i].msg_hdr.msg_namelen = sizeof from[i];
        }
        int n = recvmmsg(fd, m, kBatch, MSG_DONTWAIT, nullptr);
        for (int i = 0; i < n; ++i)
            got +=
                from[i].sll_pkttype != PACKET_OUTGOING && from[i].sll_protocol == htons(ETH_P_IP);
    }
    return got;
}

// Frames first to first + count of the path, sent in one call: false when not all went.
bool Send(const Path& p, size_t first, unsigned count) {
    struct mmsghdr m[kWindow];
    struct iovec iov[kWindow];
    for (unsigned i = 0; i < count; ++i) {
        const Bytes& f = p.frames[(first + i) % kOrder];
        iov[i] = {const_cast<uint8_t*>(f.data()), f.size()};
        m[i].msg_hdr = {};
        m[i].msg_hdr.msg_iov = &iov[i];
        m[i].msg_hdr.msg_iovlen = 1;
    }
    return sendmmsg(p.out, m, count, 0) == (int)count;
}

// One iteration: the window topped up when half of it has arrived, then what arrives
// next.  The rate counted is of frames received.
void BM_Frames(benchmark::State& state) {
    Path& p = g_paths[state.range(0)];
    size_t sent = 0, got = 0, lost = 0;
    for (auto _ : state) {
        if (sent - got <= kWindow / 2) {
            unsigned more = (unsigned)(kWindow - (sent - got));
            if (!Send(p, sent, more)) {
                state.SkipWithError("send on eth1");
                return;
            }
            sent += more;
        }
        size_t n = Receive(p.in);
        if (n == 0) {
            lost += sent - got;  // the window is given up for lost
            got = sent;
        }
        got += n;
    }
    // What is still in flight is taken off before the next run.
    for (size_t n = 1; got < sent && n > 0; got += n)
        n = Receive(p.in);
    if (lost > 0)
        state.SkipWithError("frames were lost");
    state.counters["frames/s"] = benchmark::Counter((double)got, benchmark::Counter::kIsRate);
}

bool Setup(const std::string& self) {
    g_small = new Site();
    g_full = new Site();
    if (!g_small->Start(10) || !g_full->Start(1000))
        return false;
    if (!g_small->node.StartDaemon("forwarder", {self, "--forwarder"},
                                   [] { return g_small->Up(kForwarderTap); }))
        return false;
    g_paths[0] = g_small->Frames(kTunnelType, "ats");
    g_paths[1] = g_full->Frames(kTunnelType, "ats");
    g_paths[2] = g_small->Frames(kForwarderType, kForwarderTap);
    for (const Path& p : g_paths)
        if (p.out < 0 || p.in < 0)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--forwarder") == 0)
        return Forwarder();
    std::string self = QuorBench::NodeBenchSelf(QUOR_BENCH_BUILD_DIR);
    if (self.empty())
        return 1;
    const char* const kRate = "tunnel frames through clvif to ats, against a plain forwarder";
    const char* const kScale =
        "per-frame cost through clvif with 1,000 APs and clients, against 10";
    QuorBench::Targets t("clvif_rx_bench");
    if (!Setup(self)) {
        fprintf(stderr, "clvif_rx_bench: the nodes did not come up\n");
        t.NotMeasured(kRate);
        t.NotMeasured(kScale);
        delete g_small;
        delete g_full;
        return 1;
    }
    // Short runs of the three paths in turn, so that load on the machine falls on all
    // alike.  A round's runs are compared with each other and the median of the rounds'
    // ratios is checked: the rates swing by a third from one round to the next, the ratio
    // within a round far less.
    for (int i = 0; i < 11; ++i)
        for (long path : {2L, 0L, 1L})
            benchmark::RegisterBenchmark("BM_Frames", BM_Frames)
                ->Arg(path)
                ->MinTime(0.2)
                ->UseRealTime();
    QuorBench::MedianReporter runs;
    runs.RunAll(argc, argv);
    double small = runs.Counter("BM_Frames/0", "frames/s"),
           full = runs.Counter("BM_Frames/1", "frames/s"),
           plain = runs.Counter("BM_Frames/2", "frames/s");
    printf("median frames/s: forwarder %.0f, clvif with 10 APs %.0f, with 1,000 APs %.0f\n", plain,
           small, full);
    // Beside each ratio, the run-to-run spread of its yardstick's rate.
    t.Check(kRate, runs.PairedCounterRatio("BM_Frames/0", "BM_Frames/2", "frames/s"),
            QuorBench::Goal::kAtLeast, 0.5, "x",
            QuorBench::Targets::Spread(runs.Counters("BM_Frames/2", "frames/s")));
    // The cost of a frame is the inverse of the rate.
    t.Check(kScale, runs.PairedCounterRatio("BM_Frames/0", "BM_Frames/1", "frames/s"),
            QuorBench::Goal::kAtMost, 1.2, "x",
            QuorBench::Targets::Spread(runs.Counters("BM_Frames/0", "frames/s")));
    for (auto& p : g_paths) {
        close(p.out);
        close(p.in);
    }
    delete g_full;
    delete g_small;
    return t.ExitCode();
}
