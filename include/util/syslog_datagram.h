// One system-log line as the datagram SendSysLog sends, built once and handed to the
// system log's socket as often as it takes: for a writer that keeps the lines the system
// log could not take and sends them, as they were written, once it takes lines again.
#ifndef QUOR_UTIL_SYSLOG_DATAGRAM_H
#define QUOR_UTIL_SYSLOG_DATAGRAM_H

#include <string>

namespace Quor {

// The datagram of SendSysLog(facility, level, tag, "%s", message), stamped now; empty
// when a part is missing.
std::string SysLogDatagram(const char* facility, const char* level, const char* tag,
                           const std::string& message);
// Hands the datagram to the listener at /dev/log (under the root prefix): 0 when it took
// it, else the error number (ENOENT or ECONNREFUSED: no listener).
int SendSysLogDatagram(const std::string& datagram);

}  // namespace Quor

#endif
