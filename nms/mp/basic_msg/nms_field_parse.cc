// Field values from text: the parser that turns a field's text (a command-line value, an
// XML Field element) into its value in a record, for every field kind of the registry.
#include <arpa/inet.h>
#include <algorithm>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "nms/nms_enumerator_texts.h"
#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

namespace Quor::Nms {

namespace {

// A decimal number, the whole text: its digits, after a '-' for a signed field. A leading
// zero is read as decimal ("010" is ten); a base prefix, a sign '+' or blanks are refused, so
// that no value is silently read as another number.
bool ParseInteger(const std::string& text, bool isSigned, int64_t& out) {
    size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == first || (first == 1 && !isSigned)) {
        return false;
    }
    for (size_t i = first; i < text.size(); i++) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    errno = 0;
    char* end = nullptr;
    if (first == 1) {
        out = std::strtoll(text.c_str(), &end, 10);
    } else {
        out = static_cast<int64_t>(std::strtoull(text.c_str(), &end, 10));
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

// Upper case, with '-' and ' ' as '_': the form in which two names are compared.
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

// What an integer field takes, in the words of its kind and range (not its C type).
std::string RangeText(const FieldInfo& f, bool isSigned) {
    switch (f.kind) {
        case FieldKind::IpAddress:
            return "expected an IPv4 address a.b.c.d";
        case FieldKind::Time:
        case FieldKind::AbsTime:
            return "expected a time in seconds, an integer of " +
                   std::string(isSigned ? "-2147483648" : "0") + " to " +
                   (isSigned ? "2147483647" : "4294967295");
        case FieldKind::Bitmask:
            return "expected a bit mask, an integer of 0 to 4294967295";
        default:
            break;
    }
    uint32_t bits = 8 * std::min<uint32_t>(f.size, 8);
    std::string low = "0", high = std::to_string(UINT64_MAX);
    if (isSigned) {
        low = bits >= 64 ? std::to_string(INT64_MIN) : std::to_string(-(int64_t{1} << (bits - 1)));
        high =
            bits >= 64 ? std::to_string(INT64_MAX) : std::to_string((int64_t{1} << (bits - 1)) - 1);
    } else if (bits < 64) {
        high = std::to_string((uint64_t{1} << bits) - 1);
    }
    return "expected an integer of " + low + " to " + high;
}

}  // namespace

bool FindEnumValue(const EnumInfo& e, std::string_view name, int32_t& out) {
    const std::string want = NormalName(name);
    for (const EnumValue& v : e.Values()) {
        if ((v.name && NormalName(v.name) == want) || (v.text && NormalName(v.text) == want)) {
            out = v.value;
            return true;
        }
    }
    // A name written without its separators ("ShuttingDown") matches an enumerator whose
    // text or name reads the same without them, when exactly one does.
    auto compact = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '_'), s.end());
        return s;
    };
    const std::string bare = compact(want);
    if (bare.empty())
        return false;
    int found = 0;
    for (const EnumValue& v : e.Values()) {
        std::string n = v.name ? compact(NormalName(v.name)) : "";
        std::string t = v.text ? compact(NormalName(v.text)) : "";
        if (t == bare || n == bare) {
            if (found++ == 0)
                out = v.value;
        }
    }
    if (found != 0)
        return found == 1;
    // The texts the XML interfaces write ("Enabled" for OPERATIONAL_STATE_ENABLED).
    return FindEnumeratorText(e, name, out);
}

std::string ParseField(const FieldInfo& f, void* rec, const std::string& value,
                       std::deque<std::string>& store, EnumNumbers enumNumbers) {
    uint8_t* p = FieldBytes(f, rec);
    switch (f.kind) {
        case FieldKind::Text:
            // A text goes on the wire up to its terminating zero and at most
            // NMS_MAX_TEXT_LENGTH bytes: anything past either would be cut off unseen.
            if (value.find('\0') != std::string::npos) {
                return "text holds a NUL byte";
            }
            if (value.size() > NMS_MAX_TEXT_LENGTH) {
                return "text longer than " + std::to_string(NMS_MAX_TEXT_LENGTH) + " bytes";
            }
            store.push_back(value);
            SetText(f, rec, store.back().c_str());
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
        case FieldKind::Mac: {
            // The one reading of an Ethernet address that every interface shares.
            struct sockaddr addr;
            if (f.size != 6 || convertEthernetAddrToBinary(value.c_str(), &addr) != 0) {
                return "expected a MAC address aa:bb:cc:dd:ee:ff";
            }
            std::memcpy(p, addr.sa_data, 6);
            return "";
        }
        case FieldKind::Ipv6: {
            std::string bytes;
            if (value.find(':') != std::string::npos &&
                inet_pton(AF_INET6, value.c_str(), p) == 1) {
                return "";
            }
            if (!ParseHex(value, bytes) || bytes.size() != f.size) {
                return "expected an IPv6 address";
            }
            std::memcpy(p, bytes.data(), f.size);
            return "";
        }
        case FieldKind::IpAddress: {
            // An operator's interface takes the dotted form only, read as the CLI daemon
            // reads it; the tools (Any) also give an address as its number.
            if (enumNumbers == EnumNumbers::Any && value.find('.') == std::string::npos) {
                break;
            }
            uint32_t a = 0;
            if (StringToIpv4(value.c_str(), &a) != 0) {
                return RangeText(f, false);
            }
            SetInteger(f, rec, a);
            return "";
        }
        case FieldKind::Bitmask:
            // A bit set also as 32 characters "0" or "1", bit 31 first (as the web pages'
            // tick boxes send it): no decimal number of 32 digits fits the field.
            if (value.size() == 32 && value.find_first_not_of("01") == std::string::npos) {
                SetInteger(f, rec, static_cast<int64_t>(std::stoul(value, nullptr, 2)));
                return "";
            }
            break;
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
        const EnumInfo* e = FindEnum(f.typeName);
        if (e != nullptr && FindEnumValue(*e, value, named)) {
            SetInteger(f, rec, named);
            return "";
        }
    }
    bool fits = f.kind == FieldKind::Enum
                    ? FitsWidth(v, f.size, true) || FitsWidth(v, f.size, false)
                    : FitsWidth(v, f.size, isSigned);
    // A 0 read back from a form that shows a field never set is taken here; the agent
    // refuses to store a number that is none of the enumeration's values.
    if (f.kind == FieldKind::Enum &&
        (!parsed || !fits || (enumNumbers == EnumNumbers::Listed && v != 0))) {
        std::string why = NumberRefusal(f, parsed && fits ? v : INT64_MIN);
        if (!why.empty()) {
            return "expected one of its values: " + why.substr(why.find(": ") + 2);
        }
    }
    if (!parsed || !fits) {
        return RangeText(f, isSigned);
    }
    SetInteger(f, rec, v);
    return "";
}

}  // namespace Quor::Nms
