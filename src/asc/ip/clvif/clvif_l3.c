/* The layer-3 AP tunnel (UDP port 9393) is not built yet: its hook registers nothing. */
#include "clvif_internal.h"

int clvif_l3_init(void) {
    return 0;
}

void clvif_l3_terminate(void) {}
