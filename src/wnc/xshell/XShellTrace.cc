/*
 * The daemon's trace of the bytes it reads and writes, with secret field values left out.
 */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "XShellParser.h"

bool gXShellTracing = false;

bool XShellIsSecretName(const std::string& name) {
    std::string lower;
    for (unsigned char c : name)
        lower += static_cast<char>(tolower(c));
    for (const char* word : {"passw", "passphrase", "secret", "key"})
        if (lower.find(word) != std::string::npos)
            return true;
    return false;
}

namespace {

// States carried from one call to the next.
enum { kPlain = 0, kSecretValue = 1, kSecretTag = 2 };

}  // namespace

void XShellTraceRedacted(const char* prefix, int id, const char* data, size_t length, int* state) {
    std::string out;
    size_t i = 0;
    while (i < length) {
        char c = data[i];
        if (*state == kSecretValue) {
            if (c != '<') {
                ++i;
                continue;
            }
            *state = kPlain;
        }
        out += c;
        ++i;
        if (*state == kSecretTag && c == '>') {
            out += "***";
            *state = kSecretValue;
            continue;
        }
        if (c == '<')
            *state = kPlain;
        // After name=" or name=': the attribute's value decides.
        if ((c == '"' || c == '\'') && out.size() >= 6 &&
            out.compare(out.size() - 6, 5, "name=") == 0) {
            const char* end = static_cast<const char*>(memchr(data + i, c, length - i));
            size_t n = end ? static_cast<size_t>(end - (data + i)) : length - i;
            std::string name(data + i, n);
            if (XShellIsSecretName(name))
                *state = kSecretTag;
        }
    }
    fprintf(stderr, "%s %d: %s", prefix, id, out.c_str());
}
