// Simulated APs over the transport's UDP form.
#include "peer_ap_fleet.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Quor::Peers {

namespace {

constexpr size_t kRoutingHeader = 10;
constexpr size_t kMailboxHeader = 10;
constexpr uint16_t kDefaultPort = 5000;
constexpr uint16_t kEtherType = 0x4001;

void Put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xff);
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

bool ParseHostPort(const std::string& text, bool portRequired, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(kDefaultPort);
    std::string host = text, port;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    } else if (portRequired || text.find('.') == std::string::npos) {
        host.clear();
        port = text;
    }
    if (!port.empty()) {
        long long v;
        if (!ParseInt(port, 0, 65535, v)) {
            return false;
        }
        out.sin_port = htons(static_cast<uint16_t>(v));
    }
    if (host.empty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

}  // namespace

std::string EncodeFrame(const TransportFrame& f) {
    std::string s;
    Put16(s, static_cast<uint16_t>(kRoutingHeader + kMailboxHeader + f.payload.size()));
    Put16(s, static_cast<uint16_t>(f.srcNode));
    Put16(s, static_cast<uint16_t>(f.srcInstance));
    Put16(s, static_cast<uint16_t>(f.dstNode));
    Put16(s, static_cast<uint16_t>(f.dstInstance));
    s += static_cast<char>(f.flag);
    s += static_cast<char>(f.version);
    Put16(s, static_cast<uint16_t>(f.srcMailbox));
    Put16(s, static_cast<uint16_t>(f.dstMailbox));
    Put16(s, f.protocol);
    Put16(s, static_cast<uint16_t>(f.messageId >> 16));
    Put16(s, static_cast<uint16_t>(f.messageId & 0xffff));
    return s + f.payload;
}

bool DecodeFrame(const uint8_t* p, size_t n, TransportFrame& f, std::string& why) {
    if (n < 2) {
        why = "no length field";
        return false;
    }
    size_t len = Get16(p);
    if (len + 2 > n) {
        why = "length field larger than the datagram";
        return false;
    }
    if (len < kRoutingHeader) {
        why = "no complete routing header";
        return false;
    }
    p += 2;
    f.srcNode = static_cast<int16_t>(Get16(p));
    f.srcInstance = static_cast<int16_t>(Get16(p + 2));
    f.dstNode = static_cast<int16_t>(Get16(p + 4));
    f.dstInstance = static_cast<int16_t>(Get16(p + 6));
    f.flag = p[8];
    f.version = p[9];
    if (f.version != 0) {
        why = "routing header version " + std::to_string(f.version);
        return false;
    }
    if (f.flag == 2) {
        why = "encrypted frame (no session keys in the fleet)";
        return false;
    }
    if (len < kRoutingHeader + kMailboxHeader) {
        why = "no complete mailbox header";
        return false;
    }
    const uint8_t* m = p + kRoutingHeader;
    f.srcMailbox = static_cast<int16_t>(Get16(m));
    f.dstMailbox = static_cast<int16_t>(Get16(m + 2));
    f.protocol = Get16(m + 4);
    f.messageId = static_cast<uint32_t>(Get16(m + 6)) << 16 | Get16(m + 8);
    f.payload.assign(reinterpret_cast<const char*>(m + kMailboxHeader),
                     len - kRoutingHeader - kMailboxHeader);
    return true;
}

ApFleet::~ApFleet() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (ethFd_ >= 0) {
        close(ethFd_);
    }
}

std::string ApFleet::ListenEthernet(const std::string& ifname) {
    unsigned index = if_nametoindex(ifname.c_str());
    if (index == 0) {
        return "no interface " + ifname;
    }
    int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(kEtherType));
    if (fd < 0) {
        return std::string("packet socket: ") + std::strerror(errno);
    }
    sockaddr_ll a{};
    a.sll_family = AF_PACKET;
    a.sll_protocol = htons(kEtherType);
    a.sll_ifindex = static_cast<int>(index);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::string err = "bind " + ifname + ": " + std::strerror(errno);
        close(fd);
        return err;
    }
    if (ethFd_ >= 0) {
        close(ethFd_);
    }
    ethFd_ = fd;
    return "";
}

std::string ApFleet::Listen(const std::string& where) {
    sockaddr_in a;
    if (!ParseHostPort(where, true, a)) {
        return "bad address " + where + " ([ADDR:]PORT)";
    }
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::string("socket: ") + std::strerror(errno);
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::string err = std::string("bind ") + where + ": " + std::strerror(errno);
        close(fd);
        return err;
    }
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
    return "";
}

std::string ApFleet::SetController(const std::string& where) {
    sockaddr_in a;
    if (!ParseHostPort(where, false, a) || a.sin_addr.s_addr == htonl(INADDR_ANY)) {
        return "bad address " + where + " (ADDR[:PORT])";
    }
    defaultController_ = a;
    haveDefault_ = true;
    return "";
}

uint16_t ApFleet::port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return 0;
    }
    return ntohs(a.sin_port);
}

void ApFleet::Add(uint16_t first, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        aps_.try_emplace(static_cast<uint16_t>(first + i));
    }
}

void ApFleet::Remove(uint16_t first, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        aps_.erase(static_cast<uint16_t>(first + i));
    }
}

bool ApFleet::Receive(bool ethernet, TransportFrame& f, std::string& why) {
    uint8_t buf[2048];
    sockaddr_storage from{};
    socklen_t flen = sizeof from;
    ssize_t n = recvfrom(ethernet ? ethFd_ : fd_, buf, sizeof buf, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &flen);
    if (n < 0) {
        why = errno == EAGAIN ? "" : std::string("recvfrom: ") + std::strerror(errno);
        return false;
    }
    if (ethernet && reinterpret_cast<sockaddr_ll*>(&from)->sll_pkttype == PACKET_OUTGOING) {
        why = "";
        return false;
    }
    if (!DecodeFrame(buf, static_cast<size_t>(n), f, why)) {
        return false;
    }
    auto it =
        f.dstNode == kApNodeType ? aps_.find(static_cast<uint16_t>(f.dstInstance)) : aps_.end();
    if (it == aps_.end()) {
        why = "no simulated AP " + std::to_string(f.dstNode) + ":" + std::to_string(f.dstInstance);
        return false;
    }
    Peer& p = it->second.controller;
    if (ethernet) {
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(&from);
        p.kind = Peer::Ethernet;
        std::memcpy(p.mac, ll->sll_addr, sizeof p.mac);
        p.ifindex = ll->sll_ifindex;
    } else {
        p.kind = Peer::Udp;
        std::memcpy(&p.udp, &from, sizeof p.udp);
    }
    return true;
}

std::string ApFleet::Send(uint16_t id, int16_t srcMailbox, const MbxAddress& to,
                          const std::string& payload) {
    auto it = aps_.find(id);
    if (it == aps_.end()) {
        return "no simulated AP " + std::to_string(id);
    }
    Peer p = it->second.controller;
    if (p.kind == Peer::None && haveDefault_) {
        p.kind = Peer::Udp;
        p.udp = defaultController_;
    }
    if (p.kind == Peer::None) {
        return "AP " + std::to_string(id) + " knows no controller (ap controller ADDR)";
    }
    int fd = p.kind == Peer::Udp ? fd_ : ethFd_;
    if (fd < 0) {
        return "the fleet has no transport socket (ap listen or ap ether)";
    }
    TransportFrame f;
    f.srcNode = kApNodeType;
    f.srcInstance = static_cast<int16_t>(id);
    f.dstNode = to.node;
    f.dstInstance = to.instance;
    f.srcMailbox = srcMailbox;
    f.dstMailbox = to.mailbox;
    f.payload = payload;
    std::string bytes = EncodeFrame(f);
    ssize_t sent;
    if (p.kind == Peer::Udp) {
        sent = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.udp),
                      sizeof p.udp);
    } else {
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_protocol = htons(kEtherType);
        to.sll_ifindex = p.ifindex;
        to.sll_halen = 6;
        std::memcpy(to.sll_addr, p.mac, 6);
        sent = sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to);
    }
    if (sent < 0) {
        return std::string("sendto: ") + std::strerror(errno);
    }
    return "";
}

}  // namespace Quor::Peers
