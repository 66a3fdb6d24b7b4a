// Stand-ins for the alarm handler and the statistics manager, which later work builds:
// the agent starts and stops them, and the watchdog reads their progress counters, which
// stay 255 (not supervised) because they run no loop.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STUBS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STUBS_H

#include <stdint.h>

#include <atomic>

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
};

}  // namespace Quor

#endif
