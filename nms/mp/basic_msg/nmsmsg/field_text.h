// Records and headers printed as JSON; field values are parsed by the registry.
#ifndef QUOR_NMSMSG_FIELD_TEXT_H
#define QUOR_NMSMSG_FIELD_TEXT_H

#include <deque>
#include <string>

#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"

namespace Quor::NmsMsg {

// The registry's field parser.
using Nms::ParseField;

std::string HeaderJson(const _nms_message_header_t& hdr);
std::string RecordJson(const Nms::ClassInfo& cls, const void* rec);

}  // namespace Quor::NmsMsg

#endif
