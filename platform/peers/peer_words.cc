// Words of peerd's command language.
#include "peer_words.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace Quor::Peers {

bool SplitWords(const std::string& line, std::vector<std::string>& words, std::string& err) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        }
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        std::string w;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
            if (line[i] != '"') {
                w += line[i++];
                continue;
            }
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    c = line[i++];
                }
                w += c;
            }
            if (!closed) {
                err = "unterminated quote";
                return false;
            }
        }
        words.push_back(w);
    }
    return true;
}

bool ParseInt(const std::string& text, long long lo, long long hi, long long& out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != 0 || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

bool ParseHexBytes(const std::string& text, std::string& out) {
    out.clear();
    std::string digits;
    for (char c : text) {
        if (c == ':' || c == '-' || std::isspace(static_cast<unsigned char>(c))) {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        digits += c;
    }
    if (digits.size() % 2 != 0) {
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        out += static_cast<char>(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16));
    }
    return true;
}

bool ParseMbxAddress(const std::string& text, MbxAddress& out) {
    size_t c1 = text.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    long long node, inst, mbx;
    if (c2 == std::string::npos || !ParseInt(text.substr(0, c1), -32768, 65535, node) ||
        !ParseInt(text.substr(c1 + 1, c2 - c1 - 1), -32768, 65535, inst) ||
        !ParseInt(text.substr(c2 + 1), -32768, 65535, mbx)) {
        return false;
    }
    out.node = static_cast<int16_t>(node);
    out.instance = static_cast<int16_t>(inst);
    out.mailbox = static_cast<int16_t>(mbx);
    return true;
}

std::string AddressText(int node, int instance, int mailbox) {
    return std::to_string(node) + ":" + std::to_string(instance) + ":" + std::to_string(mailbox);
}

}  // namespace Quor::Peers
