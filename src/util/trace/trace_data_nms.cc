// Trace data of the management module (region 9) and the management processes' start-up.
#include <stdio.h>

#include "nms/nms_qtraces.h"

#define QTRACE_REGION 09

QTRACE_DEFINE_GLOBAL_ARRAY(NmsMask, pNmsTrFlags, "Network Management subsystem Global Flags",
                           MODULE_NMS, NMS_TRACE_FLAGS)

QTRACE_DATA(QTRACE_REGION) Error_t gNmsWarning = {MODULE_NMS, CONTEXT_GLOBAL, SEV_WARNING, 1};
QTRACE_DATA(QTRACE_REGION)
Error_t gNmsError = {MODULE_NMS, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 2};
QTRACE_DATA(QTRACE_REGION)
Error_t gNmsCriticalError = {MODULE_NMS, CONTEXT_GLOBAL, SEV_ERROR_CRITICAL, 3};

QTRACE_DATA(QTRACE_REGION) static char kNmsTraceFile[] = "nms_default.trc";

int nms_qtrace_init() {
    int rc = trace_init(kNmsTraceFile);
    if (rc != 0) {
        printf("ERROR: trace_init() returned %d while initializing a NMS process.\n", rc);
        return rc;
    }
    rc = trace_register_array(&NmsMask.hdr, 0);
    if (rc != 0) {
        printf(
            "ERROR: trace_register_array() for the NMS global mask returned %d while "
            "initializing a NMS process.\n",
            rc);
        return rc;
    }
    return 0;
}
