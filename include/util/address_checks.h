// Whether addresses and link settings an operator gives can work: one set of checks for
// every module that takes an address, a mask and a gateway (the controller's interfaces,
// the VLANs), a peer's address (a RADIUS server, a controller an AP is sent to), a port, an
// MTU or a MAC address.  Each answers "" when the value may be taken, else why not in the
// operator's words.  Addresses are in host order.
#ifndef QUOR_UTIL_ADDRESS_CHECKS_H
#define QUOR_UTIL_ADDRESS_CHECKS_H

#include <cstdint>
#include <string>

namespace Quor {

// An address a host may have or be reached at: not 0.0.0.0, not in 127/8, not multicast
// or reserved (224/3), not the broadcast address 255.255.255.255.
std::string HostAddressRefusal(uint32_t address);
// A network mask: its ones first, then its zeros, leaving room for two hosts (/1 to /30).
std::string NetmaskRefusal(uint32_t mask);
// An address with its mask and gateway (0: none): the address a host address whose host
// part is neither all zeros (the network) nor all ones (its broadcast); the gateway a host
// address in the same subnet, neither the address itself nor the subnet's network or
// broadcast address.
std::string SubnetRefusal(uint32_t address, uint32_t mask, uint32_t gateway);
// A TCP or UDP port, 1 to 65535.
std::string PortRefusal(uint64_t port);
// An interface's MTU: from 68 (the least IPv4 must carry) to 1500 (what an Ethernet
// frame carries).
std::string MtuRefusal(uint64_t mtu);
// An interface's own MAC address: unicast (the group bit clear) and not all zeros.
std::string MacRefusal(const uint8_t mac[6]);

}  // namespace Quor

#endif
