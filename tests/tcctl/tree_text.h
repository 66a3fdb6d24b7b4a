// Log output captured as text, and the log form of a tree with what differs from run to
// run masked: memory addresses and the interface index.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <regex>
#include <string>

#include "tcctl.h"

namespace tcctl_test {

// What dump writes to the stream it is given.
inline std::string Capture(const std::function<void(FILE*)>& dump) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    dump(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

inline std::string MaskAddresses(const std::string& text) {
    std::string out = std::regex_replace(text, std::regex("[0-9a-fA-F]{12,16}"), "ADDR");
    return std::regex_replace(out, std::regex("(tcm_ifindex: +)[0-9A-F]+"), "$1IF");
}

inline std::string TreeText(const QTree* tree) {
    return MaskAddresses(Capture([&](FILE* f) { log_dTree(f, tree); }));
}

}  // namespace tcctl_test
