// Stand-ins for the alarm handler and the statistics manager, which later work builds:
// the agent starts and stops them, and the watchdog reads their progress counters, which
// stay 255 (not supervised) because they run no loop.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STUBS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STUBS_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <set>

#include "quor_debug.h"

#include "nms/nms_qtraces.h"

namespace Quor {

class MonitorManagerStub {
  public:
    uint32_t Run() { return 0; }
    void Terminate() {}
    uint16_t GetRunning() const { return m_Running.load(); }
    void SetRunning(uint16_t v) { m_Running = v; }
    uint16_t GetLastMailboxID() const { return 0; }
    uint32_t GetLastClassType() const { return 0; }
    uint32_t GetLastOperationType() const { return 0; }

  private:
    std::atomic<uint16_t> m_Running{255};
};

class WncAlarmHandler : public MonitorManagerStub {
  public:
    static WncAlarmHandler* Instance() {
        static WncAlarmHandler instance;
        return &instance;
    }
    uint16_t GetAlarmMGRRunning() const { return GetRunning(); }
    void SetAlarmMGRRunning(uint16_t v) { SetRunning(v); }

    // Alarms that the node managers raise and clear, and their removal with a node.  The
    // alarm store comes with the alarm handler itself; until then each call is written to
    // the error trace, one line per call.
    void RaiseLinkDown(int16_t nodeType, uint16_t nodeNumber, uint16_t ifIndex) {
        QError(&gNmsError, 0, "WncAlarmHandler::RaiseLinkDown node %d:%u interface %u", nodeType,
               nodeNumber, ifIndex);
    }
    void ClearLinkDown(int16_t nodeType, uint16_t nodeNumber, uint16_t ifIndex) {
        QError(&gNmsError, 0, "WncAlarmHandler::ClearLinkDown node %d:%u interface %u", nodeType,
               nodeNumber, ifIndex);
    }
    void RaiseAscDown(uint16_t nodeId) {
        QError(&gNmsError, 0, "WncAlarmHandler::RaiseAscDown node %u", nodeId);
    }
    void ClearAscDown(uint16_t nodeId) {
        QError(&gNmsError, 0, "WncAlarmHandler::ClearAscDown node %u", nodeId);
    }
    void RaiseAtsDown(uint16_t nodeId, const char* location, const char* name) {
        QError(&gNmsError, 0, "WncAlarmHandler::RaiseAtsDown node %u at %s name %s", nodeId,
               location ? location : "", name ? name : "");
    }
    void ClearAtsDown(uint16_t nodeId, const char* name) {
        QError(&gNmsError, 0, "WncAlarmHandler::ClearAtsDown node %u name %s", nodeId,
               name ? name : "");
    }
    void RemoveAlarmsForNode(int16_t nodeType, uint16_t nodeId) {
        QError(&gNmsError, 0, "WncAlarmHandler::RemoveAlarmsForNode node %d:%u", nodeType, nodeId);
    }

    // The AP software-version mismatch alarm (type 21, class 20): raised with the AP's
    // name (or null) and a text, cleared by node id.  Until the alarm store is built the
    // alarm goes to syslog (ident "ALARM", LOCAL1) when its state changes, which is kept
    // per AP.
    void RaiseApSoftwareVersionMismatch(uint16_t nodeId, const char* name, const char* text) {
        {
            std::lock_guard<std::mutex> guard(m_MismatchLock);
            if (!m_Mismatch.insert(nodeId).second)
                return;  // raised already
        }
        if (name != nullptr && *name != '\0')
            SendSysLog("local1", "crit", "ALARM", "AP %s (%d) - Software Version Mismatch : %s",
                       name, nodeId, text ? text : "");
        else
            SendSysLog("local1", "crit", "ALARM", "AP %d - Software Version Mismatch : %s", nodeId,
                       text ? text : "");
    }
    void ClearApSoftwareVersionMismatch(uint16_t nodeId) {
        {
            std::lock_guard<std::mutex> guard(m_MismatchLock);
            if (m_Mismatch.erase(nodeId) == 0)
                return;  // not raised
        }
        SendSysLog("local1", "info", "ALARM", "AP %d Software Version Aligned with Controller",
                   nodeId);
    }
    bool HasApSoftwareVersionMismatch(uint16_t nodeId) {
        std::lock_guard<std::mutex> guard(m_MismatchLock);
        return m_Mismatch.count(nodeId) != 0;
    }

  private:
    std::mutex m_MismatchLock;
    std::set<uint16_t> m_Mismatch;
};

class WncStatMgr : public MonitorManagerStub {
  public:
    static WncStatMgr* Instance() {
        static WncStatMgr instance;
        return &instance;
    }
    void TerminateCollector() {}
    uint16_t GetStatsMGRRunning() const { return GetRunning(); }
    void SetStatsMGRRunning(uint16_t v) { SetRunning(v); }
    // The per-node statistics come with the statistics manager; nothing is kept yet.
    void RemoveInterfaceStatsForNode(int16_t nodeType, uint16_t nodeId) {
        QError(&gNmsError, 0, "WncStatMgr::RemoveInterfaceStatsForNode node %d:%u", nodeType,
               nodeId);
    }
};

// Log types and severities of the system log lines the agent posts.
enum QuorLogType_t { LOG_SW_UPGRADE = 4, LOG_AP_ADMINISTRATIVE_REBOOT = 16 };
enum QuorLogSeverity_t { LOG_SEV_INFO = 6 };

// The log manager: one line of the system log (facility "system") per posted text.
class WncLogMgr {
  public:
    static void PostLog(int type, int code, int severity, const char* text) {
        (void)type;
        (void)code;
        SendSysLog("system", severity <= 3 ? "err" : "info", "WNC", "%s", text ? text : "");
    }
};

}  // namespace Quor

#endif
