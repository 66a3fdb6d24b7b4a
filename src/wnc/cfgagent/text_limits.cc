// The longest texts the tables keep (the TEXT columns of the schema) and their lookups
// reach (the text keys of the compiled queries), checked on the texts of a change request
// before its module stores them.
#include "text_limits.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "WncCmBase.h"
#include "nms/nms_registry.h"
#include "wnc/db/nos_schema.h"

namespace Quor {

namespace {

// The longest text the column keeps and its lookups reach, 0 for no limit: a TEXT column
// keeps its argument's characters, and a column a query compares with a text key names
// only the rows whose text that key holds whole. A longer key would be stored under a name
// that no read, update or delete finds again.
size_t LongestText(const NosColumn& c) {
    size_t limit = c.rule == NosRule::TEXT && c.argument > 0 ? static_cast<size_t>(c.argument) : 0;
    if (c.keyLimit > 0 && (limit == 0 || c.keyLimit < limit))
        limit = c.keyLimit;
    return limit;
}

}  // namespace

std::string TextTooLong(const _nms_message_header_t& hdr, const _nms_buffer_t& buf) {
    uint32_t op = hdr.m_OperationType;
    if ((op != NMS_OPERATION_TYPE_CREATE && op != NMS_OPERATION_TYPE_SET_REQUEST &&
         op != NMS_OPERATION_TYPE_CREATE_UPDATE_REQ) ||
        hdr.m_NumOfRecords == 0)
        return "";
    uint32_t classType = static_cast<uint32_t>(hdr.m_Id.m_ClassType);
    for (const NosTable* table : NosTables()) {
        if (table->classType != classType || table->cls == nullptr)
            continue;
        const Nms::ClassInfo& cls = *table->cls;
        _nms_buffer_t copy = buf;  // the module reads the record again
        std::vector<uint8_t> rec(cls.recordSize);
        cls.read(&copy, rec.data());
        if (NmsBufOverrun(copy))
            return "";
        uint64_t mask;
        std::memcpy(&mask, rec.data(), sizeof mask);
        for (const NosColumn& c : table->columns) {
            const Nms::FieldInfo* f = c.field;
            size_t limit = LongestText(c);
            if (limit == 0 || f == nullptr || (mask & f->mask) == 0)
                continue;
            size_t length = 0;
            if (f->kind == Nms::FieldKind::Text) {
                const char* text = Nms::GetText(*f, rec.data());
                length = text != nullptr ? std::strlen(text) : 0;
            } else if (f->kind == Nms::FieldKind::Chars) {
                const auto* chars = reinterpret_cast<const char*>(Nms::FieldBytes(*f, rec.data()));
                length = strnlen(chars, f->size);
            }
            if (length > limit)
                return std::string(f->shortName) + ": text longer than " + std::to_string(limit) +
                       " characters";
        }
    }
    return "";
}

}  // namespace Quor
