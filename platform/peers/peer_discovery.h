// The discovery service as peerd plays it: the node reports it has sent, which it sends
// again when the agent asks (the agent's start-up handshake to mailbox 38, the audit's
// update request to mailbox 33), and the APs it watches: an AP that stops answering is
// reported lost (DELETE), and reported again (ADD) when it answers again.
#ifndef QUOR_PEERS_PEER_DISCOVERY_H
#define QUOR_PEERS_PEER_DISCOVERY_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "peer_words.h"

namespace Quor::Peers {

enum DiscoveryKind : uint16_t {
    kDiscoveryAdd = 1,
    kDiscoveryDelete = 2,
    kDiscoveryModify = 3,
    kDiscoverySync = 4
};

// The mailboxes the agent asks discovery on, and the node type of the controller itself.
constexpr int16_t kDiscoveryMailbox = 33;
constexpr int16_t kDiscoveryControlMailbox = 38;
constexpr uint16_t kControllerNodeType = 1;

struct DiscoveryReport {
    uint16_t type = 0;
    uint16_t id = 0;
    uint16_t bound = 0;
    int16_t from = kDiscoveryMailbox;
    MbxAddress to{0, 0, 29};
    std::string kv;  // KEY=VALUE lines, each ending in a newline
    // The watch of an AP: probes sent since its last answer; lost once reported so.
    int unanswered = 0;
    bool lost = false;
};

// The payload of a discovery update: kind, node type, node id, 2 unused bytes, bound
// controller, 4 unused bytes (16-bit fields big-endian), then the key-value list ended by
// a NUL byte.
std::string DiscoveryPayload(uint16_t kind, const DiscoveryReport& r);

// One message to send: from a mailbox of this node to an address.
struct DiscoverySend {
    int16_t from;
    MbxAddress to;
    std::string bytes;
};

class DiscoveryRole {
  public:
    // Keeps the report of a node that was reported (ADD, MODIFY or SYNC), or forgets it
    // (DELETE), by node type and id.
    void Keep(uint16_t kind, const DiscoveryReport& r);

    // "discovery role [watch PERIOD_MS] [misses N]": answer the agent's requests from now
    // on; with watch, probe every reported AP each PERIOD_MS and report it lost after N
    // probes without an answer (3 unless given).
    std::string Configure(const std::vector<std::string>& words);
    bool on() const { return on_; }

    // What the agent's message at mailbox `at` asks for, as messages to send: every report
    // but those of lost APs, as ADD (the start-up handshake at 38: the controller first,
    // as it was reported) or as SYNC (the update request at 33: the controller last,
    // which ends the re-synchronisation). Empty for any other message.
    std::vector<DiscoverySend> Answer(int16_t at, uint32_t classType, uint32_t opType) const;

    // A message from an AP's management agent at a mailbox of the role: true when it
    // answers a probe (the AP is there); sends its report again when it was lost.
    bool Heard(const MbxAddress& from, std::vector<DiscoverySend>& out);

    // When the next probes are due (steady clock), or max() without a watch.
    std::chrono::steady_clock::time_point NextWatch() const;
    // When due: the probes, and the DELETE of each AP that has not answered enough probes.
    void Watch(std::chrono::steady_clock::time_point now, std::vector<DiscoverySend>& out);

  private:
    DiscoveryReport* Find(uint16_t type, uint16_t id);

    bool on_ = false;
    std::chrono::milliseconds period_{0};
    int misses_ = 3;
    std::chrono::steady_clock::time_point next_{};
    std::vector<DiscoveryReport> reports_;  // in the order they were first reported
    std::string probe_;                     // the bytes of a probe (the AP's own entry asked)
};

}  // namespace Quor::Peers

#endif
