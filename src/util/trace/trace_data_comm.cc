// Trace data of the communication module (region 3), the same in every program that opens
// mailboxes.
#include "comm/comm_qtraces.h"

#define QTRACE_REGION 03

QTRACE_DEFINE_GLOBAL_ARRAY(CommGlobalMask, pCommTrFlags, "Comm Global Flags", MODULE_COMMUNICATION,
                           COMM_TRACE_FLAGS)

QTRACE_DATA(QTRACE_REGION) static char kCommTraceFile[] = "comm_default.trc";

int comm_qtrace_init() {
    int rc = trace_init(kCommTraceFile);
    int rc2 = trace_register_array(&CommGlobalMask.hdr, 0);
    return rc ? rc : rc2;
}
