#include "util/host_interfaces.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "util/quor_root.h"

namespace {

using Quor::NmsIfIo;
namespace fs = std::filesystem;

uint32_t Ip(const char* dotted) {
    in_addr a;
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

// A temporary directory that stands in for /proc (QUOR_HOSTPROC) or the root (QUOR_ROOT).
class FixtureDir {
  public:
    explicit FixtureDir(const char* var) : var_(var) {
        char tmpl[] = "/tmp/hostif-unit-XXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv(var_, dir_.c_str(), 1);
        quor_root_reload();
    }
    ~FixtureDir() {
        unsetenv(var_);
        quor_root_reload();
        fs::remove_all(dir_);
    }
    void Write(const std::string& rel, const std::string& text) const {
        fs::path p = fs::path(dir_) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

  private:
    const char* var_;
    std::string dir_;
};

// Real /proc/net/dev layout; eth1's counters are beyond 32 bits and its line is longer
// than 255 characters.
const char kNetDev[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n"
    "    lo:    1000      10    0    0    0     0          0         0     1000      10    0 "
    "   0    0     0       0          0\n"
    "  eth1: 18446744073709551000 9000000000123 17 18 0 0 0 4000000000 "
    "12345678901234567890 7000000000001 27 28 0 0 0 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "
    "16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42\n"
    " eth10: 5 4 3 2 1 0 0 1 9 8 7 6 0 0 0 0\n"
    "  bad0: 1 2 3\n"
    "  mc0: 100 3 0 0 0 0 0 5 0 0 0 0 0 0 0 0\n";

TEST(HostInterfaceStats, ReadsSixtyFourBitCountersOfTheNamedLine) {
    FixtureDir proc("QUOR_HOSTPROC");
    proc.Write("net/dev", kNetDev);

    _mib_if_stats_t s{};
    ASSERT_EQ(NmsIfIo::GetInterfaceStatsFromDevice("eth1", s), 0);
    EXPECT_EQ(s.m_IfInOctets, 18446744073709551000ULL);
    EXPECT_EQ(s.m_IfInUcastPkts, 9000000000123ULL - 4000000000ULL);
    EXPECT_EQ(s.m_IfInNUcastPkts, 4000000000ULL);
    EXPECT_EQ(s.m_IfInErrors, 17u);
    EXPECT_EQ(s.m_IfInDiscards, 18u);
    EXPECT_EQ(s.m_IfOutOctets, 12345678901234567890ULL);
    EXPECT_EQ(s.m_IfOutUcastPkts, 7000000000001ULL);
    EXPECT_EQ(s.m_IfOutErrors, 27u);
    EXPECT_EQ(s.m_IfOutDiscards, 28u);
    EXPECT_EQ(s.m_FieldMask, 0u);  // the mask is the caller's

    _mib_if_stats_t t{};
    ASSERT_EQ(NmsIfIo::GetInterfaceStatsFromDevice("eth10", t), 0);
    EXPECT_EQ(t.m_IfInOctets, 5u);
    EXPECT_EQ(t.m_IfInUcastPkts, 3u);
    EXPECT_EQ(t.m_IfOutOctets, 9u);

    // More multicast than packets gives no wrapped unicast count.
    _mib_if_stats_t m{};
    ASSERT_EQ(NmsIfIo::GetInterfaceStatsFromDevice("mc0", m), 0);
    EXPECT_EQ(m.m_IfInUcastPkts, 0u);
    EXPECT_EQ(m.m_IfInNUcastPkts, 5u);
}

TEST(HostInterfaceStats, MissingLineShortLineOrFileFails) {
    _mib_if_stats_t s{};
    {
        FixtureDir proc("QUOR_HOSTPROC");
        proc.Write("net/dev", kNetDev);
        EXPECT_EQ(NmsIfIo::GetInterfaceStatsFromDevice("eth", s), NmsIfIo::kFailure);
        EXPECT_EQ(NmsIfIo::GetInterfaceStatsFromDevice("bad0", s), NmsIfIo::kFailure);
        EXPECT_EQ(NmsIfIo::GetInterfaceStatsFromDevice(static_cast<const char*>(nullptr), s),
                  NmsIfIo::kFailure);
    }
    FixtureDir empty("QUOR_HOSTPROC");
    EXPECT_EQ(NmsIfIo::GetInterfaceStatsFromDevice("lo", s), NmsIfIo::kFailure);
}

// /proc/net/route lists addresses as the hex of the network-order word.
const char kRoutes[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    "eth0\t0002000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
    "eth0\t00000000\tFE02000A\t0003\t0\t0\t5\t00000000\t0\t0\t0\n"
    "eth0\t00000000\tFD02000A\t0003\t0\t0\t9\t00000000\t0\t0\t0\n"
    "eth2\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"
    "eth3\t0003000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";

TEST(HostInterfaceRoutes, DefaultGatewayOfTheInterface) {
    FixtureDir proc("QUOR_HOSTPROC");
    proc.Write("net/route", kRoutes);
    struct Case {
        const char* name;
        uint32_t gateway;
    };
    // eth2's default route has no gateway flag; eth3 and eth9 have none at all.
    for (const Case& c :
         {Case{"eth0", Ip("10.0.2.254")}, Case{"eth2", 0}, Case{"eth3", 0}, Case{"eth9", 0}}) {
        _mib_if_entry_t e{};
        e.m_DefaultGatewayAddr = 77;
        EXPECT_EQ(NmsIfIo::GetRouteInfo(c.name, e), 0) << c.name;
        EXPECT_EQ(e.m_DefaultGatewayAddr, c.gateway) << c.name;
        EXPECT_EQ(e.m_FieldMask, uint64_t{M_IF_ENTRY_DEFAULT_GATEWAY_ADDR}) << c.name;
    }
    _mib_if_entry_t e{};
    EXPECT_EQ(NmsIfIo::GetRouteInfo(nullptr, e), NmsIfIo::kInvalidInput);
}

TEST(HostInterfaceRoutes, RouteRequestOfTheDefaultRoute) {
    FixtureDir proc("QUOR_HOSTPROC");
    proc.Write("net/route", kRoutes);
    struct rtentry rt;
    ASSERT_EQ(NmsIfIo::RetrieveRouteEntryFromKernel(rt, "eth0"), 0);
    auto addr = [](const sockaddr& sa) {
        return ntohl(reinterpret_cast<const sockaddr_in&>(sa).sin_addr.s_addr);
    };
    EXPECT_EQ(rt.rt_dst.sa_family, AF_INET);
    EXPECT_EQ(addr(rt.rt_dst), 0u);
    EXPECT_EQ(addr(rt.rt_gateway), Ip("10.0.2.254"));
    EXPECT_EQ(addr(rt.rt_genmask), 0u);
    EXPECT_EQ(rt.rt_flags, RTF_UP | RTF_GATEWAY);
    EXPECT_EQ(rt.rt_metric, 6);  // table metric 5 is requested as 6
    EXPECT_EQ(NmsIfIo::RetrieveRouteEntryFromKernel(rt, "eth3"), NmsIfIo::kNoSuchEntry);
    EXPECT_EQ(NmsIfIo::RetrieveRouteEntryFromKernel(rt, nullptr), NmsIfIo::kInvalidInput);

    FixtureDir empty("QUOR_HOSTPROC");
    _mib_if_entry_t e{};
    EXPECT_EQ(NmsIfIo::GetRouteInfo("eth0", e), NmsIfIo::kRequestFailed);
    EXPECT_EQ(NmsIfIo::RetrieveRouteEntryFromKernel(rt, "eth0"), NmsIfIo::kRequestFailed);
    EXPECT_EQ(NmsIfIo::SetRouteInfo(3, "eth0", Ip("10.0.2.1")), NmsIfIo::kRequestFailed);
    EXPECT_EQ(NmsIfIo::SetRouteInfo(3, "eth0", 0), NmsIfIo::kInvalidInput);
}

TEST(HostInterfaceDhcp, AssignmentFollowsPidAndInfoFiles) {
    struct Case {
        bool pid;
        const char* info;  // nullptr: no info file
        int32_t expect;
    };
    const Case cases[] = {
        {true, "IPADDR=10.5.0.7\nNETMASK=255.255.255.0\n", NmsIfIo::kAssignDhcp},
        {true, "# dhcpcd\nIPADDR='10.5.0.7'\n", NmsIfIo::kAssignDhcp},
        {true, "IPADDR=\nIPADDR=10.5.0.7\n", NmsIfIo::kAssignDhcp},
        {true, "==IPADDR=10.5.0.7\n", NmsIfIo::kAssignDhcp},
        {false, "IPADDR=10.5.0.7\n", NmsIfIo::kAssignStatic},
        {true, "IPADDR=10.5.0.8\n", NmsIfIo::kAssignStatic},
        {true, "IPADDR=10.5.0.8\nIPADDR=10.5.0.7\n", NmsIfIo::kAssignStatic},
        {true, "export IPADDR=10.5.0.7\n", NmsIfIo::kAssignStatic},
        {true, "IPADDR=10.5.0.7\r\n", NmsIfIo::kAssignStatic},
        {true, nullptr, NmsIfIo::kAssignStatic},
    };
    _mib_ipaddr_entry_t e{};
    e.m_IpAddr = Ip("10.5.0.7");
    int n = 0;
    for (const Case& c : cases) {
        FixtureDir root("QUOR_ROOT");
        if (c.pid)
            root.Write("etc/dhcpc/dhcpcd-eth1.pid", "4242\n");
        if (c.info)
            root.Write("etc/dhcpc/dhcpcd-eth1.info", c.info);
        EXPECT_EQ(NmsIfIo::GetAssignmentType(e, "eth1"), c.expect) << "case " << n;
        ++n;
    }
    FixtureDir root("QUOR_ROOT");
    root.Write("etc/dhcpc/dhcpcd-eth1.pid", "1\n");
    root.Write("etc/dhcpc/dhcpcd-eth1.info", "IPADDR=10.5.0.7\n");
    EXPECT_EQ(NmsIfIo::GetAssignmentType(e, nullptr), NmsIfIo::kAssignStatic);
    EXPECT_EQ(NmsIfIo::GetAssignmentType(e, "eth1"), NmsIfIo::kAssignDhcp);
}

TEST(HostInterfaceInput, BadNamesAndMissingFieldsAreRefused) {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    const char* longName = "abcdefghijklmnop";  // 16 characters
    _mib_if_entry_t ifEntry{};
    _mib_ipaddr_entry_t ipEntry{};
    EXPECT_EQ(NmsIfIo::GetInterfaceFromDevice(nullptr, sock, ifEntry), NmsIfIo::kInvalidInput);
    EXPECT_EQ(NmsIfIo::GetInterfaceFromDevice(longName, sock, ifEntry), NmsIfIo::kInvalidInput);
    EXPECT_EQ(NmsIfIo::GetInterfaceFromDevice("nosuchif0", sock, ifEntry), NmsIfIo::kRequestFailed);
    EXPECT_EQ(NmsIfIo::GetInterfaceFromDevice(0xfffffu, ifEntry), NmsIfIo::kInvalidInput);
    EXPECT_EQ(NmsIfIo::GetIpAddrInfoFromDevice(longName, 0, sock, ipEntry), NmsIfIo::kInvalidInput);
    EXPECT_EQ(NmsIfIo::GetIpAddrInfoFromDevice("nosuchif0", 0, ipEntry), NmsIfIo::kInvalidInput);
    EXPECT_EQ(ifEntry.m_FieldMask, 0u);
    EXPECT_EQ(ipEntry.m_FieldMask, 0u);

    EXPECT_EQ(NmsIfIo::SetInterfaceToDevice(ifEntry), NmsIfIo::kInvalidInput);
    EXPECT_EQ(NmsIfIo::SetIpAddrInfoToDevice(ipEntry), NmsIfIo::kInvalidInput);
    ipEntry.m_FieldMask = M_IPADDR_ENTRY_IF_INDEX;
    ipEntry.m_IfIndex = 1;
    ipEntry.m_Id = 3;
    EXPECT_EQ(NmsIfIo::CreateIpToDevice(ipEntry), NmsIfIo::kInvalidInput);  // no address
    ipEntry.m_FieldMask |= M_IPADDR_ENTRY_IP_ADDR;
    ipEntry.m_Id = 0;
    EXPECT_EQ(NmsIfIo::CreateIpToDevice(ipEntry), NmsIfIo::kInvalidInput);  // no alias

    EXPECT_EQ(NmsIfIo::SetBroadcastFlag(nullptr, sock, true), NmsIfIo::kInvalidInput);
    EXPECT_EQ(NmsIfIo::SetBroadcastFlag("lo", 0, true), NmsIfIo::kInvalidInput);
    unsigned nm = 0, bc = 0;
    EXPECT_EQ(NmsIfIo::RetrieveParentAddress(longName, sock, nm, bc), NmsIfIo::kInvalidInput);
    EXPECT_EQ(NmsIfIo::GetIfIndex(longName, sock), 0u);
    EXPECT_EQ(NmsIfIo::GetIfIndex("nosuchif0"), 0u);
    EXPECT_EQ(NmsIfIo::GetIfIndex("lo"), 1u);
    EXPECT_FALSE(NmsIfIo::IsPhysicalInterface("lo", sock));
    EXPECT_FALSE(NmsIfIo::IsPhysicalInterface(longName, sock));
    close(sock);
}

uint16_t BoundPort(int fd) {
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) < 0)
        return 0;
    socklen_t len = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
    return ntohs(sin.sin_port);
}

TEST(HostInterfacePorts, TcpPortInUseAsksAboutTcp) {
    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t tcpPort = BoundPort(tcp);
    ASSERT_NE(tcpPort, 0);
    ASSERT_EQ(listen(tcp, 1), 0);
    EXPECT_TRUE(NmsIfIo::IsTcpPortInUse(tcpPort));

    // A port that only a datagram socket holds is free for TCP.
    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t udpPort = BoundPort(udp);
    ASSERT_NE(udpPort, 0);
    EXPECT_FALSE(NmsIfIo::IsTcpPortInUse(udpPort));

    close(tcp);
    EXPECT_FALSE(NmsIfIo::IsTcpPortInUse(tcpPort));
    close(udp);
}

}  // namespace
