// The rogue-AP manager's trace data in region 0x0b, its error descriptor, clock and texts.
#include "rap_common.h"

#include "nms/nms_texts.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#define QTRACE_REGION 0b

namespace Quor {

QTRACE_DEFINE_GLOBAL_ARRAY(RapGlobalMask, pRapTrFlags, "Rogue AP Detection subsystem Global Flags",
                           MODULE_RAP, RAP_TRACE_FLAGS)

QTRACE_DATA(QTRACE_REGION) static char kRapTraceFile[] = "rap_default.trc";

const Error_t RapError = {MODULE_RAP, CONTEXT_GLOBAL, SEV_ERROR_RECOVERABLE, 1};

void RapTraceInit() {
    int rc = trace_init(kRapTraceFile);
    if (rc != 0) {
        printf("ERROR: trace_init() returned %d while initializing rogued process.\n", rc);
        return;
    }
    rc = trace_register_array(&RapGlobalMask.hdr, 0);
    if (rc != 0)
        printf(
            "ERROR: trace_register_array() for the RAP global mask returned %d while "
            "initializing a rogued process.\n",
            rc);
}

uint32_t RapSecondMs() {
    static const uint32_t ms = [] {
        const char* v = getenv("ROGUED_SECOND_MS");
        long n = v ? strtol(v, nullptr, 10) : 0;
        return n >= 1 && n <= 1000 ? static_cast<uint32_t>(n) : 1000u;
    }();
    return ms;
}

uint32_t RapNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    return static_cast<uint32_t>(ms / RapSecondMs());
}

std::string RapMac(const uint8_t* mac) {
    char text[24];
    MacToString(text, mac);
    return text;
}

}  // namespace Quor
