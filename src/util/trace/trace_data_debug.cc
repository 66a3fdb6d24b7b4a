// Trace data of the debug facility (region 1): laid out the same in every program, since
// every program that traces attaches this region.
#include "quor_debug.h"
#include "trace_errors.h"

#define QTRACE_REGION 01

#define DEBUG_TRACE_FLAGS(X)                                \
    X(DBG_TR_INIT, 0x00000001, "Initialization")            \
    X(DBG_TR_SHMEM, 0x00000010, "Shared memory operations") \
    X(DBG_TR_SHMEM_DET, 0x00000020, "Shared memory (gory details)")

QTRACE_DEFINE_GLOBAL_ARRAY(DebugTraceMask, pDebugTrFlags, "Debug Facility Global Flags",
                           MODULE_DEBUG, DEBUG_TRACE_FLAGS)

QTRACE_DATA(QTRACE_REGION) Error_t gDbgErrSyntax = {MODULE_DEBUG, CONTEXT_GLOBAL, SEV_WARNING, 1};
QTRACE_DATA(QTRACE_REGION)
Error_t gDbgErrGeneric = {MODULE_DEBUG, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 0};
QTRACE_DATA(QTRACE_REGION)
Error_t gDbgErrIpc = {MODULE_DEBUG, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 16};
QTRACE_DATA(QTRACE_REGION)
Error_t gDbgErrMismatch = {MODULE_DEBUG, CONTEXT_GLOBAL, SEV_WARNING, 17};
