// peerd's script of answers: rules chosen by where a message arrived, its class and its
// operation, each with the replies it sends (or silence).
#ifndef QUOR_PEERS_PEER_RULES_H
#define QUOR_PEERS_PEER_RULES_H

#include <cstdint>
#include <string>
#include <vector>

#include "peer_message.h"

namespace Quor::Peers {

// Where a message arrived: a mailbox of this node, or mailbox 28 of a simulated AP.
struct Place {
    bool ap = false;
    int32_t id = 0;  // the mailbox id, or the AP's transport node id
};

struct Rule {
    enum class Where { Any, Mailbox, AnyAp, Ap };
    Where where = Where::Any;
    int32_t id = 0;
    // Class and operation to match; kAny matches every value, kRaw (class only) the
    // messages that carry no management header.
    static constexpr int64_t kAny = -1;
    static constexpr int64_t kRaw = -2;
    int64_t cls = kAny;
    int64_t op = kAny;
    bool silent = false;
    bool once = false;
    std::vector<MessageSpec> replies;
    uint64_t hits = 0;
    // Bytes the message must hold at these offsets ("match").
    std::vector<std::pair<size_t, std::string>> bytes;

    bool Matches(const Place& at, int64_t msgClass, int64_t msgOp) const;
    bool MatchesBytes(const uint8_t* data, size_t length) const;
};

class RuleTable {
  public:
    // "on WHERE CLASS OP": WHERE is a mailbox number, "ap", "ap:ID" or "*"; CLASS a class
    // name or number, "*" or "raw"; OP an operation name or number or "*".
    std::string Begin(const std::vector<std::string>& words);
    // Lines that add to the rule begun last.
    std::string AddReply(const std::vector<std::string>& words);
    std::string AddRecord(const std::vector<std::string>& words);
    std::string AddRaw(const std::vector<std::string>& words);
    // "match OFF=HEX...": the rule begun last answers only messages holding those bytes.
    std::string AddMatch(const std::vector<std::string>& words);
    // "rawecho OFF=HEX... [delay MS]": a reply that is the message with those bytes put in.
    std::string AddRawEcho(const std::vector<std::string>& words);
    std::string SetSilent();
    std::string SetOnce();
    void Clear() { rules_.clear(); }
    size_t size() const { return rules_.size(); }

    // The rule that answers (the one added last among those that match), or null.  A rule
    // marked once is handed out one time; its replies are copied to out.
    bool Answer(const Place& at, int64_t msgClass, int64_t msgOp, const uint8_t* data,
                size_t length, std::vector<MessageSpec>& out);
    // The same for a message whose bytes are not looked at.
    bool Answer(const Place& at, int64_t msgClass, int64_t msgOp, std::vector<MessageSpec>& out) {
        return Answer(at, msgClass, msgOp, nullptr, 0, out);
    }

  private:
    std::vector<Rule> rules_;
};

}  // namespace Quor::Peers

#endif
