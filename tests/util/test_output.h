// An NmsOutput that keeps what it is given, for the tests of this folder.
#ifndef QUOR_TESTS_UTIL_TEST_OUTPUT_H
#define QUOR_TESTS_UTIL_TEST_OUTPUT_H

#include <cstdarg>
#include <cstdio>
#include <string>

#include "util/NmsOutput.h"

class TestOutput : public Quor::NmsOutput {
  public:
    explicit TestOutput(bool privileged = false) { m_Flags = privileged ? 1 : 0; }
    void Print(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        char buf[4096];
        va_list ap;
        va_start(ap, format);
        vsnprintf(buf, sizeof buf, format, ap);
        va_end(ap);
        text += buf;
    }
    std::string text;
};

#endif
