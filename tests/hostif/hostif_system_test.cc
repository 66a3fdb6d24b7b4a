// Host interface access against real interfaces: each test builds a network namespace
// with a veth pair, enters it on the test's own (main) thread, and checks what the
// interface access reads and changes against what `ip` shows.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "util/host_interfaces.h"
#include "util/quor_root.h"

extern char** environ;

namespace {

using Quor::NmsIfIo;
namespace fs = std::filesystem;

uint32_t Ip(const char* dotted) {
    in_addr a;
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

struct Result {
    int status;
    std::string out;
};

// Runs a program with an argument vector (no shell) and collects its standard output.
Result RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, ""};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (rc != 0)
        return {-1, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

short Flags(int sock, const char* name) {
    ifreq ifr{};
    strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
    return ioctl(sock, SIOCGIFFLAGS, &ifr) == 0 ? ifr.ifr_flags : 0;
}

// A namespace "qhif-<pid>-<n>" with the veth pair hq0 (02:11:22:33:44:55, MTU 1400,
// 10.77.0.1/24, default route via 10.77.0.254) and hq1, both up.  The test thread
// works inside it; teardown returns to the original namespace and removes it.
class HostIfNamespace : public ::testing::Test {
  protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        ns_ = "qhif-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        home_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(home_, 0);
        ASSERT_EQ(RunProgram({"ip", "netns", "add", ns_}).status, 0);
        made_ = true;
        for (std::vector<std::string> cmd : {
                 std::vector<std::string>{"link", "add", "hq0", "address", "02:11:22:33:44:55",
                                          "mtu", "1400", "type", "veth", "peer", "name", "hq1"},
                 {"addr", "add", "10.77.0.1/24", "brd", "+", "dev", "hq0"},
                 {"link", "set", "hq0", "up"},
                 {"link", "set", "hq1", "up"},
                 {"route", "add", "default", "via", "10.77.0.254", "dev", "hq0"},
             }) {
            cmd.insert(cmd.begin(), {"ip", "-n", ns_});
            ASSERT_EQ(RunProgram(cmd).status, 0) << cmd[3] << " " << cmd[4];
        }
        int fd = open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(setns(fd, CLONE_NEWNET), 0);
        close(fd);
        entered_ = true;
        sock_ = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sock_, 0);
        index_ = if_nametoindex("hq0");
        ASSERT_NE(index_, 0u);
    }

    void TearDown() override {
        if (sock_ >= 0)
            close(sock_);
        if (entered_)
            setns(home_, CLONE_NEWNET);
        if (home_ >= 0)
            close(home_);
        if (made_)
            RunProgram({"ip", "netns", "del", ns_});
    }

    std::string IpOut(std::vector<std::string> args) {
        args.insert(args.begin(), {"ip", "-n", ns_});
        return RunProgram(args).out;
    }

    std::string ns_;
    int home_ = -1;
    int sock_ = -1;
    bool made_ = false;
    bool entered_ = false;
    unsigned index_ = 0;
};

TEST_F(HostIfNamespace, ReadsTheVethFields) {
    for (int byIndex = 0; byIndex < 2; ++byIndex) {
        _mib_if_entry_t e{};
        int rc = byIndex ? NmsIfIo::GetInterfaceFromDevice(index_, e)
                         : NmsIfIo::GetInterfaceFromDevice("hq0", sock_, e);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(e.m_FieldMask,
                  0x8u | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000);
        EXPECT_EQ(e.m_IfIndex, index_);
        EXPECT_STREQ(e.m_IfDescr, "hq0");
        EXPECT_EQ(e.m_IfType, 1u);  // Ethernet
        const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        EXPECT_EQ(memcmp(e.m_IfPhysAddress.data, mac, 6), 0);
        EXPECT_EQ(e.m_IfMtu, 1400u);
        EXPECT_EQ(e.m_IfAdminStatus, NmsIfIo::kAdminUp);
        EXPECT_EQ(e.m_IfOperStatus, NmsIfIo::kOperEnabled);
        EXPECT_EQ(e.m_IfSpeedMbps, 0u);  // a veth reports 10000 Mb/s
        EXPECT_EQ(e.m_IfDuplexMode, NmsIfIo::kDuplexFull);
        EXPECT_EQ(e.m_DefaultGatewayAddr, Ip("10.77.0.254"));
    }

    _mib_if_entry_t peer{};
    ASSERT_EQ(NmsIfIo::GetInterfaceFromDevice("hq1", sock_, peer), 0);
    EXPECT_EQ(peer.m_DefaultGatewayAddr, 0u);
    EXPECT_TRUE(peer.m_FieldMask & M_IF_ENTRY_DEFAULT_GATEWAY_ADDR);

    _mib_ipaddr_entry_t a{};
    ASSERT_EQ(NmsIfIo::GetIpAddrInfoFromDevice("hq0", 0, sock_, a), 0);
    EXPECT_EQ(a.m_FieldMask, 0x1u | 0x4 | 0x8 | 0x10 | 0x20 | 0x200);
    EXPECT_EQ(a.m_IfIndex, index_);
    EXPECT_EQ(a.m_IpAddr, Ip("10.77.0.1"));
    EXPECT_EQ(a.m_NetMask, Ip("255.255.255.0"));
    EXPECT_EQ(a.m_BroadcastAddr, Ip("10.77.0.255"));
    EXPECT_EQ(a.m_AssignedType, NmsIfIo::kAssignStatic);

    // hq1 has no address: those fields stay out.
    _mib_ipaddr_entry_t none{};
    ASSERT_EQ(NmsIfIo::GetIpAddrInfoFromDevice("hq1", 0, none), 0);
    EXPECT_EQ(none.m_FieldMask, 0x1u | 0x4 | 0x200);

    EXPECT_EQ(NmsIfIo::GetIfIndex("hq0", sock_), index_);
    EXPECT_FALSE(NmsIfIo::IsPhysicalInterface("hq0", sock_));
    unsigned nm = 0, bc = 0;
    ASSERT_EQ(NmsIfIo::RetrieveParentAddress("hq0", sock_, nm, bc), 0);
    EXPECT_EQ(nm, htonl(Ip("255.255.255.0")));
    EXPECT_EQ(bc, htonl(Ip("10.77.0.255")));

    _mib_if_stats_t s{};
    EXPECT_EQ(NmsIfIo::GetInterfaceStatsFromDevice(index_, s), 0);
    EXPECT_EQ(NmsIfIo::GetInterfaceStatsFromDevice("nosuch0", s), NmsIfIo::kFailure);
}

TEST_F(HostIfNamespace, AdminDownClearsOnlyUpAndRunning) {
    short before = Flags(sock_, "hq0");
    ASSERT_TRUE(before & IFF_UP);
    ASSERT_TRUE(before & IFF_RUNNING);
    ASSERT_TRUE(before & IFF_BROADCAST);
    ASSERT_TRUE(before & IFF_MULTICAST);

    _mib_if_entry_t down{};
    down.m_FieldMask = M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_IF_ADMIN_STATUS;
    down.m_IfIndex = static_cast<uint16_t>(index_);
    down.m_IfAdminStatus = NmsIfIo::kAdminDown;
    ASSERT_EQ(NmsIfIo::SetInterfaceToDevice(down), 0);
    EXPECT_EQ(Flags(sock_, "hq0"), static_cast<short>(before & ~(IFF_UP | IFF_RUNNING)));
    EXPECT_NE(IpOut({"link", "show", "hq0"}).find("<BROADCAST,MULTICAST> mtu 1400"),
              std::string::npos);

    // A down interface reads as administratively up and operationally disabled.
    _mib_if_entry_t e{};
    ASSERT_EQ(NmsIfIo::GetInterfaceFromDevice("hq0", sock_, e), 0);
    EXPECT_EQ(e.m_IfAdminStatus, NmsIfIo::kAdminUp);
    EXPECT_EQ(e.m_IfOperStatus, NmsIfIo::kOperDisabled);

    // Brought up again by name.
    _mib_if_entry_t up{};
    up.m_FieldMask = M_IF_ENTRY_IF_DESCR | M_IF_ENTRY_IF_ADMIN_STATUS;
    up.m_IfDescr = "hq0";
    up.m_IfAdminStatus = NmsIfIo::kAdminUp;
    ASSERT_EQ(NmsIfIo::SetInterfaceToDevice(up), 0);
    EXPECT_TRUE(Flags(sock_, "hq0") & IFF_UP);
    EXPECT_NE(IpOut({"link", "show", "hq0"}).find("<BROADCAST,MULTICAST,UP"), std::string::npos);

    _mib_if_entry_t gone = up;
    gone.m_IfDescr = "nosuch0";
    EXPECT_EQ(NmsIfIo::SetInterfaceToDevice(gone), NmsIfIo::kRequestFailed);
}

TEST_F(HostIfNamespace, AliasShowsInIpAddr) {
    _mib_ipaddr_entry_t alias{};
    alias.m_FieldMask = M_IPADDR_ENTRY_IF_INDEX | M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_ID;
    alias.m_IfIndex = static_cast<uint16_t>(index_);
    alias.m_Id = 12;
    alias.m_IpAddr = htonl(Ip("10.77.0.12"));  // this operation takes network order
    ASSERT_EQ(NmsIfIo::CreateIpToDevice(alias), 0);
    std::string addr = IpOut({"-4", "addr", "show", "dev", "hq0"});
    EXPECT_NE(addr.find("inet 10.77.0.12/24 brd 10.77.0.255 scope global secondary hq0:12"),
              std::string::npos)
        << addr;
    EXPECT_EQ(NmsIfIo::CreateIpToDevice(alias), NmsIfIo::kInvalidInput);

    _mib_ipaddr_entry_t read{};
    ASSERT_EQ(NmsIfIo::GetIpAddrInfoFromDevice(index_, 12, read), 0);
    EXPECT_EQ(read.m_Id, 12);
    EXPECT_EQ(read.m_IpAddr, Ip("10.77.0.12"));
    EXPECT_EQ(read.m_NetMask, Ip("255.255.255.0"));

    // The alias moves to another address and netmask (host order here).
    _mib_ipaddr_entry_t change{};
    change.m_FieldMask = M_IPADDR_ENTRY_IF_INDEX | M_IPADDR_ENTRY_IP_ADDR |
                         M_IPADDR_ENTRY_NET_MASK | M_IPADDR_ENTRY_BROADCAST_ADDR;
    change.m_IfIndex = static_cast<uint16_t>(index_);
    change.m_Id = 12;
    change.m_IpAddr = Ip("10.78.1.13");
    change.m_NetMask = Ip("255.255.0.0");
    change.m_BroadcastAddr = Ip("10.78.255.255");
    ASSERT_EQ(NmsIfIo::SetIpAddrInfoToDevice(change), 0);
    addr = IpOut({"-4", "addr", "show", "dev", "hq0"});
    EXPECT_NE(addr.find("inet 10.78.1.13/16 brd 10.78.255.255 scope global hq0:12"),
              std::string::npos)
        << addr;
    EXPECT_EQ(addr.find("10.77.0.12"), std::string::npos) << addr;

    // An alias name beyond 15 characters is refused before anything is asked of the host.
    ASSERT_EQ(
        RunProgram({"ip", "link", "add", "hqlongname0123", "type", "veth", "peer", "name", "hqlp"})
            .status,
        0);
    _mib_ipaddr_entry_t tooLong = alias;
    tooLong.m_IfIndex = static_cast<uint16_t>(if_nametoindex("hqlongname0123"));
    EXPECT_EQ(NmsIfIo::CreateIpToDevice(tooLong), NmsIfIo::kInvalidInput);
    change.m_IfIndex = tooLong.m_IfIndex;
    EXPECT_EQ(NmsIfIo::SetIpAddrInfoToDevice(change), NmsIfIo::kInvalidInput);
}

TEST_F(HostIfNamespace, GatewayChangeShowsInIpRoute) {
    ASSERT_EQ(NmsIfIo::SetRouteInfo(sock_, "hq0", Ip("10.77.0.253")), 0);
    EXPECT_EQ(IpOut({"route", "show", "default"}), "default via 10.77.0.253 dev hq0 \n");
    _mib_if_entry_t e{};
    ASSERT_EQ(NmsIfIo::GetRouteInfo("hq0", e), 0);
    EXPECT_EQ(e.m_DefaultGatewayAddr, Ip("10.77.0.253"));
    // The same gateway again changes nothing.
    EXPECT_EQ(NmsIfIo::SetRouteInfo(sock_, "hq0", Ip("10.77.0.253")), 0);

    // A route with a metric keeps it.
    ASSERT_EQ(RunProgram({"ip", "route", "replace", "default", "via", "10.77.0.254", "dev", "hq0",
                          "metric", "7"})
                  .status,
              0);
    ASSERT_EQ(RunProgram({"ip", "route", "del", "default", "via", "10.77.0.253"}).status, 0);
    ASSERT_EQ(NmsIfIo::SetRouteInfo(sock_, "hq0", Ip("10.77.0.252")), 0);
    EXPECT_EQ(IpOut({"route", "show", "default"}), "default via 10.77.0.252 dev hq0 metric 7 \n");

    // A gateway the interface cannot reach is refused and the old route stays.
    EXPECT_EQ(NmsIfIo::SetRouteInfo(sock_, "hq0", Ip("10.99.0.1")), NmsIfIo::kRequestFailed);
    EXPECT_EQ(IpOut({"route", "show", "default"}), "default via 10.77.0.252 dev hq0 metric 7 \n");

    EXPECT_EQ(NmsIfIo::SetRouteInfo(sock_, "hq1", Ip("10.77.0.1")), NmsIfIo::kNoSuchEntry);
}

TEST_F(HostIfNamespace, DhcpFilesUnderTheRootMakeTheAddressDhcp) {
    char tmpl[] = "/tmp/hostif-root-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    setenv("QUOR_ROOT", root.c_str(), 1);
    quor_root_reload();
    fs::create_directories(root + "/etc/dhcpc");
    std::ofstream(root + "/etc/dhcpc/dhcpcd-hq0.info")
        << "IPADDR=10.77.0.1\nNETMASK=255.255.255.0\n";

    _mib_ipaddr_entry_t a{};
    ASSERT_EQ(NmsIfIo::GetIpAddrInfoFromDevice("hq0", 0, sock_, a), 0);
    EXPECT_EQ(a.m_AssignedType, NmsIfIo::kAssignStatic);  // no DHCP client runs

    std::ofstream(root + "/etc/dhcpc/dhcpcd-hq0.pid") << getpid() << "\n";
    ASSERT_EQ(NmsIfIo::GetIpAddrInfoFromDevice("hq0", 0, sock_, a), 0);
    EXPECT_EQ(a.m_AssignedType, NmsIfIo::kAssignDhcp);
    EXPECT_TRUE(a.m_FieldMask & M_IPADDR_ENTRY_ASSIGNED_TYPE);

    // The client's lease names another address: this one is static.
    std::ofstream(root + "/etc/dhcpc/dhcpcd-hq0.info") << "IPADDR=10.77.0.9\n";
    ASSERT_EQ(NmsIfIo::GetIpAddrInfoFromDevice(index_, 0, a), 0);
    EXPECT_EQ(a.m_AssignedType, NmsIfIo::kAssignStatic);

    unsetenv("QUOR_ROOT");
    quor_root_reload();
    fs::remove_all(root);
}

}  // namespace
