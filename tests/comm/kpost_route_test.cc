// Routes between nodes: two kernel hosts, each in its own network namespace, joined by
// a veth pair; routes set through rt_config, messages sent with the mbx tool, and the
// frames on the wire read back from a tcpdump capture.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../harness/node_fixture.h"

namespace {

using QuorTest::BinPath;
using QuorTest::Node;
using QuorTest::ReadFile;
using QuorTest::WaitUntil;

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& h) {
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back((uint8_t)strtol(h.substr(i, 2).c_str(), nullptr, 16));
    return b;
}

// The frames of a pcap file (link type Ethernet), each from its first byte.
std::vector<Bytes> ReadPcap(const std::string& path) {
    std::string s = ReadFile(path);
    std::vector<Bytes> frames;
    size_t off = 24;
    while (off + 16 <= s.size()) {
        uint32_t caplen;
        memcpy(&caplen, s.data() + off + 8, 4);
        off += 16;
        if (off + caplen > s.size())
            break;
        frames.emplace_back(s.begin() + (long)off, s.begin() + (long)(off + caplen));
        off += caplen;
    }
    return frames;
}

uint16_t Sum(const uint8_t* p, size_t n, uint32_t acc = 0) {
    for (size_t i = 0; i + 1 < n; i += 2)
        acc += (uint32_t)(p[i] << 8 | p[i + 1]);
    if (n % 2)
        acc += (uint32_t)(p[n - 1] << 8);
    while (acc >> 16)
        acc = (acc & 0xffff) + (acc >> 16);
    return (uint16_t)acc;
}

class TwoNodes : public ::testing::Test {
  protected:
    Node a, b;  // 1/1 at 10.0.0.1, 3/7 at 10.0.0.2

    void SetUp() override {
        Node::Options oa, ob;
        oa.node = 1;
        oa.instance = 1;
        ob.node = 3;
        ob.instance = 7;
        if (netdev_) {
            a.SetKhostArgs({"--netdev", "veth0"});
            b.SetKhostArgs({"--netdev", "veth0"});
        }
        ASSERT_TRUE(a.Start(oa));
        ASSERT_TRUE(b.Start(ob));
        ASSERT_TRUE(Node::Connect(a, "10.0.0.1/24", b, "10.0.0.2/24"));
    }

    // One write of text to rt_config on node n: the write's result and the answer read
    // back from the same descriptor.
    static int Config(Node& n, const std::string& text, std::string* answer = nullptr) {
        int fd = open(n.NsPath("/proc/quor/kpost/rt_config").c_str(), O_RDWR);
        if (fd < 0)
            return -errno;
        ssize_t w = write(fd, text.data(), text.size());
        int rc = w < 0 ? -errno : (int)w;
        char buf[4096];
        ssize_t r = pread(fd, buf, sizeof buf, 0);
        if (answer)
            answer->assign(buf, r > 0 ? (size_t)r : 0);
        close(fd);
        return rc;
    }
    static std::string Table(Node& n) { return ReadFile(n.NsPath("/proc/quor/kpost/rt_table")); }

    static std::string Mbx(Node& n, const std::string& args, int* status = nullptr) {
        std::string out;
        int rc = n.Run({"/bin/sh", "-c", BinPath("mbx") + " " + args}, &out);
        if (status)
            *status = rc;
        return out;
    }
    static bool Listen(Node& n, int mbx, int count = 1) {
        return n.StartDaemon(
            "listen" + std::to_string(mbx),
            {BinPath("mbx"), "listen", "--count", std::to_string(count), std::to_string(mbx)},
            n.MailboxReady(mbx));
    }
    static std::string Heard(Node& n, int mbx, const std::string& want, int ms = 5000) {
        std::string file = n.Path("/var/log/harness/listen" + std::to_string(mbx) + ".out");
        WaitUntil([&] { return ReadFile(file).find(want) != std::string::npos; }, ms);
        return ReadFile(file);
    }
    // tcpdump on node n's end of the link; Captured() stops it and gives the frames.
    bool Capture(Node& n, const std::string& filter) {
        pcap_ = n.Path("/var/log/capture.pcap");
        std::vector<std::string> argv = {
            "/usr/bin/tcpdump", "-i", "veth0", "-U", "-n", "-w", pcap_};
        argv.push_back(filter);
        capturing_ = &n;
        return n.StartDaemon("tcpdump", argv, [&] {
            return ReadFile(n.Path("/var/log/harness/tcpdump.out")).find("listening on") !=
                   std::string::npos;
        });
    }
    std::vector<Bytes> Captured(size_t want) {
        WaitUntil([&] { return ReadPcap(pcap_).size() >= want; }, 3000);
        capturing_->Stop("tcpdump");
        return ReadPcap(pcap_);
    }
    void AddUdpRoutes() {
        ASSERT_EQ(Config(a, "add 3 7 0 10.0.0.2\n"), 19);
        ASSERT_EQ(Config(b, "add 1 1 0 10.0.0.1\n"), 19);
    }

    bool netdev_ = false;  // the hosts take veth0 as a net device
    std::string pcap_;
    Node* capturing_ = nullptr;
};

class EthernetNodes : public TwoNodes {
  protected:
    EthernetNodes() { netdev_ = true; }
};

TEST_F(TwoNodes, UdpRouteCarriesTheExactFrame) {
    AddUdpRoutes();
    EXPECT_NE(Table(a).find("3   :7             0 :UDP        10.0.0.2                  5000\n"
                            "Session key (0):  (0)\n"),
              std::string::npos)
        << Table(a);
    ASSERT_TRUE(Listen(b, 28));
    ASSERT_TRUE(Capture(b, "udp port 5000"));
    int st = -1;
    std::string out = Mbx(a, "send --from 100 3:7:28 hi", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_NE(Heard(b, 28, "from 1:1:100 len 2: hi").find("from 1:1:100 len 2: hi"),
              std::string::npos);
    std::vector<Bytes> frames = Captured(1);
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& f = frames[0];
    ASSERT_EQ(f.size(), 14u + 20 + 8 + 24);
    const uint8_t* ip = f.data() + 14;
    EXPECT_EQ(ip[0], 0x45);
    EXPECT_EQ(ip[1], 0xB8);                      // type of service
    EXPECT_EQ(ip[2] << 8 | ip[3], 20 + 8 + 24);  // total length
    EXPECT_EQ(ip[6] & 0x40, 0);                  // don't-fragment clear
    EXPECT_EQ(ip[6] << 8 | ip[7], 0);
    EXPECT_EQ(ip[8], 64);  // time to live
    EXPECT_EQ(ip[9], 17);
    EXPECT_EQ(Bytes(ip + 12, ip + 20), Hex("0a0000010a000002"));
    EXPECT_EQ(Sum(ip, 20), 0xffff);  // header checksum
    const uint8_t* udp = ip + 20;
    EXPECT_EQ(Bytes(udp, udp + 6), Hex("138813880020"));  // 5000 -> 5000, length 32
    uint32_t pseudo = Sum(ip + 12, 8) + 17 + 32;
    EXPECT_EQ(Sum(udp, 32, pseudo), 0xffff);  // UDP checksum with its pseudo-header
    // Length field, routing header (1/1 -> 3/7, clear, version 0), mailbox header
    // (100 -> 28, protocol 0, id 0), payload.
    EXPECT_EQ(Bytes(udp + 8, udp + 32), Hex("0016"
                                            "00010001"
                                            "00030007"
                                            "0000"
                                            "0064"
                                            "001c"
                                            "0000"
                                            "00000000"
                                            "6869"));
}

// The MAC address of a node's veth0.
std::string Mac(Node& n) {
    std::string out;
    n.Run({"/usr/sbin/ip", "-o", "link", "show", "veth0"}, &out);
    size_t at = out.find("link/ether ");
    return at == std::string::npos ? "" : out.substr(at + 11, 17);
}

Bytes MacBytes(Node& n) {
    std::string m = Mac(n), hex;
    for (char c : m)
        if (c != ':')
            hex += c;
    return Hex(hex);
}

TEST_F(EthernetNodes, EthernetRouteOnTheVeth) {
    std::string mac_a = Mac(a), mac_b = Mac(b);
    ASSERT_EQ(mac_b.size(), 17u);
    ASSERT_EQ(mac_a.size(), 17u);
    // The hosts attach the interface once it exists.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string ans;
    ASSERT_EQ(Config(a, "add 3 7 1 " + mac_b + " veth0\n", &ans), (int)(11 + mac_b.size() + 6))
        << ans;
    ASSERT_GT(Config(b, "add 1 1 1 " + mac_a + " veth0\n", &ans), 0) << ans;
    std::string upper = mac_b;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    EXPECT_NE(Table(a).find("3   :7             1 :Ethernet   " + upper + " veth0"),
              std::string::npos)
        << Table(a);
    ASSERT_TRUE(Listen(b, 28));
    ASSERT_TRUE(Capture(b, "ether proto 0x4001"));
    int st = -1;
    std::string out = Mbx(a, "send --from 100 3:7:28 hi", &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_NE(Heard(b, 28, "len 2: hi").find("from 1:1:100 len 2: hi"), std::string::npos);
    std::vector<Bytes> frames = Captured(1);
    ASSERT_GE(frames.size(), 1u);
    const Bytes& f = frames[0];
    ASSERT_GE(f.size(), 14u + 24);
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 6),
              Hex(mac_b.substr(0, 2) + mac_b.substr(3, 2) + mac_b.substr(6, 2) +
                  mac_b.substr(9, 2) + mac_b.substr(12, 2) + mac_b.substr(15, 2)));
    EXPECT_EQ(Bytes(f.begin() + 12, f.begin() + 14 + 24), Hex("4001"
                                                              "0016"
                                                              "00010001"
                                                              "00030007"
                                                              "0000"
                                                              "0064"
                                                              "001c"
                                                              "0000"
                                                              "00000000"
                                                              "6869"));
}

TEST_F(TwoNodes, RouteFileErrorsAndUnroutedSends) {
    struct Case {
        std::string text;
        int result;
        std::string answer;
    } cases[] = {
        {"add 10 1 16 x\n", -EINVAL, "Unknown transport 16\n"},
        {"add 10 1 -1 x\n", -EINVAL, "Unknown transport -1\n"},
        {"add 10 1 2 x\n", -EPROTONOSUPPORT, "Unable to add new route\n"},
        {"add 10 1 0 300.1.1.1\n", -EINVAL, "Unable to add new route\n"},
        // Addresses of 16 characters are the parser's longest; 17 are too many.
        {"add 13 2 0 192.168.100.200 \n", 28, "Added new route\n"},
        {"add 13 3 0 0010.100.100.100\n", 28, "Added new route\n"},
        {"add 13 4 0 00010.100.100.100\n", -EOVERFLOW, "Unable to add new route\n"},
        {"add 10 1\n", -EINVAL, "Not enough arguments\n"},
        {"add x 1 0 10.0.0.9\n", -EINVAL, "Invalid number 'x'\n"},
        {"frobnicate 1 2\n", -EINVAL, "Unknown command 'frobnicate 1 2'\n"},
        {"lumo_roundtrip\n", -EINVAL, "Not enough arguments\n"},
        {"lumo_node 5 1\n", -EINVAL, "Unable to set Lumo node [5:1]\n"},
        {"session_key 9 9 abc\n", -EINVAL, "[9:9] Fail to set session_key abc.\n"},
        {"ha_sharedip 10.0.1\n", -EINVAL, "Not enough arguments\n"},
        {"delete 10 1\n", 12, "Deleted route\n"},
        {"lumo_node 4 1\n", 14, "Updated Lumo node [4:1]\n"},
        {"lumo_roundtrip 0\n", 17, "roundtrip turned OFF\n"},
        {"ha_sharedip 10.0.0.1\n", 21, "ha_sharedip turned ON\n"},
    };
    for (const Case& c : cases) {
        std::string ans;
        EXPECT_EQ(Config(a, c.text, &ans), c.result) << c.text;
        EXPECT_EQ(ans, c.answer) << c.text;
    }
    std::string t = Table(a);
    EXPECT_NE(t.find("routing_lumo_node                                 4\n"
                     "routing_lumo_node_instance                        1\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("routing_l3comm_ha_sharedIp                        10.0.0.1\n"),
              std::string::npos);
    EXPECT_EQ(Config(a, "ha_sharedip 0.0.0.0\n"), 20);
    EXPECT_NE(Table(a).find("routing_l3comm_ha_sharedIp                        not configured"),
              std::string::npos);
    // A command without its newline keeps its last character.
    ASSERT_EQ(Config(a, "add 10 12 0 10.0.0.9\n"), 21);
    ASSERT_EQ(Config(a, "add 10 1 0 10.0.0.8\n"), 20);
    EXPECT_EQ(Config(a, "del 10 12"), 9);
    t = Table(a);
    EXPECT_EQ(t.find("10  :12 "), std::string::npos) << t;
    EXPECT_NE(t.find("10  :1  "), std::string::npos) << t;
    std::string tr = ReadFile(a.NsPath("/proc/quor/kpost/rt_transports"));
    EXPECT_EQ(tr.rfind("Name          Send     Printaddr Parseaddr\n"
                       "------------- -------- --------- ---------\n0 :UDP        0x",
                       0),
              0u)
        << tr;
    EXPECT_NE(tr.find("\n1 :Ethernet   0x"), std::string::npos) << tr;
    // The listing holds session keys: root's alone.
    struct stat sb {};
    ASSERT_EQ(stat(a.NsPath("/proc/quor/kpost/rt_table").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0400u);

    int st = -1;
    std::string out = Mbx(a, "send --from 100 5:5:28 hi", &st);
    EXPECT_EQ(st, ENETDOWN) << out;
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(a.Path("/opt/quor/var/log/kern.log"))
                   .find("route entry for 5,5 does not exist") != std::string::npos;
    }));
}

// The routes of a controller's APs (node type 3, one route per instance) all share one chain
// of the table: the listing keeps them in the order they were added, through deletions and
// updates in place, and each one is found (a session key can be given to it) while a
// deleted one is not.
TEST_F(TwoNodes, RoutesOfOneNodeTypeAreListedInOrderAndEachIsFound) {
    const int routes = 300;
    for (int i = 1; i <= routes; ++i)
        ASSERT_GT(Config(a, "add 3 " + std::to_string(i) + " 0 10.0.0.2\n"), 0) << i;
    auto deleted = [](int i) { return i % 7 == 0 || i == 1 || i == routes; };
    for (int i = 1; i <= routes; ++i)
        if (deleted(i)) {
            ASSERT_GT(Config(a, "delete 3 " + std::to_string(i) + "\n"), 0) << i;
        }
    // Updated in place: the route keeps its place in the listing.
    ASSERT_GT(Config(a, "add 3 2 0 10.0.0.9\n"), 0);
    std::string t = Table(a), order;
    for (size_t at = 0; (at = t.find("\n3   :", at)) != std::string::npos; ++at)
        order += std::to_string(std::atoi(t.c_str() + at + 6)) + ",";
    std::string expected;
    for (int i = 1; i <= routes; ++i)
        if (!deleted(i))
            expected += std::to_string(i) + ",";
    EXPECT_EQ(order, expected);
    EXPECT_NE(t.find("\n3   :2             0 :UDP        10.0.0.9"), std::string::npos) << t;
    for (int i = 1; i <= routes; ++i) {
        std::string ans;
        int rc =
            Config(a, "session_key 3 " + std::to_string(i) + " 0123456789abcdefghijklmn\n", &ans);
        if (deleted(i)) {
            EXPECT_EQ(rc, -EINVAL) << i << ": " << ans;
        } else {
            EXPECT_GT(rc, 0) << i << ": " << ans;
        }
    }
}

TEST_F(TwoNodes, SecureSendsAreEncipheredWithTheSessionKey) {
    AddUdpRoutes();
    ASSERT_TRUE(Listen(b, 28, 2));
    int st = -1;
    // No key yet: a send that asks for encryption is refused.
    std::string out = Mbx(a, "send --secure --from 100 3:7:28 hi", &st);
    EXPECT_EQ(st, ENETDOWN) << out;
    ASSERT_EQ(Config(a, "session_key 3 7 0123456789abcdefghijklmn\n"), 41);
    ASSERT_EQ(Config(b, "session_key 1 1 0123456789abcdefghijklmn\n"), 41);
    EXPECT_NE(
        Table(a).find("Session key (24): 303132333435363738396162636465666768696a6b6c6d6e (0)"),
        std::string::npos)
        << Table(a);
    ASSERT_TRUE(Capture(b, "udp port 5000"));
    for (int i = 0; i < 2; ++i) {
        out = Mbx(a, "send --secure --from 100 3:7:28 secret", &st);
        ASSERT_EQ(st, 0) << out;
    }
    // "secret" and the mailbox header make 16 bytes: no padding.
    std::string heard = Heard(b, 28, "secret\nfrom");
    EXPECT_NE(heard.find("from 1:1:100 len 6: secret\nfrom 1:1:100 len 6: secret\n"),
              std::string::npos)
        << heard;
    std::vector<Bytes> frames = Captured(2);
    ASSERT_EQ(frames.size(), 2u);
    for (const Bytes& f : frames) {
        ASSERT_EQ(f.size(), 14u + 28 + 2 + 10 + 8 + 16);
        EXPECT_EQ(Bytes(f.begin() + 42, f.begin() + 54), Hex("0022"
                                                             "00010001"
                                                             "00030007"
                                                             "0200"));
    }
    EXPECT_NE(Bytes(frames[0].begin() + 54, frames[0].end()),
              Bytes(frames[1].begin() + 54, frames[1].end()));
    // The ciphertext is triple DES in CBC mode under the key, with the frame's vector.
    const Bytes& f = frames[0];
    std::string dir = a.Path("/var/log");
    FILE* key = fopen((dir + "/ct").c_str(), "wb");
    fwrite(f.data() + 62, 1, 16, key);
    fclose(key);
    char iv[17];
    for (int i = 0; i < 8; ++i)
        snprintf(iv + 2 * i, 3, "%02x", f[54 + (size_t)i]);
    std::string plain;
    a.Run({"/bin/sh", "-c",
           "openssl enc -d -des-ede3-cbc -nopad -K "
           "303132333435363738396162636465666768696a6b6c6d6e -iv " +
               std::string(iv) + " -in " + dir + "/ct | od -An -tx1 | tr -d ' \\n'"},
          &plain);
    EXPECT_EQ(plain, "0064001c000000000000736563726574") << plain;
}

}  // namespace

namespace {

// A 120-byte control request (integers little-endian, as the host writes them).
std::string ControlRequest(uint32_t type, int16_t node, int16_t inst, const std::string& ip = "",
                           uint16_t port = 0, const std::string& key = "") {
    uint8_t m[120] = {};
    memcpy(m, &type, 4);
    memcpy(m + 4, &node, 2);
    memcpy(m + 6, &inst, 2);
    if (!ip.empty())
        inet_pton(AF_INET, ip.c_str(), m + 8);
    memcpy(m + 30, &port, 2);
    uint16_t key_len = (uint16_t)key.size();
    memcpy(m + 32, &key_len, 2);
    memcpy(m + 34, key.data(), key.size());
    std::string hex;
    char b[3];
    for (uint8_t c : m) {
        snprintf(b, sizeof b, "%02x", c);
        hex += b;
    }
    return hex;
}

TEST_F(TwoNodes, ControlAndEchoMailboxes) {
    int st = -1;
    // A route added through the control mailbox, answered KCM_OK with the address.
    std::string out =
        Mbx(a, "request --from 43 0:0:39 --hex " + ControlRequest(1, 5, 2, "10.0.0.99", 5000), &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(out, "from 1:1:39 len 120: 0a00000005000200" + std::string(224, '0') + "\n");
    EXPECT_NE(Table(a).find("5   :2             0 :UDP        10.0.0.99                 5000"),
              std::string::npos)
        << Table(a);
    // This node's address is set already: another one is refused.
    out = Mbx(a, "request --from 76 0:0:39 --hex " + ControlRequest(3, 9, 9), &st);
    EXPECT_EQ(out, "from 1:1:39 len 120: 0b" + std::string(238, '0') + "\n");
    // Only the four control senders are heard.
    out = Mbx(a, "request --timeout 300 --from 44 0:0:39 --hex " + ControlRequest(2, 5, 2), &st);
    EXPECT_EQ(st, ETIMEDOUT) << out;
    EXPECT_NE(Table(a).find("5   :2 "), std::string::npos);
    out = Mbx(a, "request --from 38 0:0:39 --hex " + ControlRequest(2, 5, 2), &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(Table(a).find("5   :2 "), std::string::npos);

    // The echo mailbox, here and on the other node over the UDP route.
    out = Mbx(a, "request --from 100 0:0:1 hello", &st);
    EXPECT_EQ(out, "from 1:1:1 len 5: hello\n");
    AddUdpRoutes();
    out = Mbx(a, "request --from 100 3:7:1 hello", &st);
    EXPECT_EQ(out, "from 3:7:1 len 5: hello\n");
}

}  // namespace

namespace {

// A transport frame (length field onward) sent from node a's address to node b's port
// 5000 in a datagram whose headers the test writes.
void SendFrame(Node& from, const Bytes& frame, bool bad_checksum = false, uint16_t sport = 6000,
               const char* saddr = "10.0.0.1") {
    Bytes d(28 + frame.size());
    uint8_t* ip = d.data();
    ip[0] = 0x45;
    ip[2] = (uint8_t)(d.size() >> 8);
    ip[3] = (uint8_t)d.size();
    ip[8] = 64;
    ip[9] = 17;
    inet_pton(AF_INET, saddr, ip + 12);
    inet_pton(AF_INET, "10.0.0.2", ip + 16);
    uint16_t ipsum = (uint16_t)~Sum(ip, 20);
    ip[10] = (uint8_t)(ipsum >> 8);
    ip[11] = (uint8_t)ipsum;
    uint8_t* udp = ip + 20;
    size_t ulen = 8 + frame.size();
    udp[0] = (uint8_t)(sport >> 8);
    udp[1] = (uint8_t)sport;
    udp[2] = 0x13;  // destination port 5000
    udp[3] = 0x88;
    udp[4] = (uint8_t)(ulen >> 8);
    udp[5] = (uint8_t)ulen;
    memcpy(udp + 8, frame.data(), frame.size());
    uint16_t sum = (uint16_t)~Sum(udp, ulen, Sum(ip + 12, 8) + 17 + (uint32_t)ulen);
    if (bad_checksum)
        sum ^= 0x0101;
    udp[6] = (uint8_t)(sum >> 8);
    udp[7] = (uint8_t)sum;
    int fd = from.NetSocket(AF_INET, SOCK_RAW, IPPROTO_RAW);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, "10.0.0.2", &to.sin_addr);
    ASSERT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              (ssize_t)d.size());
    close(fd);
}

// Length field, routing header (source, destination, flag) and body.
Bytes Frame(const std::string& src, const std::string& dst, const std::string& flag,
            const std::string& body) {
    Bytes rest = Hex(src + dst + flag + "00" + body);
    std::string hex = src + dst + flag + "00" + body;
    char len[5];
    snprintf(len, sizeof len, "%04zx", rest.size());
    return Hex(len + hex);
}

TEST_F(TwoNodes, BrokenAndLoopingFramesAreDropped) {
    AddUdpRoutes();
    ASSERT_EQ(Config(b, "add 5 5 0 10.0.0.1\n"), 19);
    ASSERT_EQ(Config(b, "add 9 9 0 10.0.0.1\n"), 19);
    ASSERT_TRUE(Listen(b, 28, 10));
    const std::string mbx_hdr = "0064001c000000000000";
    const std::string kern = b.Path("/opt/quor/var/log/kern.log");
    // Shorter than the routing header; a length field promising more than came.
    SendFrame(a, Hex("0005"
                     "0001000100"));
    SendFrame(a, Hex("00ff"
                     "00010001000300070000"));
    // Marked encrypted, but the route has no key (the vector would arrive as payload).
    SendFrame(a, Frame("00010001", "00030007", "02", "0001020304050607" + mbx_hdr + "6869"));
    // A damaged UDP checksum.
    SendFrame(a, Frame("00010001", "00030007", "00", mbx_hdr + "6f6e65"), true);
    // For a node whose route leads back where the frame came from: not sent back.
    SendFrame(a, Frame("00050005", "00090009", "00", mbx_hdr + "6c6f6f70"));
    EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(kern).find("kpost_routing_rcv: Routing loop") != std::string::npos;
    }));
    EXPECT_NE(ReadFile(kern).find("kpost dropping encrypted packet from [1,1]"), std::string::npos);
    // A sound frame still arrives, and it is the only one.
    SendFrame(a, Frame("00010001", "00030007", "00", mbx_hdr + "6f6b"));
    std::string heard = Heard(b, 28, "len 2: ok");
    EXPECT_EQ(heard, "from 1:1:100 len 2: ok\n");

    // Encrypted frames whose ciphertext is not whole blocks are dropped too.
    ASSERT_EQ(Config(b, "session_key 1 1 abc\n"), 20);
    EXPECT_NE(Table(b).find("Session key (24): 616263" + std::string(21, '0') + " (0)"),
              std::string::npos)
        << Table(b);
    SendFrame(a, Frame("00010001", "00030007", "02", "0001020304050607" + mbx_hdr + "6869"));
    SendFrame(a, Frame("00010001", "00030007", "00", mbx_hdr + "6f6b32"));
    heard = Heard(b, 28, "len 3: ok2");
    EXPECT_EQ(heard, "from 1:1:100 len 2: ok\nfrom 1:1:100 len 3: ok2\n");
}

// Lines of node n's kernel log that hold text.
size_t LogCount(Node& n, const std::string& text) {
    std::string log = ReadFile(n.Path("/opt/quor/var/log/kern.log"));
    size_t count = 0;
    for (size_t at = 0; (at = log.find(text, at)) != std::string::npos; at += text.size())
        ++count;
    return count;
}

// One statistic of node n's route listing.
long RouteStat(Node& n, const std::string& name) {
    std::string t = ReadFile(n.NsPath("/proc/quor/kpost/rt_table"));
    size_t at = t.find(name + " ");
    return at == std::string::npos ? -1 : atol(t.c_str() + at + name.size());
}

// A stranger on the segment floods node b with frames from node 9:9, which has no route:
// every one is dropped, but the log takes the first burst of lines only and then one line
// per five seconds, per source and reason; the next line let through says how many were
// held back.  Another source and another reason still get their lines at once.
TEST_F(TwoNodes, DropLinesAreLimitedPerSourceAndReason) {
    AddUdpRoutes();
    const std::string mbx_hdr = "0064001c000000000000";
    const int flood = 40;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < flood; ++i)
        SendFrame(a, Frame("00090009", "00030007", "00", mbx_hdr + "6869"));
    ASSERT_TRUE(WaitUntil([&] { return RouteStat(b, "routing_source_unknown") == flood; }))
        << RouteStat(b, "routing_source_unknown");
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string line = "kpost received pkt from unknown node [9,9]";
    size_t printed = LogCount(b, line);
    // Ten at once, one more for every five seconds the flood took.
    EXPECT_GE(printed, 10u);
    EXPECT_LE(printed, 10u + (size_t)(seconds / 5) + 1) << seconds << " s";

    // Another source address, and another reason from the flooding source.
    SendFrame(a, Frame("00090009", "00030007", "00", mbx_hdr + "6869"), false, 6000, "10.0.0.5");
    SendFrame(a, Frame("00010001", "00050005", "00", mbx_hdr + "6869"));
    EXPECT_TRUE(
        WaitUntil([&] { return LogCount(b, "cannot route pkt to unknown node [5,5]") == 1; }));
    EXPECT_EQ(LogCount(b, line), printed + 1);

    // Once the source's turn has come again, its next line goes with the count of those
    // held back: together with the lines written they are the whole flood.
    std::this_thread::sleep_for(std::chrono::milliseconds(5200));
    SendFrame(a, Frame("00090009", "00030007", "00", mbx_hdr + "6869"));
    const std::string note = "\"unknown node\" lines from 10.0.0.1 suppressed";
    ASSERT_TRUE(WaitUntil([&] { return LogCount(b, note) >= 1; }));
    std::string log = ReadFile(b.Path("/opt/quor/var/log/kern.log"));
    size_t suppressed = 0;
    for (size_t at = 0; (at = log.find(note, at)) != std::string::npos; at += note.size()) {
        size_t begin = log.rfind("kpost: ", at);
        suppressed += (size_t)atol(log.c_str() + begin + 7);
    }
    EXPECT_EQ(LogCount(b, "from 10.0.0.1 suppressed"), LogCount(b, note));
    EXPECT_EQ(LogCount(b, line) - 1 + suppressed, (size_t)flood + 1) << log;
}

// A drop line whose message ends in two newlines is one line of the kernel log: none of
// the log's lines is empty after its level.
TEST_F(TwoNodes, DropLinesLeaveNoEmptyLines) {
    AddUdpRoutes();
    const std::string mbx_hdr = "0064001c000000000000";
    SendFrame(a, Frame("00090009", "00030007", "00", mbx_hdr + "6869"));
    SendFrame(a, Frame("00010001", "00050005", "00", mbx_hdr + "6869"));
    ASSERT_TRUE(WaitUntil([&] {
        return LogCount(b, "received pkt from unknown node [9,9]") == 1 &&
               LogCount(b, "cannot route pkt to unknown node [5,5]") == 1;
    }));
    std::istringstream log(ReadFile(b.Path("/opt/quor/var/log/kern.log")));
    std::string line;
    while (std::getline(log, line)) {
        size_t level = line.find(" kernel: <");
        ASSERT_NE(level, std::string::npos) << line;
        EXPECT_GT(line.size(), level + strlen(" kernel: <4>")) << "an empty line in the log";
    }
}

// A frame of type 0x4001 from node a's veth0 to node b's, written with a packet socket.
void SendEthernet(Node& from, Node& to, const Bytes& frame) {
    int fd = from.NetSocket(AF_PACKET, SOCK_RAW, 0);
    ASSERT_GE(fd, 0);
    struct ifreq ifr {};
    snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "veth0");
    ASSERT_EQ(ioctl(fd, SIOCGIFINDEX, &ifr), 0);
    sockaddr_ll ll{};
    ll.sll_family = AF_PACKET;
    ll.sll_ifindex = ifr.ifr_ifindex;
    ll.sll_halen = 6;
    Bytes dst = MacBytes(to), src = MacBytes(from), f = dst;
    memcpy(ll.sll_addr, dst.data(), 6);
    f.insert(f.end(), src.begin(), src.end());
    f.push_back(0x40);
    f.push_back(0x01);
    f.insert(f.end(), frame.begin(), frame.end());
    ASSERT_EQ(sendto(fd, f.data(), f.size(), 0, reinterpret_cast<sockaddr*>(&ll), sizeof ll),
              (ssize_t)f.size());
    close(fd);
}

// Node b reaches node a over UDP; a stranger forges frames from a.  The route must keep
// its port: one learnt as 0 would make b drop every message to a, with success.
TEST_F(EthernetNodes, ForgedFramesLeaveTheRoutePort) {
    // b's host has taken veth0 once an Ethernet route over it can be made.
    ASSERT_TRUE(WaitUntil([&] { return Config(b, "add 9 9 1 02:00:00:00:00:09 veth0\n") > 0; }));
    ASSERT_GT(Config(b, "delete 9 9\n"), 0);
    AddUdpRoutes();
    ASSERT_TRUE(Listen(a, 28, 3));
    const std::string route = "1   :1             0 :UDP        10.0.0.1                  5000\n";
    const std::string mbx_hdr = "0064001c000000000000";
    struct Case {
        const char* name;
        bool ethernet;
        Bytes forged;
        std::string unknown;  // a node without a route: its frame, sent behind, is waited on
    } cases[] = {
        // The bytes after the length field read as an IPv4 header from 10.0.0.1 (mailbox
        // header 0a00 0001 0000 0a00 ...) to a unicast address.
        {"Ethernet frame from a's node", true,
         Frame("00010001", "00030007", "00", "0a00000100000a0000006869"), "00090001"},
        {"UDP datagram from a's address and port 0", false,
         Frame("00010001", "00030007", "00", mbx_hdr + "6869"), "00090002"},
    };
    int i = 0;
    for (const Case& c : cases) {
        auto send = [&](const Bytes& frame) {
            if (c.ethernet)
                SendEthernet(a, b, frame);
            else
                SendFrame(a, frame, false, 0);
        };
        send(c.forged);
        send(Frame(c.unknown, "00030007", "00", mbx_hdr + "6869"));
        std::string unknown =
            "[9," + std::to_string(std::stoi(c.unknown.substr(4), nullptr, 16)) + "]";
        ASSERT_TRUE(WaitUntil([&] {
            return LogCount(b, "kpost received pkt from unknown node " + unknown) == 1;
        })) << c.name;
        EXPECT_NE(Table(b).find(route), std::string::npos) << c.name << "\n" << Table(b);
        std::string text = "case" + std::to_string(i++);
        int st = -1;
        std::string out = Mbx(b, "send --from 100 1:1:28 " + text, &st);
        ASSERT_EQ(st, 0) << out;
        EXPECT_NE(Heard(a, 28, text).find("from 3:7:100 len 5: " + text), std::string::npos)
            << c.name;
    }
    EXPECT_EQ(LogCount(b,
                       "kpost dropping packet from [1,1] that arrived over Ethernet, not its "
                       "route's transport"),
              1u);
}

// Control requests from another node, here the AP 1:1 over its route, from each of the
// four control senders' mailboxes: none is answered, none changes anything, each is
// logged.
TEST_F(TwoNodes, ControlRequestsFromAnotherNodeAreRefused) {
    AddUdpRoutes();
    ASSERT_EQ(Config(b, "add 5 5 0 10.0.0.9\n"), 19);
    const std::string key(24, 'k');
    struct Case {
        int from;
        std::string request;
    } cases[] = {
        {43, ControlRequest(1, 3, 9, "10.0.0.1", 6000)},  // another AP's route to a
        {37, ControlRequest(2, 5, 5)},                    // a route deleted
        {38, ControlRequest(5, 1, 1, "", 0, key)},        // a route's key
        {76, ControlRequest(6, 1, 1)},                    // a route made secure
        {43, ControlRequest(12, 4, 1)},                   // the Lumo address
        {76, ControlRequest(4, 3, 7)},                    // b's own address cleared
    };
    for (const Case& c : cases) {
        int st = -1;
        std::string out =
            Mbx(a, "send --from " + std::to_string(c.from) + " 3:7:39 --hex " + c.request, &st);
        ASSERT_EQ(st, 0) << out;
    }
    // Behind them, an echo: b has dealt with them all when it answers, and still has its
    // address.
    int st = -1;
    std::string out = Mbx(a, "request --from 100 3:7:1 sync", &st);
    EXPECT_EQ(out, "from 3:7:1 len 4: sync\n");
    std::string t = Table(b);
    EXPECT_EQ(t.find("3   :9 "), std::string::npos) << t;
    EXPECT_NE(t.find("5   :5 "), std::string::npos) << t;
    EXPECT_NE(t.find("1   :1             0 :UDP        10.0.0.1                  5000\n"
                     "Session key (0):  (0)\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(RouteStat(b, "routing_lumo_node"), 0);
    std::string log = ReadFile(b.Path("/opt/quor/var/log/kern.log"));
    for (const Case& c : cases) {
        uint32_t type = (uint32_t)strtoul(c.request.substr(0, 2).c_str(), nullptr, 16);
        EXPECT_NE(log.find("kpost: control request " + std::to_string(type) + " from 1:1 mailbox " +
                           std::to_string(c.from) + " refused: not from this node"),
                  std::string::npos)
            << type << "\n"
            << log;
    }
}

}  // namespace

namespace {

TEST_F(TwoNodes, SharedHaAddressIsTheUdpSource) {
    AddUdpRoutes();
    ASSERT_EQ(Config(a, "ha_sharedip 10.0.0.77\n"), 22);
    ASSERT_TRUE(Capture(b, "udp port 5000"));
    int st = -1;
    std::string out = Mbx(a, "send --from 100 3:7:28 hi", &st);
    ASSERT_EQ(st, 0) << out;
    std::vector<Bytes> frames = Captured(1);
    ASSERT_EQ(frames.size(), 1u);
    const uint8_t* ip = frames[0].data() + 14;
    EXPECT_EQ(Bytes(ip + 12, ip + 16), Hex("0a00004d"));
    EXPECT_EQ(Sum(ip, 20), 0xffff);
    EXPECT_EQ(Sum(ip + 20, 32, Sum(ip + 12, 8) + 17 + 32), 0xffff);
}

}  // namespace

namespace {

// Node 3/7 between 1/1 and 5/5 forwards frames for 5/5 as they are.
TEST(ThreeNodes, MiddleNodeForwardsUnchanged) {
    Node a, b, c;
    Node::Options oa, ob, oc;
    ob.node = 3;
    ob.instance = 7;
    oc.node = 5;
    oc.instance = 5;
    ASSERT_TRUE(a.Start(oa));
    ASSERT_TRUE(b.Start(ob));
    ASSERT_TRUE(c.Start(oc));
    ASSERT_TRUE(Node::Connect(a, "10.0.0.1/24", b, "10.0.0.2/24"));
    ASSERT_TRUE(Node::Connect(b, "10.1.0.1/24", c, "10.1.0.2/24"));
    auto config = [](Node& n, const std::string& cmd) {
        std::string out;
        return n.Run(
            {"/bin/sh", "-c", "echo '" + cmd + "' > " + n.Path("/proc/quor/kpost/rt_config")},
            &out);
    };
    ASSERT_EQ(config(a, "add 5 5 0 10.0.0.2"), 0);
    ASSERT_EQ(config(b, "add 5 5 0 10.1.0.2"), 0);
    ASSERT_EQ(config(b, "add 1 1 0 10.0.0.1"), 0);
    ASSERT_EQ(config(c, "add 1 1 0 10.1.0.1"), 0);
    ASSERT_TRUE(c.StartDaemon("listen", {BinPath("mbx"), "listen", "--count", "1", "28"},
                              c.MailboxReady(28)));
    std::string out;
    ASSERT_EQ(a.Run({BinPath("mbx"), "send", "--from", "100", "5:5:28", "fwd"}, &out), 0) << out;
    std::string file = c.Path("/var/log/harness/listen.out");
    WaitUntil([&] { return ReadFile(file).find("fwd") != std::string::npos; }, 5000);
    EXPECT_EQ(ReadFile(file), "from 1:1:100 len 3: fwd\n");
}

}  // namespace
