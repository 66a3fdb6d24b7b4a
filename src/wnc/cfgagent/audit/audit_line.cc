#include "audit/audit_line.h"

#include <string.h>

#include <string>
#include <string_view>

#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

namespace {

using Quor::Nms::FieldInfo;

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Fields whose values must never reach the log.
bool IsSecret(const FieldInfo& field) {
    std::string_view name = field.shortName;
    return EndsWith(name, "Key") || EndsWith(name, "Secret") || EndsWith(name, "Passwd") ||
           EndsWith(name, "Password") || EndsWith(name, "password");
}

uint64_t MaskOf(const void* record) {
    uint64_t mask;
    memcpy(&mask, record, sizeof mask);
    return mask;
}

}  // namespace

int nms_build_syslog(char* line, NmsClassType_t classType, _NmsOperationType_t operation,
                     const void* record, const void* oldRecord) {
    const Quor::Nms::ClassInfo* cls = Quor::Nms::FindClass(static_cast<uint32_t>(classType));
    if (line == nullptr || record == nullptr || cls == nullptr) {
        return -1;
    }
    size_t used = strnlen(line, kAuditLineSize - 1);
    line[used] = 0;
    const char* title = cls->displayName != nullptr ? cls->displayName : cls->recordName;
    // The header as the codec writes it, "[CREATE:", "[MODIFY:" or "[DELETE:" and the title.
    char header[300] = "";
    NmsSyslogPushBackHeader(header, static_cast<uint32_t>(operation), title);
    std::string text = header;
    bool changesOnly = oldRecord != nullptr && text.starts_with("[MODIFY:");
    uint64_t mask = MaskOf(record);
    for (const FieldInfo& f : cls->Fields()) {
        if ((mask & f.mask) == 0) {
            continue;
        }
        std::string value = Quor::Nms::FieldValueText(f, record);
        std::string before;
        if (changesOnly) {
            before = Quor::Nms::FieldValueText(f, oldRecord);
            if (before == value) {
                continue;
            }
        }
        text += ' ';
        text += f.shortName;
        text += '=';
        if (IsSecret(f)) {
            text += "****";
            continue;
        }
        if (changesOnly) {
            text += before + "->";
        }
        text += value;
    }
    size_t room = kAuditLineSize - 1 - used;
    size_t n = text.size() < room ? text.size() : room;
    memcpy(line + used, text.data(), n);
    line[used + n] = 0;
    return 0;
}
