// A check of the server's small hand-made pages: every tag ends before the next begins,
// and the body follows the head instead of sitting inside it.
#ifndef QUOR_TESTS_WS_HTML_TAGS_H
#define QUOR_TESTS_WS_HTML_TAGS_H

#include <string>

namespace WsTest {

inline bool TagsWhole(const std::string& html) {
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        size_t end = html.find('>', at);
        if (end == std::string::npos || html.find('<', at + 1) < end)
            return false;
    }
    size_t body = html.find("<body"), head = html.find("</head>");
    return body == std::string::npos || (head != std::string::npos && head < body);
}

}  // namespace WsTest

#endif
