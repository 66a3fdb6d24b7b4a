// The checks of addresses, masks, gateways, ports, MTUs and MAC addresses an operator gives.
#include "util/address_checks.h"

#include <arpa/inet.h>

namespace Quor {

namespace {

std::string Dotted(uint32_t address) {
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

std::string HostAddressRefusal(uint32_t a) {
    if (a == 0)
        return "0.0.0.0 is no host's address";
    if (a == 0xffffffffu)
        return "255.255.255.255 is the broadcast address";
    if ((a >> 24) == 127)
        return Dotted(a) + " is a loopback address";
    if ((a >> 29) == 7)
        return Dotted(a) + " is a multicast or reserved address";
    return "";
}

std::string NetmaskRefusal(uint32_t mask) {
    uint32_t hosts = ~mask;
    // Contiguous: the host part is a run of low ones (hosts + 1 a power of two).
    if ((hosts & (hosts + 1)) != 0)
        return "netmask " + Dotted(mask) + " is not contiguous";
    if (mask == 0 || hosts < 3)
        return "netmask " + Dotted(mask) + " leaves no room for hosts (expected /1 to /30)";
    return "";
}

std::string SubnetRefusal(uint32_t address, uint32_t mask, uint32_t gateway) {
    std::string why = NetmaskRefusal(mask);
    if (why.empty())
        why = HostAddressRefusal(address);
    if (!why.empty())
        return why;
    uint32_t hosts = ~mask;
    if ((address & hosts) == 0)
        return Dotted(address) + " is the network address of its subnet";
    if ((address & hosts) == hosts)
        return Dotted(address) + " is the broadcast address of its subnet";
    if (gateway == 0)
        return "";
    if ((gateway & mask) != (address & mask))
        return "gateway " + Dotted(gateway) + " is not in the subnet of " + Dotted(address) + "/" +
               Dotted(mask);
    if (gateway == address)
        return "gateway " + Dotted(gateway) + " is the address itself";
    if ((gateway & hosts) == 0)
        return "gateway " + Dotted(gateway) + " is the network address of its subnet";
    if ((gateway & hosts) == hosts)
        return "gateway " + Dotted(gateway) + " is the broadcast address of its subnet";
    return "";
}

std::string PortRefusal(uint64_t port) {
    if (port < 1 || port > 65535)
        return "port " + std::to_string(port) + " is not within 1 to 65535";
    return "";
}

std::string MtuRefusal(uint64_t mtu) {
    if (mtu < 68 || mtu > 1500)
        return "MTU " + std::to_string(mtu) + " is not within 68 to 1500";
    return "";
}

std::string MacRefusal(const uint8_t mac[6]) {
    bool zero = true;
    for (int i = 0; i < 6; i++)
        zero = zero && mac[i] == 0;
    if (zero)
        return "MAC address 00:00:00:00:00:00 is no interface's address";
    if ((mac[0] & 1) != 0)
        return "a group MAC address is no interface's address";
    return "";
}

}  // namespace Quor
