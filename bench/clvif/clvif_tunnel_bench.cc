// Client frames from the controller's stack through "ats" and the layer-3 AP tunnel to
// a UDP socket of the AP's node, against a plain forwarder in the same run: a thread
// that reads a TAP of the controller's node and sends each frame as one datagram to the
// same socket.  Both carry the same datagrams with at most 32 in flight; the figure is
// frames per second.  Then the same through clvif with 1,000 AP records against 10, and
// one broadcast's cost per AP copy with 1,000 APs against 10 (the copies counted by the
// device's transmit counter).  Medians of alternated rounds, the table filled and
// emptied again between them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../tests/harness/node_fixture.h"
#include "../bench_targets.h"
#include "../median.h"

namespace {

using Clock = std::chrono::steady_clock;
using QuorTest::Node;
const std::string kIp = "/usr/sbin/ip";
constexpr int kWindow = 32, kFrames = 2000, kRounds = 5;

using QuorBench::Median;

bool Write(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == (ssize_t)text.size();
    if (fd >= 0)
        close(fd);
    return ok;
}

sockaddr_in Addr(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

class Bench {
  public:
    ~Bench() {
        stop_ = true;
        if (fwd_.joinable())
            fwd_.join();
        for (int fd : {send_fd_, ap_fd_, tap_fd_, fwd_fd_, ats_fd_})
            if (fd >= 0)
                close(fd);
        ap_.StopAll();
        ctl_.StopAll();
    }

    bool Up() {
        Node::Options o;
        o.setup = {{kIp, "link", "add", "eth0", "type", "veth", "peer", "name", "eth1"},
                   {kIp, "link", "set", "eth1", "up"},
                   {kIp, "link", "set", "eth0", "up"}};
        o.modules = {"knmsmsg",  "kappliance", "kpost",
                     "wncreg",   "qfp",        "clvif:g_real_if_name=eth0",
                     "kcounters"};
        ctl_.SetKhostArgs({"--netdev", "eth0"});
        Node::Options a;
        a.modules = {"knmsmsg"};
        if (!ctl_.Start(o) || !ap_.Start(a) ||
            !Node::Connect(ctl_, "10.30.0.1/24", ap_, "10.30.0.7/24"))
            return Fail("nodes");
        ctl_.Run({"/usr/sbin/sysctl", "-qw", "net.ipv6.conf.ats.disable_ipv6=1"});
        if (ctl_.Run({kIp, "link", "set", "ats", "up"}) != 0 ||
            ctl_.Run({kIp, "addr", "add", "10.20.0.1/24", "dev", "ats"}) != 0 ||
            ctl_.Run({kIp, "neigh", "add", "10.20.0.50", "lladdr", "02:cc:00:00:00:01", "dev",
                      "ats", "nud", "permanent"}) != 0)
            return Fail("ats");
        if (!Config("add 7 02:aa:00:00:00:07 02:aa:00:00:00:17\n") ||
            !Write(ctl_.NsPath("/proc/quor/wncreg/config"),
                   "client 02:cc:00:00:00:01 02:aa:00:00:00:07\n") ||
            !Write(ctl_.NsPath("/proc/quor/kpost/rt_config"), "add 3 7 0 10.30.0.7\n"))
            return Fail("AP");
        for (int i = 1; i < 10; ++i)
            AddAp(100 + i);
        ap_fd_ = Socket(ap_, "10.30.0.7", 7777);
        send_fd_ = ctl_.NetSocket(AF_INET, SOCK_DGRAM, 0);
        fwd_fd_ = ctl_.NetSocket(AF_INET, SOCK_DGRAM, 0);
        // The announcement: the AP's address and port.
        uint8_t ann[16] = {0, 0, 0, 0x26, 0, 1, 0, 0, 0x02, 0xaa, 0, 0, 0, 7, 0, 0};
        sockaddr_in to = Addr("10.30.0.1", 9393);
        sendto(ap_fd_, ann, sizeof ann, 0, (sockaddr*)&to, sizeof to);
        if (!QuorTest::WaitUntil([&] {
                return QuorTest::ReadFile(ctl_.NsPath("/proc/quor/clvif/ap_table"))
                           .find("10.30.0.7\t\t7777") != std::string::npos;
            }))
            return Fail("announcement");
        return Forwarder() && Injector();
    }

    // Frames per second of kFrames datagrams to dst (10.20.0.50: clvif; 10.40.0.50: the
    // forwarder).
    double Rate(const char* dst) {
        sockaddr_in to = Addr(dst, 9000);
        char payload[100] = {0};
        uint8_t buf[4096];
        int sent = 0, got = 0;
        while (recv(ap_fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {  // earlier rounds' copies
        }
        auto start = Clock::now();
        while (got < kFrames) {
            while (sent < kFrames && sent - got < kWindow) {
                sendto(send_fd_, payload, sizeof payload, 0, (sockaddr*)&to, sizeof to);
                ++sent;
            }
            pollfd p = {ap_fd_, POLLIN, 0};
            if (poll(&p, 1, 1000) != 1)
                return NAN;  // lost frames
            while (recv(ap_fd_, buf, sizeof buf, MSG_DONTWAIT) > 0)
                ++got;
        }
        return kFrames / std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Nanoseconds per AP copy of n broadcasts written on ats.
    double BroadcastCost(int n, int aps) {
        uint8_t frame[14 + 28] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0, 0, 1, 8, 6};
        unsigned long before = TxPackets();
        auto start = Clock::now();
        for (int i = 0; i < n; ++i)
            send(ats_fd_, frame, sizeof frame, 0);
        unsigned long want = before + (unsigned long)n * aps;
        if (!QuorTest::WaitUntil([&] { return TxPackets() >= want; }, 60000))
            return NAN;
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
               ((double)n * aps);
    }

    void AddAp(int id) {
        char line[96];
        snprintf(line, sizeof line, "add %d 02:ab:%02x:%02x:00:01 02:ab:%02x:%02x:00:02\n", id,
                 id >> 8, id & 255, id >> 8, id & 255);
        Config(line);
    }
    void DelAp(int id) {
        char line[64];
        snprintf(line, sizeof line, "del 02:ab:%02x:%02x:00:01\n", id >> 8, id & 255);
        Config(line);
    }

  private:
    bool Fail(const char* what) {
        fprintf(stderr, "clvif_tunnel_bench: %s could not be set up\n", what);
        return false;
    }
    bool Config(const std::string& line) {
        return Write(ctl_.NsPath("/proc/quor/clvif/config"), line);
    }
    int Socket(Node& n, const char* ip, uint16_t port) {
        int fd = n.NetSocket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Addr(ip, port);
        int size = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        return bind(fd, (sockaddr*)&a, sizeof a) == 0 ? fd : -1;
    }
    // The yardstick: TAP fwd0 (10.40.0.1/24, the client's neighbour entry) read by a
    // thread that sends every frame to the AP's socket.
    bool Forwarder() {
        int nsfd = open(("/proc/" + std::to_string(ctl_.anchor()) + "/ns/net").c_str(), O_RDONLY);
        std::thread([&] {
            if (setns(nsfd, CLONE_NEWNET) != 0)
                return;
            tap_fd_ = open("/dev/net/tun", O_RDWR);
            ifreq ifr{};
            ifr.ifr_flags = 0x0002 | 0x1000;  // a TAP without packet information
            snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "fwd0");
            if (tap_fd_ >= 0 && ioctl(tap_fd_, _IOW('T', 202, int), &ifr) != 0) {
                close(tap_fd_);
                tap_fd_ = -1;
            }
        }).join();
        close(nsfd);
        if (tap_fd_ < 0)
            return Fail("the forwarder's TAP");
        ctl_.Run({"/usr/sbin/sysctl", "-qw", "net.ipv6.conf.fwd0.disable_ipv6=1"});
        if (ctl_.Run({kIp, "link", "set", "fwd0", "up"}) != 0 ||
            ctl_.Run({kIp, "addr", "add", "10.40.0.1/24", "dev", "fwd0"}) != 0 ||
            ctl_.Run({kIp, "neigh", "add", "10.40.0.50", "lladdr", "02:cc:00:00:00:01", "dev",
                      "fwd0", "nud", "permanent"}) != 0)
            return Fail("fwd0");
        fwd_ = std::thread([this] {
            sockaddr_in to = Addr("10.30.0.7", 7777);
            uint8_t buf[2048];
            while (!stop_) {
                pollfd p = {tap_fd_, POLLIN, 0};
                if (poll(&p, 1, 100) != 1)
                    continue;
                ssize_t n = read(tap_fd_, buf, sizeof buf);
                if (n > 0)
                    sendto(fwd_fd_, buf, (size_t)n, 0, (sockaddr*)&to, sizeof to);
            }
        });
        return true;
    }
    bool Injector() {
        ats_fd_ = ctl_.NetSocket(AF_PACKET, SOCK_RAW, 0);
        sockaddr_ll a{};
        a.sll_family = AF_PACKET;
        ifreq ifr{};
        snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "ats");
        if (ats_fd_ < 0 || ioctl(ats_fd_, SIOCGIFINDEX, &ifr) != 0)
            return Fail("the packet socket on ats");
        a.sll_ifindex = ifr.ifr_ifindex;
        return bind(ats_fd_, (sockaddr*)&a, sizeof a) == 0 || Fail("the packet socket on ats");
    }
    unsigned long TxPackets() {
        for (const auto& l : Node::Lines(QuorTest::ReadFile(ctl_.NsPath("/proc/net/dev")))) {
            unsigned long v[10];
            if (l.rfind("   ats:", 0) == 0 &&
                sscanf(l.c_str() + 7, "%lu %lu %lu %lu %lu %lu %lu %lu %lu %lu", &v[0], &v[1],
                       &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) == 10)
                return v[9];
        }
        return 0;
    }

    Node ctl_, ap_;
    int send_fd_ = -1, ap_fd_ = -1, tap_fd_ = -1, fwd_fd_ = -1, ats_fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread fwd_;
};

}  // namespace

QUOR_BENCH_USAGE("",
                 "clvif's layer-3 tunnel against a plain TAP-to-UDP forwarder, and its cost "
                 "per AP record and per broadcast copy");

int main() {
    QuorBench::Targets t("clvif_tunnel_bench");
    Bench b;
    if (!b.Up()) {
        t.NotMeasured("clvif frames against the TAP forwarder");
        return t.ExitCode();
    }
    std::vector<double> tunnel, plain, small, big, bsmall, bbig;
    // A round of each to warm the paths up, not counted.
    b.Rate("10.20.0.50");
    b.Rate("10.40.0.50");
    b.BroadcastCost(200, 10);
    for (int r = 0; r < kRounds; ++r) {
        tunnel.push_back(b.Rate("10.20.0.50"));
        plain.push_back(b.Rate("10.40.0.50"));
    }
    // The small and the full table alternate: 990 records more, then gone again.
    for (int r = 0; r < kRounds; ++r) {
        small.push_back(b.Rate("10.20.0.50"));
        bsmall.push_back(b.BroadcastCost(200, 10));
        for (int id = 200; id < 1190; ++id)
            b.AddAp(id);
        big.push_back(b.Rate("10.20.0.50"));
        bbig.push_back(b.BroadcastCost(2, 1000));
        for (int id = 200; id < 1190; ++id)
            b.DelAp(id);
    }
    double rt = Median(tunnel), rp = Median(plain);
    t.Report("clvif layer-3 tunnel", rt, "frames/s");
    t.Report("plain TAP-to-UDP forwarder", rp, "frames/s");
    t.Check("clvif against the forwarder", rt / rp, QuorBench::Goal::kAtLeast, 0.5, "x");
    t.Check("per-frame cost, 1,000 AP records against 10", Median(small) / Median(big),
            QuorBench::Goal::kAtMost, 1.2, "x");
    t.Report("broadcast cost per AP copy, 10 APs", Median(bsmall), "ns");
    t.Report("broadcast cost per AP copy, 1,000 APs", Median(bbig), "ns");
    t.Check("broadcast cost per AP copy, 1,000 APs against 10", Median(bbig) / Median(bsmall),
            QuorBench::Goal::kAtMost, 1.5, "x");
    return t.ExitCode();
}
