// Field values as text: parsing command-line values into records and printing records
// and headers as JSON.
#ifndef QUOR_NMSMSG_FIELD_TEXT_H
#define QUOR_NMSMSG_FIELD_TEXT_H

#include <deque>
#include <string>

#include "nms/nms_msg_io.h"
#include "nms/nms_registry.h"

namespace Quor::NmsMsg {

// Sets a field of rec from text; texts are kept in store.  Returns an error text, or ""
// when the value was taken.
std::string ParseField(const Nms::FieldInfo& field, void* rec, const std::string& value,
                       std::deque<std::string>& store);

std::string HeaderJson(const _nms_message_header_t& hdr);
std::string RecordJson(const Nms::ClassInfo& cls, const void* rec);

}  // namespace Quor::NmsMsg

#endif
