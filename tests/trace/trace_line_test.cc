// The common line format of trace and error lines, and where lines go without a daemon.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "quor_debug.h"

namespace {

std::string Line(SeverityType_t sev, ModuleType_t module, ContextType_t ctx, uint16_t inst,
                 const char* fmt, ...) __attribute__((format(printf, 5, 6)));
std::string Line(SeverityType_t sev, ModuleType_t module, ContextType_t ctx, uint16_t inst,
                 const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = qtrace_format_line(buf, sev, module, ctx, inst, fmt, ap);
    va_end(ap);
    EXPECT_EQ(n, (int)strlen(buf));
    return buf;
}

const char kStamp[] = R"(\[\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d\] )";

TEST(TraceLine, PrefixesBySeverityContextAndModule) {
    struct Case {
        SeverityType_t sev;
        ModuleType_t module;
        ContextType_t ctx;
        uint16_t inst;
        const char* rest;  // after the timestamp
    } cases[] = {
        {SEV_TRACE, MODULE_COMMUNICATION, CONTEXT_GLOBAL, 0, "COMM: hello\n"},
        {SEV_TRACE, MODULE_COMMON, CONTEXT_GLOBAL, 0, "hello\n"},
        {SEV_TRACE, MODULE_NMS, CONTEXT_ATS, 3, "\\(ATS 3\\) NMS: hello\n"},
        {SEV_TRACE, MODULE_NMS, CONTEXT_ATS, 0, "\\(ATS\\) NMS: hello\n"},
        {SEV_WARNING, MODULE_DEBUG, CONTEXT_GLOBAL, 0, "\\*\\*Warning\\*\\* DBG: hello\n"},
        {SEV_ERROR_RECOVERABLE, MODULE_COMMUNICATION, CONTEXT_GLOBAL, 0,
         "\\*\\*\\*\\*\\*ERROR\\*\\*\\*\\*\\* COMM: hello\n"},
        {SEV_ERROR_CRITICAL, MODULE_WS, CONTEXT_STATION, 7,
         "\\*\\*\\*\\*\\*ERROR\\*\\*\\*\\*\\* \\(Station 7\\) WebServer: hello\n"},
    };
    for (const Case& c : cases) {
        std::string line = Line(c.sev, c.module, c.ctx, c.inst, "%s", "hello");
        EXPECT_TRUE(std::regex_match(line, std::regex(std::string(kStamp) + c.rest))) << line;
    }
}

TEST(TraceLine, LongTextIsCutToTheLineLimit) {
    std::string text(400, 'x');
    std::string line = Line(SEV_TRACE, MODULE_NMS, CONTEXT_GLOBAL, 0, "%s", text.c_str());
    EXPECT_EQ(line.size(), 255u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line[253], 'x');
}

TEST(TraceLine, WithoutDaemonLinesGoToStandardErrorUnchanged) {
    static TraceFlagOld_t oldFlag = {1, MODULE_IP, CONTEXT_GLOBAL, "old"};
    static Error_t err = {MODULE_COMMUNICATION, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 5};
    std::string text(300, 'y');
    testing::internal::CaptureStderr();
    QTrace(&oldFlag, 0, "old form %d", 42);
    QError(&err, 0, "%s", text.c_str());
    std::string out = testing::internal::GetCapturedStderr();
    std::regex re(std::string(kStamp) + "IP: old form 42\n" + kStamp +
                  "\\*\\*\\*\\*\\*ERROR\\*\\*\\*\\*\\* COMM: y+\n");
    EXPECT_TRUE(std::regex_match(out, re)) << out;
    size_t second = out.find('\n') + 1;
    EXPECT_EQ(out.size() - second, 255u);  // the formatter's limit, nothing else
}

}  // namespace
