/* Text forms of rates, sizes, class ids, policer actions and u32 handles. */
#include <math.h>
#include <stdio.h>

#include "tcctl.h"

char* rate_as_text(char* buf, size_t size, uint32_t rate) {
    double b = (double)rate * 8.0;
    if (b >= 1024.0 * 1023.0 && fabs(1048576.0 * rint(b / 1048576.0) - b) < 1024.0) {
        snprintf(buf, size, "(%gMbit)", rint(b / 1048576.0));
    } else if (b >= 1024.0 - 16.0 && fabs(1024.0 * rint(b / 1024.0) - b) < 16.0) {
        snprintf(buf, size, "(%gKbit)", rint(b / 1024.0));
    } else {
        snprintf(buf, size, "(bps)");
    }
    return buf;
}

char* size_as_text(char* buf, size_t size, uint32_t n) {
    double d = (double)n;
    if (n >= 1048576 && fabs(1048576.0 * rint(d / 1048576.0) - d) < 1024.0) {
        snprintf(buf, size, "%g Mbytes", rint(d / 1048576.0));
    } else if (n >= 1024 && fabs(1024.0 * rint(d / 1024.0) - d) < 16.0) {
        snprintf(buf, size, "%g Kbytes", rint(d / 1024.0));
    } else {
        snprintf(buf, size, "%u bytes", n);
    }
    return buf;
}

char* classid_as_text(char* buf, size_t size, uint32_t id) {
    uint32_t major = id >> 16, minor = id & 0xFFFF;
    if (id == TC_H_ROOT) {
        snprintf(buf, size, "root");
    } else if (id == 0) {
        snprintf(buf, size, "none");
    } else if (major != 0 && minor != 0) {
        snprintf(buf, size, "%x:%x", major, minor);
    } else if (major != 0) {
        snprintf(buf, size, "%x:", major);
    } else {
        snprintf(buf, size, ":%x", minor);
    }
    return buf;
}

char* police_action_as_text(char* buf, size_t size, int action) {
    static const char* const names[] = {"TC_POLICE_OK", "TC_POLICE_RECLASSIFY", "TC_POLICE_SHOT"};
    if (action == -1) {
        snprintf(buf, size, "continue");
    } else if (action >= 0 && action <= 2) {
        snprintf(buf, size, "%s", names[action]);
    } else {
        snprintf(buf, size, "?");
    }
    return buf;
}

char* u32_handle_as_text(char* buf, size_t size, uint32_t handle) {
    uint32_t bucket = (handle >> 12) & 0xFF, node = handle & 0xFFF;
    int n = 0;
    if (size > 0) {
        buf[0] = '\0';
    }
    if (handle == 0) {
        snprintf(buf, size, "none");
        return buf;
    }
    if (handle > 0xFFFFF) {
        n = snprintf(buf, size, "%x:", handle >> 20);
    }
    if (bucket != 0 || node != 0) {
        if (bucket != 0 && (size_t)n < size) {
            n += snprintf(buf + n, size - (size_t)n, "%x", bucket);
        }
        if (node != 0 && (size_t)n < size) {
            snprintf(buf + n, size - (size_t)n, ":%x", node);
        }
    }
    return buf;
}
