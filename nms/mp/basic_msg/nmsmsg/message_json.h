// Received management messages as JSON, for the tools that show what they receive.
#ifndef QUOR_NMSMSG_MESSAGE_JSON_H
#define QUOR_NMSMSG_MESSAGE_JSON_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace Quor::NmsMsg {

// True when the bytes begin with a management message header of either form (current:
// version 4101 and at least 56 bytes; old: a version from 1 to 25 and at least 40 bytes)
// naming a known class.
bool IsManagementMessage(const uint8_t* data, size_t length);

// The members "header" and "records" (and "truncated", "trailing" or "error" where they
// apply) of a JSON object for the message, without the braces.
std::string MessageJsonMembers(const uint8_t* data, size_t length);

// The bytes as lower-case hex digits.
std::string HexText(const uint8_t* data, size_t length);

}  // namespace Quor::NmsMsg

#endif
