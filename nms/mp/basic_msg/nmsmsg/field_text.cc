// Field values as text for nmsmsg.
#include "field_text.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "names.h"

namespace Quor::NmsMsg {

namespace {

using Nms::FieldInfo;
using Nms::FieldKind;

bool ParseInteger(const std::string& text, bool isSigned, int64_t& out) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    if (text[0] == '-') {
        if (!isSigned) {
            return false;
        }
        out = std::strtoll(text.c_str(), &end, 0);
    } else {
        out = static_cast<int64_t>(std::strtoull(text.c_str(), &end, 0));
    }
    return errno == 0 && end != nullptr && *end == 0;
}

bool ParseHex(const std::string& text, std::string& out) {
    out.clear();
    std::string digits;
    for (char c : text) {
        if (c == ':' || c == ' ' || c == '-') {
            continue;
        }
        if (!isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        digits += c;
    }
    if (digits.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return true;
}

bool IsSignedKind(FieldKind kind) {
    return kind == FieldKind::S32 || kind == FieldKind::S16 || kind == FieldKind::S8 ||
           kind == FieldKind::AbsTime || kind == FieldKind::NodeInstance || kind == FieldKind::Enum;
}

bool FitsWidth(int64_t v, uint32_t size, bool isSigned) {
    if (size >= 8) {
        return true;
    }
    int64_t bits = 8 * size;
    if (isSigned) {
        return v >= -(int64_t{1} << (bits - 1)) && v < (int64_t{1} << (bits - 1));
    }
    return v >= 0 && v < (int64_t{1} << bits);
}

std::string JsonString(const char* text, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            s += b;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + "\"";
}

std::string JsonText(const char* text) {
    return text == nullptr ? "null" : JsonString(text, std::strlen(text));
}

}  // namespace

std::string ParseField(const FieldInfo& f, void* rec, const std::string& value,
                       std::deque<std::string>& store) {
    uint8_t* p = Nms::FieldBytes(f, rec);
    switch (f.kind) {
        case FieldKind::Text:
            store.push_back(value);
            Nms::SetText(f, rec, store.back().c_str());
            return "";
        case FieldKind::Chars:
            if (value.size() > f.size) {
                return "text longer than " + std::to_string(f.size) + " bytes";
            }
            std::memset(p, 0, f.size);
            std::memcpy(p, value.data(), value.size());
            return "";
        case FieldKind::Bytes: {
            std::string bytes;
            if (!ParseHex(value, bytes) || bytes.size() > f.size) {
                return "expected at most " + std::to_string(f.size) + " bytes in hex";
            }
            std::memset(p, 0, f.size);
            std::memcpy(p, bytes.data(), bytes.size());
            return "";
        }
        case FieldKind::ByteArray: {
            std::string bytes;
            if (!ParseHex(value, bytes) || bytes.size() > NMS_BYTE_ARRAY_SIZE) {
                return "expected at most 256 bytes in hex";
            }
            NmsByteArray_t a{};
            a.m_Length = static_cast<uint32_t>(bytes.size());
            std::memcpy(a.m_Buf, bytes.data(), bytes.size());
            std::memcpy(p, &a, sizeof a);
            return "";
        }
        case FieldKind::Mac:
        case FieldKind::Ipv6: {
            std::string bytes;
            if (f.kind == FieldKind::Ipv6 && value.find(':') != std::string::npos &&
                inet_pton(AF_INET6, value.c_str(), p) == 1) {
                return "";
            }
            if (!ParseHex(value, bytes) || bytes.size() != f.size) {
                return f.kind == FieldKind::Mac ? "expected a MAC address aa:bb:cc:dd:ee:ff"
                                                : "expected an IPv6 address";
            }
            std::memcpy(p, bytes.data(), f.size);
            return "";
        }
        case FieldKind::IpAddress: {
            in_addr a;
            if (value.find('.') != std::string::npos) {
                if (inet_pton(AF_INET, value.c_str(), &a) != 1) {
                    return "expected an IPv4 address";
                }
                Nms::SetInteger(f, rec, ntohl(a.s_addr));
                return "";
            }
            break;
        }
        default:
            break;
    }
    int64_t v = 0;
    bool isSigned = IsSignedKind(f.kind);
    // Enumerations take any 32-bit value or an enumerator's name; other signed fields their
    // signed range.
    bool parsed = ParseInteger(value, isSigned, v);
    if (!parsed && f.kind == FieldKind::Enum) {
        int32_t named;
        const Nms::EnumInfo* e = FindEnumByName(f.typeName);
        if (e != nullptr && FindEnumValue(*e, value, named)) {
            Nms::SetInteger(f, rec, named);
            return "";
        }
    }
    bool fits = f.kind == Nms::FieldKind::Enum
                    ? FitsWidth(v, f.size, true) || FitsWidth(v, f.size, false)
                    : FitsWidth(v, f.size, isSigned);
    if (!parsed || !fits) {
        return std::string("expected an integer") +
               (f.kind == FieldKind::Enum ? " or an enumerator" : "") + " of type " + f.typeName;
    }
    Nms::SetInteger(f, rec, v);
    return "";
}

std::string HeaderJson(const _nms_message_header_t& h) {
    char b[1024];
    std::snprintf(
        b, sizeof b,
        "{\"SessionId\": %u, \"TransactionId\": %u, \"OperationType\": %u, \"Operation\": "
        "\"%s\", \"OpStatus\": %u, \"Status\": \"%s\", \"MoreFlag\": %u, "
        "\"TransactionState\": %d, \"Version\": %u, \"PlatformType\": %d, "
        "\"PlatformNumber\": %u, \"ClassType\": %u, \"Class\": \"%s\", \"InstanceId\": %u, "
        "\"GetNextHandle\": %u, \"NumOfRecords\": %u, \"ErrorDescr\": ",
        h.m_SessionId, h.m_TransactionId, static_cast<unsigned>(h.m_OperationType),
        ToString(h.m_OperationType), static_cast<unsigned>(h.m_OpStatus), ToString(h.m_OpStatus),
        h.m_MoreFlag, h.m_TransactionState, h.m_Version, h.m_Id.m_PlatformType,
        h.m_Id.m_PlatformNumber, static_cast<unsigned>(h.m_Id.m_ClassType),
        ToString(h.m_Id.m_ClassType), h.m_Id.m_InstanceId, h.m_GetNextHandle, h.m_NumOfRecords);
    std::string s = b;
    s += JsonText(h.pm_ErrorDescr);
    std::snprintf(b, sizeof b,
                  ", \"HeaderSize\": %u, \"StartRecord\": %u, \"EndRecord\": %u, "
                  "\"TotalRecords\": %u}",
                  h.m_HeaderSize, h.m_StartRecord, h.m_EndRecord, h.m_TotalRecords);
    return s + b;
}

std::string RecordJson(const Nms::ClassInfo& cls, const void* rec) {
    uint64_t mask;
    std::memcpy(&mask, rec, sizeof mask);
    std::string s = "{\"FieldMask\": " + std::to_string(mask);
    for (const FieldInfo& f : cls.Fields()) {
        s += ", \"";
        s += f.shortName;
        s += "\": ";
        switch (f.kind) {
            case FieldKind::Text:
                s += JsonText(Nms::GetText(f, rec));
                break;
            case FieldKind::Chars: {
                std::string text = Nms::FieldValueText(f, rec);
                s += JsonString(text.data(), text.size());
                break;
            }
            case FieldKind::Bytes:
            case FieldKind::ByteArray:
            case FieldKind::Mac:
            case FieldKind::Ipv6:
            case FieldKind::IpAddress:
                s += "\"" + Nms::FieldValueText(f, rec) + "\"";
                break;
            default:
                s += Nms::FieldValueText(f, rec);
        }
    }
    return s + "}";
}

}  // namespace Quor::NmsMsg
