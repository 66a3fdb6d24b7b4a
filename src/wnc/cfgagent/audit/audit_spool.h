// The audit lines on their way to the system log.  A line the system log does not take (no
// listener at /dev/log: the syslog daemon is down or being started again) is kept, as
// written, and sent before any later line once the system log takes lines again; at most
// kAuditKeptLines are kept (CFGAGENT_AUDIT_KEPT, a test aid, 1 to 100000, sets another
// bound), the oldest dropped past it. The count of those dropped is said, once the system
// log takes lines again, in the agent's log, in the system log and as an alarm.
#ifndef QUOR_WNC_CFGAGENT_AUDIT_AUDIT_SPOOL_H
#define QUOR_WNC_CFGAGENT_AUDIT_AUDIT_SPOOL_H

#include <stddef.h>

#include <deque>
#include <mutex>
#include <string>

namespace Quor {

constexpr size_t kAuditKeptLines = 10000;

class AuditSpool {
  public:
    static AuditSpool& Instance();
    // Sends one audit line (facility nms, level info, tag CONFIG), or keeps it.
    void Send(const std::string& line);
    // Sends what is kept, when the system log takes it (the audit thread, at each tick).
    void Flush();

  private:
    AuditSpool();
    void FlushLocked();

    std::mutex m_Lock;
    std::deque<std::string> m_Kept;  // datagrams, oldest first
    size_t m_Limit;
    size_t m_Dropped = 0;  // since the system log last took a line
    bool m_Said = false;   // the agent's log told that lines are being kept
};

}  // namespace Quor

#endif
