// Received management messages as JSON, for the tools that show what they receive.
#ifndef QUOR_NMSMSG_MESSAGE_JSON_H
#define QUOR_NMSMSG_MESSAGE_JSON_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"

namespace Quor::NmsMsg {

// True when the bytes begin with a management message header of either form (current:
// version 4101 and at least 56 bytes; old: a version from 1 to 25 and at least 40 bytes)
// naming a known class.
bool IsManagementMessage(const uint8_t* data, size_t length);

// The members "header" and "records" (and "truncated", "trailing" or "error" where they
// apply) of a JSON object for the message, without the braces.
std::string MessageJsonMembers(const uint8_t* data, size_t length);

// The records of a message of class cls that follow its header in buf, as a JSON array,
// followed by the members "truncated" and "trailing" where they apply.
std::string RecordsJson(_nms_buffer_t* buf, const _nms_message_header_t& hdr,
                        const Nms::ClassInfo& cls);

// The bytes as lower-case hex digits.
std::string HexText(const uint8_t* data, size_t length);

}  // namespace Quor::NmsMsg

#endif
