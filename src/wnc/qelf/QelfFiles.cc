// The daemon log, the event log and the configuration file of the event-log daemon.
#include "QelfFiles.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "util/quor_root.h"

namespace Quor {

namespace {

void AppendLine(const char* sys_path, const char* data, size_t len) {
    FILE* f = fopen(QuorPath(sys_path).c_str(), "a");
    if (!f)
        return;
    fwrite(data, 1, len, f);
    fclose(f);
}

// "[<epoch seconds>] " followed by body, cut to limit - 1 bytes.
void WriteStamped(const char* sys_path, size_t limit, const char* body) {
    char buf[1500];
    if (limit > sizeof buf)
        limit = sizeof buf;
    int n = snprintf(buf, limit, "[%d] %s", (int)time(nullptr), body);
    if (n < 0)
        return;
    size_t len = (size_t)n < limit ? (size_t)n : limit - 1;
    AppendLine(sys_path, buf, len);
}

}  // namespace

void QelfDaemonLog(const char* fmt, ...) {
    char body[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(body, sizeof body, fmt, ap);
    va_end(ap);
    WriteStamped(kQelfDaemonLog, 1024, body);
}

void QelfEventLogWrite(const std::string& line) {
    std::string body = line + "\n";
    WriteStamped(kQelfEventLog, 1500, body.c_str());
}

std::string QelfFormatEventLine(const QelfEventRecord& rec, bool diagnostics) {
    time_t sec = (time_t)rec.sec;
    struct tm tm;
    char when[32] = "";
    if (localtime_r(&sec, &tm) && asctime_r(&tm, when))
        when[19] = '\0';  // weekday, month, day and time; the year is dropped
    char text[QELF_TEXT_SIZE];
    size_t tlen = strnlen(rec.text, sizeof text - 1);
    memcpy(text, rec.text, tlen);
    text[tlen] = '\0';
    const uint8_t* m = rec.mac;
    char line[1400];
    snprintf(line, sizeof line, "%s.%06d | %02x:%02x:%02x:%02x:%02x:%02x | %-22s | %s", when,
             (int)rec.usec, m[0], m[1], m[2], m[3], m[4], m[5],
             diagnostics ? "Diagnostics" : qelf_event_name(rec.event_type), text);
    return line;
}

void QelfParseConfigLine(const char* line, int* syslog_on, int* file_on) {
    if (strncmp(line, "syslog ", 7) == 0 && strncmp(line + 7, "on", 2) == 0)
        *syslog_on = 1;
    else if (strncmp(line, "filelog ", 8) == 0 && strncmp(line + 8, "on", 2) == 0)
        *file_on = 1;
}

bool QelfRewriteConfig(const char* key, const char* value) {
    const std::string path = QuorPath(kQelfConfigFile);
    std::string tmpl = path + ".XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    fchmod(fd, 0644);
    FILE* out = fdopen(fd, "w");
    if (!out) {
        close(fd);
        unlink(tmpl.c_str());
        return false;
    }
    const size_t klen = strlen(key);
    bool replaced = false;
    if (FILE* in = fopen(path.c_str(), "r")) {
        char line[1024];
        while (fgets(line, sizeof line, in)) {
            if (strncmp(line, key, klen) == 0) {
                fprintf(out, "%s %s\n", key, value);
                replaced = true;
            } else {
                fputs(line, out);
            }
        }
        fclose(in);
    }
    if (!replaced)
        fprintf(out, "%s %s\n", key, value);
    bool ok = fflush(out) == 0 && fsync(fileno(out)) == 0;
    ok = fclose(out) == 0 && ok;
    if (!ok || rename(tmpl.c_str(), path.c_str()) != 0) {
        unlink(tmpl.c_str());
        return false;
    }
    return true;
}

}  // namespace Quor
