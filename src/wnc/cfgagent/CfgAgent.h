// CfgAgent: the agent supervisor.  It opens the database, starts the managers and the
// audit thread, keeps the table of child threads, runs the watchdog in the main thread
// and shuts everything down in slot order on SIGINT or SIGTERM.
#ifndef QUOR_WNC_CFGAGENT_CFGAGENT_H
#define QUOR_WNC_CFGAGENT_CFGAGENT_H

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <mutex>
#include <ostream>

namespace Quor {

typedef enum {
    CFGAGENT_CONFIG_MGR = 1,
    CFGAGENT_STAT_MGR = 2,
    CFGAGENT_STAT_COLLECTOR = 3,
    CFGAGENT_ALARM_HANDLER = 4,
    CFGAGENT_AUDIT = 5,
    CFGAGENT_STATE_MGR = 6
} NmsCfgAgentMgrType_t;

class WncConfigMgr;
class WncStateMgr;
class WncAlarmHandler;
class WncStatMgr;

class CfgAgent {
  public:
    static constexpr int kThreadSlots = 20;

    static CfgAgent* Instance();

    int32_t Run();
    void Terminate() { m_StopIt.store(1, std::memory_order_relaxed); }
    bool StopIt() const { return m_StopIt.load(std::memory_order_relaxed) != 0; }

    int32_t RegisterChildThread(pthread_t thread, NmsCfgAgentMgrType_t type);
    void DeregisterChildThread(int32_t index);

    void ThreadMonitorMain();
    static void* AuditThreadMain(void* agent);
    void DumpHandler();
    void DumpHandlerLog(std::ostream& out);

    // Slot contents (tests).
    pthread_t SlotThread(int index);
    NmsCfgAgentMgrType_t SlotType(int index);

  private:
    CfgAgent() = default;
    void Shutdown();

    WncConfigMgr* m_pConfigMgr = nullptr;
    WncStateMgr* m_pStateMgr = nullptr;
    WncAlarmHandler* m_pAlarmHandler = nullptr;
    WncStatMgr* m_pStatMgr = nullptr;
    pthread_t m_AuditThread{};
    std::atomic<uint8_t> m_StopIt{0};
    // A thread that ended on its own (it saw the stop) keeps its slot's id until the
    // shutdown joins it; its slot may be taken again meanwhile.
    struct Slot {
        pthread_t thread;
        NmsCfgAgentMgrType_t type;
        bool ended;
    };
    Slot m_Slots[kThreadSlots] = {};
    std::mutex m_SlotMutex;
};

int32_t RegisterChildThread(pthread_t thread, NmsCfgAgentMgrType_t type);
void DeregisterChildThread(int32_t index);
void SetParentSignalsBlocking();
void SetChildSignalsBlocking();
void CfgAgentIntHandler(int signal);
void EnableSigSegvHandler(int mode);
void CfgAgentSigSegvHandler2(int signal);
void InitDb();
// A failure of the database (it cannot be opened, or cannot store a change): one line to
// standard error, the agent log and the system log.
void ReportDatabaseFailure(const char* line);

// The program: command line, database initialisation or the agent's run; returns the
// status main returns.
int CfgAgentMain(int argc, char** argv);

extern "C" {
extern char* agentArgz;
extern size_t agentArgzLen;
}

}  // namespace Quor

#endif
