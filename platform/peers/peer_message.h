// Messages that peerd sends: scripted replies and messages sent on command, described by
// header options and records, or given as raw bytes.
#ifndef QUOR_PEERS_PEER_MESSAGE_H
#define QUOR_PEERS_PEER_MESSAGE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nms/nms_mib.h"
#include "nms/nms_registry.h"

namespace Quor::Peers {

struct MessageSpec {
    // Raw bytes sent as they are, instead of a management message.
    bool raw = false;
    // The received message sent back with the response operation, the status given (0
    // unless one is) and more flag 0; the rest of its bytes as they came.
    bool echo = false;
    // The received bytes sent back with these bytes put at their offsets (rawecho).
    bool rawEcho = false;
    std::vector<std::pair<size_t, std::string>> patches;
    std::string rawBytes;
    // Header fields; unset ones come from the request (replies) or the defaults.
    std::optional<uint32_t> op, status, more, session, transaction, instance, nodeType, nodeNumber,
        handle, state, start, end, total, version;
    std::optional<std::string> error;
    // The class of the records (and of the header when sending on command).
    const Nms::ClassInfo* cls = nullptr;
    // The class number when the codec has no record for it (NO_ENTRY handshakes).
    std::optional<uint32_t> classType;
    std::vector<std::vector<uint8_t>> records;
    // Records whose values name "$ap" (the transport node id of the AP that answers, 0 on
    // a mailbox): their words, parsed again for each message (index into records).
    std::vector<std::pair<size_t, std::vector<std::string>>> templates;
    std::shared_ptr<std::deque<std::string>> texts = std::make_shared<std::deque<std::string>>();
    // Milliseconds to wait before this message goes (after the one before it).
    uint32_t delayMs = 0;
};

// Reads header options ("status S", "more M", "op OP", "delay MS", "session N",
// "transaction N", "instance N", "nodetype N", "nodenum N", "handle N", "state N",
// "start N", "end N", "total N", "version V", "error TEXT") and record groups ("record
// [mask=M] FIELD=VALUE ...") from words[from..]; "" or an error text.
std::string ParseMessageWords(const std::vector<std::string>& words, size_t from,
                              MessageSpec& spec);

// Appends one record of spec.cls from FIELD=VALUE words (mask=M sets the field mask,
// which otherwise holds the bits of the fields given).  "$ap" in a value stands for the
// answering AP's transport node id.
std::string ParseRecordWords(const std::vector<std::string>& words, size_t from, MessageSpec& spec);

// The bytes of the message.  request: the header a reply answers (its session,
// transaction, object name and header form are kept; the operation becomes the response
// operation); null when sending on command.  lastOfSeries gives the default more flag;
// ap the value of "$ap".
bool EncodeMessage(const MessageSpec& spec, const _nms_message_header_t* request, bool lastOfSeries,
                   std::string& out, std::string& err, int ap = 0);

// The answer that echoes a received message: its bytes with the operation (bytes 4 to 7)
// turned into the response operation, the status (8 to 11) and the more flag (12, 13) 0,
// little-endian as the header's codec writes them; false when it is shorter than that.
bool EchoMessage(const uint8_t* data, size_t length, uint32_t status, std::string& out);

// The received bytes with each patch's bytes put at its offset; false when a patch lies
// beyond them.
bool PatchedEcho(const uint8_t* data, size_t length,
                 const std::vector<std::pair<size_t, std::string>>& patches, std::string& out);

// "OFF=HEX" words from words[from..] (up to "delay"): offsets with their bytes; "" or an
// error text.  *next is the first word not taken.
std::string ParsePatches(const std::vector<std::string>& words, size_t from,
                         std::vector<std::pair<size_t, std::string>>& out, size_t* next);

}  // namespace Quor::Peers

#endif
