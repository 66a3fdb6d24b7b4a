// Stand-ins for the statistics manager and the log manager, which later work builds: the
// agent starts and stops the statistics manager, and the watchdog reads its progress
// counter, which stays 255 (not supervised) because it runs no loop.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STUBS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STUBS_H

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "nms/nms_log_entry_mib.h"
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
    // A departed station's phone and AP-station statistics (none kept yet).
    int UpdatePhoneStats(NmsMacAddress_t mac, uint16_t apId) {
        (void)mac;
        (void)apId;
        return 0;
    }
    int RemoveStationStats(NmsMacAddress_t mac) {
        (void)mac;
        return 0;
    }
};

// Log types and severities of the system log lines the agent posts.
enum QuorLogType_t { LOG_SW_UPGRADE = 4, LOG_AP_ADMINISTRATIVE_REBOOT = 16 };
enum QuorLogSeverity_t { LOG_SEV_INFO = 6 };

// The log manager: one line of the system log (facility "system") per posted text; the
// alarm handler gives it its mailbox and hands it the LOG messages of mailbox 31, whose
// record it reads and drops.
class WncLogMgr {
  public:
    static WncLogMgr* Instance() {
        static WncLogMgr instance;
        return &instance;
    }
    int32_t Init(UcommMailBox* mailbox, const char* path) {
        if (mailbox == nullptr) {
            QError(&gNmsError, 0, "Invalid Parameter localMailBox = NULL in WncLogMgr::%s", "Init");
            return static_cast<int32_t>(0xFFF50005);
        }
        m_pMailbox = mailbox;
        m_FileName = path ? path : "";
        return 0;
    }
    void ProcessLog(_nms_message_header_t&, _nms_buffer_t& buf, NmsMailboxMsg&) {
        _mib_log_entry_t record;
        memset(&record, 0, sizeof record);
        nms_msg_log_entry_read(&buf, &record);
    }
    static void PostLog(int type, int code, int severity, const char* text) {
        (void)type;
        (void)code;
        SendSysLog("system", severity <= 3 ? "err" : "info", "WNC", "%s", text ? text : "");
    }

  private:
    UcommMailBox* m_pMailbox = nullptr;
    std::string m_FileName;
};

}  // namespace Quor

#endif
