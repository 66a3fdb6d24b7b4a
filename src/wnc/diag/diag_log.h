// The daemon's log files, the time stamp of its lines, the level names and the sender
// of finding messages to the event-log daemon.
#ifndef QUOR_WNC_DIAG_DIAG_LOG_H
#define QUOR_WNC_DIAG_DIAG_LOG_H

#include <stddef.h>
#include <stdint.h>

namespace Quor {

constexpr const char* kDiagLogFile = "/opt/wlan/var/log/diagd.log";
constexpr const char* kDiagKeepaliveLogFile = "/tmp/diag_ats_keepalive_timeout_monitor";

// Appends one formatted entry (at most 1,399 characters) to the daemon log; a log that
// cannot be opened loses the line.
void Diag_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Diag_logKeepalive(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The current local time as "%Z %b %e %T" (empty when it cannot be formatted), in a
// buffer of the calling thread that the next call overwrites.
const char* Diag_timeStamp();

// The name of a level's highest bit ("Syslog" for 32 and for 0).
void Diag_levelName(uint32_t level, char* buffer, size_t size);

// Sends one finding to the event-log daemon from mailbox 111; nothing for level 32.
void Diag_sendFinding(uint32_t eventType, const uint8_t mac[6], uint32_t ruleType, const char* text,
                      uint32_t level);

}  // namespace Quor

#endif
