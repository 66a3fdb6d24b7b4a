// The daemon: detaching, pid file, signals, crash log, tables, mailboxes, threads and
// the main receive loop.
#include "diag_daemon.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>
#include <string>

#include "UCommMgr.h"
#include "comm/comm_mailbox_ids.h"
#include "diag_dispatch.h"
#include "diag_families.h"
#include "diag_log.h"
#include "diag_monitor.h"
#include "diag_resources.h"
#include "diag_rules.h"
#include "diag_types.h"
#include "nms/nms_mib.h"
#include "util/daemon_start.h"
#include "util/detach.h"
#include "util/host_interfaces.h"
#include "util/quor_root.h"

namespace Quor {

DiagGlobals g_Diag;

namespace {

int g_CrashLogFd = -1;  // the daemon log, opened at start for the crash handler
bool g_ShutDown = false;

// Async-signal-safe formatting for the crash log: "%#10x" of an address.
size_t AppendHex(char* out, size_t at, size_t size, uintptr_t value) {
    char digits[2 + 2 * sizeof value];
    size_t n = 0;
    if (value == 0) {
        digits[n++] = '0';
    } else {
        char rev[2 * sizeof value];
        size_t r = 0;
        for (; value; value >>= 4)
            rev[r++] = "0123456789abcdef"[value & 0xf];
        digits[n++] = '0';
        digits[n++] = 'x';
        while (r)
            digits[n++] = rev[--r];
    }
    for (size_t pad = n; pad < 10 && at < size; ++pad)
        out[at++] = ' ';
    for (size_t i = 0; i < n && at < size; ++i)
        out[at++] = digits[i];
    return at;
}

size_t AppendText(char* out, size_t at, size_t size, const char* text) {
    while (*text && at < size)
        out[at++] = *text++;
    return at;
}

void Diag_logBacktrace(void* faultAddress) {
    static char text[1400];
    size_t at = AppendText(text, 0, sizeof text, "Fault addr: ");
    at = AppendHex(text, at, sizeof text, (uintptr_t)faultAddress);
    at = AppendText(text, at, sizeof text, " Backtrace: \n");
    void* frames[20];
    int n = backtrace(frames, 20);
    for (int i = 0; i < n && frames[i] != nullptr; ++i) {
        at = AppendHex(text, at, sizeof text, (uintptr_t)frames[i]);
        at = AppendText(text, at, sizeof text, " \n");
    }
    if (g_CrashLogFd >= 0) {
        ssize_t w = write(g_CrashLogFd, text, at);
        (void)w;
    }
    _exit(1);
}

void OnCrash(int, siginfo_t* info, void*) {
    Diag_logBacktrace(info ? info->si_addr : nullptr);
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(signal, &sa, nullptr);
}

UcommMailBoxMsg* NewMessage(uint32_t size) {
    UcommMailBoxMsg* m = new (std::nothrow) UcommMailBoxMsg(size);
    if (m && !m->GetMsgPtr()) {
        delete m;
        return nullptr;
    }
    return m;
}

// Builds and activates a daemon mailbox; null on failure.
UcommMailBox* OpenMailbox(int16_t id) {
    UcommMailBox* box = new (std::nothrow) UcommMailBox(id, UCOMM_LOW, 0);
    if (box && box->ActivateMailBox(USER_THREAD_MODE, MB_RD_WR) != 0) {
        // The caller reports why the open failed: closing the socket must not change it.
        int err = errno;
        delete box;
        errno = err;
        return nullptr;
    }
    return box;
}

void* (*const kWorkers[kDiagWorkers])(void*) = {ProcessDiagnostics, Process_StaDiagnostics,
                                                ProcessAtsMain, ProcessAtsStats, ProcessAtsIfStats};

}  // namespace

void Diag_onSignal(int signal) {
    if (signal == SIGSEGV)
        Diag_logBacktrace(nullptr);
    if (signal == SIGTERM)
        g_Diag.stop.store(kDiagStopSignal);
}

void procCreatePidfile() {
    if (StartDaemon(kDiagPidFile) != 0)
        exit(1);
}

void Diag_daemonize() {
    if (getppid() == 1)
        return;
    // The starter waits for the start-up's result: diagd -t ends with it.
    if (StartDaemon(nullptr, kDaemonDetach | kDaemonSession) != 0)
        exit(1);
    Install(SIGTERM, Diag_onSignal);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = OnCrash;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, nullptr);
}

bool Diag_allocTables() {
    g_Diag.rules = static_cast<DiagRuleTable*>(calloc(1, sizeof(DiagRuleTable)));
    g_Diag.state = static_cast<DiagState*>(calloc(1, sizeof(DiagState)));
    if (!g_Diag.rules || !g_Diag.state)
        return false;
#define DIAG_ALLOC_TABLE(member, type, capacity)                                 \
    g_Diag.state->member = static_cast<type*>(calloc((capacity), sizeof(type))); \
    if (!g_Diag.state->member)                                                   \
        return false;
    DIAG_STATE_TABLES(DIAG_ALLOC_TABLE)
#undef DIAG_ALLOC_TABLE
    return true;
}

void Diag_freeTables() {
    Diag_clearApIfTable();
    free(g_Diag.rules);
    g_Diag.rules = nullptr;
    if (g_Diag.state) {
#define DIAG_FREE_TABLE(member, type, capacity) free(g_Diag.state->member);
        DIAG_STATE_TABLES(DIAG_FREE_TABLE)
#undef DIAG_FREE_TABLE
    }
    free(g_Diag.state);
    g_Diag.state = nullptr;
}

void Diag_setDefaults() {
    for (int c = 1; c <= 5; ++c)
        DiagWordSet(DIAG_W_ADMIN + c, 0);
    DiagWordSet(DIAG_W_MONITOR_INTERVAL, 60);
    DiagWordSet(DIAG_W_DEFUNCT_INTERVAL, 1000000);
    DiagWordSet(DIAG_W_STATION_CT, 60);
    DiagWordSet(DIAG_W_STATION_IT, 300);
    DiagWordSet(DIAG_W_AP_DIAG_INTERVAL, 240);
    DiagWordSet(DIAG_W_AP_IF_INTERVAL, 300);
    DiagWordSet(DIAG_W_AP_STATS_PAUSE, 50000);
    DiagWordSet(DIAG_W_AP_IF_PAUSE, 50000);
}

void Diag_readControllerFacts() {
    DiagState* s = g_Diag.state;
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    if (sock >= 0) {
        _mib_if_entry_t entry;
        memset(&entry, 0, sizeof entry);
        if (NmsIfIo::GetInterfaceFromDevice("quor", sock, entry) == NmsIfIo::kOk) {
            memcpy(s->controllerMac, entry.m_IfPhysAddress.data, 6);
            const uint8_t* m = s->controllerMac;
            Diag_log("[%s] controller mac address %02x:%02x:%02x:%02x:%02x:%02x\n",
                     Diag_timeStamp(), m[0], m[1], m[2], m[3], m[4], m[5]);
        }
        close(sock);
    }
    FILE* f = fopen(QuorPath("/etc/platform_params").c_str(), "r");
    if (!f)
        return;
    char line[1400];
    bool next = false;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        if (line[0] == '\0')
            continue;
        if (next) {
            s->maxClients = (int32_t)strtol(line, nullptr, 10);
            Diag_log("[%s] controller supports %d clients.\n", Diag_timeStamp(), s->maxClients);
            break;
        }
        next = strcmp(line, "MAX_CLIENTS") == 0;
    }
    fclose(f);
}

void Diag_shutdown() {
    if (g_ShutDown)
        return;
    g_ShutDown = true;
    delete g_Diag.mainBox;
    delete g_Diag.apStatsBox;
    delete g_Diag.apIfBox;
    g_Diag.mainBox = g_Diag.apStatsBox = g_Diag.apIfBox = nullptr;
    delete g_Diag.mainMsg;
    delete g_Diag.apStatsMsg;
    delete g_Diag.apIfMsg;
    delete g_Diag.queryMsg;
    g_Diag.mainMsg = g_Diag.apStatsMsg = g_Diag.apIfMsg = g_Diag.queryMsg = nullptr;
    Diag_freeTables();
    if (g_CrashLogFd >= 0)
        close(g_CrashLogFd);
    g_CrashLogFd = -1;
}

namespace {

// Ends the workers (they see the stop flag within about a second), then releases.
void StopAndShutdown() {
    int none = 0;
    g_Diag.stop.compare_exchange_strong(none, kDiagStopFailure);
    for (int i = 0; i < kDiagWorkers; ++i) {
        if (g_Diag.started[i])
            pthread_join(g_Diag.threads[i], nullptr);
        g_Diag.started[i] = false;
    }
    Diag_shutdown();
}

void MainLoop() {
    for (;;) {
        if (DiagWordGet(DIAG_W_LOADED) == 0) {
            if (!Diag_readMonitConf()) {
                Diag_log("ERROR ***** No monit.conf existed.\n");
            } else {
                Diag_readControllerFacts();
                Diag_loadAdminFile();
                Diag_loadAutoReport();
                DiagWordSet(DIAG_W_LOADED, 1);
            }
        }
        Diag_reapChildren();
        if (DiagStopping()) {
            // SIGTERM came while the loop was not waiting.
            if (g_Diag.stop.load() == kDiagStopSignal)
                Diag_log("interrupt recevied diag_init\n");
            return StopAndShutdown();
        }
        timeval timeout = {1, 0};
        int16_t readable = 0;
        UCommMgr* mgr = UCommMgr::pUserComm;
        int32_t rc = mgr ? mgr->ServiceMailBoxes(&timeout, &readable) : QRET_UCOMM_MGR_NOT_RUNNING;
        if (rc == QRET_UCOMM_SELECT_TIMEOUT)
            continue;
        if (rc == QRET_UCOMM_SELECT_INTERRUPT) {
            Diag_log("interrupt recevied diag_init\n");
            if (!DiagStopping())
                Diag_log("ERROR ***** mailbox service exited with an interrupt.\n");
            return StopAndShutdown();
        }
        if (rc != 0) {
            Diag_log("ERROR ***** Error mailbox. exit with error=%d\n", rc);
            return StopAndShutdown();
        }
        Diag_dispatch();
    }
}

}  // namespace

bool Diag_init() {
    g_CrashLogFd =
        open(QuorPath(kDiagLogFile).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // Loads the unwinder now: the crash handler may not allocate.
    void* warm[1];
    backtrace(warm, 1);
    if (!Diag_allocTables()) {
        Diag_log("ERROR ***** Diag_init : cannot allocate the diagnostics tables.\n");
        fprintf(stderr, "diagd: cannot allocate the diagnostics tables\n");
        Diag_shutdown();
        return false;
    }
    g_Diag.mainBox = OpenMailbox(COMM_MBXID_DIAGD);
    if (!g_Diag.mainBox) {
        int err = errno;
        Diag_log("DEBUG : Diag_init : Activate Mailbox Failed\n");
        fprintf(stderr, "diagd: cannot open mailbox 0:0:%d: %s\n", COMM_MBXID_DIAGD, strerror(err));
        Diag_shutdown();
        return false;
    }
    Diag_log("DEBUG : Diag_init : Activate Mailbox Created with ID %d\n", COMM_MBXID_DIAGD);
    g_Diag.mainMsg = NewMessage(1400);
    g_Diag.queryMsg = NewMessage(1412);
    if (!g_Diag.mainMsg || !g_Diag.queryMsg) {
        Diag_log("ERROR ***** Diag_init : cannot allocate the mailbox messages.\n");
        Diag_shutdown();
        return false;
    }
    struct {
        int16_t id;
        UcommMailBox** box;
        UcommMailBoxMsg** msg;
    } replies[] = {{COMM_MBXID_DIAGD_ATS_STATS, &g_Diag.apStatsBox, &g_Diag.apStatsMsg},
                   {COMM_MBXID_DIAGD_ATS_IF_STATS, &g_Diag.apIfBox, &g_Diag.apIfMsg}};
    for (auto& r : replies) {
        *r.box = OpenMailbox(r.id);
        if (!*r.box) {
            int err = errno;
            Diag_log("DEBUG : Diag_init : Activate Mailbox Failed for ID %d\n", r.id);
            fprintf(stderr, "diagd: cannot open mailbox 0:0:%d: %s\n", r.id, strerror(err));
            Diag_shutdown();
            return false;
        }
        Diag_log("DEBUG : Diag_init : Activate Mailbox Created with ID %d\n", r.id);
        *r.msg = NewMessage(1400);
        if (!*r.msg) {
            Diag_log("ERROR ***** Diag_init : cannot allocate the mailbox messages.\n");
            Diag_shutdown();
            return false;
        }
    }
    // Only a daemon that holds its mailboxes names itself in the pid file: a second one,
    // failing on mailbox 111 above, leaves the running daemon's pid for diagd -s.
    procCreatePidfile();
    Diag_setDefaults();
    memset(&g_Diag.sendOptions, 0, sizeof g_Diag.sendOptions);

    // SIGTERM is taken by the main thread alone: the workers start with it blocked.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    for (int i = 0; i < kDiagWorkers; ++i) {
        if (!g_Diag.started[i] &&
            pthread_create(&g_Diag.threads[i], nullptr, kWorkers[i], nullptr) == 0)
            g_Diag.started[i] = true;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    DetachStarted();
    MainLoop();
    return true;
}

void Diag_stopDaemon(int signal) {
    std::string path = QuorPath(kDiagPidFile);
    FILE* f = fopen(path.c_str(), "r");
    if (!f) {
        Diag_log("ERROR ***** Error opening the pidfile '%s' -- %s\n", path.c_str(),
                 strerror(errno));
        return;
    }
    int pid = 0;
    int got = fscanf(f, "%d", &pid);
    fclose(f);
    if (got != 1 || pid <= 0) {
        Diag_log("ERROR ***** pidfile `%s' does not contain a valid pidnumber\n", path.c_str());
        return;
    }
    // The pid may have been taken by another program since: only a diagd is signalled.
    char comm[64] = "";
    std::string commPath = "/proc/" + std::to_string(pid) + "/comm";
    if (FILE* c = fopen(commPath.c_str(), "r")) {
        if (!fgets(comm, sizeof comm, c))
            comm[0] = '\0';
        fclose(c);
    }
    comm[strcspn(comm, "\n")] = '\0';
    if (strcmp(comm, "diagd") != 0) {
        Diag_log("ERROR ***** pid %d of the pidfile '%s' is not a diagd, no signal sent\n", pid,
                 path.c_str());
        return;
    }
    kill(pid, signal);
}

}  // namespace Quor
