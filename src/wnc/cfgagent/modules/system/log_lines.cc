// Log files and the fields of their lines.
#include "log_lines.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "util/quor_root.h"

namespace Quor {

namespace {

// Copies the n bytes at from into out, cut to size with the terminator.
void CopyCut(char* out, size_t size, const char* from, size_t n) {
    if (n >= size)
        n = size - 1;
    memcpy(out, from, n);
    out[n] = '\0';
}

}  // namespace

std::string LogFilePath(const syslog_facility_t& row) {
    return row.path == nullptr ? std::string() : QuorPath(row.path);
}

bool LogFileExists(const syslog_facility_t& row) {
    struct stat st;
    return row.path != nullptr && stat(LogFilePath(row).c_str(), &st) == 0;
}

void StripLineEnd(char* line) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';
}

bool SplitLogLine(const char* line, LogLineFields& f) {
    char* out[] = {f.time, nullptr, f.priority, f.mnemonic, f.message};
    const size_t size[] = {sizeof f.time, 0, sizeof f.priority, sizeof f.mnemonic,
                           sizeof f.message};
    const char* p = line;
    for (int i = 0; i < 5; ++i) {
        size_t n = strcspn(p, "|");
        if (n == 0)
            return false;
        if (out[i] != nullptr)
            CopyCut(out[i], size[i], p, n);
        p += n;
        if (i < 4) {
            size_t gap = strspn(p, " |");
            if (gap == 0)
                return false;
            p += gap;
        }
    }
    return true;
}

uint32_t LogTimeStamp(const char* timeField) {
    const char* colon = strrchr(timeField, ':');
    if (colon == nullptr)
        return 0;
    return static_cast<uint32_t>(strtoul(colon + 1, nullptr, 10));
}

bool LogListLine(const char* line, char* last, size_t size) {
    const char* p = line;
    for (int i = 0; i < 4; ++i) {
        size_t n = strcspn(p, "|");
        if (n == 0 || p[n] != '|')
            return false;
        p += n + 1;
    }
    p += strspn(p, " ");
    size_t n = strcspn(p, "|");
    if (n == 0)
        return false;
    CopyCut(last, size, p, n);
    return true;
}

RecordWindow ApplyWindow(_nms_message_header_t& hdr, uint32_t count) {
    RecordWindow w;
    w.valid = (hdr.m_StartRecord == 0 || hdr.m_StartRecord <= count) &&
              hdr.m_StartRecord <= hdr.m_EndRecord;
    if (!w.valid)
        return w;
    hdr.m_TotalRecords = count;
    if (hdr.m_EndRecord == 0 || hdr.m_EndRecord > count)
        hdr.m_EndRecord = count;
    if (hdr.m_StartRecord == 0)
        hdr.m_StartRecord = 1;
    w.start = hdr.m_StartRecord;
    w.end = hdr.m_EndRecord;
    return w;
}

}  // namespace Quor
