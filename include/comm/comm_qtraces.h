/*
 * Trace flags of the mailbox library (region 3, the communication module).
 */
#ifndef QUOR_COMM_COMM_QTRACES_H
#define QUOR_COMM_COMM_QTRACES_H

#include "quor_debug.h"

#define COMM_TRACE_FLAGS(X)                              \
    X(UcommTrFlag, 0x00000001, "Communication subsytem") \
    X(UcommDetailTrFlag, 0x00000002, "Communication subsystem Detailed")

extern "C" {
QTRACE_DECLARE_FLAGS(COMM_TRACE_FLAGS)
extern TraceMaskArrayGlobal_t CommGlobalMask;
extern TraceFlag_t* pCommTrFlags[];
}

/* trace_init("comm_default.trc"), then registers CommGlobalMask with mask 0. */
int comm_qtrace_init();

#endif
