// The agent supervisor: start-up, the child-thread table, signals, the watchdog, the
// audit thread, shut-down and the crash handler.
#include "CfgAgent.h"

#include <execinfo.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "WncConfigMgr.h"
#include "WncStateMgr.h"
#include "agent_common.h"
#include "agent_periods.h"
#include "audit/audit_spool.h"
#include "commit_effects.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncStatMgr.h"
#include "wnc/db/nos.h"

extern "C" {
char* agentArgz = nullptr;
size_t agentArgzLen = 0;
}

namespace Quor {

namespace {

const char* Text(const char* t) {
    return t ? t : "UNKNOWN";
}

std::string Now() {
    time_t t = time(nullptr);
    char buf[64];
    ctime_r(&t, buf);
    return buf;
}

std::string CounterLines(uint16_t c, uint16_t s, uint16_t f, uint16_t p) {
    return "ConfigMGRRunning : " + std::to_string(c) + "\nStateMGRRunning  : " + std::to_string(s) +
           "\nAlarmMGRRunning  : " + std::to_string(f) +
           "\nStatsMGRRunning  : " + std::to_string(p) + "\n";
}

}  // namespace

CfgAgent* CfgAgent::Instance() {
    static CfgAgent* agent = new CfgAgent();
    return agent;
}

int32_t CfgAgent::RegisterChildThread(pthread_t thread, NmsCfgAgentMgrType_t type) {
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    for (int i = 0; i < kThreadSlots; ++i) {
        if (m_Slots[i].thread == 0 || m_Slots[i].ended) {
            m_Slots[i] = {thread, type, false};
            return i;
        }
    }
    CFG_ERROR("CfgAgent::%s -> Run out of indexing, cannot get one for thread %d",
              "RegisterChildThread", static_cast<int>(thread));
    return -1;
}

void CfgAgent::DeregisterChildThread(int32_t index) {
    if (index < 0 || index >= kThreadSlots) {
        CFG_ERROR("CfgAgent::%s -> Invalid input", "DeregisterChildThread");
        return;
    }
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    m_Slots[index].ended = true;
}

pthread_t CfgAgent::SlotThread(int index) {
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    return index >= 0 && index < kThreadSlots && !m_Slots[index].ended ? m_Slots[index].thread : 0;
}

NmsCfgAgentMgrType_t CfgAgent::SlotType(int index) {
    std::lock_guard<std::mutex> lock(m_SlotMutex);
    return index >= 0 && index < kThreadSlots ? m_Slots[index].type
                                              : static_cast<NmsCfgAgentMgrType_t>(0);
}

int32_t RegisterChildThread(pthread_t thread, NmsCfgAgentMgrType_t type) {
    CfgAgent* agent = CfgAgent::Instance();
    if (agent == nullptr) {
        CFG_ERROR("%s -> Unable to locate cfgagent obj", "RegisterChildThread");
        return -1;
    }
    return agent->RegisterChildThread(thread, type);
}

void DeregisterChildThread(int32_t index) {
    CfgAgent* agent = CfgAgent::Instance();
    if (agent == nullptr) {
        CFG_ERROR("%s -> Unable to locate cfgagent obj", "DeregisterChildThread");
        return;
    }
    agent->DeregisterChildThread(index);
}

void SetParentSignalsBlocking() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SetChildSignalsBlocking() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

namespace {
volatile sig_atomic_t g_CaughtSignal = 0;  // traced by the watchdog once it wakes
}

void CfgAgentIntHandler(int sig) {
    // Only flags are touched here: the handler may interrupt anything, the trace included.
    g_CaughtSignal = sig;
    if (sig == SIGINT || sig == SIGTERM)
        CfgAgent::Instance()->Terminate();
}

void ReportDatabaseFailure(const char* line) {
    fprintf(stderr, "%s\n", line);
    AgentLogAppend(std::string(line) + "\n");
    SendSysLog("system", "err", "NOS", "%s", line);
}

int32_t CfgAgent::Run() {
    struct sigaction sa;
    for (int sig : {SIGINT, SIGTERM}) {
        sigaction(sig, nullptr, &sa);
        sa.sa_handler = CfgAgentIntHandler;
        sa.sa_flags &= ~SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
    SetParentSignalsBlocking();
    Nos::SetReporter(ReportDatabaseFailure);
    HoldEffectsUntilStored();
    if (!Nos::instance().Init()) {
        std::string line = "ERROR: " + Nos::instance().OpenError() + "; the agent does not start";
        ReportDatabaseFailure(line.c_str());
        CFG_ERROR("CfgAgent::%s -> Failed to open the database.", "Run");
        return QRET_FAILED;
    }
    // Every thread started from here on (the mailbox service thread included) begins with
    // SIGINT and SIGTERM blocked, so that only this thread takes them.
    sigset_t stop, saved;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, &saved);
    m_pConfigMgr = WncConfigMgr::Instance();
    if (m_pConfigMgr == nullptr || m_pConfigMgr->Run(MBX_CONFIG, MBX_STATION) != 0) {
        CFG_ERROR("CfgAgent::Run - failed to initialize Configuration Manager - EXIT");
        return QRET_FAILED;
    }
    m_pStateMgr = WncStateMgr::Instance();
    if (m_pStateMgr == nullptr || m_pStateMgr->Run(MBX_STATE_REPORT, MBX_STATE_COMMAND) != 0) {
        CFG_ERROR("CfgAgent::Run - failed to initialize State Manager - EXIT");
        return QRET_FAILED;
    }
    m_pAlarmHandler = WncAlarmHandler::Instance();
    if (m_pAlarmHandler->Run() != 0) {
        CFG_ERROR("CfgAgent::Run - failed to initialize Alarm Handler");
        return QRET_FAILED;
    }
    m_pStatMgr = WncStatMgr::Instance();
    if (m_pStatMgr->Run() != 0) {
        CFG_ERROR("CfgAgent::Run - failed to initialize Statistics Manager");
        return QRET_FAILED;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        CFG_ERROR("CfgAgent::Run - failed to initialize thread attribute struct");
        return QRET_FAILED;
    }
    int rc = pthread_create(&m_AuditThread, &attr, &CfgAgent::AuditThreadMain, this);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        CFG_ERROR("CfgAgent::Run - failed to create thread (status=%d)", rc);
        return QRET_FAILED;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    SetParentSignalsBlocking();

    ThreadMonitorMain();
    Shutdown();
    return 0;
}

void CfgAgent::Shutdown() {
    for (int i = 0; i < kThreadSlots; ++i) {
        pthread_t thread;
        NmsCfgAgentMgrType_t type;
        bool ended;
        {
            std::lock_guard<std::mutex> lock(m_SlotMutex);
            thread = m_Slots[i].thread;
            type = m_Slots[i].type;
            ended = m_Slots[i].ended;
        }
        if (thread == 0)
            continue;
        // A thread that ended on its own is joined all the same: until then it may still
        // be running its thread-local destructors (its database connection among them).
        if (!ended) {
            switch (type) {
                case CFGAGENT_CONFIG_MGR:
                    m_pConfigMgr->Terminate();
                    break;
                case CFGAGENT_STAT_MGR:
                    m_pStatMgr->Terminate();
                    break;
                case CFGAGENT_STAT_COLLECTOR:
                    m_pStatMgr->TerminateCollector();
                    break;
                case CFGAGENT_ALARM_HANDLER:
                    m_pAlarmHandler->Terminate();
                    break;
                case CFGAGENT_AUDIT:
                    m_pConfigMgr->ReleaseAuditSigWait();
                    break;
                case CFGAGENT_STATE_MGR:
                    m_pStateMgr->Terminate();
                    break;
            }
        }
        pthread_join(thread, nullptr);
        std::lock_guard<std::mutex> lock(m_SlotMutex);
        m_Slots[i] = {};
    }
    // No thread handles messages any more: close the mailboxes before the database.
    m_pStateMgr->CloseMailboxes();
    m_pConfigMgr->CloseMailboxes();
    Nos::instance().Close();
}

void CfgAgent::ThreadMonitorMain() {
    AgentLogAppend("CfgAgent Monitor Thread PID : " + std::to_string(getpid()) + "\n");
    const uint32_t ms = Periods().watchdogMs;
    while (true) {
        if (StopIt())
            return;
        // The period in steps of at most 100 ms, so that a stop is seen soon; a signal
        // cuts a step short.
        for (uint32_t slept = 0; slept < ms && !StopIt() && g_CaughtSignal == 0;) {
            uint32_t step = ms - slept < 100 ? ms - slept : 100;
            timespec ts = {0, static_cast<long>(step) * 1000000};
            nanosleep(&ts, nullptr);
            slept += step;
        }
        if (int sig = g_CaughtSignal) {
            g_CaughtSignal = 0;
            CFG_TRACE(NMS_TRFLG, "CfgAgent::%s captures signal %d.\n", "CfgAgentIntHandler", sig);
        }
        if (StopIt())
            continue;
        uint16_t c = m_pConfigMgr->GetConfigMGRRunning();
        uint16_t s = m_pStateMgr->GetStateMGRRunning();
        uint16_t f = m_pAlarmHandler->GetAlarmMGRRunning();
        uint16_t p = m_pStatMgr->GetStatsMGRRunning();
        auto is = [](uint16_t v, uint16_t n) { return v != 255 && v == n; };
        auto above = [](uint16_t v, uint16_t n) { return v != 255 && v > n; };
        if (is(c, 2) || is(s, 2) || is(f, 2) || is(p, 2)) {
            CFG_ERROR(
                "CfgAgent::%s -[WARN]### Detect initial Deadlock state[C=%d:S=%d:F=%d:P=%d] "
                "###",
                "ThreadMonitorMain", c, s, f, p);
            DumpHandler();
            AgentLogAppend("CfgAgent - Thread Status : " + Now() + CounterLines(c, s, f, p));
        }
        if (above(c, 29) || above(s, 29) || above(f, 29) || above(p, 29)) {
            CFG_ERROR("CfgAgent::%s -### Detect Deadlock state[C=%d:S=%d:F=%d:P=%d] exit(1) ###",
                      "ThreadMonitorMain", c, s, f, p);
            DumpHandler();
            std::ostringstream dump;
            DumpHandlerLog(dump);
            AgentLogAppend("CfgAgent - Deadlock - Exit Status : " + Now() +
                           CounterLines(c, s, f, p) + dump.str());
            // The stuck thread may be inside the database: leave it as the last commit
            // left it, and end without running anything that could wait on that thread.
            _exit(1);
        }
        if (c != 255)
            m_pConfigMgr->SetConfigMGRRunning(static_cast<uint16_t>(c + 1));
        if (s != 255)
            m_pStateMgr->SetStateMGRRunning(static_cast<uint16_t>(s + 1));
        if (f != 255)
            m_pAlarmHandler->SetAlarmMGRRunning(static_cast<uint16_t>(f + 1));
        if (p != 255)
            m_pStatMgr->SetStatsMGRRunning(static_cast<uint16_t>(p + 1));
    }
}

namespace {
// Ticks between two reads of the audit period while auditing is off.
constexpr uint32_t kPeriodRecheckTicks = 5;
}  // namespace

void* CfgAgent::AuditThreadMain(void* arg) {
    auto* agent = static_cast<CfgAgent*>(arg);
    SetChildSignalsBlocking();
    int slot = agent->RegisterChildThread(pthread_self(), CFGAGENT_AUDIT);
    AgentLogAppend("CfgAgent Audit Thread PID : " + std::to_string(getpid()) + "\n");
    Nos::instance().Attach();
    WncConfigMgr* cm = WncConfigMgr::Instance();
    uint32_t auditTicks = 0, cleanupTicks = 0, stored = 0, idleTicks = 0;
    bool reread = true;
    while (true) {
        if (agent->StopIt())
            break;
        // The stored period is read again after each audit and when a change wakes the
        // thread (and every few ticks while auditing is off), not at every tick: each read
        // is a database transaction.
        if (reread || (stored == 0 && ++idleTicks >= kPeriodRecheckTicks)) {
            stored = cm->GetAuditPeriod();
            idleTicks = 0;
        }
        reread = false;
        uint32_t period = stored;
        if (!cm->IsRegisteredToDiscovery()) {
            period = 1;
            CFG_TRACE(NMS_CONFIGMGR_TRFLG,
                      "CfgAgent::%s - Attempt to register for discovery. Audit is set to %d",
                      "AuditThreadMain", period);
        }
        uint32_t r = cm->WaitOnAuditTimeoutSig(1);
        if (r == 0)
            reread = true;  // woken: the period may have changed
        if ((r != 0 && r != NMS_SIGNAL_TIMEOUT) || agent->StopIt()) {
            CFG_ERROR("CfgAgent::%s -> Failed on signal wait on condition with timeout = %d",
                      "AuditThreadMain", period);
            break;
        }
        ++auditTicks;
        ++cleanupTicks;
        if (cleanupTicks > Periods().cleanupTicks) {
            cm->CleanupOutStdRequests();
            cleanupTicks = 0;
        }
        AuditSpool::Instance().Flush();
        if (auditTicks >= period) {
            if (period != 0) {
                cm->Audit();
                reread = true;
            }
            auditTicks = 0;
        }
    }
    agent->DeregisterChildThread(slot);
    return nullptr;
}

void CfgAgent::DumpHandler() {
    static const char* kFn = "DumpHandler";
    WncConfigMgr* cm = WncConfigMgr::Instance();
    WncStateMgr* sm = WncStateMgr::Instance();
    WncAlarmHandler* fm = WncAlarmHandler::Instance();
    WncStatMgr* pm = WncStatMgr::Instance();
    CFG_ERROR("CfgAgent::%s -[CMRx]## From= %s: Class= %s: OPType= %s", kFn,
              MbxName(static_cast<int16_t>(cm->GetLastMailboxID())),
              Text(ToString(static_cast<NmsClassType_t>(cm->GetLastClassType()))),
              Text(ToString(static_cast<_NmsOperationType_t>(cm->GetLastOperationType()))));
    CFG_ERROR("CfgAgent::%s -[SMRx]## From= %s: Class= %s: OPType= %s", kFn,
              MbxName(static_cast<int16_t>(sm->GetLastMailboxID())),
              Text(ToString(static_cast<NmsClassType_t>(sm->GetLastClassType()))),
              Text(ToString(static_cast<_NmsOperationType_t>(sm->GetLastOperationType()))));
    CFG_ERROR("CfgAgent::%s -[FMRx]## From= %s: Class= %s: OPType= %s", kFn,
              MbxName(static_cast<int16_t>(fm->GetLastMailboxID())),
              Text(ToString(static_cast<NmsClassType_t>(fm->GetLastClassType()))),
              Text(ToString(static_cast<_NmsOperationType_t>(fm->GetLastOperationType()))));
    CFG_ERROR("CfgAgent::%s -[PMRx]## From= %s: Class= %s: OPType= %s", kFn,
              MbxName(static_cast<int16_t>(pm->GetLastMailboxID())),
              Text(ToString(static_cast<NmsClassType_t>(pm->GetLastClassType()))),
              Text(ToString(static_cast<_NmsOperationType_t>(pm->GetLastOperationType()))));
}

void CfgAgent::DumpHandlerLog(std::ostream& out) {
    struct Row {
        const char* title;
        uint16_t mbx;
        uint32_t cls, op;
    };
    WncConfigMgr* cm = WncConfigMgr::Instance();
    WncStateMgr* sm = WncStateMgr::Instance();
    WncAlarmHandler* fm = WncAlarmHandler::Instance();
    WncStatMgr* pm = WncStatMgr::Instance();
    const Row rows[] = {
        {"CfgAgent Config Manager Thread: ", cm->GetLastMailboxID(), cm->GetLastClassType(),
         cm->GetLastOperationType()},
        {"CfgAgent State Manager Thread: ", sm->GetLastMailboxID(), sm->GetLastClassType(),
         sm->GetLastOperationType()},
        {"CfgAgent Alarm Handler Thread: ", fm->GetLastMailboxID(), fm->GetLastClassType(),
         fm->GetLastOperationType()},
        {"CfgAgent Stat Manager Thread: ", pm->GetLastMailboxID(), pm->GetLastClassType(),
         pm->GetLastOperationType()},
    };
    out << "Dumping CfgAgent Threads Status...\n";
    for (const Row& r : rows) {
        out << r.title << "\n";
        out << "Rx From : " << MbxName(static_cast<int16_t>(r.mbx)) << "\n";
        out << "Class   : " << Text(ToString(static_cast<NmsClassType_t>(r.cls))) << "\n";
        out << "OPType  : " << Text(ToString(static_cast<_NmsOperationType_t>(r.op))) << "\n";
    }
}

void EnableSigSegvHandler(int mode) {
    if (mode != 2)
        return;
    struct sigaction sa;
    sigaction(SIGSEGV, nullptr, &sa);
    sa.sa_handler = CfgAgentSigSegvHandler2;
    sigaction(SIGSEGV, &sa, nullptr);
}

void CfgAgentSigSegvHandler2(int sig) {
    if (sig != SIGSEGV) {
        CFG_ERROR("%s: Caught wrong signal %d", "CfgAgentSigSegvHandler2", sig);
        return;
    }
    void* frames[20];
    int n = backtrace(frames, 20);
    char** symbols = backtrace_symbols(frames, n);
    std::string text = "CfgAgent - BackTrace size=" + std::to_string(n) + "\n";
    for (int i = 0; symbols != nullptr && i < n; ++i)
        text += std::string(symbols[i]) + "\n";
    AgentLogAppend(text);
    std::ostringstream dump;
    CfgAgent::Instance()->DumpHandlerLog(dump);
    AgentLogAppend(dump.str());
    signal(SIGSEGV, SIG_DFL);
    abort();
}

}  // namespace Quor
