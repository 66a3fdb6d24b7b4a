// The longest texts the fields take (the codec's schema), the tables keep (the TEXT columns
// of the database schema) and their lookups reach (the text keys of the compiled queries),
// and the bytes and numbers the fields take, checked on every record of a change request
// before its module stores it.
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

// The column of the field in the class's table, null when no table keeps it.
const NosColumn* ColumnOf(uint32_t classType, const Nms::FieldInfo& f) {
    for (const NosTable* table : NosTables()) {
        if (table->classType != classType || table->cls == nullptr)
            continue;
        for (const NosColumn& c : table->columns)
            if (c.field == &f && LongestText(c) > 0)
                return &c;
    }
    return nullptr;
}

std::string FieldText(const Nms::FieldInfo& f, const void* rec) {
    if (f.kind == Nms::FieldKind::Text) {
        const char* text = Nms::GetText(f, rec);
        return text != nullptr ? text : "";
    }
    const auto* chars = reinterpret_cast<const char*>(Nms::FieldBytes(f, rec));
    return std::string(chars, strnlen(chars, f.size));
}

std::string RecordRefusal(const Nms::ClassInfo& cls, const void* rec, bool fromThisNode) {
    uint64_t mask;
    std::memcpy(&mask, rec, sizeof mask);
    for (const Nms::FieldInfo& f : cls.Fields()) {
        if ((mask & f.mask) == 0)
            continue;
        std::string why;
        if (f.kind == Nms::FieldKind::Text || f.kind == Nms::FieldKind::Chars) {
            std::string text = FieldText(f, rec);
            size_t limit = Nms::TextLimit(f);
            if (const NosColumn* c = ColumnOf(cls.classType, f))
                limit = std::min(limit, LongestText(*c));
            if (text.size() > limit)
                why = "text longer than " + std::to_string(limit) + " characters";
            else if (fromThisNode)
                why = Nms::TextRefusal(f, text);
        } else if (fromThisNode && Nms::IsInteger(f.kind)) {
            why = Nms::NumberRefusal(f, Nms::GetInteger(f, rec));
        }
        if (!why.empty())
            return std::string(f.shortName) + ": " + why;
    }
    return "";
}

}  // namespace

std::string FieldRefusal(const _nms_message_header_t& hdr, const _nms_buffer_t& buf,
                         bool fromThisNode) {
    uint32_t op = hdr.m_OperationType;
    if (op != NMS_OPERATION_TYPE_CREATE && op != NMS_OPERATION_TYPE_SET_REQUEST &&
        op != NMS_OPERATION_TYPE_CREATE_UPDATE_REQ)
        return "";
    const Nms::ClassInfo* cls = Nms::FindClass(static_cast<uint32_t>(hdr.m_Id.m_ClassType));
    if (cls == nullptr)
        return "";
    // A module reads its first record whatever the count says.
    uint32_t records = hdr.m_NumOfRecords > 0 ? hdr.m_NumOfRecords : 1;
    _nms_buffer_t copy = buf;  // the module reads the records again
    std::vector<uint8_t> rec(cls->recordSize);
    for (uint32_t i = 0; i < records; i++) {
        std::fill(rec.begin(), rec.end(), 0);
        cls->read(&copy, rec.data());
        if (NmsBufOverrun(copy))
            return "";
        std::string why = RecordRefusal(*cls, rec.data(), fromThisNode);
        if (!why.empty())
            return why;
    }
    return "";
}

}  // namespace Quor
