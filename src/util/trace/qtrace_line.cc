// The common line format of trace and error lines.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "quor_debug.h"

namespace {

constexpr int kLineBuf = 256;

// Local time as "%02u/%02u %02u:%02u:%02u.%03u" (month, day, hour, minute, second, ms).
int FormatTimestamp(char* buf, size_t len) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    time_t t = tv.tv_sec;
    localtime_r(&t, &tm);
    return snprintf(buf, len, "%02u/%02u %02u:%02u:%02u.%03u", (unsigned)tm.tm_mon + 1,
                    (unsigned)tm.tm_mday, (unsigned)tm.tm_hour, (unsigned)tm.tm_min,
                    (unsigned)tm.tm_sec, (unsigned)(tv.tv_usec / 1000));
}

// Formats at buf + pos, cut at limit characters; returns the new position.
int VAppend(char* buf, int pos, int limit, const char* fmt, va_list ap) {
    if (pos >= limit)
        return pos;
    int n = vsnprintf(buf + pos, limit - pos + 1, fmt, ap);
    if (n < 0)
        return pos;
    return pos + n > limit ? limit : pos + n;
}

int Append(char* buf, int pos, int limit, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
int Append(char* buf, int pos, int limit, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    pos = VAppend(buf, pos, limit, fmt, ap);
    va_end(ap);
    return pos;
}

}  // namespace

int qtrace_format_line(char* buf, SeverityType_t sev, ModuleType_t module, ContextType_t ctx,
                       uint16_t inst, const char* fmt, va_list ap) {
    // The whole line, newline included, fits in 255 characters.
    const int limit = kLineBuf - 2;
    char ts[32];
    FormatTimestamp(ts, sizeof ts);
    int pos = Append(buf, 0, limit, "[%s] ", ts);
    if (sev == SEV_WARNING) {
        pos = Append(buf, pos, limit, "**Warning** ");
    } else if (sev != SEV_TRACE) {
        pos = Append(buf, pos, limit, "*****ERROR***** ");
    }
    if (ctx != CONTEXT_GLOBAL) {
        const char* name = (unsigned)ctx < NUM_CONTEXT_TYPES ? gpContextName[ctx] : "?";
        if (inst != 0) {
            pos = Append(buf, pos, limit, "(%s %d) ", name, inst);
        } else {
            pos = Append(buf, pos, limit, "(%s) ", name);
        }
    }
    if (module != MODULE_COMMON) {
        const char* name = (unsigned)module < NUM_MODULE_TYPES ? gpModuleName[module] : "?";
        pos = Append(buf, pos, limit, "%s: ", name);
    }
    pos = VAppend(buf, pos, limit, fmt, ap);
    buf[pos++] = '\n';
    buf[pos] = '\0';
    return pos;
}

int qtrace_vline(SeverityType_t sev, ModuleType_t module, ContextType_t ctx, uint16_t inst,
                 const char* fmt, va_list ap) {
    char line[kLineBuf];
    int len = qtrace_format_line(line, sev, module, ctx, inst, fmt, ap);
    trace_log_add(sev, module, ctx, inst, line, len);
    return 0;
}

int qtrace_uncond(const TraceFlag_t* flag, uint16_t inst, const char* fmt, ...) {
    const TraceMaskArrayHdr_t* h = flag->pParentArray;
    va_list ap;
    va_start(ap, fmt);
    qtrace_vline(SEV_TRACE, h->module, h->contextType, inst, fmt, ap);
    va_end(ap);
    return 0;
}

int QTrace(const TraceFlagOld_t* flag, uint16_t inst, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    qtrace_vline(SEV_TRACE, flag->module, flag->contextType, inst, fmt, ap);
    va_end(ap);
    return 0;
}

int QError(const Error_t* err, uint16_t inst, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    qtrace_vline(err->severity, err->module, err->contextType, inst, fmt, ap);
    va_end(ap);
    return 0;
}
