#include "names.h"

#include <cctype>

namespace Quor::NmsMsg {

std::string NormalName(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        s += (c == '-' || c == ' ')
                 ? '_'
                 : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return NormalName(a) == NormalName(b);
}

namespace {

// The name without prefix, when it starts with it; else the name.
std::string_view Without(std::string_view name, std::string_view prefix) {
    return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

}  // namespace

const Nms::ClassInfo* FindClassByName(std::string_view name) {
    if (const Nms::ClassInfo* exact = Nms::FindClass(name))
        return exact;
    const std::string want = NormalName(name);
    for (const Nms::ClassInfo& c : Nms::Classes()) {
        for (std::string_view candidate :
             {std::string_view(c.recordName), std::string_view(c.enumName),
              Without(c.enumName, "NMS_CLASS_TYPE_"),
              std::string_view(c.displayName ? c.displayName : "")}) {
            if (!candidate.empty() && NormalName(candidate) == want)
                return &c;
        }
    }
    return nullptr;
}

const Nms::FieldInfo* FindFieldByName(const Nms::ClassInfo& cls, std::string_view name) {
    if (const Nms::FieldInfo* exact = Nms::FindField(cls, name))
        return exact;
    const std::string want = NormalName(name);
    for (const Nms::FieldInfo& f : cls.Fields()) {
        if (NormalName(f.name) == want || NormalName(f.shortName) == want)
            return &f;
    }
    return nullptr;
}

const Nms::EnumInfo* FindEnumByName(std::string_view name) {
    if (const Nms::EnumInfo* exact = Nms::FindEnum(name))
        return exact;
    const std::string want = NormalName(name);
    for (const Nms::EnumInfo& e : Nms::Enums()) {
        std::string full = NormalName(e.name);
        if (full == want || (full.ends_with("_T") && full.substr(0, full.size() - 2) == want))
            return &e;
    }
    return nullptr;
}

}  // namespace Quor::NmsMsg
