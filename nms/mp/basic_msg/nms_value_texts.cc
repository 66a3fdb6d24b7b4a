// Value texts and parsers of management records (user-space build).
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <cstdint>
#include <cstdlib>

#include "nms/nms_texts.h"

namespace {

const char* const kMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                 "jul", "aug", "sep", "oct", "nov", "dec"};

// Appends the texts of the set bits: the first rate of the table bare, every later one
// with a leading comma (so a set without the first rate begins with a comma).
char* AppendRates(char* out, uint32_t set, const uint32_t* bits, const char* const* names,
                  size_t count) {
    size_t len = strlen(out);
    for (size_t i = 0; i < count; ++i) {
        if ((set & bits[i]) == 0) {
            continue;
        }
        const char* sep = i == 0 ? "" : ",";
        int n = snprintf(out + len, len < NMS_RATE_TEXT_SIZE ? NMS_RATE_TEXT_SIZE - len : 0, "%s%s",
                         sep, names[i]);
        if (n > 0) {
            len += (size_t)n;
        }
    }
    return out;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int Hex(char c) {
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Decimal value of a part of a date (digits after optional blanks and a sign).
long Decimal(const char* begin, const char* end) {
    char tmp[16];
    size_t n = (size_t)(end - begin);
    if (n >= sizeof tmp) {
        n = sizeof tmp - 1;
    }
    memcpy(tmp, begin, n);
    tmp[n] = 0;
    return strtol(tmp, nullptr, 10);
}

}  // namespace

const char* ToString(char* out, NmsTransmitRate_t set) {
    static const uint32_t kBits[] = {0x1, 0x2, 0x4, 0x8};
    static const char* const kNames[] = {"1M", "2M", "5.5M", "11M"};
    return AppendRates(out, (uint32_t)set, kBits, kNames, 4);
}

const char* ToString(char* out, NmsTransmitRate_BG_t set) {
    static const uint32_t kBits[] = {0x1,  0x2,   0x4,   0x8,   0x10,  0x20,   0x40,
                                     0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
    static const char* const kNames[] = {"1M",  "2M",  "5.5M", "11M", "6M",  "9M",  "12M",
                                         "18M", "22M", "24M",  "33M", "36M", "48M", "54M"};
    return AppendRates(out, (uint32_t)set, kBits, kNames, 14);
}

const char* ToString(char* out, NmsTransmitRate_AG_t set) {
    static const uint32_t kBits[] = {0x10,  0x20,  0x40,  0x80,   0x100,
                                     0x200, 0x400, 0x800, 0x1000, 0x2000};
    static const char* const kNames[] = {"6M",  "9M",  "12M", "18M", "22M",
                                         "24M", "33M", "36M", "48M", "54M"};
    return AppendRates(out, (uint32_t)set, kBits, kNames, 10);
}

const char* ToString(char* out, NmsTransmitRate_HT_t set) {
    if ((uint32_t)set == 0) {
        return "NotSupported";
    }
    static const char* const kNames[] = {"MCS0",  "MCS1",  "MCS2",  "MCS3", "MCS4",  "MCS5",
                                         "MCS6",  "MCS7",  "MCS8",  "MCS9", "MCS10", "MCS11",
                                         "MCS12", "MCS13", "MCS14", "MCS15"};
    uint32_t bits[16];
    for (int i = 0; i < 16; ++i) {
        bits[i] = 1u << i;
    }
    return AppendRates(out, (uint32_t)set, bits, kNames, 16);
}

const char* TransmitRateToString(uint32_t rate) {
    switch (rate) {
        case 0:
            return "-";
        case 1:
            return "1 Mbps";
        case 2:
            return "2 Mbps";
        case 4:
            return "5.5 Mbps";
        case 8:
            return "11 Mbps";
        default:
            return "UNKNOWN RATE";
    }
}

int32_t StringToTransmitRate(const char* text, NmsTransmitRate_t* out) {
    static const struct {
        const char* word;
        NmsTransmitRate_t rate;
    } kWords[] = {
        {"1", TRANSMIT_RATE_1},
        {"1mbps", TRANSMIT_RATE_1},
        {"1 mbps", TRANSMIT_RATE_1},
        {"2", TRANSMIT_RATE_2},
        {"2mbps", TRANSMIT_RATE_2},
        {"2 mbps", TRANSMIT_RATE_2},
        {"5.5", TRANSMIT_RATE_5_5},
        {"5.5mbps", TRANSMIT_RATE_5_5},
        {"5.5 mbps", TRANSMIT_RATE_5_5},
        {"11", TRANSMIT_RATE_11},
        {"11mbps", TRANSMIT_RATE_11},
        {"11 mbps", TRANSMIT_RATE_11},
        {"0", TRANSMIT_RATE_NOT_SUPPORTED},
        {"null", TRANSMIT_RATE_NOT_SUPPORTED},
        {"-", TRANSMIT_RATE_NOT_SUPPORTED},
        {"void", TRANSMIT_RATE_NOT_SUPPORTED},
    };
    if (text == nullptr || out == nullptr) {
        return NMS_QRET_FAILED;
    }
    for (const auto& w : kWords) {
        if (strcasecmp(text, w.word) == 0) {
            *out = w.rate;
            return 0;
        }
    }
    return NMS_QRET_FAILED;
}

const char* SecurityModeToString(uint8_t mode) {
    switch (mode) {
        case 1:
            return "OPEN";
        case 2:
            return "PREWPA";
        case 8:
            return "WPA";
        case 16:
            return "WPA-PSK";
        default:
            return "INVALID VALUE";
    }
}

const char* LogTypeToString(uint32_t type) {
    static const char* const kTexts[] = {
        "Detected AP",       "Database backup",      "Database restore",     "SW Upgrade",
        "Configuration Add", "Configuration Modify", "Configuration Delete", "SSL Certificate",
    };
    return type >= 1 && type <= 8 ? kTexts[type - 1] : "Unknown";
}

const char* LogSeverityToString(uint32_t severity) {
    static const char* const kTexts[] = {"emerg", "alert",  "crit", "error",
                                         "warn",  "notice", "info", "debug"};
    return severity < 8 ? kTexts[severity] : "unknown";
}

const char* OnOffToString(bool on) {
    return on ? "ON" : "OFF";
}

int StringToOnOff(const char* text) {
    if (text != nullptr && strcasecmp(text, "off") == 0) {
        return 0;
    }
    if (text != nullptr && strcasecmp(text, "on") == 0) {
        return 1;
    }
    return 3;
}

const char* MonthToString(int month) {
    return month >= 0 && month < 12 ? kMonths[month] : "unk";
}

int StringToMonth(const char* text) {
    if (text == nullptr || text[0] == 0 || strlen(text) > 3) {
        return 0;
    }
    for (int i = 0; i < 12; ++i) {
        if (strcmp(text, kMonths[i]) == 0) {
            return i + 1;
        }
    }
    return 0;
}

int32_t convertAbsTimeFromString(const char* text, NmsAbsTime_t* out) {
    if (text == nullptr || out == nullptr || strlen(text) > 15) {
        return NMS_QRET_FAILED;
    }
    const char* first = strpbrk(text, "-/");
    const char* second = first ? strpbrk(first + 1, "-/") : nullptr;
    if (second == nullptr) {
        return NMS_QRET_FAILED;  // no month between two separators
    }
    long day = Decimal(text, first);
    char month[16];
    size_t mlen = (size_t)(second - first - 1);
    memcpy(month, first + 1, mlen);
    month[mlen] = 0;
    int mon = StringToMonth(month);
    long year = strtol(second + 1, nullptr, 10);
    if (day < 1 || day > 31 || mon < 1 || mon > 12) {
        return NMS_QRET_FAILED;
    }
    if (year < 1) {
        *out = 0;
        return 0;
    }
    struct tm tm;
    memset(&tm, 0, sizeof tm);
    tm.tm_mday = (int)day;
    tm.tm_mon = mon - 1;
    tm.tm_year = (int)(year > 1900 ? year - 1900 : year);
    tm.tm_isdst = -1;
    tm.tm_wday = -1;  // mktime sets it only when it converted the date
    time_t t = mktime(&tm);
    if (tm.tm_wday < 0 || t < INT32_MIN || t > INT32_MAX) {
        return NMS_QRET_FAILED;  // a date the signed 32-bit count of seconds cannot hold
    }
    *out = (NmsAbsTime_t)t;
    return 0;
}

int convertTimeStampToAscii(uint32_t time, char* out) {
    if (out == nullptr) {
        return 0;
    }
    time_t t = (time_t)time;
    struct tm tm;
    localtime_r(&t, &tm);
    return snprintf(out, 15, "%02u/%02u %02u:%02u:%02u", (unsigned)(tm.tm_mon + 1),
                    (unsigned)tm.tm_mday, (unsigned)tm.tm_hour, (unsigned)tm.tm_min,
                    (unsigned)tm.tm_sec);
}

int MacToString(char* out, const uint8_t* mac) {
    return convertEthernetAddrToString(out, mac);
}

int32_t StringToIpv4(const char* text, uint32_t* out) {
    if (text == nullptr || out == nullptr) {
        return NMS_QRET_FAILED;
    }
    uint32_t address = 0;
    for (int group = 0; group < 4; ++group) {
        if (group > 0 && *text++ != '.') {
            return NMS_QRET_FAILED;
        }
        const char* begin = text;
        uint32_t value = 0;
        while (*text >= '0' && *text <= '9' && text - begin < 3) {
            value = value * 10 + uint32_t(*text++ - '0');
        }
        size_t digits = size_t(text - begin);
        if (digits == 0 || (digits > 1 && *begin == '0') || value > 255 ||
            (*text >= '0' && *text <= '9')) {
            return NMS_QRET_FAILED;
        }
        address = address << 8 | value;
    }
    if (*text != 0) {
        return NMS_QRET_FAILED;
    }
    *out = address;
    return 0;
}

void BufferToString(char* out, const uint8_t* bytes, uint32_t n) {
    memcpy(out, bytes, n);
    out[n] = 0;
}

bool EssIdHasSpecialChars(const char* text) {
    if (text == nullptr) {
        return false;
    }
    return text[0] == '$' || strpbrk(text, "'\"/\\*<>()`;&|") != nullptr;
}

int32_t ConvertAndSaveWepKey(const char* hex, uint16_t length, uint8_t* key, uint16_t* keyLength) {
    if (hex == nullptr || key == nullptr || keyLength == nullptr) {
        return NMS_QRET_INVALID_PARAMETER;
    }
    uint16_t size = length / 2;
    // An odd digit would have no partner: such keys are refused.
    if ((size != 5 && size != 13) || length % 2 != 0) {
        return NMS_QRET_INVALID_PARAMETER;
    }
    for (uint16_t i = 0; i < length; ++i) {
        if (!IsHex(hex[i])) {
            *keyLength = i;
            return NMS_QRET_INVALID_PARAMETER;
        }
    }
    // Only a key that passed every check is written.
    for (uint16_t i = 0; i < size; ++i) {
        key[i] = (uint8_t)(Hex(hex[2 * i]) << 4 | Hex(hex[2 * i + 1]));
    }
    *keyLength = size;
    return 0;
}
