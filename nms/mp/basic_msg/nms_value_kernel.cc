// The value texts that the kernel build carries as well: hardware addresses and the
// audit-line header.  Nothing here needs more than block copy and string length.
#include "nms/nms_texts.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

extern "C" {

// An Ethernet address in one of two forms: six groups of one or two hex digits separated
// by ':' ("0:c:29:1:2:3", "00:0c:29:01:02:03"), or twelve hex digits ("000c29010203").  Any
// other text ("aab:bc:...", a seventh group, another separator) is refused.
int32_t convertEthernetAddrToBinary(const char* text, struct sockaddr* out) {
    if (text == nullptr || out == nullptr) {
        return NMS_QRET_FAILED;
    }
    uint8_t addr[6];
    bool colons = false;
    for (const char* c = text; *c != 0; ++c) {
        colons = colons || *c == ':';
    }
    int stored = 0;
    if (colons) {
        for (;;) {
            int digits = 0, value = 0;
            while (HexValue(*text) >= 0 && digits < 3) {
                value = value << 4 | HexValue(*text++);
                ++digits;
            }
            if (digits == 0 || digits > 2 || stored == 6) {
                return NMS_QRET_FAILED;
            }
            addr[stored++] = (uint8_t)value;
            if (*text == 0) {
                break;
            }
            if (*text++ != ':') {
                return NMS_QRET_FAILED;
            }
        }
    } else {
        for (; stored < 6; ++stored, text += 2) {
            int high = HexValue(text[0]);
            int low = high < 0 ? -1 : HexValue(text[1]);
            if (low < 0) {
                return NMS_QRET_FAILED;
            }
            addr[stored] = (uint8_t)(high << 4 | low);
        }
        if (*text != 0) {
            return NMS_QRET_FAILED;
        }
    }
    if (stored != 6) {
        return NMS_QRET_FAILED;
    }
    uint8_t* p = reinterpret_cast<uint8_t*>(out);
    const uint16_t ethernet = 1;
    NMS_MEMCPY(p, &ethernet, sizeof ethernet);
    NMS_MEMCPY(p + 2, addr, sizeof addr);
    return 0;
}

int convertEthernetAddrToString(char* out, const uint8_t* mac) {
    static const char kDigits[] = "0123456789abcdef";
    char* q = out;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            *q++ = ':';
        }
        *q++ = kDigits[mac[i] >> 4];
        *q++ = kDigits[mac[i] & 15];
    }
    *q = 0;
    return (int)(q - out);
}

char* NmsSyslogPushBackHeader(char* line, uint32_t operation, const char* title) {
    const char* kind;
    switch (operation) {
        case NMS_OPERATION_TYPE_CREATE:
        case NMS_OPERATION_TYPE_CREATE_RESPONSE:
        case NMS_OPERATION_TYPE_CREATE_NOTIF:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_REQ:
        case NMS_OPERATION_TYPE_CREATE_UPDATE_RESP:
            kind = "[CREATE:";
            break;
        case NMS_OPERATION_TYPE_DELETE:
        case NMS_OPERATION_TYPE_DELETE_RESPONSE:
        case NMS_OPERATION_TYPE_DELETE_NOTIF:
            kind = "[DELETE:";
            break;
        default:
            kind = "[MODIFY:";
            break;
    }
    // The header is built in a 256-byte scratch text: the title is cut to fit.
    char scratch[256];
    size_t n = 8;
    NMS_MEMCPY(scratch, kind, n);
    size_t t = title == nullptr ? 0 : NMS_STRNLEN(title, sizeof scratch - n - 2);
    NMS_MEMCPY(scratch + n, title, t);
    n += t;
    scratch[n++] = ']';
    scratch[n] = 0;
    size_t end = NMS_STRLEN(line);
    NMS_MEMCPY(line + end, scratch, n + 1);
    return line;
}

void NmsSyslogDummy(void) {}

}  // extern "C"
