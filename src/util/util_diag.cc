#include "util_diag.h"

#include <cstdarg>
#include <cstdio>

namespace Quor::UtilDiag {

namespace {

void Line(const char* tag, const char* format, va_list ap) {
    char text[1024];
    vsnprintf(text, sizeof text, format, ap);
    fprintf(stderr, "%s: %s\n", tag, text);
}

}  // namespace

void Error(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Line("ERROR", format, ap);
    va_end(ap);
}

void Trace(TraceFlag flag, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Line(flag == TraceFlag::Nms ? "NMS_TRFLG" : "NMS_CONFIGMGR_TRFLG", format, ap);
    va_end(ap);
}

}  // namespace Quor::UtilDiag
