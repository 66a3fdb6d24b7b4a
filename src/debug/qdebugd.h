// The debug daemon: owner of the trace regions and the debug queues, the registry of the
// clients' flag arrays, the executor of debug commands and the collector of trace records.
#ifndef QUOR_DEBUG_QDEBUGD_H
#define QUOR_DEBUG_QDEBUGD_H

#include <stdint.h>

#include <string>

#include "debug_cli.h"
#include "util/qdebug_ipc.h"

namespace Quor {

constexpr int kQdebugdMaxArrays = 20;

struct QdebugdArrayEntry {
    int32_t module;
    int32_t clients;
};

struct QdebugdArrayTable {
    QdebugdArrayEntry entries[kQdebugdMaxArrays];
    int used;
};

// Start-up, command loop and shutdown; returns the exit status.
int QdebugdMain(int argc, char** argv);
// Receives and executes one command; 0 to go on, else an error number.
int QdebugdCmdLoop();
// Executes one command record (the part of QdebugdCmdLoop after the receive).
void QdebugdHandleCmd(const QdbgMsg_t& msg, int received);
// Drains the log queue into the trace log until the queue goes or the daemon stops.
void* QdebugdLogThread(void* logQueue);
QdebugdArrayEntry* QdebugdFindArray(int32_t module);
const QdebugdArrayTable& QdebugdArrays();

// The pid of the running debug daemon that its pid file names, or 0 when none runs.
int QdebugdRunningPid();
// Path of that pid file.
std::string QdebugdPidFile();

// Asks the daemon to stop (what SIGINT and SIGTERM do).
void QdebugdRequestStop();

// The category "trmask" of the daemon (handler trace_process_command).
const DebugCliCategory& QdebugdTrmaskCategory();

}  // namespace Quor

#endif
