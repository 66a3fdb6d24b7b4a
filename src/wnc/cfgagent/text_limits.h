// Texts in change requests against the longest text their column keeps and its lookups
// reach: the table would store a longer one cut, and answer success for what it did not
// keep, or store it whole under a name no lookup finds again.
#ifndef QUOR_WNC_CFGAGENT_TEXT_LIMITS_H
#define QUOR_WNC_CFGAGENT_TEXT_LIMITS_H

#include <string>

#include "nms/nms_msg_io.h"

namespace Quor {

// For a CREATE, SET or CREATE-UPDATE (buf positioned after hdr): "" when every text of its
// first record fits the column that keeps it, else why not ("AuthId: text longer than 63
// characters").
std::string TextTooLong(const _nms_message_header_t& hdr, const _nms_buffer_t& buf);

}  // namespace Quor

#endif
