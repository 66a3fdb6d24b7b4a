// Error descriptors of the debug facility (region 1).
#ifndef QUOR_TRACE_TRACE_ERRORS_H
#define QUOR_TRACE_TRACE_ERRORS_H

#include "quor_debug.h"

extern Error_t gDbgErrSyntax;    // trace file syntax, open failures (warning, 1)
extern Error_t gDbgErrGeneric;   // registration refusals, read errors (recoverable, 0)
extern Error_t gDbgErrIpc;       // queues and regions (recoverable, 16)
extern Error_t gDbgErrMismatch;  // region header mismatch (warning, 17)

#endif
