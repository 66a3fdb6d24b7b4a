// The monitor framework: command runner, rule matcher, monitor table, worker threads.
#include "diag_monitor.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "UCommMgr.h"
#include "comm/comm_mailbox_ids.h"
#include "diag_families.h"
#include "diag_log.h"
#include "diag_types.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

// Seconds of polling a child before the runner gives up waiting; DIAGD_DEFUNCT_POLLS
// (1 to 61) lowers it for tests.
int DefunctPolls() {
    const char* env = getenv("DIAGD_DEFUNCT_POLLS");
    if (env) {
        int n = atoi(env);
        if (n >= 1 && n <= 61)
            return n;
    }
    return 61;
}

}  // namespace

pid_t Diag_runHelper(const char* const* argv, const char* outputPath) {
    if (argv == nullptr || argv[0] == nullptr)
        return 0;
    // Everything the child needs is prepared before the fork: after it only
    // async-signal-safe calls.
    std::string program = QuorPath(argv[0]);
    std::string output = outputPath ? QuorPath(outputPath) : std::string("/dev/null");
    std::vector<char*> args;
    for (const char* const* a = argv; *a; ++a)
        args.push_back(const_cast<char*>(*a));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return 0;
    if (pid == 0) {
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0 && fd != STDOUT_FILENO) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
        execv(program.c_str(), args.data());
        _exit(127);
    }
    // The child is polled every 10 ms (most scripts end at once), for the polls' seconds.
    const long slices = DefunctPolls() * 100L;
    for (long slept = 0;; ++slept) {
        int status;
        if (waitpid(pid, &status, WNOHANG) != 0)
            return 0;
        if (slept == slices)
            return pid;
        usleep(10000);
    }
}

void Diag_checkDefunct(pid_t pid) {
    if (pid > 0)
        Diag_log("DEFUNCT:: 'pid %d' is running beyond timeout.\n", (int)pid);
}

void Diag_copyField(char* field, size_t size, const char* text) {
    if (size == 0)
        return;
    size_t n = strnlen(text, size - 1);
    memcpy(field, text, n);
    field[n] = '\0';
}

std::string Diag_scriptPath(const char* name) {
    return std::string("/opt/wlan/etc/diagnostics/") + name;
}

bool Diag_copyFile(const std::string& from, const char* toSys) {
    std::string to = QuorPath(toSys);
    unlink(to.c_str());
    FILE* in = fopen(from.c_str(), "r");
    if (!in)
        return false;
    FILE* out = fopen(to.c_str(), "w");
    bool ok = out != nullptr;
    if (out) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
            ok = fwrite(buffer, 1, n, out) == n && ok;
        ok = fclose(out) == 0 && ok;
    }
    fclose(in);
    return ok;
}

bool Diag_readLines(const char* sysPath, const std::function<void(char*)>& parse) {
    FILE* f = fopen(QuorPath(sysPath).c_str(), "r");
    if (!f)
        return false;
    char line[1400];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\n")] = '\0';
        if (line[0] == '\0')
            continue;
        char copy[1400];
        memcpy(copy, line, strlen(line) + 1);
        parse(copy);
    }
    fclose(f);
    return true;
}

bool Diag_runAndRead(const char* const* argv, const char* outputPath,
                     const std::function<void(char*)>& parse) {
    pid_t running = Diag_runHelper(argv, outputPath);
    Diag_checkDefunct(running);
    return running == 0 && Diag_readLines(outputPath, parse);
}

const char* Diag_levelText(uint32_t level) {
    static thread_local char name[16];
    Diag_levelName(level, name, sizeof name);
    return name;
}

void Diag_reportController(uint32_t type, uint32_t subType, uint32_t level, const char* format,
                           ...) {
    char text[1400];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    Diag_sendFinding(Diag_eventTypeOf(type, subType), g_Diag.state->controllerMac, type, text,
                     level);
}

bool Diag_growth(uint64_t old, uint64_t now, uint32_t* growth) {
    if (now < old)
        return false;
    uint64_t d = now - old;
    *growth = d > UINT32_MAX ? UINT32_MAX : (uint32_t)d;
    return true;
}

void Diag_reapChildren() {
    int status;
    while (waitpid(-1, &status, WNOHANG) > 0) {
    }
}

DiagRuleMode Diag_ruleMode(uint32_t type, uint32_t subType) {
    switch (type) {
        case 9:
        case 12:
            return subType == 4 || subType == 9 ? DiagRuleMode::FallsTo : DiagRuleMode::Raw;
        case 2:
        case 3:
        case 8:
        case 11:
        case 13:
        case 14:
        case 17:
            return subType == 3 || subType == 4 || subType == 10 || subType == 11
                       ? DiagRuleMode::RisesTo
                       : DiagRuleMode::Raw;
        case 5:
        case 6:
        case 7:
        case 18:
            return DiagRuleMode::RisesTo;
        default:
            return type >= 25 && type <= 90 ? DiagRuleMode::Exceeds : DiagRuleMode::Raw;
    }
}

namespace {

int LevelIndex(uint32_t level) {
    for (int k = 0; k < kDiagLevelCount; ++k) {
        if (level == (1u << k))
            return k;
    }
    return -1;
}

bool Satisfied(DiagRuleMode mode, uint32_t value, uint32_t threshold) {
    switch (mode) {
        case DiagRuleMode::Exceeds:
            return value > threshold;
        case DiagRuleMode::RisesTo:
            return value >= threshold;
        case DiagRuleMode::FallsTo:
            return value <= threshold;
        case DiagRuleMode::Raw:
            break;
    }
    return false;
}

}  // namespace

uint32_t Diag_matchRule(uint32_t type, uint32_t subType, uint32_t level, uint32_t value) {
    if (type >= (uint32_t)kDiagRuleTypes)
        return 0;
    DiagRuleSlot* slot = nullptr;
    for (DiagRuleSlot& s : g_Diag.rules->rule[type]) {
        if (s.inUse && s.subType == subType) {
            slot = &s;
            break;
        }
    }
    if (!slot)
        return 0;
    int k = LevelIndex(level);
    DiagRuleMode mode = Diag_ruleMode(type, subType);
    if (mode == DiagRuleMode::Raw)
        return k >= 0 ? slot->threshold[k] : 0;
    if (level == DIAG_LEVEL_SYSLOG)
        return slot->threshold[5];
    int fired = -1;
    for (int i = 4; i >= 0; --i) {
        if (slot->threshold[i] != 0 && Satisfied(mode, value, slot->threshold[i])) {
            fired = i;
            break;
        }
    }
    if (fired < 0 || fired != k)
        return 0;
    if (mode == DiagRuleMode::Exceeds)
        return slot->threshold[k];
    if (slot->lastLevel == level)
        return 0;
    slot->lastLevel = (uint16_t)level;
    return slot->threshold[k];
}

void Diag_ruleParam(uint32_t type, uint32_t subType, uint32_t* out) {
    if (type >= (uint32_t)kDiagRuleTypes)
        return;
    for (const DiagRuleSlot& s : g_Diag.rules->rule[type]) {
        if (s.inUse && s.subType == subType)
            *out = s.param;
    }
}

uint32_t Diag_eventTypeOf(uint32_t type, uint32_t slot) {
    if (type >= (uint32_t)kDiagRuleTypes || slot >= (uint32_t)kDiagSlots)
        return 12;
    return g_Diag.rules->rule[type][slot].external ? 9 : 12;
}

const DiagMonitor kDiagMonitors[] = {
#define DIAG_MONITOR(function, t1, t2, t3) {#function, function, {t1, t2, t3}},
#include "diag_monitors.def"
#undef DIAG_MONITOR
};
const int kDiagMonitorCount = (int)(sizeof kDiagMonitors / sizeof kDiagMonitors[0]);

void Diag_runControllerMonitors(uint32_t clock) {
    for (const DiagMonitor& m : kDiagMonitors) {
        if (!DiagCategoryOn(DIAG_CAT_CONTROLLER))
            return;
        bool active = false;
        for (uint32_t t : m.types)
            active = active || (t != 0 && DiagWordGet(DIAG_W_ACTIVE + (int)t) != 0);
        if (active)
            m.run(clock);
    }
}

namespace {

bool Due(uint32_t clock, int word) {
    uint32_t interval = DiagWordGet(word);
    return clock != 0 && interval != 0 && clock % interval == 0;
}

}  // namespace

void* ProcessDiagnostics(void*) {
    for (uint32_t i = 0; !DiagStopping(); ++i) {
        if (DiagCategoryOn(DIAG_CAT_CONTROLLER) && Due(i, DIAG_W_MONITOR_INTERVAL))
            Diag_runControllerMonitors(i);
        sleep(1);
    }
    Diag_log("Inside ProcessDiagnostics\n");
    return nullptr;
}

void* Process_StaDiagnostics(void*) {
    for (uint32_t i = 0; !DiagStopping(); ++i) {
        if (i != 0 && DiagCategoryOn(DIAG_CAT_STATION)) {
            if (Due(i, DIAG_W_STATION_CT))
                diag_get_event();
            if (Due(i, DIAG_W_STATION_IT) &&
                DiagWordGet(DIAG_W_STATION_IT) >= DiagWordGet(DIAG_W_STATION_CT))
                Diag_inferStations();
        }
        sleep(1);
    }
    Diag_log("Inside Process_StaDiagnostics\n");
    return nullptr;
}

void* ProcessAtsMain(void*) {
    DiagState* s = g_Diag.state;
    for (uint32_t i = 0; !DiagStopping(); ++i) {
        if (DiagCategoryOn(DIAG_CAT_RN20) || DiagCategoryOn(DIAG_CAT_RN30)) {
            if (s->apListReceived.load()) {
                if (Due(i, DIAG_W_AP_IF_INTERVAL))
                    Diag_requestApStats(31, COMM_MBXID_NMS_STAT_MANAGER);
                if (Due(i, DIAG_W_AP_DIAG_INTERVAL)) {
                    Diag_requestApStats(108, COMM_MBXID_NMS_STAT_MANAGER);
                    Diag_requestApStats(123, COMM_MBXID_NMS_STAT_MANAGER);
                }
            } else {
                Diag_requestApStats(20, COMM_MBXID_NMS_CONFIG_MANAGER);
            }
        } else if (s->apListReceived.load()) {
            s->apListReceived.store(0);
            Diag_clearApIfTable();
        }
        sleep(1);
    }
    Diag_log("Inside ProcessAtsMain\n");
    return nullptr;
}

bool Diag_awaitMessage(int fd) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 1000) == 1 && (p.revents & POLLIN);
}

bool Diag_hostGone(const char* reader) {
    int err = errno;
    if (err != EHOSTDOWN)
        return false;
    Diag_log(
        "ERROR ***** %s: the mailbox is no longer served: the kernel host is gone (%s), "
        "stopping.\n",
        reader, strerror(err));
    int none = 0;
    g_Diag.stop.compare_exchange_strong(none, kDiagStopFailure);
    return true;
}

namespace {

// A reply thread: waits with every mailbox of the process, then handles one message of
// its own.  A mailbox failure stops the whole daemon (the main thread shuts it down).
void ReplyLoop(UcommMailBox* box, UcommMailBoxMsg* msg, const char* name,
               void (*handle)(int16_t, int16_t, int16_t, UcommMailBoxMsg*)) {
    while (!DiagStopping()) {
        timeval timeout = {1, 0};
        int16_t readable = 0;  // reported by the wait; not used further
        UCommMgr* mgr = UCommMgr::pUserComm;
        int32_t rc = mgr ? mgr->ServiceMailBoxes(&timeout, &readable) : QRET_UCOMM_MGR_NOT_RUNNING;
        if (rc == QRET_UCOMM_SELECT_TIMEOUT)
            continue;
        if (rc == QRET_UCOMM_SELECT_INTERRUPT) {
            if (DiagStopping()) {
                Diag_log("interrupt recevied %s\n", name);
                return;
            }
            Diag_log("ERROR ***** mailbox service exited with an interrupt.\n");
            g_Diag.stop.store(kDiagStopFailure);
            return;
        }
        if (rc != 0) {
            Diag_log("ERROR ***** Error mailbox. exit with error=%d\n", rc);
            g_Diag.stop.store(kDiagStopFailure);
            return;
        }
        if (!Diag_awaitMessage(box->GetMailBoxFd()))
            continue;
        int16_t node = 0, instance = 0, mailbox = 0;
        msg->SetDataLen(0);
        int32_t received = box->RecvMsg(&node, &instance, &mailbox, &msg);
        if (received != 0) {
            if (Diag_hostGone(name))
                return;
            Diag_log("ERROR ***** Error(%d) while receiving Interface Stats, continue.\n",
                     received);
            continue;
        }
        if (box->IsLocalSender(node, instance))
            handle(node, instance, mailbox, msg);
    }
    Diag_log("Begin Inside %s\n", name);
}

}  // namespace

void* ProcessAtsStats(void*) {
    ReplyLoop(g_Diag.apStatsBox, g_Diag.apStatsMsg, "ProcessAtsStats", Diag_recvApStats);
    return nullptr;
}

void* ProcessAtsIfStats(void*) {
    ReplyLoop(g_Diag.apIfBox, g_Diag.apIfMsg, "ProcessAtsIfStats", Diag_recvApIfStats);
    return nullptr;
}

}  // namespace Quor
