// The diagnostics daemon's shared state: the rule table, the monitor state with its
// tables, the command message, the finding levels and the process-wide objects
// (mailboxes, messages, threads, stop flag) that Diag_init creates.
#ifndef QUOR_WNC_DIAG_DIAG_TYPES_H
#define QUOR_WNC_DIAG_DIAG_TYPES_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "comm/UcommMailBox.h"

namespace Quor {

// Finding levels, one bit each; the threshold index of a level is its bit number.
enum DiagLevel : uint32_t {
    DIAG_LEVEL_DEBUG = 1,
    DIAG_LEVEL_INFO = 2,
    DIAG_LEVEL_MINOR = 4,
    DIAG_LEVEL_MAJOR = 8,
    DIAG_LEVEL_CRITICAL = 16,
    DIAG_LEVEL_SYSLOG = 32,
};
constexpr int kDiagLevelCount = 6;

// Categories, as numbered in the command message and the admin words.
enum DiagCategory : uint32_t {
    DIAG_CAT_CONTROLLER = 1,
    DIAG_CAT_STATION = 2,
    DIAG_CAT_APINTF = 3,
    DIAG_CAT_RN20 = 4,
    DIAG_CAT_RN30 = 5,
};

constexpr int kDiagHeaderWords = 128;
constexpr int kDiagRuleTypes = 113;
constexpr int kDiagSlots = 13;

// Words of the rule table's header.
enum DiagWord : int {
    DIAG_W_LOADED = 0,
    DIAG_W_ADMIN = 0,  // + category (1 to 5)
    DIAG_W_MONITOR_INTERVAL = 6,
    DIAG_W_DEFUNCT_INTERVAL = 7,
    DIAG_W_STATION_CT = 8,
    DIAG_W_STATION_IT = 9,
    DIAG_W_AP_DIAG_INTERVAL = 11,
    DIAG_W_AP_IF_INTERVAL = 12,
    DIAG_W_AP_STATS_PAUSE = 13,
    DIAG_W_AP_IF_PAUSE = 14,
    DIAG_W_ACTIVE = 15,  // + rule type
};

struct DiagRuleSlot {
    uint32_t inUse;
    uint32_t subType;
    uint32_t param;
    uint16_t lastLevel;
    uint16_t enabled;
    char name[128];
    uint32_t threshold[kDiagLevelCount];
    uint32_t counterMask;
    uint32_t external;
    char severityText[128];
};

struct DiagRuleTable {
    uint32_t header[kDiagHeaderWords];
    DiagRuleSlot rule[kDiagRuleTypes][kDiagSlots];
};

// The command tool's category switch, 550 bytes on mailbox 111.
constexpr uint32_t kDiagCmdMagic = 0xabcd1235u;
constexpr uint32_t kDiagCmdStart = 5;
constexpr uint32_t kDiagCmdStop = 0;
struct __attribute__((packed)) DiagCmdMsg {
    uint32_t magic;
    uint32_t action;
    uint32_t category;
    uint8_t reserved[538];
};
static_assert(sizeof(DiagCmdMsg) == 550, "command message layout");

// The last reported registrar event of a kind, for the repeat check.
struct DiagRepeatCopy {
    uint8_t bytes[20];  // event bytes 4 to 23
    uint16_t wordA;
};
struct DiagClientConflictCopy {
    uint32_t address;
    uint8_t window[4][20];
    uint32_t wordA;
    uint32_t wordB;
};

// Entries of the monitors' tables; each monitor family keeps its samples here.
struct DiagProcessEntry {
    uint32_t used;
};
struct DiagCpuEntry {
    uint32_t used;
};
struct DiagFileSystemEntry {
    uint32_t used;
};
struct DiagPartitionEntry {
    uint32_t used;
};
struct DiagMailboxEntry {
    uint32_t used;
};
struct DiagInterfaceEntry {
    uint32_t used;
};
struct DiagApEntry {
    uint32_t used;
};
struct DiagVlanEntry {
    uint32_t used;
};
struct DiagRadiusEntry {
    uint32_t used;
};
struct DiagStationEntry {
    uint32_t used;
};
// Reachability of the default gateway and of the DHCP server.
struct DiagReachState {
    uint32_t used;
};

// The ten tables of DiagState: member, entry type, capacity.
#define DIAG_STATE_TABLES(X)                     \
    X(processTable, DiagProcessEntry, 513)       \
    X(cpuTable, DiagCpuEntry, 513)               \
    X(fileSystemTable, DiagFileSystemEntry, 513) \
    X(partitionTable, DiagPartitionEntry, 33)    \
    X(mailboxTable, DiagMailboxEntry, 128)       \
    X(interfaceTable, DiagInterfaceEntry, 551)   \
    X(apTable, DiagApEntry, 513)                 \
    X(vlanTable, DiagVlanEntry, 551)             \
    X(radiusTable, DiagRadiusEntry, 551)         \
    X(stationTable, DiagStationEntry, 3000)

struct DiagState {
    uint8_t controllerMac[6];
    int32_t maxClients;
    DiagRepeatCopy lastControllerConflict;
    DiagRepeatCopy lastUnassigned;
    DiagClientConflictCopy lastClientConflict;
    uint32_t lastEventQuery;
    std::atomic<int> apListReceived;
    DiagReachState gatewayState;
    DiagReachState dhcpServerState;
#define DIAG_TABLE_MEMBER(member, type, capacity) type* member;
    DIAG_STATE_TABLES(DIAG_TABLE_MEMBER)
#undef DIAG_TABLE_MEMBER
};

// The five worker threads, in the order Diag_init starts them.
constexpr int kDiagWorkers = 5;

// Why the daemon stops.
constexpr int kDiagStopSignal = 1;   // SIGTERM
constexpr int kDiagStopFailure = 2;  // a mailbox failure

// Process-wide objects of the daemon (and of the command tool's log writer).
struct DiagGlobals {
    DiagRuleTable* rules = nullptr;
    DiagState* state = nullptr;
    UcommMailBox* mainBox = nullptr;     // 111
    UcommMailBox* apStatsBox = nullptr;  // 113
    UcommMailBox* apIfBox = nullptr;     // 114
    UcommMailBoxMsg* mainMsg = nullptr;
    UcommMailBoxMsg* apStatsMsg = nullptr;
    UcommMailBoxMsg* apIfMsg = nullptr;
    UcommMailBoxMsg* queryMsg = nullptr;
    pthread_t threads[kDiagWorkers] = {};
    bool started[kDiagWorkers] = {};
    std::atomic<int> stop{0};  // 0 running, else a kDiagStop reason
    Options_t sendOptions = {};
    // The mutexes of the station table and of the AP interface table.
    pthread_mutex_t stationLock = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_t apIfLock = PTHREAD_MUTEX_INITIALIZER;
};
extern DiagGlobals g_Diag;

// Header words are written by the main thread and read by the workers: whole-word
// accesses, never torn or cached.
inline uint32_t DiagWordGet(int word) {
    return __atomic_load_n(&g_Diag.rules->header[word], __ATOMIC_RELAXED);
}
inline void DiagWordSet(int word, uint32_t value) {
    __atomic_store_n(&g_Diag.rules->header[word], value, __ATOMIC_RELAXED);
}
inline bool DiagCategoryOn(uint32_t category) {
    return DiagWordGet(DIAG_W_ADMIN + (int)category) != 0;
}
inline bool DiagStopping() {
    return g_Diag.stop.load(std::memory_order_relaxed) != 0;
}

}  // namespace Quor

#endif
