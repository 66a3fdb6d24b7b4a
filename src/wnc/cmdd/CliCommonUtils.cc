/* The argument parsers and their fixed operator texts. */
#include "CliCommonUtils.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

namespace {

const char* Plural(int n) {
    return n == 1 ? "" : "s";
}

/* The conversion shared by the number parsers: decimal digits (after a '-' for a signed
 * value), the whole text. A leading zero is decimal ("0100" is a hundred); a base prefix, a
 * '+' or blanks make no number, so that no value is read as another one. */
bool Convert(const char* text, bool is_signed, long long* out) {
    if (!text || !*text)
        return false;
    const char* digits = is_signed && *text == '-' ? text + 1 : text;
    if (!*digits)
        return false;
    for (const char* p = digits; *p; p++)
        if (!isdigit((unsigned char)*p))
            return false;
    char* end = nullptr;
    errno = 0;
    long long v = is_signed ? strtoll(text, &end, 10) : (long long)strtoull(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    *out = v;
    return true;
}

/* The unsigned parsers' common part: the value in min..max, as 64 bits. */
int ParseUnsigned(_cli_context_t* ctx, uint64_t* out, const char* text, uint64_t min, uint64_t max,
                  bool report) {
    if (text && strchr(text, '-')) {
        if (report)
            cli_printf(ctx, "Error: Unsigned number may not contain a '-' character.\n");
        return QRET_FAILED;
    }
    long long v;
    if (!Convert(text, false, &v)) {
        if (report)
            cli_printf(ctx, "Error: '%s' does not appear to be a number.\n", text ? text : "");
        return QRET_FAILED;
    }
    /* strtoull saturates on overflow and says so through errno. */
    uint64_t u = (uint64_t)v;
    if (errno == ERANGE || u > 0xffffffffULL || u < min || u > max) {
        errno = 0;
        if (report)
            cli_printf(ctx, "Error: Value '%s' is not between %u and %u.\n", text, unsigned(min),
                       unsigned(max));
        return QRET_FAILED;
    }
    *out = u;
    return 0;
}

// The address in network order, read as every interface reads one.
int ParseIp(_cli_context_t* ctx, uint32_t* out, const char* text, bool report) {
    uint32_t host = 0;
    if (StringToIpv4(text, &host) != 0) {
        if (report)
            cli_printf(ctx,
                       "Error: Invalid format. Format is n.n.n.n where n =  0..255 but got "
                       "'%s'.\n",
                       text ? text : "");
        return QRET_FAILED;
    }
    *out = htonl(host);
    return 0;
}

int ParseNetmask(_cli_context_t* ctx, uint32_t* out, const char* text, bool report) {
    uint32_t net;
    if (ParseIp(ctx, &net, text, report) != 0)
        return QRET_FAILED;
    uint32_t host = ntohl(net);
    bool zero_seen = false;
    for (int bit = 31; bit >= 0; bit--) {
        bool one = (host >> bit) & 1;
        if (!one) {
            zero_seen = true;
        } else if (zero_seen) {
            if (report)
                cli_printf(ctx, "Error: Invalid netmask. Expected contigious bits but got '%s'.\n",
                           text);
            return QRET_FAILED;
        }
    }
    *out = net;
    return 0;
}

}  // namespace

int ClidCheckArgCount(_cli_context_t* ctx, int least, int most, int argc) {
    int got = argc - 1;
    if (got >= least && got <= most)
        return 0;
    if (least == most)
        cli_printf(ctx, "Error: Expected %d argument%s but got %d.\n", least, Plural(least), got);
    else if (got < least)
        cli_printf(ctx, "Error: Expected at least %d argument%s but got only %d.\n", least,
                   Plural(least), got);
    else
        cli_printf(ctx, "Error: Expected at most %d argument%s but got %d.\n", most, Plural(most),
                   got);
    return QRET_FAILED;
}

int ClidParseInt(_cli_context_t* ctx, int32_t* out, const char* text, int32_t min, int32_t max,
                 bool report) {
    long long v;
    if (!Convert(text, true, &v)) {
        if (report)
            cli_printf(ctx, "Error: '%s' does not appear to be a number.\n", text ? text : "");
        return QRET_FAILED;
    }
    if (errno == ERANGE || v < min || v > max) {
        errno = 0;
        if (report)
            cli_printf(ctx, "Error: Value '%s' is not between %d and %d.\n", text, min, max);
        return QRET_FAILED;
    }
    *out = int32_t(v);
    return 0;
}

namespace {

/* The unsigned parsers differ only in the width they store. */
template <typename T>
int ParseUnsignedAs(_cli_context_t* ctx, T* out, const char* text, T min, T max, bool report) {
    uint64_t v;
    if (ParseUnsigned(ctx, &v, text, min, max, report) != 0)
        return QRET_FAILED;
    *out = T(v);
    return 0;
}

}  // namespace

int ClidParseUInt32(_cli_context_t* ctx, uint32_t* out, const char* text, uint32_t min,
                    uint32_t max, bool report) {
    return ParseUnsignedAs(ctx, out, text, min, max, report);
}

int ClidParseUInt16(_cli_context_t* ctx, uint16_t* out, const char* text, uint16_t min,
                    uint16_t max, bool report) {
    return ParseUnsignedAs(ctx, out, text, min, max, report);
}

int ClidParseUInt8(_cli_context_t* ctx, uint8_t* out, const char* text, uint8_t min, uint8_t max,
                   bool report) {
    return ParseUnsignedAs(ctx, out, text, min, max, report);
}

int ClidParseOnOff(_cli_context_t* ctx, uint8_t* out, const char* text, bool report) {
    if (text && !strcasecmp(text, "on")) {
        *out = 1;
        return 0;
    }
    if (text && !strcasecmp(text, "off")) {
        *out = 0;
        return 0;
    }
    if (report)
        cli_printf(ctx, "Error: Invalid value; must be 'on' or 'off'\n");
    return QRET_FAILED;
}

int ClidCheckStringLength(_cli_context_t* ctx, void* dest, const char* text, const char* label,
                          int min, int max, bool copy, bool report) {
    int len = text ? int(strlen(text)) : 0;
    // Texts are kept and shown as UTF-8 by every interface: bytes that are not would be
    // stored as they came and break the XML of the others.
    if (text && !Quor::Nms::IsUtf8(text)) {
        if (report)
            cli_printf(ctx, "Error: %s holds bytes that are not UTF-8 text.\n", label);
        return QRET_FAILED;
    }
    if (len < min || len > max) {
        if (!report)
            return QRET_FAILED;
        if (min == max)
            cli_printf(ctx,
                       "Error: %s value is %d characters long, but must be exactly %d "
                       "characters long.\n",
                       label, len, min);
        else if (len < min)
            cli_printf(ctx, "Error: %s must be at least %d character%s long.\n", label, min,
                       Plural(min));
        else
            cli_printf(ctx,
                       "Error: %s is %d characters long, but must be less than or equal "
                       "to %d.\n",
                       label, len, max);
        return QRET_FAILED;
    }
    if (copy)
        memcpy(dest, text ? text : "", size_t(len) + 1);
    else
        memcpy(dest, &text, sizeof text);
    return 0;
}

int ClidParseIpNet(_cli_context_t* ctx, uint32_t* out, const char* text, bool report) {
    return ParseIp(ctx, out, text, report);
}

int ClidParseIpHost(_cli_context_t* ctx, uint32_t* out, const char* text, bool report) {
    uint32_t net;
    if (ParseIp(ctx, &net, text, report) != 0)
        return QRET_FAILED;
    *out = ntohl(net);
    return 0;
}

int ClidParseNetmaskNet(_cli_context_t* ctx, uint32_t* out, const char* text, bool report) {
    return ParseNetmask(ctx, out, text, report);
}

int ClidParseNetmaskHost(_cli_context_t* ctx, uint32_t* out, const char* text, bool report) {
    uint32_t net;
    if (ParseNetmask(ctx, &net, text, report) != 0)
        return QRET_FAILED;
    *out = ntohl(net);
    return 0;
}

int ClidParseMac(_cli_context_t* ctx, uint8_t* dest, const char* text, bool report) {
    struct sockaddr addr;
    if (convertEthernetAddrToBinary(text, &addr) != 0) {
        if (report)
            cli_printf(ctx,
                       "Error: Invalid MAC address. Format is n:n:n:n:n:n, where n = 0 to FF "
                       "(in hex).\n");
        return QRET_FAILED;
    }
    memcpy(dest, addr.sa_data, 6);
    return 0;
}

void ClidTrimBlanks(char* text) {
    if (!text)
        return;
    size_t start = 0, len = strlen(text);
    while (start < len && text[start] == ' ')
        start++;
    while (len > start && text[len - 1] == ' ')
        len--;
    memmove(text, text + start, len - start);
    text[len - start] = '\0';
}

const char* ClidIpToString(uint32_t host_order) {
    /* Buffers in turn, so that the addresses of one message stay apart. */
    static char texts[8][INET_ADDRSTRLEN];
    static unsigned next = 0;
    char* text = texts[next++ % 8];
    struct in_addr a;
    a.s_addr = htonl(host_order);
    return inet_ntop(AF_INET, &a, text, INET_ADDRSTRLEN);
}
