// Simulated APs: each one a node of its own (node type 3, its transport node id as the
// node instance) whose management agent is mailbox 28, reached over the transport's UDP
// form (port 5000) or its Ethernet form (frame type 0x4001).  All APs of a fleet share one
// UDP socket and one packet socket: a frame names its destination node in the routing
// header, so the fleet finds the AP by it.  An AP costs one small map entry, so a fleet
// of thousands lives in one process.
#ifndef QUOR_PEERS_PEER_AP_FLEET_H
#define QUOR_PEERS_PEER_AP_FLEET_H

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "peer_words.h"

namespace Quor::Peers {

constexpr int16_t kApNodeType = 3;
constexpr int16_t kApAgentMailbox = 28;

// One transport frame as it travels in a UDP datagram: the length field, the routing
// header, the mailbox header and the payload (clear form).
struct TransportFrame {
    int16_t srcNode = 0, srcInstance = 0, dstNode = 0, dstInstance = 0;
    uint8_t flag = 0, version = 0;
    int16_t srcMailbox = 0, dstMailbox = 0;
    uint16_t protocol = 0;
    uint32_t messageId = 0;
    std::string payload;
};

// The bytes of a frame (length field first); false when the frame is not one the
// transport would take (too short, length field too large, version not 0).
std::string EncodeFrame(const TransportFrame& f);
bool DecodeFrame(const uint8_t* data, size_t length, TransportFrame& f, std::string& why);

class ApFleet {
  public:
    ~ApFleet();
    // "[ADDR:]PORT"; the transport's default port is 5000.
    std::string Listen(const std::string& where);
    // The Ethernet form on one interface.
    std::string ListenEthernet(const std::string& ifname);
    // Where messages of an AP go when it has heard from no controller yet: "ADDR[:PORT]".
    std::string SetController(const std::string& where);
    int fd() const { return fd_; }
    int ethernetFd() const { return ethFd_; }
    uint16_t port() const;

    void Add(uint16_t first, uint32_t count);
    void Remove(uint16_t first, uint32_t count);
    bool Has(uint16_t id) const { return aps_.count(id) != 0; }
    size_t size() const { return aps_.size(); }

    // Reads one datagram from the UDP or the packet socket.  A frame for one of the APs
    // sets f; others are refused with the reason in why (still consumed; why is empty
    // when nothing was waiting).
    bool Receive(bool ethernet, TransportFrame& f, std::string& why);
    // Sends payload from mailbox srcMailbox of AP id to a mailbox of another node.
    std::string Send(uint16_t id, int16_t srcMailbox, const MbxAddress& to,
                     const std::string& payload);

  private:
    // Where an AP's controller was last heard from.
    struct Peer {
        enum : uint8_t { None, Udp, Ethernet } kind = None;
        uint8_t mac[6] = {};
        int ifindex = 0;
        sockaddr_in udp{};
    };
    struct Ap {
        Peer controller;
    };
    int fd_ = -1;
    int ethFd_ = -1;
    sockaddr_in defaultController_{};
    bool haveDefault_ = false;
    std::unordered_map<uint16_t, Ap> aps_;
};

}  // namespace Quor::Peers

#endif
