// The monitor framework: the command runner, the rule matcher with its comparison
// modes, the monitor table and the bodies of the five worker threads.
#ifndef QUOR_WNC_DIAG_DIAG_MONITOR_H
#define QUOR_WNC_DIAG_DIAG_MONITOR_H

#include <stdint.h>
#include <sys/types.h>

namespace Quor {

// Runs a program (argv[0] an absolute system path, resolved through the root prefix)
// by fork and exec, its standard output going to outputPath (a system path; null for
// /dev/null).  0 when it ended within the wait, could not be started, or argv is null;
// the child's pid when it is still running after the wait (DIAGD_DEFUNCT_POLLS one-
// second polls, 61 by default).  A child that could not execute exits with 127.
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

}  // namespace Quor

#endif
