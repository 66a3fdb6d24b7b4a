#include "audit_spool.h"

#include <stdlib.h>
#include <string.h>

#include "agent_common.h"
#include "monitor/WncAlarmHandler.h"
#include "quor_debug.h"
#include "util/syslog_datagram.h"

namespace Quor {

namespace {

size_t KeptLimit() {
    const char* v = getenv("CFGAGENT_AUDIT_KEPT");
    if (v == nullptr)
        return kAuditKeptLines;
    char* end = nullptr;
    long n = strtol(v, &end, 10);
    return end != v && *end == 0 && n >= 1 && n <= 100000 ? static_cast<size_t>(n)
                                                          : kAuditKeptLines;
}

}  // namespace

AuditSpool& AuditSpool::Instance() {
    static AuditSpool spool;
    return spool;
}

AuditSpool::AuditSpool() : m_Limit(KeptLimit()) {}

void AuditSpool::Send(const std::string& line) {
    std::string datagram = SysLogDatagram("nms", "info", "CONFIG", line);
    if (datagram.empty())
        return;
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Kept.push_back(std::move(datagram));
    if (m_Kept.size() > m_Limit) {
        m_Kept.pop_front();
        ++m_Dropped;
    }
    FlushLocked();
}

void AuditSpool::Flush() {
    std::lock_guard<std::mutex> guard(m_Lock);
    FlushLocked();
}

void AuditSpool::FlushLocked() {
    while (!m_Kept.empty()) {
        if (int error = SendSysLogDatagram(m_Kept.front()); error != 0) {
            if (!m_Said)
                AgentLogAppend(std::string("The system log takes no audit lines (") +
                               strerror(error) + "): they are kept, up to " +
                               std::to_string(m_Limit) + ", until it takes them again\n");
            m_Said = true;
            return;
        }
        m_Kept.pop_front();
        if (m_Said)
            AgentLogAppend("The system log takes audit lines again: the " +
                           std::to_string(m_Kept.size() + 1) + " kept are sent\n");
        m_Said = false;
    }
    if (m_Dropped == 0)
        return;
    std::string text =
        std::to_string(m_Dropped) + " audit line" + (m_Dropped == 1 ? " was" : "s were") +
        " dropped: the system log took none while " + std::to_string(m_Limit) + " were kept";
    m_Dropped = 0;
    AgentLogAppend(text + "\n");
    SendSysLog("nms", "error", "CONFIG", "%s", text.c_str());
    WncAlarmHandler::Instance()->RaiseAuditLinesDropped(text.c_str());
}

}  // namespace Quor
