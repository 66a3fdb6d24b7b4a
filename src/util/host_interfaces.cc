#include "util/host_interfaces.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "util/NmsCfgFileBase.h"
#include "util/quor_root.h"

namespace Quor {
namespace {

// Trace and error lines of this file, to standard error; every line passes through these
// two functions.  This library lies below the trace client (which uses it, and which the
// kernel host and the traffic-control library do not link), so the lines cannot go to
// QTrace/QError from here.
__attribute__((format(printf, 1, 2))) void IfTrace(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
}

__attribute__((format(printf, 1, 2))) void IfError(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fputc('\n', stderr);
}

const char* ErrText() {
    return strerror(errno);
}

// An interface name fits the host's 16 bytes with its terminator.
bool ValidName(const char* name) {
    return name && strnlen(name, IFNAMSIZ) < IFNAMSIZ;
}

ifreq Request(const char* name) {
    ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    memcpy(ifr.ifr_name, name, strnlen(name, IFNAMSIZ - 1));
    return ifr;
}

// An IPv4 datagram socket that is closed when it goes out of scope.
class Socket {
  public:
    Socket() : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Socket() {
        if (fd_ >= 0)
            close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

uint32_t InAddr(const sockaddr& sa) {
    sockaddr_in sin;
    memcpy(&sin, &sa, sizeof sin);
    return sin.sin_addr.s_addr;
}

void SetInAddr(sockaddr& sa, uint32_t network_order) {
    sockaddr_in sin;
    memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = network_order;
    memcpy(&sa, &sin, sizeof sin);
}

// Names found from an index are kept for the life of the process, so that a record's
// m_IfDescr can point at them after the call has returned.
const char* KeptName(const char* name) {
    static std::mutex mutex;
    static std::set<std::string>* names = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    return names->insert(name).first->c_str();
}

// The name of an alias: the interface, a colon and the alias number.  False when that
// does not fit an interface name.
bool AliasName(const char* parent, unsigned alias, char (&out)[IFNAMSIZ]) {
    int n = snprintf(out, sizeof out, "%s:%u", parent, alias);
    return n > 0 && n < IFNAMSIZ;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The value of key in a KEY=value file, read by the system's configuration-file editor
// (the first line of the key that has a value; quotes around the value are dropped).  A
// missing file is no error here: it has no value.
bool ReadKeyValue(const std::string& path, const char* key, std::string& value) {
    if (!FileExists(path))
        return false;
    NmsCfgFileBase file;
    if (file.Init(path.c_str(), false) != 0)
        return false;
    const char* v = file.GetCfgParmValue(key);
    if (!v)
        return false;
    value = v;
    return true;
}

// Splits a line of /proc/net/dev ("name: 16 counters", the last colon already a blank)
// into the name and its counters.  False unless the name and 16 counters are there.
bool ParseDevLine(const std::string& line, std::string& name, unsigned long long (&c)[16]) {
    std::istringstream in(line);
    if (!(in >> name))
        return false;
    for (auto& counter : c) {
        std::string word;
        if (!(in >> word) || word.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        errno = 0;
        counter = strtoull(word.c_str(), nullptr, 10);
        if (errno == ERANGE)
            return false;
    }
    return true;
}

// One line of /proc/net/route.
struct RouteLine {
    char iface[64];
    unsigned long dest, gateway, mask;
    int flags, refcnt, use, metric, mtu;
};

// Reads /proc/net/route; calls take(line) for each line giving at least `need` items
// until it returns true.  False when the file cannot be read.
template <typename Take>
bool ScanRoutes(int need, Take take) {
    std::ifstream in(HostProcPath("/proc/net/route"));
    if (!in)
        return false;
    std::string text;
    while (std::getline(in, text)) {
        RouteLine r{};
        int n = sscanf(text.c_str(), "%63s %lx %lx %d %d %d %d %lx %d", r.iface, &r.dest,
                       &r.gateway, &r.flags, &r.refcnt, &r.use, &r.metric, &r.mask, &r.mtu);
        if (n >= need && take(r))
            break;
    }
    return true;
}

}  // namespace

int NmsIfIo::GetInterfaceFromDevice(const char* name, int sock, _mib_if_entry_t& entry) {
    IfTrace("NmsIfIo::GetInterfaceFromDevice START");
    if (!ValidName(name)) {
        IfTrace("NmsIfIo::GetInterfaceFromDevice -> Invalid input parameter pIfName = NULL");
        return kInvalidInput;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock, SIOCGIFINDEX, &ifr) < 0) {
        IfTrace(
            "NmsIfIo::GetInterfaceFromDevice -> Unable to get ifIndex from interface %s. "
            "errno = %s",
            name, ErrText());
        return kRequestFailed;
    }
    entry.m_IfDescr = name;
    entry.m_IfIndex = static_cast<uint16_t>(ifr.ifr_ifindex);
    entry.m_FieldMask |= M_IF_ENTRY_IF_INDEX | M_IF_ENTRY_IF_DESCR;

    ifr = Request(name);
    if (ioctl(sock, SIOCGIFHWADDR, &ifr) < 0) {
        IfTrace("Unable to locate hardware address for interface %s in GetInterfaceFromDevice",
                name);
        return kRequestFailed;
    }
    memcpy(entry.m_IfPhysAddress.data, ifr.ifr_hwaddr.sa_data, sizeof entry.m_IfPhysAddress.data);
    entry.m_IfType = ifr.ifr_hwaddr.sa_family;
    entry.m_FieldMask |= M_IF_ENTRY_IF_TYPE | M_IF_ENTRY_IF_PHYS_ADDRESS;

    ifr = Request(name);
    if (ioctl(sock, SIOCGIFMTU, &ifr) == 0) {
        entry.m_IfMtu = static_cast<uint32_t>(ifr.ifr_mtu);
        entry.m_FieldMask |= M_IF_ENTRY_IF_MTU;
    } else {
        IfTrace("No MTU specified for Interface %s in GetInterfaceFromDevice", name);
    }

    entry.m_IfAdminStatus = kAdminUp;
    entry.m_IfOperStatus = kOperDisabled;
    entry.m_FieldMask |= M_IF_ENTRY_IF_ADMIN_STATUS | M_IF_ENTRY_IF_OPER_STATUS;
    ifr = Request(name);
    if (ioctl(sock, SIOCGIFFLAGS, &ifr) < 0) {
        IfTrace(
            "Unable to get oper status. SIOCGIFFLAGS failed for interface %s in "
            "GetInterfaceFromDevice",
            name);
        return kRequestFailed;
    }
    if (ifr.ifr_flags & IFF_UP)
        entry.m_IfOperStatus = kOperEnabled;

    ethtool_cmd cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.cmd = ETHTOOL_GSET;
    ifr = Request(name);
    ifr.ifr_data = reinterpret_cast<char*>(&cmd);
    if (ioctl(sock, SIOCETHTOOL, &ifr) == 0) {
        uint32_t speed = ethtool_cmd_speed(&cmd);
        entry.m_IfSpeedMbps = (speed == 10 || speed == 100 || speed == 1000) ? speed : 0;
        entry.m_IfDuplexMode = cmd.duplex == DUPLEX_HALF ? kDuplexHalf : kDuplexFull;
    } else {
        entry.m_IfSpeedMbps = 0;
        entry.m_IfDuplexMode = kDuplexFull;
    }
    entry.m_FieldMask |= M_IF_ENTRY_IF_SPEED_MBPS | M_IF_ENTRY_IF_DUPLEX_MODE;

    return GetRouteInfo(name, entry);
}

int NmsIfIo::GetInterfaceFromDevice(unsigned index, _mib_if_entry_t& entry) {
    char name[IF_NAMESIZE];
    if (!if_indextoname(index, name)) {
        IfTrace("NmsIfIo::%s -> Interface %d does not exist in ifconfig", "GetInterfaceFromDevice",
                static_cast<int>(index));
        return kInvalidInput;
    }
    Socket sock;
    if (sock.fd() < 0) {
        IfTrace("socket for interface failed. Errno = %s", ErrText());
        return kRequestFailed;
    }
    return GetInterfaceFromDevice(KeptName(name), sock.fd(), entry);
}

int NmsIfIo::GetInterfaceStatsFromDevice(const char* name, _mib_if_stats_t& stats) {
    std::ifstream in(HostProcPath("/proc/net/dev"));
    if (!in)
        return kFailure;
    std::string line;
    while (name && std::getline(in, line)) {
        size_t colon = line.rfind(':');
        if (colon != std::string::npos)
            line[colon] = ' ';
        std::string dev;
        unsigned long long c[16];
        if (!ParseDevLine(line, dev, c) || dev != name)
            continue;
        // Receive: bytes packets errs drop fifo frame compressed multicast;
        // transmit: bytes packets errs drop fifo colls carrier compressed.
        stats.m_IfInOctets = c[0];
        stats.m_IfInErrors = c[2];
        stats.m_IfInDiscards = c[3];
        stats.m_IfInNUcastPkts = c[7];
        // A driver that counts multicast apart from packets must not wrap the difference.
        stats.m_IfInUcastPkts = c[1] >= c[7] ? c[1] - c[7] : 0;
        stats.m_IfOutOctets = c[8];
        stats.m_IfOutUcastPkts = c[9];
        stats.m_IfOutErrors = c[10];
        stats.m_IfOutDiscards = c[11];
        return kOk;
    }
    IfTrace("NmsIfIo::GetInterfaceStatsFromDevice END");
    return kFailure;
}

int NmsIfIo::GetInterfaceStatsFromDevice(unsigned index, _mib_if_stats_t& stats) {
    char name[IF_NAMESIZE];
    if (!if_indextoname(index, name)) {
        IfTrace("NmsIfIo::%s -> Interface %d does not exist in ifconfig",
                "GetInterfaceStatsFromDevice", static_cast<int>(index));
        return kFailure;
    }
    return GetInterfaceStatsFromDevice(name, stats);
}

int NmsIfIo::GetIpAddrInfoFromDevice(const char* name, uint16_t alias, int sock,
                                     _mib_ipaddr_entry_t& entry) {
    IfTrace("NmsIfIo::GetIpAddrInfoFromDevice START");
    if (!ValidName(name)) {
        IfTrace("pIfName = NULL input in GetIpAddrInfoFromDevice");
        return kInvalidInput;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock, SIOCGIFINDEX, &ifr) < 0) {
        IfTrace("Unable to get ifIndex from interface %s in GetIpAddrInfoFromDevice", name);
        return kInvalidInput;
    }
    entry.m_IfIndex = static_cast<uint16_t>(ifr.ifr_ifindex);
    entry.m_Id = alias;
    entry.m_FieldMask |= M_IPADDR_ENTRY_IF_INDEX | M_IPADDR_ENTRY_ID;

    ifr = Request(name);
    if (ioctl(sock, SIOCGIFADDR, &ifr) == 0) {
        entry.m_IpAddr = ntohl(InAddr(ifr.ifr_addr));
        entry.m_FieldMask |= M_IPADDR_ENTRY_IP_ADDR;
    }
    ifr = Request(name);
    if (ioctl(sock, SIOCGIFNETMASK, &ifr) == 0) {
        entry.m_NetMask = ntohl(InAddr(ifr.ifr_netmask));
        entry.m_FieldMask |= M_IPADDR_ENTRY_NET_MASK;
    }
    ifr = Request(name);
    if (ioctl(sock, SIOCGIFBRDADDR, &ifr) == 0) {
        entry.m_BroadcastAddr = ntohl(InAddr(ifr.ifr_broadaddr));
        entry.m_FieldMask |= M_IPADDR_ENTRY_BROADCAST_ADDR;
    }
    entry.m_AssignedType = GetAssignmentType(entry, name);
    entry.m_FieldMask |= M_IPADDR_ENTRY_ASSIGNED_TYPE;
    IfTrace("NmsIfIo::GetIpAddrInfoFromDevice END");
    return kOk;
}

int NmsIfIo::GetIpAddrInfoFromDevice(const char* name, uint16_t alias, _mib_ipaddr_entry_t& entry) {
    Socket sock;
    if (sock.fd() < 0) {
        IfTrace("socket for interface failed. Errno = %s", ErrText());
        return kRequestFailed;
    }
    return GetIpAddrInfoFromDevice(name, alias, sock.fd(), entry);
}

int NmsIfIo::GetIpAddrInfoFromDevice(unsigned index, uint16_t alias, _mib_ipaddr_entry_t& entry) {
    char name[IF_NAMESIZE];
    if (!if_indextoname(index, name)) {
        IfTrace("NmsIfIo::%s -> Interface %d does not exist in ifconfig", "GetIpAddrInfoFromDevice",
                static_cast<int>(index));
        return kInvalidInput;
    }
    // An index names the interface itself; its alias is reached by the alias name.
    char alias_name[IFNAMSIZ];
    if (alias != 0) {
        if (!AliasName(name, alias, alias_name)) {
            IfTrace("NmsIfIo::%s -> Interface Name %s with id %d constructed too big",
                    "GetIpAddrInfoFromDevice", name, alias);
            return kInvalidInput;
        }
        return GetIpAddrInfoFromDevice(alias_name, alias, entry);
    }
    return GetIpAddrInfoFromDevice(name, alias, entry);
}

NmsIfIpAssignmentType_t NmsIfIo::GetAssignmentType(const _mib_ipaddr_entry_t& entry, const char* name) {
    // A name with a slash is no interface and must not lead out of the DHCP directory.
    if (!name || !*name || strchr(name, '/'))
        return kAssignStatic;
    const std::string base = QuorPath("/etc/dhcpc/dhcpcd-") + name;
    if (!FileExists(base + ".pid"))
        return kAssignStatic;
    std::string value;
    if (!ReadKeyValue(base + ".info", "IPADDR", value))
        return kAssignStatic;
    in_addr addr;
    if (inet_pton(AF_INET, value.c_str(), &addr) != 1)
        return kAssignStatic;
    return ntohl(addr.s_addr) == entry.m_IpAddr ? kAssignDhcp : kAssignStatic;
}

int NmsIfIo::SetInterfaceToDevice(const _mib_if_entry_t& entry) {
    IfTrace("NmsIfIo::SetInterfaceToDevice START");
    char name[IF_NAMESIZE] = {0};
    if (entry.m_FieldMask & M_IF_ENTRY_IF_INDEX) {
        if (!if_indextoname(entry.m_IfIndex, name)) {
            IfTrace("NmsIfIo::%s -> Interface %d does not exist in ifconfig",
                    "SetInterfaceToDevice", entry.m_IfIndex);
            return kInvalidInput;
        }
    } else if (entry.m_FieldMask & M_IF_ENTRY_IF_DESCR) {
        if (!ValidName(entry.m_IfDescr)) {
            IfTrace("NmsIfIo::%s -> Invalid input parameter pIfName = NULL",
                    "SetInterfaceToDevice");
            return kInvalidInput;
        }
        memcpy(name, entry.m_IfDescr, strnlen(entry.m_IfDescr, IFNAMSIZ - 1));
    } else {
        IfTrace(
            "NmsIfIo::SetInterfaceToDevice -> IfIndex or name not specified, unable to "
            "locate ifconfig");
        return kInvalidInput;
    }
    Socket sock;
    if (sock.fd() < 0) {
        IfTrace("socket for interface failed. Errno = %s", ErrText());
        return kRequestFailed;
    }
    IfTrace("Set interface %s in WncInterfaceMgr::SetInterfaceToDevice", name);
    if (entry.m_FieldMask & M_IF_ENTRY_IF_ADMIN_STATUS) {
        IfTrace("Set Admin Status %d in WncInterfaceMgr::%s", entry.m_IfAdminStatus,
                "SetInterfaceToDevice");
        ifreq ifr = Request(name);
        if (ioctl(sock.fd(), SIOCGIFFLAGS, &ifr) < 0) {
            IfTrace("WncIfIo::%s -> Failed to get SIOCGIFFLAGS. Error = %s", "SetInterfaceToDevice",
                    ErrText());
            return kRequestFailed;
        }
        if (entry.m_IfAdminStatus == kAdminDown) {
            ifr.ifr_flags &= ~(IFF_UP | IFF_RUNNING);
        } else {
            ifr.ifr_flags |= IFF_UP;
        }
        if (ioctl(sock.fd(), SIOCSIFFLAGS, &ifr) < 0) {
            IfTrace("WncIfIo::%s -> Failed to set SIOCSIFFLAGS. Error = %s", "SetInterfaceToDevice",
                    ErrText());
            return kRequestFailed;
        }
    }
    return kOk;
}

namespace {

// Sets one address of an interface (address, netmask or broadcast), network order.
bool SetAddress(int sock, unsigned long request, const char* name, uint32_t network_order) {
    ifreq ifr = Request(name);
    SetInAddr(ifr.ifr_addr, network_order);
    return ioctl(sock, request, &ifr) == 0;
}

// Address, netmask and broadcast (each when its bit is set), then the broadcast flag.
// The values are in network order.  Traces the failure and gives its code.
int ApplyAddresses(int sock, const char* name, const char* op, uint64_t mask, uint32_t addr,
                   uint32_t netmask, uint32_t broadcast, const char* flag_failure) {
    if ((mask & M_IPADDR_ENTRY_IP_ADDR) && !SetAddress(sock, SIOCSIFADDR, name, addr)) {
        IfTrace("NmsIfIo:%s -> Set IPAddress failed SIOCSIFADDR: %s", op, ErrText());
        return NmsIfIo::kRequestFailed;
    }
    if (mask & M_IPADDR_ENTRY_NET_MASK) {
        IfTrace("Set NetMask = %d in NmsIfIo::%s", static_cast<int>(netmask), op);
        if (!SetAddress(sock, SIOCSIFNETMASK, name, netmask)) {
            IfTrace("NmsIfIo::%s -> Failed to set NetMask %d with SIOCSIFNETMASK. Error = %s", op,
                    static_cast<int>(netmask), ErrText());
            return NmsIfIo::kRequestFailed;
        }
    }
    if (mask & M_IPADDR_ENTRY_BROADCAST_ADDR) {
        IfTrace("Set Broadcast address %d in NmsIfIo::%s", static_cast<int>(broadcast), op);
        if (!SetAddress(sock, SIOCSIFBRDADDR, name, broadcast)) {
            IfTrace(
                "NmsIfIo::%s -> Failed to set Broadcast address %d with SIOCSIFNETMASK. "
                "Error = %s",
                op, static_cast<int>(broadcast), ErrText());
            return NmsIfIo::kRequestFailed;
        }
        int rc = NmsIfIo::SetBroadcastFlag(name, sock, true);
        if (rc != NmsIfIo::kOk) {
            IfTrace(flag_failure, op);
            return rc;
        }
    }
    return NmsIfIo::kOk;
}

}  // namespace

int NmsIfIo::SetIpAddrInfoToDevice(const _mib_ipaddr_entry_t& entry) {
    static const char* const kOp = "SetIpAddrInfoToDevice";
    char parent[IF_NAMESIZE];
    if (!(entry.m_FieldMask & M_IPADDR_ENTRY_IF_INDEX)) {
        IfTrace("NmsIfIo::%s -> IfIndex or name not specified, unable to locate ifconfig", kOp);
        return kInvalidInput;
    }
    if (!if_indextoname(entry.m_IfIndex, parent)) {
        IfTrace("NmsIfIo::%s -> Interface %d does not exist in ifconfig", kOp, entry.m_IfIndex);
        return kInvalidInput;
    }
    char name[IFNAMSIZ];
    if (entry.m_Id != 0) {
        if (!AliasName(parent, entry.m_Id, name)) {
            IfTrace("NmsIfIo::%s -> Interface Name %s with id %d constructed too big", kOp, parent,
                    entry.m_Id);
            return kInvalidInput;
        }
    } else {
        memcpy(name, parent, sizeof name);
    }
    IfTrace("Set IpAddr for %s in NmsIfIo::%s", name, kOp);
    Socket sock;
    if (sock.fd() < 0) {
        IfTrace("socket for interface failed. Errno = %s", ErrText());
        return kRequestFailed;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock.fd(), SIOCGIFFLAGS, &ifr) < 0) {
        IfTrace("NmsIfIo::%s -> Failed to get SIOCGIFFLAGS. Error = %s", kOp, ErrText());
        return kRequestFailed;
    }
    if (entry.m_FieldMask & M_IPADDR_ENTRY_IP_ADDR) {
        IfTrace("Set IPADDR = %d in NmsIfIo::%s", static_cast<int>(entry.m_IpAddr), kOp);
    }
    int rc = ApplyAddresses(sock.fd(), name, kOp, entry.m_FieldMask, htonl(entry.m_IpAddr),
                            htonl(entry.m_NetMask), htonl(entry.m_BroadcastAddr),
                            "NmsIfIo::%s -> Failed to set broadcast flags");
    return rc == kOk ? kOk : kRequestFailed;
}

int NmsIfIo::CreateIpToDevice(const _mib_ipaddr_entry_t& entry) {
    static const char* const kOp = "CreateIpToDevice";
    if (!(entry.m_FieldMask & M_IPADDR_ENTRY_IF_INDEX)) {
        IfTrace("NmsIfIo::%s -> IfIndex or name not specified, unable to locate ifconfig", kOp);
        return kInvalidInput;
    }
    if (!(entry.m_FieldMask & M_IPADDR_ENTRY_IP_ADDR)) {
        IfTrace("NmsIfIo::%s -> IP Address not specified. Unable to create", kOp);
        return kInvalidInput;
    }
    if (entry.m_Id == 0) {
        IfTrace("NmsIfIo::%s -> Alias number not specified. Unable to create", kOp);
        return kInvalidInput;
    }
    char parent[IF_NAMESIZE];
    if (!if_indextoname(entry.m_IfIndex, parent)) {
        IfTrace("NmsIfIo::%s -> Interface %d does not exist in ifconfig", kOp, entry.m_IfIndex);
        return kInvalidInput;
    }
    char name[IFNAMSIZ];
    if (!AliasName(parent, entry.m_Id, name)) {
        IfTrace("NmsIfIo::%s -> Interface Name %s with id %d constructed too big", kOp, parent,
                entry.m_Id);
        return kInvalidInput;
    }
    Socket sock;
    if (sock.fd() < 0) {
        IfTrace("socket for interface failed. Errno = %s", ErrText());
        return kRequestFailed;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock.fd(), SIOCGIFADDR, &ifr) == 0) {
        IfTrace(
            "NmsIfIo::%s -> Entry %d has already exist. Failed to create an Ip Address on an "
            "existing entry",
            kOp, entry.m_Id);
        return kInvalidInput;
    }
    // Without a netmask or broadcast address of its own the alias takes the interface's.
    uint32_t netmask = entry.m_NetMask;
    uint32_t broadcast = entry.m_BroadcastAddr;
    if (!(entry.m_FieldMask & (M_IPADDR_ENTRY_NET_MASK | M_IPADDR_ENTRY_BROADCAST_ADDR))) {
        unsigned nm = 0, bc = 0;
        int rc = RetrieveParentAddress(parent, sock.fd(), nm, bc);
        if (rc != kOk) {
            IfTrace("NmsIfIo::%s -> Enable to locate parent ip address info for interface %d", kOp,
                    entry.m_IfIndex);
            return rc;
        }
        netmask = nm;
        broadcast = bc;
    }
    IfTrace("Create IPADDR = %d in NmsIfIo::%s", static_cast<int>(entry.m_IpAddr), kOp);
    // The caller gives this record's addresses in network order already.
    int rc = ApplyAddresses(
        sock.fd(), name, kOp,
        M_IPADDR_ENTRY_IP_ADDR | M_IPADDR_ENTRY_NET_MASK | M_IPADDR_ENTRY_BROADCAST_ADDR,
        entry.m_IpAddr, netmask, broadcast, "NmsIfIo::%s -> Failed to set broadcast flag ");
    return rc == kOk ? kOk : kRequestFailed;
}

int NmsIfIo::SetBroadcastFlag(const char* name, int sock, bool on) {
    IfTrace("%s START", "SetBroadcastFlag");
    if (!ValidName(name) || sock < 1) {
        IfTrace("NmsIfIo::%s -> Invalid input parameters", "SetBroadcastFlag");
        return kInvalidInput;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock, SIOCGIFFLAGS, &ifr) < 0) {
        IfTrace("NmsIfIo::%s -> Failed to get flags with SIOCGIFFLAGS. Error = %s",
                "SetBroadcastFlag", ErrText());
        return kRequestFailed;
    }
    if (on) {
        ifr.ifr_flags |= IFF_BROADCAST;
    } else {
        ifr.ifr_flags &= ~IFF_BROADCAST;
    }
    if (ioctl(sock, SIOCSIFFLAGS, &ifr) < 0) {
        IfTrace("NmsIfIo::%s -> Failed to set SIOCSIFFLAGS. Error = %s", "SetBroadcastFlag",
                ErrText());
        return kRequestFailed;
    }
    return kOk;
}

int NmsIfIo::RetrieveParentAddress(const char* name, int sock, unsigned& netmask,
                                   unsigned& broadcast) {
    IfTrace("%s START", "RetrieveParentAddress");
    if (!ValidName(name) || sock < 1) {
        IfTrace("NmsIfIo::%s -> Invalid input parameters", "RetrieveParentAddress");
        return kInvalidInput;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock, SIOCGIFNETMASK, &ifr) < 0) {
        IfTrace("NmsIfIo::%s -> Failed to get netmask with SIOCGIFNETMASK. Error = %s",
                "RetrieveParentAddress", ErrText());
        return kRequestFailed;
    }
    netmask = InAddr(ifr.ifr_netmask);
    ifr = Request(name);
    if (ioctl(sock, SIOCGIFBRDADDR, &ifr) < 0) {
        IfTrace("NmsIfIo::%s -> Failed to get broadcast with SIOCGIFBRDADDR. Error = %s",
                "RetrieveParentAddress", ErrText());
        return kRequestFailed;
    }
    broadcast = InAddr(ifr.ifr_broadaddr);
    return kOk;
}

int NmsIfIo::GetRouteInfo(const char* name, _mib_if_entry_t& entry) {
    if (!name)
        return kInvalidInput;
    uint32_t gateway = 0;
    bool readable = ScanRoutes(4, [&](const RouteLine& r) {
        if (strcmp(r.iface, name) != 0 || r.dest != 0 || !(r.flags & RTF_GATEWAY))
            return false;
        gateway = ntohl(static_cast<uint32_t>(r.gateway));
        return true;
    });
    if (!readable)
        return kRequestFailed;
    entry.m_DefaultGatewayAddr = gateway;
    entry.m_FieldMask |= M_IF_ENTRY_DEFAULT_GATEWAY_ADDR;
    return kOk;
}

int NmsIfIo::RetrieveRouteEntryFromKernel(struct rtentry& route, const char* name) {
    if (!name)
        return kInvalidInput;
    bool found = false;
    bool readable = ScanRoutes(9, [&](const RouteLine& r) {
        if (strcmp(r.iface, name) != 0 || r.dest != 0)
            return false;
        memset(&route, 0, sizeof route);
        SetInAddr(route.rt_dst, static_cast<uint32_t>(r.dest));
        SetInAddr(route.rt_gateway, static_cast<uint32_t>(r.gateway));
        SetInAddr(route.rt_genmask, static_cast<uint32_t>(r.mask));
        route.rt_flags = static_cast<unsigned short>(r.flags);
        // The route table lists the kernel's priority; a route request counts metrics from
        // 1 (0 asks for the default), so the same route is named by priority + 1.
        route.rt_metric = static_cast<short>(r.metric + 1);
        found = true;
        return true;
    });
    if (!readable)
        return kRequestFailed;
    return found ? kOk : kNoSuchEntry;
}

int NmsIfIo::SetRouteInfo(int sock, const char* name, unsigned gateway) {
    static const char* const kOp = "SetRouteInfo";
    if (!ValidName(name) || gateway == 0)
        return kInvalidInput;
    struct rtentry old_route;
    int rc = RetrieveRouteEntryFromKernel(old_route, name);
    if (rc != kOk)
        return rc;
    if (InAddr(old_route.rt_gateway) == htonl(gateway))
        return kOk;

    // Both requests name the interface, so the new route stays on it.
    char dev[IFNAMSIZ] = {0};
    memcpy(dev, name, strnlen(name, IFNAMSIZ - 1));
    old_route.rt_dev = dev;
    if (ioctl(sock, SIOCDELRT, &old_route) < 0) {
        IfTrace("NmsIfIo::%s -> Failed to remove route entry with SIOCDELRT. Error = %s", kOp,
                ErrText());
        return kRequestFailed;
    }
    struct rtentry new_route = old_route;
    new_route.rt_flags = RTF_UP | RTF_GATEWAY;
    SetInAddr(new_route.rt_gateway, htonl(gateway));
    if (ioctl(sock, SIOCADDRT, &new_route) < 0) {
        IfTrace("NmsIfIo::%s -> Failed to re-add route entry with SIOCADDRT. Error = %s", kOp,
                ErrText());
        ioctl(sock, SIOCADDRT, &old_route);
        return kRequestFailed;
    }
    return kOk;
}

bool NmsIfIo::IsPhysicalInterface(const char* name, int sock) {
    static const char* const kOp = "IsPhysicalInterface";
    if (!ValidName(name)) {
        IfTrace("NmsIfIo::%s -> Invalid input parameter pIfName = NULL", kOp);
        return false;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock, SIOCGIFMAP, &ifr) < 0) {
        IfTrace("NmsIfIo::%s -> Unable to get SIOCGIFMAP from interface %s. errno = %s", kOp, name,
                ErrText());
        return false;
    }
    bool physical = ifr.ifr_map.irq != 0;
    IfTrace("NmsIfIo::%s -> Interface %s is a physical interface = %d", kOp, name, physical);
    return physical;
}

unsigned NmsIfIo::GetIfIndex(const char* name, int sock) {
    if (!ValidName(name)) {
        IfTrace("NmsIfIo::%s -> Invalid input parameter pIfName = NULL", "GetIfIndex");
        return 0;
    }
    ifreq ifr = Request(name);
    if (ioctl(sock, SIOCGIFINDEX, &ifr) < 0) {
        IfTrace("NmsIfIo::%s -> Unable to get ifIndex from interface %s. errno = %s", "GetIfIndex",
                name, ErrText());
        return 0;
    }
    return static_cast<unsigned>(ifr.ifr_ifindex);
}

unsigned NmsIfIo::GetIfIndex(const char* name) {
    Socket sock;
    if (sock.fd() < 0) {
        IfError("socket for interface failed. Errno = %s", ErrText());
        return static_cast<unsigned>(kRequestFailed);
    }
    return GetIfIndex(name, sock.fd());
}

bool NmsIfIo::IsTcpPortInUse(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        IfTrace("socket for checking port number %d failed. Errno = %s", port, ErrText());
        return false;
    }
    sockaddr_in sin;
    memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_ANY);
    sin.sin_port = htons(port);
    bool in_use =
        bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) < 0 && errno == EADDRINUSE;
    close(fd);
    return in_use;
}

}  // namespace Quor
