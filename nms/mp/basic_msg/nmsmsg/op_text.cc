// Operations and statuses as words: matched against the codec's own display texts, which
// are the enumerator names with blanks between the words.
#include "op_text.h"

#include <cctype>
#include <cstdlib>

#include "nms/nms_enums.h"

namespace Quor::NmsMsg {

namespace {

std::string Normal(const std::string& text) {
    std::string s;
    for (char c : text) {
        s += (c == '-' || c == ' ')
                 ? '_'
                 : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

bool ParseNumber(const std::string& text, uint32_t& out) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != 0 || v > UINT32_MAX) {
        return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

template <typename E>
bool ParseWord(const std::string& text, uint32_t last, uint32_t& out) {
    if (ParseNumber(text, out)) {
        return true;
    }
    std::string want = Normal(text);
    for (uint32_t i = 0; i <= last; ++i) {
        if (Normal(ToString(static_cast<E>(i))) == want) {
            out = i;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseOperation(const std::string& text, uint32_t& out) {
    return ParseWord<_NmsOperationType_t>(text, NMS_OPERATION_TYPE_NO_OPERATION, out);
}

bool ParseStatus(const std::string& text, uint32_t& out) {
    return ParseWord<_NmsOperationStatus_t>(text, NMS_OPERATION_STATUS_BSSID_BRAND_OUI, out);
}

}  // namespace Quor::NmsMsg
