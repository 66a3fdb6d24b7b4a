// Operations and statuses as words: the enumerator names without their prefixes.
#include "op_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "names.h"
#include "nms/nms_enums.h"

namespace Quor::NmsMsg {

namespace {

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

const char* const kOperations[] = {
    "GET_REQUEST",
    "GET_NEXT_REQUEST",
    "GET_ALL_REQUEST",
    "GET_RESPONSE",
    "SET_REQUEST",
    "SET_RESPONSE",
    "ALARM_INDICATION",
    "ALARM_CONFIRM",
    "ACTION",
    "ACTION_RESPONSE",
    "CREATE",
    "CREATE_RESPONSE",
    "CREATE_NOTIF",
    "DELETE",
    "DELETE_RESPONSE",
    "DELETE_NOTIF",
    "FLUSH",
    "AVC_NOTIF",
    "LOG",
    "CREATE_UPDATE_REQ",
    "CREATE_UPDATE_RESP",
    "NO_OPERATION",
};

const char* const kStatuses[] = {
    "SUCCESS",          "NO_SUCH_INSTANCE",    "TIMEOUT",           "OTHER_ERROR",
    "SEND_ERROR",       "DB_DUP_KEY",          "INVALID_PARAMETER", "DB_FAILED",
    "UNSUPPORTED",      "ALREADY_IN_PROGRESS", "CAUGHT_ERROR",      "RESOURCE_ERROR",
    "DEL_DB_FAILED",    "NODE_IN_SERVICE",     "IP_NOT_IN_SUBNET",  "DEPEND_PARM_NOT_CONFIG",
    "PARM_IN_USE",      "NO_SUCH_ESS",         "PARM_DUPLICATED",   "ATS_NOT_IN_ESS",
    "ENTRY_EXIST",      "BAD_NETMASK",         "BAD_BROADCAST",     "CORRUPTED_DATA",
    "CERT_EXPIRED",     "HW_NOT_EXIST",        "NOT_IN_SERVICE",    "ACCESS_DENIED",
    "BSSID_NOT_UNIQUE", "NO_REBOOT_REQUIRED",  "LIMIT_ESS",         "BSSID_BRAND_OUI",
};

// A number; the enumerator name with or without its prefix; or the display text that
// the tool's JSON shows ("GET ALL REQUEST", "DB DUPLICATE KEY").
template <typename Enum>
bool ParseWord(const std::string& text, const char* const* names, size_t count,
               const std::string& prefix, uint32_t& out) {
    if (ParseNumber(text, out)) {
        return true;
    }
    std::string want = NormalName(text);
    if (want.starts_with(prefix)) {
        want.erase(0, prefix.size());
    }
    for (size_t i = 0; i < count; ++i) {
        if (want == names[i] || NormalName(ToString(static_cast<Enum>(i))) == NormalName(text)) {
            out = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

struct HeaderEnum {
    const char* name;
    const char* prefix;
    const char* const* words;
    size_t count;
    const char* (*text)(uint32_t);
};

const HeaderEnum kHeaderEnums[] = {
    {"NmsOperationType_t", "NMS_OPERATION_TYPE_", kOperations, std::size(kOperations),
     [](uint32_t v) { return ToString(static_cast<_NmsOperationType_t>(v)); }},
    {"NmsOperationStatus_t", "NMS_OPERATION_STATUS_", kStatuses, std::size(kStatuses), StatusText},
};

}  // namespace

const char* StatusText(uint32_t status) {
    // The display text where the status has one of its own, else its name in words.
    if (status < std::size(kStatuses) && status >= 26)
        return StatusName(status);
    return ToString(static_cast<_NmsOperationStatus_t>(status));
}

void ListHeaderEnums() {
    for (const HeaderEnum& e : kHeaderEnums)
        std::printf("%s %zu\n", e.name, e.count);
}

bool PrintHeaderEnum(const std::string& name) {
    for (const HeaderEnum& e : kHeaderEnums) {
        std::string full = NormalName(e.name);
        if (NormalName(name) != full && NormalName(name + "_t") != full)
            continue;
        for (size_t i = 0; i < e.count; ++i)
            std::printf("%zu %s%s \"%s\"\n", i, e.prefix, e.words[i],
                        e.text(static_cast<uint32_t>(i)));
        return true;
    }
    return false;
}

bool ParseOperation(const std::string& text, uint32_t& out) {
    return ParseWord<_NmsOperationType_t>(text, kOperations, std::size(kOperations),
                                          "NMS_OPERATION_TYPE_", out);
}

bool ParseStatus(const std::string& text, uint32_t& out) {
    return ParseWord<_NmsOperationStatus_t>(text, kStatuses, std::size(kStatuses),
                                            "NMS_OPERATION_STATUS_", out);
}

}  // namespace Quor::NmsMsg
