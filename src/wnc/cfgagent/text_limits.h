// The fields of a change request against what its class's fields may be set to: texts
// against the longest text their field and its column keep and its lookups reach, and the
// bytes a text may hold; enumerations against their values.  A table would store a longer
// text cut and answer success for what it did not keep, or store it whole under a name no
// lookup finds again.
#ifndef QUOR_WNC_CFGAGENT_TEXT_LIMITS_H
#define QUOR_WNC_CFGAGENT_TEXT_LIMITS_H

#include <string>

#include "nms/nms_msg_io.h"

namespace Quor {

// For a CREATE, SET or CREATE-UPDATE (buf positioned after hdr): "" when every field of
// every record it holds (at least the first, whatever the header's count says) may be set
// as given, else why not ("AuthId: text longer than 63 bytes"). The bytes a text holds and
// the numbers of enumerations are checked on the operators' requests (fromThisNode); what
// another node sends only against the lengths.
std::string FieldRefusal(const _nms_message_header_t& hdr, const _nms_buffer_t& buf,
                         bool fromThisNode);

}  // namespace Quor

#endif
