// A form field's value as a browser submits it (application/x-www-form-urlencoded):
// letters, digits and "*-._" stay, a blank becomes '+', every other byte "%XX".
#ifndef QUOR_TESTS_WS_FORM_ENCODE_H
#define QUOR_TESTS_WS_FORM_ENCODE_H

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace WsTest {

inline std::string FormEncode(const std::string& s) {
    std::string out;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (isalnum(u) || strchr("*-._", c) != nullptr) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        }
    }
    return out;
}

}  // namespace WsTest

#endif
