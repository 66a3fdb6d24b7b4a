// The diagnostics daemon's shared state: the rule table, the monitor state with its
// tables, the command message, the finding levels and the process-wide objects
// (mailboxes, messages, threads, stop flag) that Diag_init creates.
#ifndef QUOR_WNC_DIAG_DIAG_TYPES_H
#define QUOR_WNC_DIAG_DIAG_TYPES_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "comm/UcommMailBox.h"
#include "nms/nms_mib.h"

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
    int32_t inUse;
    int32_t running;   // listed with a pid by the last uptime run
    int32_t cpuLevel;  // level of the last CPU finding (0 none)
    int32_t memLevel;
    char name[32];
    char pidText[32];  // with its leading "["
    char uptime[32];   // with its leading "["
    uint32_t cpuMax;   // whole percent, 0 none configured
    uint32_t cpu;      // tenths of a percent
    uint32_t memMax;
    uint32_t mem;
};
struct DiagCpuEntry {
    int32_t inUse;
    int32_t level;
    uint32_t cpu;  // tenths of a percent
    char name[128];
    char pid[32];
};
struct DiagFileSystemEntry {
    int32_t inUse;
    int32_t usage;   // percent
    int32_t level;   // shared by both file-system rules
    char name[128];  // the mount point with its quotes
};
// The eleven counters of a /proc/partitions line, in their order.
#define DIAG_PARTITION_COUNTERS(X) \
    X(rio) X(rmerge) X(rsect) X(ruse) X(wio) X(wmerge) X(wsect) X(wuse) X(running) X(use) X(aveq)
struct DiagPartitionEntry {
    int32_t inUse;
    int32_t readLevel;
    int32_t writeLevel;
    int32_t major;
    int32_t minor;
    int32_t blocks;
    char name[128];
#define DIAG_PARTITION_FIELD(f) uint32_t f;
    DIAG_PARTITION_COUNTERS(DIAG_PARTITION_FIELD)
#undef DIAG_PARTITION_FIELD
};
struct DiagMailboxEntry {
    int32_t inUse;
    int32_t hasSample;
    int32_t node;
    int32_t instance;
    int32_t mbxId;
    int32_t rxTotal;
    int32_t rxErr;
    int32_t txTotal;
    int32_t txErr;
    int32_t readQlen;
};
// The counters of an interface line, in their order.
enum DiagIfCounter {
    DIAG_IF_RX_TOTAL,
    DIAG_IF_RX_ERR,
    DIAG_IF_RX_DROP,
    DIAG_IF_RX_FIFO,
    DIAG_IF_RX_FRAME,
    DIAG_IF_RX_MULTICAST,
    DIAG_IF_TX_TOTAL,
    DIAG_IF_TX_ERR,
    DIAG_IF_TX_FIFO,
    DIAG_IF_TX_COLLISION,
    DIAG_IF_TX_CARRIER,
    DIAG_IF_TX_COMPRESSED,
    DIAG_IF_COUNTERS
};
struct DiagInterfaceEntry {
    int32_t inUse;
    int32_t hasSample;
    int32_t level;
    char name[128];
    uint32_t errorRun;  // consecutive samples with growing errors
    uint32_t value[DIAG_IF_COUNTERS];
    uint32_t delta[DIAG_IF_COUNTERS];  // growth between the last two samples
};
// An AP of the keep-alive and client-density monitors, by AP number.
struct DiagApEntry {
    char name[72];
    uint32_t worstMissed;  // the largest missed count of this cycle
    uint32_t clients;      // clients counted in this cycle
};
struct DiagVlanEntry {
    int32_t inUse;
    int32_t gwDown;
    int32_t gwSince;
    char name[128];
    int32_t tag;
    char gateway[128];
    int32_t dhcpDown;
    int32_t dhcpSince;
    char dhcpServer[128];
};
struct DiagRadiusEntry {
    int32_t inUse;
    int32_t down;
    int32_t since;
    char server[128];
};
// A station: its newest record and the one of the previous inference pass.  The texts
// the findings print are held by the entry (a received record's texts live in the
// message buffer); the records' text pointers point at them or are null.
constexpr int kDiagStationCounters = 14;
struct DiagStationEntry {
    uint16_t inUse;
    uint8_t mac[6];
    uint32_t diff[kDiagStationCounters + 1];  // growth of the last pass, 1-14
    _mib_station_all_t current;
    _mib_station_all_t previous;
    char atsName[128];
    char essId[128];
};
// An AP radio of the AP interface table, chained in its bucket (AP id mod 300).
struct DiagApIfEntry {
    uint32_t apId;
    uint8_t serial[6];  // the address of the AP's findings
    uint8_t radio;      // 1 or 2
    uint8_t hasIfSample;
    uint8_t hasRfSample;  // shared by the RN20 and RN30 samples
    uint64_t ifPrev[8];
    uint64_t rn20Prev[26];
    uint64_t rn30Prev[26];
    uint32_t ifLastLevel[4];  // of interface counters 9-12
    DiagApIfEntry* next;
};
// Reachability of the default gateway and of the DHCP server.
// The last fast-path line: its 22 values, and the levels of the hit-ratio findings
// (hitDownLevel serves the cache findings too).
constexpr int kDiagFastpathValues = 22;
struct DiagFastpathSample {
    int32_t valid;
    int32_t hitUpLevel;
    int32_t hitDownLevel;
    int32_t value[kDiagFastpathValues];
};
// The last counts of the registrar tables or of the AP tables.
struct DiagTableSample {
    int32_t valid;
    int32_t count[5];
};
struct DiagReachState {
    int32_t down;   // an outage was reported and has not ended
    int32_t since;  // the clock when it began
    char address[128];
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
    DiagApIfEntry* apIfBuckets[300];  // under g_Diag.apIfLock
    DiagReachState gatewayState;
    DiagReachState dhcpServerState;
    // Previous samples of the controller resource monitors, kept while the category is off.
    char lastRestartStamp[1400];  // empty before the first restart run
    uint32_t lastFreeMem;         // bytes, 0 before the first sample
    int32_t freeMemLevel;
    // Previous samples of the data-path and table monitors, kept likewise.
    DiagFastpathSample fastpathSample;
    DiagTableSample wncregSample;
    DiagTableSample apTablesSample;
    int32_t lastClientTotal;
    int32_t clientDensityLevel;
    char lastDiscoveryLine[1400];  // the newest discovery log line handled; empty none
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
    // Told of every finding that is sent (tests that run monitors in their own process).
    void (*findingObserver)(uint32_t eventType, const uint8_t mac[6], const char* text,
                            uint32_t level) = nullptr;
};
extern DiagGlobals g_Diag;

// A field of a packed record through its member pointer, read or written bytewise (the
// field may be misaligned).
template <class Record, class T>
T DiagFieldGet(const Record& r, T Record::*field) {
    T v;
    memcpy(&v, &(r.*field), sizeof v);
    return v;
}
template <class Record, class T>
void DiagFieldSet(Record& r, T Record::*field, T v) {
    memcpy(&(r.*field), &v, sizeof v);
}

// Holds one of the tables' mutexes for a scope.
class DiagLocked {
  public:
    explicit DiagLocked(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~DiagLocked() { pthread_mutex_unlock(&m_); }
    DiagLocked(const DiagLocked&) = delete;
    DiagLocked& operator=(const DiagLocked&) = delete;

  private:
    pthread_mutex_t& m_;
};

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
