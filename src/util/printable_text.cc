// Escaping control characters of texts from outside.
#include "util/printable_text.h"

#include <stdio.h>

namespace Quor {

std::string PrintableText(const char* text) {
    std::string out;
    if (text == nullptr)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x20 || *p == 0x7f) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02x", *p);
            out += esc;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

}  // namespace Quor
