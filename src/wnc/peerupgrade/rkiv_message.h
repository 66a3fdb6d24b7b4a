// The messages between the command servers of an HA pair: one message per TCP
// connection, at most 200 bytes.
//
//   header   nFields, command type (0 copy, 1 response, 2 upgrade), hardware type,
//            command id: four 32-bit words in the sender's byte order
//   fields   type (u32), value length (u32), the value bytes
//   auth     the last field (type 20, 24 bytes): the sending time in seconds (64 bits)
//            and a random nonce of 16 bytes
//   0        one zero byte
//   MAC      HMAC-SHA256 of every byte before it, keyed by the pair's shared key
//
// copy: mode (8), image location (4); response: status (11, 4 bytes), mode, location;
// upgrade: no fields besides the auth field.  The receiver takes a message only when its
// MAC is right, its time lies within 300 s of its own and its nonce is new.
#ifndef QUOR_WNC_PEERUPGRADE_RKIV_MESSAGE_H
#define QUOR_WNC_PEERUPGRADE_RKIV_MESSAGE_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

namespace Quor::PeerUpgrade {

constexpr size_t kMaxMessage = 200;
constexpr uint32_t RMT_KIVCLI_CMD_COPY = 0;
constexpr uint32_t RMT_KIVCLI_CMD_RESPONSE = 1;
constexpr uint32_t RMT_KIVCLI_CMD_UPGRADE = 2;

constexpr uint32_t kFieldLocation = 4;
constexpr uint32_t kFieldMode = 8;
constexpr uint32_t kFieldStatus = 11;
constexpr uint32_t kFieldUnused = 3;
constexpr uint32_t kFieldAuth = 20;

constexpr size_t kModeSlot = 20;    // a mode holds at most 19 characters
constexpr size_t kUnusedSlot = 50;  // the unused text field's slot
constexpr int kMaxClockSkew = 300;  // seconds a message's time may be off
constexpr size_t kNonceBytes = 16;
constexpr size_t kMacBytes = 32;
constexpr size_t kMinKeyBytes = 16;

// A received or sent command.
struct RemoteKivCmd {
    uint32_t type = 0;
    uint32_t hwType = 0;
    uint32_t id = 0;
    uint32_t status = 0;  // response only
    std::string mode;
    std::string location;
};

// The shared key from /etc/ha.d/rkiv.key (under the root prefix): a regular file of the
// owner only (no group or other bits), at least 16 bytes.  False with the reason in *why.
bool LoadRemoteKivKey(std::string* key, std::string* why);

// The message of cmd signed with key, sent at now with nonce (kNonceBytes); "" when it
// does not fit in kMaxMessage bytes.
std::string BuildRemoteKivMessage(const RemoteKivCmd& cmd, const std::string& key, time_t now,
                                  const std::string& nonce);
// The same with a fresh random nonce and the current time.
std::string BuildRemoteKivMessage(const RemoteKivCmd& cmd, const std::string& key);

// The nonces seen within the accepted time window, for refusing replays.
class NonceCache {
  public:
    // True (and remembered) when nonce was not seen; entries older than twice the window
    // are dropped first.
    bool Admit(const std::string& nonce, time_t sent, time_t now);
    size_t Size() const { return m_seen.size(); }

  private:
    std::multimap<time_t, std::string> m_byTime;
    std::map<std::string, time_t> m_seen;
};

// Checks and reads a received message: false with the reason in *why when its length,
// field counts or lengths, MAC, time or nonce are wrong, or a field its type needs is
// missing.
bool ParseRemoteKivMessage(const uint8_t* data, size_t length, const std::string& key, time_t now,
                           NonceCache& nonces, RemoteKivCmd* cmd, std::string* why);

}  // namespace Quor::PeerUpgrade

#endif
