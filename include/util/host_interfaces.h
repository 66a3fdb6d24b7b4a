/*
 * Access to the controller's own network interfaces on the host.
 *
 * NmsIfIo fills the management records of an interface, an IP address and interface
 * counters from the host's network requests (ioctl on an IPv4 datagram socket) and the
 * host files /proc/net/dev and /proc/net/route, applies administrative state and
 * addresses to the host, and reads and replaces the gateway of an interface's default
 * route.  Each operation that fills a record sets the mask bits of the fields it filled
 * (the statistics reader leaves the mask to its caller).
 *
 * Addresses in the records are IPv4 addresses in host order (10.0.0.1 is 0x0A000001);
 * the exceptions are RetrieveParentAddress, which gives network order, and
 * CreateIpToDevice, which takes the record's addresses in network order.
 *
 * Interface names are at most 15 characters; an alias interface is named by the
 * interface, a colon and the alias number ("eth0:12").  The operations keep no state
 * and may run on any thread.
 */
#ifndef QUOR_UTIL_HOST_INTERFACES_H
#define QUOR_UTIL_HOST_INTERFACES_H

#include <net/route.h>
#include <stdint.h>

#include "nms/nms_if_entry_mib.h"
#include "nms/nms_if_stats_mib.h"
#include "nms/nms_ipaddr_entry_mib.h"

namespace Quor {

class NmsIfIo {
  public:
    // Result codes.
    static constexpr int kOk = 0;
    static constexpr int kInvalidInput = -720889;   // 0xFFF50007
    static constexpr int kRequestFailed = -720892;  // 0xFFF50004
    static constexpr int kNoSuchEntry = -720888;    // 0xFFF50008
    static constexpr int kFailure = -131071;        // 0xFFFE0001

    // Values of the record enumerations these operations fill.
    static constexpr NmsDuplexModeType_t kDuplexFull = NMS_DUPLEX_FULL;
    static constexpr NmsDuplexModeType_t kDuplexHalf = NMS_DUPLEX_HALF;
    static constexpr NmsIfAdministrativeState_t kAdminDown = ADMIN_STATE_DOWN;
    static constexpr NmsIfAdministrativeState_t kAdminUp = ADMIN_STATE_UP;
    static constexpr NmsOperationalState_t kOperEnabled = OPERATIONAL_STATE_ENABLED;
    static constexpr NmsOperationalState_t kOperDisabled = OPERATIONAL_STATE_DISABLED;
    static constexpr NmsIfIpAssignmentType_t kAssignStatic = IF_IP_ASSIGNMENT_STATIC;
    static constexpr NmsIfIpAssignmentType_t kAssignDhcp = IF_IP_ASSIGNMENT_DHCP;

    // Index, name, hardware type and address, MTU, states, speed, duplex and default
    // gateway of the named interface.  m_IfDescr points at the name given.
    static int GetInterfaceFromDevice(const char* name, int sock, _mib_if_entry_t& entry);
    // The same by host index; m_IfDescr then points at a copy of the name that lives as
    // long as the process.
    static int GetInterfaceFromDevice(unsigned index, _mib_if_entry_t& entry);

    // Counters of the interface from /proc/net/dev (64-bit); the mask is left alone.
    static int GetInterfaceStatsFromDevice(const char* name, _mib_if_stats_t& stats);
    static int GetInterfaceStatsFromDevice(unsigned index, _mib_if_stats_t& stats);

    // Index, alias number, address, netmask, broadcast and assignment type of the named
    // interface (alias number 0) or of one of its aliases, read from the name given.
    static int GetIpAddrInfoFromDevice(const char* name, uint16_t alias, int sock,
                                       _mib_ipaddr_entry_t& entry);
    static int GetIpAddrInfoFromDevice(const char* name, uint16_t alias,
                                       _mib_ipaddr_entry_t& entry);
    static int GetIpAddrInfoFromDevice(unsigned index, uint16_t alias, _mib_ipaddr_entry_t& entry);

    // IF_IP_ASSIGNMENT_DHCP when the DHCP client runs for the interface (its pid file
    // /etc/dhcpc/dhcpcd-<name>.pid exists) and its info file gives the record's address
    // as IPADDR; IF_IP_ASSIGNMENT_STATIC otherwise.
    static NmsIfIpAssignmentType_t GetAssignmentType(const _mib_ipaddr_entry_t& entry, const char* name);

    // Applies the administrative state (m_IfAdminStatus, bit 0x400) of the interface
    // named by m_IfIndex (bit 0x10) or m_IfDescr (bit 0x20).
    static int SetInterfaceToDevice(const _mib_if_entry_t& entry);
    // Applies address, netmask and broadcast (bits 0x8, 0x10, 0x20) to the interface of
    // m_IfIndex, or to its alias m_Id when that is not 0.
    static int SetIpAddrInfoToDevice(const _mib_ipaddr_entry_t& entry);
    // Creates alias m_Id of the interface of m_IfIndex with the record's address (and
    // netmask and broadcast, else those of the interface), all in network order.
    static int CreateIpToDevice(const _mib_ipaddr_entry_t& entry);

    static int SetBroadcastFlag(const char* name, int sock, bool on);
    // Netmask and broadcast address of the interface, in network order.
    static int RetrieveParentAddress(const char* name, int sock, unsigned& netmask,
                                     unsigned& broadcast);

    // m_DefaultGatewayAddr from the interface's default route (0 without one).
    static int GetRouteInfo(const char* name, _mib_if_entry_t& entry);
    // The interface's default route as a route request.
    static int RetrieveRouteEntryFromKernel(struct rtentry& route, const char* name);
    // Replaces the gateway (host order) of the interface's default route.
    static int SetRouteInfo(int sock, const char* name, unsigned gateway);

    // True when the interface has a hardware interrupt line.
    static bool IsPhysicalInterface(const char* name, int sock);
    // Host index of the interface; 0 when there is none.  The form without a socket gives
    // kRequestFailed when it cannot open one.
    static unsigned GetIfIndex(const char* name, int sock);
    static unsigned GetIfIndex(const char* name);

    // True when a TCP socket cannot be bound to the port on any address.
    static bool IsTcpPortInUse(uint16_t port);
};

}  // namespace Quor

#endif
