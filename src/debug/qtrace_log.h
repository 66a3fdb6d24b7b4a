// The debug daemon's in-memory trace log: the last 10,000 records of severity 1 and above,
// real-time display to the CLI sessions that asked for it, and freezing.
#ifndef QUOR_DEBUG_QTRACE_LOG_H
#define QUOR_DEBUG_QTRACE_LOG_H

#include <stdint.h>

#include "debug_cli.h"

namespace Quor {

constexpr int kQtraceLogSize = 10000;
constexpr int kQtraceLogTextMax = 255;

struct QtraceLogEntry {
    int32_t severity;
    int32_t module;
    int32_t contextType;
    uint16_t instance;
    char text[kQtraceLogTextMax + 1];
};

// Once per process: the lock, the category "trace" and the CLI server; 0.
int QtraceLogInit();
// Offers one record; 0.
int QtraceLogAdd(int severity, int module, int contextType, uint16_t instance, const char* text,
                 int length);

// The category "trace" with its seven commands.
const DebugCliCategory& QtraceLogCategory();

// Empties the log and its settings (tests).
void QtraceLogResetForTest();

}  // namespace Quor

#endif
