// Log lines about other nodes' messages, at most one per sender every few seconds: a
// node that sends thousands of messages a second must not fill the logs with one line
// each, and still every line that is written says how many it stands for.
#ifndef QUOR_WNC_CFGAGENT_SENDER_LINES_H
#define QUOR_WNC_CFGAGENT_SENDER_LINES_H

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <unordered_map>

namespace Quor {

class SenderLines {
  public:
    // At most one line per sender each intervalMs; senders are kept track of up to
    // maxSenders at a time (those quiet for an interval make room for new ones).
    explicit SenderLines(uint64_t intervalMs, size_t maxSenders = 1024)
        : m_IntervalMs(intervalMs), m_MaxSenders(maxSenders) {}
    // Counts one event of sender at nowMs; true when a line is due for it, with *events
    // the events it stands for (this one and those left without a line before it, the
    // other senders' that found no room to be kept track of included).
    bool Due(uint32_t sender, uint64_t nowMs, uint64_t* events);

  private:
    struct Sender {
        uint64_t lastLineMs = 0;
        uint64_t leftOut = 0;
    };
    const uint64_t m_IntervalMs;
    const size_t m_MaxSenders;
    std::mutex m_Mutex;
    std::unordered_map<uint32_t, Sender> m_Senders;
    uint64_t m_Untracked = 0;
};

// The node key of a sender: node type and node instance.
inline uint32_t SenderKey(int16_t nodeType, int16_t instance) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(nodeType)) << 16) |
           static_cast<uint16_t>(instance);
}

}  // namespace Quor

#endif
