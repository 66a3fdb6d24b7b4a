// The web server's session cookie as an answer sets it, for the tests and benchmarks that
// sign on through it.
#ifndef QUOR_TESTS_WS_SESSION_COOKIE_H
#define QUOR_TESTS_WS_SESSION_COOKIE_H

#include <string>

namespace WsTest {

// The WSSESSION cookie's value from an answer's Set-Cookie line; "" when it sets none.
inline std::string SessionCookieOf(const std::string& answer) {
    size_t at = answer.find("Set-Cookie: WSSESSION=");
    if (at == std::string::npos)
        return "";
    at += 22;
    return answer.substr(at, answer.find(';', at) - at);
}

}  // namespace WsTest

#endif
