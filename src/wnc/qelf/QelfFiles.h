// Files of the station event-log programs (system paths, resolved through the root
// prefix when used) and their writers.
#ifndef QUOR_QELF_QELFFILES_H
#define QUOR_QELF_QELFFILES_H

#include <string>

#include "qelf_message.h"

namespace Quor {

constexpr const char* kQelfConfigFile = "/opt/wlan/etc/qelfd.conf";
constexpr const char* kQelfPidFile = "/opt/wlan/var/run/qelfd.pid";
constexpr const char* kQelfDaemonLog = "/opt/quor/var/log/qelfd.log";
constexpr const char* kQelfEventLog = "/opt/quor/var/log/qelfevent.log";
constexpr const char* kQelfGenConfigFile = "/opt/wlan/etc/qelfgen.conf";
constexpr const char* kQelfGenPidFile = "/opt/wlan/var/run/qelfgen.pid";

// The daemon log: "[<epoch seconds>] " and the formatted message, at most 1024 bytes,
// appended; dropped when the file cannot be opened.
void QelfDaemonLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The event log: "[<epoch seconds>] ", the line and a newline, at most 1500 bytes.
void QelfEventLogWrite(const std::string& line);

// The log line of one event: arrival time (local time without the year), the
// microseconds, the station, the type column (the event's display name, or
// "Diagnostics" when diagnostics is set) and the text.
std::string QelfFormatEventLine(const QelfEventRecord& rec, bool diagnostics);

// One line of qelfd.conf: sets *syslog_on or *file_on when the line turns it on.
void QelfParseConfigLine(const char* line, int* syslog_on, int* file_on);

// Rewrites qelfd.conf with "key value" in place of every line that begins with key
// (appended when none does), through a temporary file in the same directory that is
// renamed over it.  False when the new file could not be written.
bool QelfRewriteConfig(const char* key, const char* value);

}  // namespace Quor

#endif
