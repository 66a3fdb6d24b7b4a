// The controller resource monitors and their line parsers.
#include "diag_resources.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "diag_log.h"
#include "diag_monitor.h"
#include "diag_types.h"
#include "util/quor_root.h"

namespace Quor {

namespace {

constexpr int kTableUsed = 512;  // indices 0-511 of the 513-entry tables
constexpr int kPartitionsUsed = 32;

// A whole part and a tenth digit as tenths: the whole part is read from the token's
// second character (after its "[").
uint32_t Tenths(const char* whole, const char* tenth) {
    int w = whole[0] ? atoi(whole + 1) : 0;
    int t = atoi(tenth);
    return (uint32_t)(w * 10 + t);
}

uint32_t Ratio(uint32_t use, uint32_t max) {
    return use == 0 || max == 0 ? 0 : use * 10 / max;
}

template <class Entry>
Entry* FindByName(Entry* table, int used, const char* name) {
    for (int i = 0; i < used; ++i) {
        if (table[i].inUse && strcmp(table[i].name, name) == 0)
            return &table[i];
    }
    return nullptr;
}

template <class Entry>
Entry* FreeSlot(Entry* table, int used) {
    for (int i = 0; i < used; ++i) {
        if (!table[i].inUse)
            return &table[i];
    }
    return nullptr;
}

}  // namespace

// --- monit.conf ---

void Diag_parseMonitLine(char* line, char* name) {
    uint32_t cpuMax = 0, memMax = 0;
    DiagTokens tok(line);
    if (strncmp(line, "check", 5) == 0) {
        tok.Next(" ");
        const char* word = tok.Next(" ");
        if (!word)
            return;
        Diag_copyField(name, 32, word);
    } else {
        const char* key = tok.Next(" >");
        if (!key || key[0] == '\0')
            return;
        bool cpu = strcmp(key + 1, "cpuusage") == 0;
        if (!cpu && strcmp(key + 1, "memusage") != 0)
            return;
        if (!tok.Next(" "))
            return;
        const char* value = tok.Next(".");
        if (!value)
            return;
        (cpu ? cpuMax : memMax) = (uint32_t)atoi(value);
    }
    if (name[0] == '\0')
        return;
    DiagProcessEntry* table = g_Diag.state->processTable;
    if (DiagProcessEntry* e = FindByName(table, kTableUsed, name)) {
        if (cpuMax)
            e->cpuMax = cpuMax;
        if (memMax)
            e->memMax = memMax;
        return;
    }
    if (DiagProcessEntry* e = FreeSlot(table, kTableUsed)) {
        memset(e, 0, sizeof *e);
        e->inUse = 1;
        DIAG_COPY(e->name, name);
    }
}

bool Diag_readMonitConf() {
    char name[32] = "";
    return Diag_readLines("/opt/wlan/etc/monit.conf", [&](char* line) {
        if (line[0] != '#')
            Diag_parseMonitLine(line, name);
    });
}

// --- processes: uptime, CPU and memory against their maxima ---

void Diag_parseUptimeLine(char* line) {
    DiagTokens tok(line);
    tok.Next(" ");
    const char* name = tok.Next("'");
    if (!name)
        return;
    tok.Next("=");
    const char* pid = tok.Next("]");
    const char *uptime = nullptr, *cpuWhole = nullptr, *cpuTenth = nullptr, *memWhole = nullptr,
               *memTenth = nullptr;
    if (pid) {
        tok.Next("=");
        uptime = tok.Next("]");
        if (!uptime)
            return;
        tok.Next("=");
        cpuWhole = tok.Next(".");
        cpuTenth = cpuWhole ? tok.Next("]") : nullptr;
        tok.Next("=");
        memWhole = tok.Next(".");
        memTenth = memWhole ? tok.Next("]") : nullptr;
        if (!cpuTenth || !memTenth)
            return;
    }
    DiagProcessEntry* table = g_Diag.state->processTable;
    DiagProcessEntry* e = FindByName(table, kTableUsed, name);
    if (!e) {
        if (!pid || !(e = FreeSlot(table, kTableUsed)))
            return;
        // A process seen the first time has no maxima: no check.
        memset(e, 0, sizeof *e);
        e->inUse = 1;
        e->running = 1;
        DIAG_COPY(e->name, name);
        DIAG_COPY(e->pidText, pid);
        DIAG_COPY(e->uptime, uptime);
        e->cpu = Tenths(cpuWhole, cpuTenth);
        e->mem = Tenths(memWhole, memTenth);
        return;
    }
    if (!pid) {
        e->running = 0;
        return;
    }
    if (strcmp(e->pidText, pid) != 0)
        DIAG_COPY(e->pidText, pid);
    e->running = 1;
    DIAG_COPY(e->uptime, uptime);
    e->cpu = Tenths(cpuWhole, cpuTenth);
    e->mem = Tenths(memWhole, memTenth);
    const char* up = e->uptime[0] ? e->uptime + 1 : e->uptime;
    Diag_ladder(3, 3, Ratio(e->cpu, e->cpuMax), &e->cpuLevel, [&](uint32_t level, uint32_t t) {
        Diag_reportController(3, 3, level,
                              "Controller | process-resource | cpu-usage %s(%d%%)\n\t| "
                              "cpu-usage %s | '%s' uptime(%s) cpu(%d.%d%%, max:%d%%) "
                              "mem(%d.%d%%).\r",
                              Diag_levelText(level), (int)t, Diag_levelText(level), e->name, up,
                              (int)(e->cpu / 10), (int)(e->cpu % 10), (int)e->cpuMax,
                              (int)(e->mem / 10), (int)(e->mem % 10));
    });
    Diag_ladder(2, 4, Ratio(e->mem, e->memMax), &e->memLevel, [&](uint32_t level, uint32_t t) {
        Diag_reportController(2, 4, level,
                              "Controller | process-resource | mem-usage %s(%d%%)\n\t| "
                              "mem-usage %s | '%s' uptime(%s) mem(%d.%d%%, max:%d%%) "
                              "cpu(%d.%d%%).\r",
                              Diag_levelText(level), (int)t, Diag_levelText(level), e->name, up,
                              (int)(e->mem / 10), (int)(e->mem % 10), (int)e->memMax,
                              (int)(e->cpu / 10), (int)(e->cpu % 10));
    });
}

void Diag_monitorProcessUptime(uint32_t) {
    std::string script = Diag_scriptPath("process_uptime_monitor.pl");
    const char* argv[] = {script.c_str(), "Process", nullptr};
    Diag_runAndRead(argv, "/tmp/diag_monit_process_uptime", Diag_parseUptimeLine);
}

// --- process restarts ---

void Diag_parseRestartLine(char* line) {
    DiagTokens tok(line);
    const char* stamp = tok.Next("]");
    if (!stamp || !tok.Next(" Process") || !tok.Next("'"))
        return;
    const char* name = tok.Next("'");
    if (!name)
        return;
    DiagProcessEntry* e = FindByName(g_Diag.state->processTable, kTableUsed, name);
    if (!e)
        return;
    const char* up = e->uptime[0] ? e->uptime + 1 : e->uptime;
    Diag_ladder(1, 5, 1, nullptr, [&](uint32_t level, uint32_t) {
        Diag_reportController(1, 5, level,
                              "Controller | process-restart | crash %s\n\t| process-restart %s "
                              "'%s' restart [%s] | was uptime(%s) cpu(%d.%d%%) mem(%d.%d%%).\r",
                              Diag_levelText(level), Diag_levelText(level), e->name,
                              stamp[0] == '[' ? stamp + 1 : stamp, up, (int)(e->cpu / 10),
                              (int)(e->cpu % 10), (int)(e->mem / 10), (int)(e->mem % 10));
    });
}

void Diag_monitorProcessRestart(uint32_t) {
    DiagState* s = g_Diag.state;
    std::string script = Diag_scriptPath("process_restart_monitor.pl");
    std::string since = s->lastRestartStamp[0] ? s->lastRestartStamp : " ";
    const char* argv[] = {script.c_str(), since.c_str(), "was  started", nullptr};
    bool first = s->lastRestartStamp[0] == '\0';
    std::string last;
    Diag_checkDefunct(Diag_runHelper(argv, "/tmp/diag_monit_process_restart"));
    Diag_readLines("/tmp/diag_monit_process_restart", [&](char* line) {
        last = line;
        if (!first && line[0] == '[')
            Diag_parseRestartLine(line);
    });
    if (!last.empty() && last[0] == '[') {
        size_t end = last.find(']');
        DIAG_COPY(s->lastRestartStamp,
                  last.substr(1, end == std::string::npos ? end : end - 1).c_str());
    }
}

// --- CPU of all processes ---

void Diag_parseCpuLine(char* line) {
    DiagTokens tok(line);
    tok.Next(" ");
    const char* name = tok.Next("'");
    if (!name || strcmp(name, "M") == 0 || strcmp(name, "top") == 0)
        return;
    tok.Next("=");
    const char* pid = tok.Next("]");
    if (!pid)
        return;
    tok.Next("=");
    const char* whole = tok.Next(".");
    const char* tenth = whole ? tok.Next("]") : nullptr;
    if (!tenth)
        return;
    uint32_t cpu = Tenths(whole, tenth);
    DiagCpuEntry* table = g_Diag.state->cpuTable;
    if (cpu == 0 || FindByName(table, kTableUsed, name))
        return;
    DiagCpuEntry* e = FreeSlot(table, kTableUsed);
    if (!e)
        return;
    e->inUse = 1;
    e->cpu = cpu;
    DIAG_COPY(e->name, name);
    DIAG_COPY(e->pid, pid[0] == '[' ? pid + 1 : pid);
}

void Diag_monitorCpuUsage(uint32_t) {
    DiagCpuEntry* table = g_Diag.state->cpuTable;
    memset(table, 0, sizeof(DiagCpuEntry) * kTableUsed);
    std::string script = Diag_scriptPath("process_cpu_usage_monitor.pl");
    const char* argv[] = {script.c_str(), nullptr};
    if (!Diag_runAndRead(argv, "/tmp/diag_cpu_usage_monitor", Diag_parseCpuLine))
        return;
    uint32_t sum = 0;
    std::string list;
    int listed = 0;
    for (int i = 0; i < kTableUsed; ++i) {
        const DiagCpuEntry& e = table[i];
        if (!e.inUse)
            continue;
        sum += e.cpu;
        if (listed++ < 7) {
            char item[256];
            snprintf(item, sizeof item, " '%s' [pid %s] cpu(%d.%d%%)", e.name, e.pid,
                     (int)(e.cpu / 10), (int)(e.cpu % 10));
            list += item;
        }
    }
    // The memory is the last entry's level, which the zeroing clears every run: the
    // slot's own memory governs repetition.
    Diag_ladder(5, 7, sum / 10, &table[kTableUsed - 1].level, [&](uint32_t level, uint32_t t) {
        Diag_reportController(5, 7, level,
                              "Controller | cpu-usage | process %s(%d%%)\n\t| cpu-usage %s sum "
                              "%d.%d%% | %s.\r",
                              Diag_levelText(level), (int)t, Diag_levelText(level), (int)(sum / 10),
                              (int)(sum % 10), list.c_str());
    });
}

// --- file systems ---

bool Diag_isMountPoint(uint32_t number, const char* name) {
    static const char* const kMounts[] = {nullptr,
                                          "'/'",
                                          "'/dev/shm'",
                                          "'/opt/quor/var/run'",
                                          "'/opt/quor/var/log'",
                                          "'/tmp'",
                                          "'/opt/quor/var/capture'"};
    return number >= 1 && number <= 6 && strcmp(kMounts[number], name) == 0;
}

void Diag_parseFileSystemLine(char* line) {
    DiagTokens tok(line);
    const char* name = tok.Next(" ");
    if (!name || !tok.Next("="))
        return;
    const char* usageText = tok.Next("\n");
    if (!usageText)
        return;
    int usage = atoi(usageText);
    DiagFileSystemEntry* table = g_Diag.state->fileSystemTable;
    DiagFileSystemEntry* e = FindByName(table, kTableUsed, name);
    if (!e) {
        if ((e = FreeSlot(table, kTableUsed))) {
            e->inUse = 1;
            e->usage = usage;
            DIAG_COPY(e->name, name);
        }
        return;
    }
    if (e->usage == usage)
        return;
    int old = e->usage;
    bool rose = old < usage;
    uint32_t number = 0;
    Diag_ruleParam(7, 4, &number);
    auto report = [&](uint32_t type, uint32_t subType, const char* kind) {
        Diag_ladder(type, subType, (uint32_t)usage, &e->level, [&](uint32_t level, uint32_t t) {
            if (!rose)
                return;
            Diag_reportController(type, subType, level,
                                  "Controller | file-system | %s %s(%d%%)\n\t| file-system %s | "
                                  "'%s' exceeds mem usage (%d%% -> %d%%).\r",
                                  kind, Diag_levelText(level), (int)t, Diag_levelText(level),
                                  e->name, old, usage);
        });
    };
    if (number != 0 && Diag_isMountPoint(number, e->name))
        report(7, 4, "mem");
    report(6, 1, "all");
    e->usage = usage;
}

void Diag_monitorFileSystems(uint32_t) {
    std::string script = Diag_scriptPath("file_system_usage_monitor.pl");
    const char* argv[] = {script.c_str(), nullptr};
    Diag_runAndRead(argv, "/tmp/diag_file_system_usage_monitor", Diag_parseFileSystemLine);
}

// --- partitions ---

namespace {

// Read and write time per second since the last sample; false when a counter went
// backwards (a new baseline).
bool PartitionRate(uint32_t old, uint32_t now, uint32_t* rate) {
    uint32_t interval = DiagWordGet(DIAG_W_MONITOR_INTERVAL);
    uint32_t growth;
    if (!Diag_growth(old, now, &growth))
        return false;
    *rate = interval ? growth / interval : growth;
    return true;
}

}  // namespace

void Diag_parsePartitionLine(char* line) {
    if (strncmp(line, "major", 5) == 0)
        return;
    DiagPartitionEntry n;
    memset(&n, 0, sizeof n);
    DiagTokens tok(line);
    const char* t;
    if (!(t = tok.Next(" ")))
        return;
    n.major = atoi(t);
    if (!(t = tok.Next(" ")))
        return;
    n.minor = atoi(t);
    if (!(t = tok.Next(" ")))
        return;
    n.blocks = atoi(t);
    if (!(t = tok.Next(" ")))
        return;
    DIAG_COPY(n.name, t);
    uint32_t* counters[] = {
#define DIAG_PARTITION_ADDRESS(f) &n.f,
        DIAG_PARTITION_COUNTERS(DIAG_PARTITION_ADDRESS)
#undef DIAG_PARTITION_ADDRESS
    };
    const int count = (int)(sizeof counters / sizeof counters[0]);
    for (int i = 0; i < count; ++i) {
        if (!(t = tok.Next(i + 1 < count ? " " : "\n")))
            return;
        *counters[i] = (uint32_t)strtoul(t, nullptr, 10);
    }
    DiagPartitionEntry* table = g_Diag.state->partitionTable;
    DiagPartitionEntry* e = FindByName(table, kPartitionsUsed, n.name);
    if (!e) {
        if ((e = FreeSlot(table, kPartitionsUsed))) {
            *e = n;
            e->inUse = 1;
        }
        return;
    }
    uint32_t readRate = 0, writeRate = 0;
    if (PartitionRate(e->ruse, n.ruse, &readRate) && PartitionRate(e->wuse, n.wuse, &writeRate)) {
        for (uint32_t level = 1; level <= 32; level <<= 1) {
            uint32_t r = Diag_matchRule(8, 4, level, readRate);
            uint32_t w = Diag_matchRule(8, 4, level, writeRate);
            if (!r && !w)
                continue;
            if (r && w && (uint32_t)e->readLevel == level && (uint32_t)e->writeLevel == level)
                break;
            bool sendRead = r && (level == 32 || (uint32_t)e->readLevel != level);
            bool sendWrite = w && (level == 32 || (uint32_t)e->writeLevel != level);
            if (sendRead) {
                if (level != 32)
                    e->readLevel = (int32_t)level;
                Diag_reportController(
                    8, 4, level,
                    "Controller | partition | read access %s(%d/sec)\n\t| partition read-access "
                    "%s '%s' blocks(%d) | Diff ruse(%d->%d) rio(%d->%d) rmerge(%d->%d) "
                    "rsect(%d->%d).\r",
                    Diag_levelText(level), (int)r, Diag_levelText(level), e->name, e->blocks,
                    (int)e->ruse, (int)n.ruse, (int)e->rio, (int)n.rio, (int)e->rmerge,
                    (int)n.rmerge, (int)e->rsect, (int)n.rsect);
            }
            if (sendWrite) {
                if (level != 32)
                    e->writeLevel = (int32_t)level;
                Diag_reportController(
                    8, 4, level,
                    "Controller | partition | write access %s(%d/sec)\n\t| partition "
                    "write-access %s '%s' blocks(%d) | Diff wuse(%d->%d) wio(%d->%d) "
                    "wmerge(%d->%d) wsect(%d->%d).\r",
                    Diag_levelText(level), (int)w, Diag_levelText(level), e->name, e->blocks,
                    (int)e->wuse, (int)n.wuse, (int)e->wio, (int)n.wio, (int)e->wmerge,
                    (int)n.wmerge, (int)e->wsect, (int)n.wsect);
            }
        }
    }
    n.inUse = 1;
    n.readLevel = e->readLevel;
    n.writeLevel = e->writeLevel;
    *e = n;
}

void Diag_monitorPartitions(uint32_t) {
    // The kernel's partition list is copied to the monitor's file, then read from there.
    const char* output = "/tmp/diag_partition_usage";
    Diag_copyFile(HostProcPath("/proc/partitions"), output);
    Diag_readLines(output, Diag_parsePartitionLine);
}

// --- free memory ---

void Diag_parseMemoryLine(char* line) {
    DiagTokens tok(line);
    const char* values[5];
    for (const char*& v : values) {
        if (!tok.Next("=") || !(v = tok.Next(" ")))
            return;
    }
    const char *total = values[0], *used = values[1], *freeText = values[2], *buffers = values[3],
               *cached = values[4];
    unsigned long long parsed = strtoull(freeText, nullptr, 10);
    uint32_t freeMem = parsed > UINT32_MAX ? UINT32_MAX : (uint32_t)parsed;
    DiagState* s = g_Diag.state;
    if (s->lastFreeMem != 0 && s->lastFreeMem != freeMem) {
        bool fell = freeMem < s->lastFreeMem;
        Diag_ladder(9, 4, freeMem, &s->freeMemLevel, [&](uint32_t level, uint32_t t) {
            if (!fell)
                return;
            Diag_reportController(9, 4, level,
                                  "Controller | mem-usage | freemem %s(%dB)\n\t| free-mem %s | "
                                  "mem(%dB) drains. Total(%sB) Freed(%sB) Used(%sB) "
                                  "Buffers(%sB) Cached(%sB).\r",
                                  Diag_levelText(level), (int)t, Diag_levelText(level),
                                  (int)(t - freeMem), total, freeText, used, buffers, cached);
        });
    }
    s->lastFreeMem = freeMem;
}

void Diag_monitorFreeMemory(uint32_t) {
    std::string script = Diag_scriptPath("memory_leak_monitor.pl");
    const char* argv[] = {script.c_str(), nullptr};
    Diag_runAndRead(argv, "/tmp/diag_memory_leak_monitor", Diag_parseMemoryLine);
}

}  // namespace Quor
