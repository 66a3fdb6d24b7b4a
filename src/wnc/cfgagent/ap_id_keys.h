// AP ids in requests: an AP's id is 16 bits wide wherever the agent keeps or looks it up,
// but a few classes carry it in a 32-bit field.  A request whose AP id does not fit names
// no AP; it must not be cut to the low 16 bits, which would name another AP.
#ifndef QUOR_WNC_CFGAGENT_AP_ID_KEYS_H
#define QUOR_WNC_CFGAGENT_AP_ID_KEYS_H

#include "nms/nms_msg_io.h"

namespace Quor {

// False when the request's first record (buf positioned after hdr) sets an AP id field
// of its class to a value above 65535; true for every other message.
bool ApIdsFit(const _nms_message_header_t& hdr, const _nms_buffer_t& buf);

}  // namespace Quor

#endif
