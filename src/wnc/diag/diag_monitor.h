// The monitor framework: the command runner, the rule matcher with its comparison
// modes, the monitor table and the bodies of the five worker threads.
#ifndef QUOR_WNC_DIAG_DIAG_MONITOR_H
#define QUOR_WNC_DIAG_DIAG_MONITOR_H

#include <stdint.h>
#include <string.h>
#include <sys/types.h>

#include <functional>
#include <string>

namespace Quor {

// Runs a program (argv[0] an absolute system path, resolved through the root prefix)
// by fork and exec, its standard output going to outputPath (a system path; null for
// /dev/null).  0 when it ended within the wait, could not be started, or argv is null;
// the child's pid when it is still running after the wait (DIAGD_DEFUNCT_POLLS
// seconds, 61 by default, polled every 10 ms).  A child that could not execute exits with 127.
pid_t Diag_runHelper(const char* const* argv, const char* outputPath);
// The DEFUNCT line for a pid above 0.
void Diag_checkDefunct(pid_t pid);
// Reaps children that outlived the runner's wait, without blocking.
void Diag_reapChildren();

enum class DiagRuleMode { Raw, FallsTo, RisesTo, Exceeds };
DiagRuleMode Diag_ruleMode(uint32_t type, uint32_t subType);
// The threshold of the rule (type, subType) that fires at level for value, or 0.
uint32_t Diag_matchRule(uint32_t type, uint32_t subType, uint32_t level, uint32_t value);
// The param of the last in-use slot of (type, subType); out is left otherwise.
void Diag_ruleParam(uint32_t type, uint32_t subType, uint32_t* out);
// The event type of findings of a slot: 9 when it is marked external, else 12.
uint32_t Diag_eventTypeOf(uint32_t type, uint32_t slot);

// A line split as the monitors' parsers split it: each Next takes a set of delimiter
// characters, skips any of them at the start and returns the text up to the next one,
// or null when nothing is left.
class DiagTokens {
  public:
    explicit DiagTokens(char* line) : start_(line) {}
    char* Next(const char* delimiters) {
        char* t = strtok_r(start_, delimiters, &save_);
        start_ = nullptr;
        return t;
    }

  private:
    char* start_;
    char* save_ = nullptr;
};

// Copies text into a fixed field, cut to the field's size less one and terminated.
void Diag_copyField(char* field, size_t size, const char* text);
#define DIAG_COPY(field, text) Diag_copyField((field), sizeof(field), (text))

// The system path of a diagnostics script, /opt/wlan/etc/diagnostics/<name>.
std::string Diag_scriptPath(const char* name);
// Copies a file (a real path) to a system path, replacing it; false when the source is
// missing or the copy could not be written whole (a missing source leaves no copy).
bool Diag_copyFile(const std::string& from, const char* toSys);

// Reads a monitor's output file (a system path) line by line: 1,400-byte lines cut at
// their first newline, empty ones skipped, each handed to parse as a writable copy.
// False when the file cannot be opened.
bool Diag_readLines(const char* sysPath, const std::function<void(char*)>& parse);
// Runs argv with its output to outputPath, then reads the output file as Diag_readLines
// does.  A child still running after the wait is logged and its output is not read (it
// may be half written): false, as for a missing file.
bool Diag_runAndRead(const char* const* argv, const char* outputPath,
                     const std::function<void(char*)>& parse);

// The level ladder: levels 1 to 32 in turn are matched against (type, subType) with
// value; a level that fires ends the walk when it equals *memory, else becomes *memory
// (except level 32) and is handed to send with its threshold.  Without memory every
// level that fires is sent.
template <class Send>
void Diag_ladder(uint32_t type, uint32_t subType, uint32_t value, int32_t* memory, Send send) {
    for (uint32_t level = 1; level <= 32; level <<= 1) {
        uint32_t t = Diag_matchRule(type, subType, level, value);
        if (t == 0)
            continue;
        if (memory) {
            if ((uint32_t)*memory == level)
                return;
            if (level != 32)
                *memory = (int32_t)level;
        }
        send(level, t);
    }
}

// Sends a controller finding of (type, subType) at level with the controller's MAC and
// the event type of that slot; the text is formatted into 1,400 bytes.
void Diag_reportController(uint32_t type, uint32_t subType, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The name of a level, in a buffer of the calling thread that the next call overwrites.
const char* Diag_levelText(uint32_t level);

// Growth of a counter from old to now, for comparing: 64-bit and saturated at
// 2^32 - 1; a counter that went backwards gives false (a new baseline, no check).
bool Diag_growth(uint64_t old, uint64_t now, uint32_t* growth);

// The controller monitors, each defined by its family (resources, data path and tables,
// reachability); clock is ProcessDiagnostics' one-second counter.
#define DIAG_MONITOR(function, t1, t2, t3) void function(uint32_t clock);
#include "diag_monitors.def"
#undef DIAG_MONITOR

// The controller monitors in their running order: each runs when one of its rule
// types is active (a zero ends the list).
struct DiagMonitor {
    const char* name;
    void (*run)(uint32_t clock);
    uint32_t types[3];
};
extern const DiagMonitor kDiagMonitors[];
extern const int kDiagMonitorCount;
// One pass of the controller monitors at clock i.
void Diag_runControllerMonitors(uint32_t clock);

void* ProcessDiagnostics(void*);
void* Process_StaDiagnostics(void*);
void* ProcessAtsMain(void*);
void* ProcessAtsStats(void*);
void* ProcessAtsIfStats(void*);

// Waits up to one second for a message on the mailbox descriptor: true when one is there.
bool Diag_awaitMessage(int fd);
// After a failed receive: true when the socket failed because its kernel host is gone (it
// stays readable and fails every read), which is logged and stops the daemon.
bool Diag_hostGone(const char* reader);

}  // namespace Quor

#endif
