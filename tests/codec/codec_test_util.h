// Small helpers shared by the codec tests.
#ifndef QUOR_TESTS_CODEC_TEST_UTIL_H
#define QUOR_TESTS_CODEC_TEST_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "nms/nms_buffer.h"

namespace codectest {

// "01 00 0a" -> bytes (blanks ignored).
inline std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text) {
        if (c != ' ' && c != '\n') {
            digits += c;
        }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

inline std::vector<uint8_t> Bytes(const _nms_buffer_t& buf) {
    return std::vector<uint8_t>(buf.m_Data, buf.m_Data + buf.m_Size);
}

}  // namespace codectest

#endif
