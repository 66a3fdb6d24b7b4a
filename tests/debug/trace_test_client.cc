// A daemon for the debug tests: registers the management flags and, while NMS_TRFLG is on,
// writes a trace line and an error line every 20 ms.
//   trace_test_client run <ms> | mask | dereg
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "nms/nms_qtraces.h"
#include "quor_debug.h"

namespace {
volatile sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}
}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* mode = argc > 1 ? argv[1] : "run";
    int rc = nms_qtrace_init();
    printf("registered %d\n", rc);
    if (strcmp(mode, "mask") == 0) {
        printf("mask %08x\n", NmsMask.mask[0]);
        return 0;
    }
    if (strcmp(mode, "dereg") == 0) {
        printf("deregistered %d\n", trace_deregister_array(&NmsMask.hdr));
        return 0;
    }
    signal(SIGTERM, OnSignal);
    int ms = argc > 2 ? atoi(argv[2]) : 10000;
    bool announced = false;
    for (int i = 0; !gStop && i * 20 < ms; ++i) {
        if (mtrflag(&NMS_TRFLG, 0)) {
            if (!announced)
                printf("flag on\n");
            announced = true;
            qtrace_uncond(&NMS_TRFLG, 0, "tick %d", i);
            QError(&gNmsError, 0, "error tick %d", i);
        }
        usleep(20000);
    }
    return 0;
}
