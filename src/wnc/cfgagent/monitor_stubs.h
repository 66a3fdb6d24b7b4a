// Stand-in for the statistics manager, which later work builds: the agent starts and stops
// it, and the watchdog reads its progress counter, which stays 255 (not supervised) because
// it runs no loop.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STUBS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STUBS_H

#include <stdint.h>
#include <string.h>

#include <atomic>

#include "nms/nms_mib.h"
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
    // Wakes the collector out of its wait so that a new polling period takes effect (no
    // collector runs yet).
    void ReleasePollingSigWait() {}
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

}  // namespace Quor

#endif
