// Records as XML: the escaping of texts and the Field and Entry forms in which the XML
// interfaces (the XML CLI's platform library, the XML service library) print records.
#include <algorithm>
#include <cstring>

#include "nms/nms_enumerator_texts.h"
#include "nms/nms_registry.h"

namespace Quor::Nms {

namespace {

const char* Entity(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&apos;";
        default:
            return nullptr;
    }
}

// Control characters have no place in an XML text: a blank stands for each.
bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n';
}

// Appends <Field name="Short">value</Field>, the value escaped and cut so that the element
// is at most limit bytes long.
void AppendFieldXml(std::string& out, const FieldInfo& f, const void* rec, size_t limit) {
    static const char kClose[] = "</Field>";
    size_t start = out.size();
    out += "<Field name=\"";
    out += f.shortName;
    out += "\">";
    size_t room = limit > sizeof kClose - 1 ? limit - (sizeof kClose - 1) : 0;
    AppendXmlEscaped(out, FieldXmlText(f, rec),
                     room > std::string::npos - start ? std::string::npos : start + room);
    out += kClose;
}

// Bytes of the UTF-8 sequence that starts with lead (1 for anything else).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xf0 && lead < 0xf8)
        return 4;
    if (lead >= 0xe0)
        return lead < 0xf0 ? 3 : 1;
    if (lead >= 0xc0)
        return 2;
    return 1;
}

}  // namespace

bool AppendXmlEscaped(std::string& out, std::string_view text, size_t limit) {
    size_t i = 0;
    while (i < text.size()) {
        if (IsControl(text[i])) {
            if (out.size() + 1 > limit)
                return false;
            out += ' ';
            ++i;
            continue;
        }
        const char* entity = Entity(text[i]);
        size_t n =
            entity ? 1
                   : std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        size_t add = entity ? std::strlen(entity) : n;
        if (out.size() + add > limit)
            return false;
        if (entity)
            out += entity;
        else
            out.append(text.data() + i, n);
        i += n;
    }
    return true;
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    AppendXmlEscaped(out, text, std::string::npos);
    return out;
}

std::string RecordFieldsXml(const ClassInfo& cls, const void* rec) {
    std::string out;
    for (const FieldInfo& f : cls.Fields())
        AppendFieldXml(out, f, rec, std::string::npos);
    return out;
}

void WriteRecordXml(const ClassInfo& cls, const void* rec, XmlWriteFn write, void* context) {
    // Lines are built as in a 1,024-byte buffer: at most 1,023 characters each, the line
    // feed included.
    constexpr size_t kLine = 1023;
    write(context, "<Entry>\n", 8);
    std::string line;
    line.reserve(kLine);
    for (const FieldInfo& f : cls.Fields()) {
        line.clear();
        AppendFieldXml(line, f, rec, kLine - 1);
        line += '\n';
        write(context, line.data(), static_cast<int>(line.size()));
    }
    write(context, "</Entry>\n", 9);
}

}  // namespace Quor::Nms
