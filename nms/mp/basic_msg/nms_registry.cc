// Look-ups and generic field access over the generated class registry.
#include "nms/nms_registry.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace Quor::Nms {

extern const ClassInfo kClassTable[];
extern const size_t kClassCount;
extern const EnumInfo kEnumTable[];
extern const size_t kEnumCount;

std::span<const EnumInfo> Enums() {
    return {kEnumTable, kEnumCount};
}

const EnumInfo* FindEnum(std::string_view name) {
    for (const EnumInfo& e : Enums()) {
        std::string_view full = e.name;
        if (name == full || (full.ends_with("_t") && name == full.substr(0, full.size() - 2))) {
            return &e;
        }
    }
    return nullptr;
}

bool IsFormClass(uint32_t classType) {
    switch (classType) {
#define FORM_CLASS(CLS, NAME) case CLS:
#include "nms_forms.def"
#undef FORM_CLASS
        return true;
        default:
            return false;
    }
}

std::span<const ClassInfo> Classes() {
    return {kClassTable, kClassCount};
}

const ClassInfo* FindClass(uint32_t classType) {
    for (const ClassInfo& c : Classes()) {
        if (c.classType == classType) {
            return &c;
        }
    }
    return nullptr;
}

const ClassInfo* FindClass(std::string_view name) {
    uint32_t number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (!name.empty() && ec == std::errc() && end == name.data() + name.size()) {
        return FindClass(number);
    }
    for (const ClassInfo& c : Classes()) {
        if (name == c.recordName) {
            return &c;
        }
    }
    return nullptr;
}

const FieldInfo* FindField(const ClassInfo& cls, std::string_view name) {
    for (const FieldInfo& f : cls.Fields()) {
        if (name == f.name || name == f.shortName) {
            return &f;
        }
    }
    return nullptr;
}

const char* FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::U64:
            return "u64";
        case FieldKind::U32:
            return "u32";
        case FieldKind::S32:
            return "s32";
        case FieldKind::U16:
            return "u16";
        case FieldKind::S16:
            return "s16";
        case FieldKind::U8:
            return "u8";
        case FieldKind::S8:
            return "s8";
        case FieldKind::Text:
            return "str";
        case FieldKind::Chars:
            return "chars";
        case FieldKind::Bytes:
            return "bytes";
        case FieldKind::Mac:
            return "mac";
        case FieldKind::Ipv6:
            return "ipv6";
        case FieldKind::ByteArray:
            return "bytearray";
        case FieldKind::IpAddress:
            return "ip";
        case FieldKind::Time:
            return "time";
        case FieldKind::AbsTime:
            return "abstime";
        case FieldKind::Bitmask:
            return "bitmask";
        case FieldKind::NodeInstance:
            return "nodeinst";
        case FieldKind::Enum:
            return "enum";
    }
    return "?";
}

bool IsInteger(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text:
        case FieldKind::Chars:
        case FieldKind::Bytes:
        case FieldKind::Mac:
        case FieldKind::Ipv6:
        case FieldKind::ByteArray:
            return false;
        default:
            return true;
    }
}

namespace {

bool IsSigned(FieldKind kind) {
    return kind == FieldKind::S32 || kind == FieldKind::S16 || kind == FieldKind::S8 ||
           kind == FieldKind::AbsTime || kind == FieldKind::NodeInstance || kind == FieldKind::Enum;
}

}  // namespace

int64_t GetInteger(const FieldInfo& field, const void* rec) {
    const uint8_t* p = FieldBytes(field, rec);
    uint64_t v = 0;
    std::memcpy(&v, p, field.size);  // little-endian host
    if (IsSigned(field.kind) && field.size < 8) {
        uint64_t sign = uint64_t{1} << (8 * field.size - 1);
        if (v & sign) {
            v |= ~((sign << 1) - 1);
        }
    }
    return static_cast<int64_t>(v);
}

void SetInteger(const FieldInfo& field, void* rec, int64_t value) {
    uint64_t v = static_cast<uint64_t>(value);
    std::memcpy(FieldBytes(field, rec), &v, field.size);
}

const char* GetText(const FieldInfo& field, const void* rec) {
    const char* text;
    std::memcpy(&text, FieldBytes(field, rec), sizeof text);
    return text;
}

void SetText(const FieldInfo& field, void* rec, const char* text) {
    std::memcpy(FieldBytes(field, rec), &text, sizeof text);
}

const uint8_t* FieldBytes(const FieldInfo& field, const void* rec) {
    return static_cast<const uint8_t*>(rec) + field.offset;
}

uint8_t* FieldBytes(const FieldInfo& field, void* rec) {
    return static_cast<uint8_t*>(rec) + field.offset;
}

namespace {

std::string Hex(const uint8_t* p, size_t n, const char* sep) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        if (i > 0) {
            s += sep;
        }
        s += b;
    }
    return s;
}

}  // namespace

std::string FieldValueText(const FieldInfo& field, const void* rec) {
    const uint8_t* p = FieldBytes(field, rec);
    switch (field.kind) {
        case FieldKind::Text: {
            const char* text = GetText(field, rec);
            return text == nullptr ? std::string() : std::string(text);
        }
        case FieldKind::Chars:
            return std::string(reinterpret_cast<const char*>(p),
                               strnlen(reinterpret_cast<const char*>(p), field.size));
        case FieldKind::Bytes:
            return Hex(p, field.size, "");
        case FieldKind::ByteArray: {
            NmsByteArray_t a;
            std::memcpy(&a, p, sizeof a);
            size_t n = a.m_Length < NMS_BYTE_ARRAY_SIZE ? a.m_Length : NMS_BYTE_ARRAY_SIZE;
            return Hex(a.m_Buf, n, "");
        }
        case FieldKind::Mac:
            return Hex(p, 6, ":");
        case FieldKind::Ipv6: {
            char b[INET6_ADDRSTRLEN];
            inet_ntop(AF_INET6, p, b, sizeof b);
            return b;
        }
        case FieldKind::IpAddress: {
            // Dotted quad, written digit by digit: tables of addresses format many.
            uint32_t v = static_cast<uint32_t>(GetInteger(field, rec));
            char b[16];
            char* at = b;
            for (int shift = 24; shift >= 0; shift -= 8) {
                unsigned octet = (v >> shift) & 255;
                if (octet >= 100)
                    *at++ = static_cast<char>('0' + octet / 100);
                if (octet >= 10)
                    *at++ = static_cast<char>('0' + octet / 10 % 10);
                *at++ = static_cast<char>('0' + octet % 10);
                if (shift > 0)
                    *at++ = '.';
            }
            return std::string(b, static_cast<size_t>(at - b));
        }
        case FieldKind::U64:
            return std::to_string(static_cast<uint64_t>(GetInteger(field, rec)));
        default:
            return std::to_string(GetInteger(field, rec));
    }
}

}  // namespace Quor::Nms
