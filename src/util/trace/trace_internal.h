// State shared by the files of the trace client.
#ifndef QUOR_TRACE_TRACE_INTERNAL_H
#define QUOR_TRACE_TRACE_INTERNAL_H

#include <mutex>

#include "quor_debug.h"

namespace Quor {

struct TraceRegEntry {
    TraceMaskArrayHdr_t* hdr;
    uint32_t defaultMask;
    bool defaultSet;
};

// Guards the registration table: in the debug daemon clients' arrays are registered on
// its main thread while trace commands run on the CLI thread.
std::recursive_mutex& TraceRegistryLock();
// The per-process registration table, [module][context type].
TraceRegEntry& TraceRegistryEntry(int module, int ctx);

// Hook run once by trace_init in the debug daemon to register the "trmask" category with
// the process's CLI core.
using TraceServerCliHook = void (*)();
void TraceSetServerCliHook(TraceServerCliHook hook);

// Resets the registration table and the initialised flag (tests only).
void TraceResetForTest();
// Closes the log queue of this process (tests only).
void TraceLogShutdownForTest();

}  // namespace Quor

#endif
