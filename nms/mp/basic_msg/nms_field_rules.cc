// What a change request may set in a field, whichever interface it came through: the
// longest text of each text field, the bytes a text may hold, and the numbers an
// enumeration takes.  The agent applies these to every record of a change before its
// module sees it; the interfaces name the same reasons.
#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "nms/nms_base.h"
#include "nms/nms_registry.h"

namespace Quor::Nms {

namespace {

// An IPv4 host address written dotted (digits and dots only), or a host name of labels of
// letters, digits and '-' between dots.
std::string HostRefusal(std::string_view text) {
    if (text.find_first_not_of("0123456789.") == std::string_view::npos) {
        in_addr a;
        std::string s(text);
        if (inet_pton(AF_INET, s.c_str(), &a) != 1)
            return "\"" + s + "\" is not an IPv4 address";
        uint32_t v = ntohl(a.s_addr);
        if (v == 0 || v == 0xffffffffu || (v >> 24) == 127 || (v >> 29) == 7)
            return s + " is no host's address";
        return "";
    }
    size_t label = 0;
    for (size_t i = 0; i <= text.size(); i++) {
        char c = i < text.size() ? text[i] : '.';
        if (c == '.') {
            if (label == 0 || text[i - 1] == '-' || text[i - label] == '-')
                return "\"" + std::string(text) + "\" is neither an IPv4 address nor a host name";
            label = 0;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
            label++;
        } else {
            return "\"" + std::string(text) + "\" is neither an IPv4 address nor a host name";
        }
    }
    return "";
}

}  // namespace

size_t TextLimit(const FieldInfo& f) {
    size_t kind = f.kind == FieldKind::Chars ? (f.size > 0 ? f.size - 1 : 0) : NMS_MAX_TEXT_LENGTH;
    return f.textLimit > 0 && f.textLimit < kind ? f.textLimit : kind;
}

std::string TextRefusal(const FieldInfo& f, std::string_view text) {
    size_t limit = TextLimit(f);
    if (text.size() > limit)
        return "text longer than " + std::to_string(limit) + " characters";
    for (size_t i = 0; i < text.size();) {
        size_t n = Utf8SequenceAt(text, i);
        if (n == 0)
            return "text is not valid UTF-8 (byte " + std::to_string(i + 1) + ")";
        auto c = static_cast<unsigned char>(text[i]);
        // C0 controls and DEL, and the C1 controls U+0080..U+009F (0xc2 0x80..0x9f): a
        // terminal takes them for commands.
        bool control = (n == 1 && (c < 0x20 || c == 0x7f)) ||
                       (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0);
        if (control && !(c == '\t' && (f.rules & kRuleName) == 0)) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x",
                          n == 1 ? c : static_cast<unsigned char>(text[i + 1]));
            return std::string("text holds control character ") + code;
        }
        i += n;
    }
    if ((f.rules & kRuleRequired) != 0 && text.empty())
        return "text is empty";
    if ((f.rules & kRuleName) != 0 && !text.empty() &&
        text.find_first_not_of(' ') == std::string_view::npos)
        return "name is only blanks";
    if ((f.rules & kRuleHost) != 0 && !text.empty())
        return HostRefusal(text);
    return "";
}

std::string NumberRefusal(const FieldInfo& f, int64_t value) {
    if ((f.rules & kRulePort) != 0 && (value < 1 || value > 65535))
        return std::to_string(value) + " is no port: expected 1 to 65535";
    if (f.kind != FieldKind::Enum)
        return "";
    const EnumInfo* e = FindEnum(f.typeName);
    if (e == nullptr || e->Values().empty())
        return "";
    std::string names;
    for (const EnumValue& v : e->Values()) {
        if (v.value == value)
            return "";
        const char* name = v.text != nullptr ? v.text : v.name;
        if (name != nullptr)
            names += (names.empty() ? "" : ", ") + std::string(name) + " (" +
                     std::to_string(v.value) + ")";
    }
    return std::to_string(value) + " is none of its values: " + names;
}

}  // namespace Quor::Nms
