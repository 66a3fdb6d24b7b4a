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

}  // namespace

size_t Utf8SequenceAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t n;
    uint32_t cp;
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
        cp = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        cp = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < n)
        return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
        cp = (cp << 6) | (byte(at + i) & 0x3f);
    }
    // Overlong forms, surrogates, code points past U+10FFFF and the two that XML excludes.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff || cp == 0xfffe ||
        cp == 0xffff)
        return 0;
    return n;
}

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8SequenceAt(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

namespace {

// The replacement character, which stands for each byte that is not part of a valid
// UTF-8 sequence: what a stored text holds never makes the document ill-formed.
constexpr char kReplacement[] = "\xef\xbf\xbd";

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
        size_t n = entity ? 1 : Utf8SequenceAt(text, i);
        size_t add = entity ? std::strlen(entity) : n == 0 ? sizeof kReplacement - 1 : n;
        if (out.size() + add > limit)
            return false;
        if (entity)
            out += entity;
        else if (n == 0)
            out += kReplacement;
        else
            out.append(text.data() + i, n);
        i += n == 0 ? 1 : n;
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
