// Trace data of the communication module (region 3), the same in every program that opens
// mailboxes.
#include "comm/comm_qtraces.h"

#include <stdio.h>

#define QTRACE_REGION 03

QTRACE_DEFINE_GLOBAL_ARRAY(CommGlobalMask, pCommTrFlags, "Comm Global Flags", MODULE_COMMUNICATION,
                           COMM_TRACE_FLAGS)

QTRACE_DATA(QTRACE_REGION) static char kCommTraceFile[] = "comm_default.trc";

// The mask is registered even when the trace file could not be read, so that the comm
// traces can still be switched on; each failure is printed.
int comm_qtrace_init() {
    int rc = trace_init(kCommTraceFile);
    if (rc != 0)
        fprintf(stderr, "ERROR: trace_init() returned %d while initializing a Comm process.\n", rc);
    int rc2 = trace_register_array(&CommGlobalMask.hdr, 0);
    if (rc2 != 0)
        fprintf(stderr,
                "ERROR: trace_register_array() for the comm global mask returned %d while "
                "initializing a comm process.\n",
                rc2);
    return rc ? rc : rc2;
}
