/* Scheduler arithmetic: clock units, transmit times, rate tables, CBQ idle
 * times and RED parameters, precomputed for the kernel. */
#include <math.h>
#include <stdio.h>

#include "tcctl.h"
#include "util/quor_root.h"

uint32_t t2us = 1;
uint32_t us2t = 1;
double tick_in_usec = 1.0;

int initTicks(void) {
    char path[512];
    unsigned a, b;
    FILE* f;

    if (quor_hostproc_path("/proc/net/psched", path, sizeof(path)) == NULL) {
        return -1;
    }
    f = fopen(path, "r");
    if (f == NULL) {
        return -1;
    }
    if (fscanf(f, "%08x%08x", &a, &b) != 2 || b == 0) {
        fclose(f);
        return -1;
    }
    fclose(f);
    t2us = a;
    us2t = b;
    tick_in_usec = (double)t2us / (double)us2t;
    return 0;
}

int tick2usec(int ticks) {
    return (int)(ticks / tick_in_usec);
}

int usec2tick(int usec) {
    return (int)(usec * tick_in_usec);
}

int calcXmitTime(uint32_t rate, uint32_t size) {
    return usec2tick((int)(1000000.0 * ((double)size / (double)rate)));
}

int calcRateTable(uint32_t rate, uint32_t table[256], uint32_t mtu, uint32_t mpu) {
    int cell_log = 1;
    if (mtu <= 254) {
        mtu = 255;
    }
    while ((mtu >> cell_log) > 255) {
        cell_log++;
    }
    for (int i = 0; i < 256; i++) {
        uint32_t size = (uint32_t)i << cell_log;
        if (size < mpu) {
            size = mpu;
        }
        table[i] = (uint32_t)usec2tick((int)(1000000.0 * ((double)size / (double)rate)));
    }
    return cell_log;
}

uint32_t calcMaxIdle(uint32_t bandwidth, uint32_t rate, uint32_t avpkt, int ewma_log,
                     uint32_t maxburst) {
    double g = 1.0 - 1.0 / ldexp(1.0, ewma_log);
    double xmt = (double)avpkt / (double)bandwidth;
    double maxidle = xmt * (1.0 - g);

    if (bandwidth != rate && maxburst != 0) {
        double v = ((double)avpkt / (double)rate - xmt) * (pow(g, -(double)maxburst) - 1.0);
        if (v > maxidle) {
            maxidle = v;
        }
    }
    return (uint32_t)usec2tick((int)(maxidle * ldexp(1.0, ewma_log) * 1000000.0));
}

uint32_t calcOfftime(uint32_t bandwidth, uint32_t rate, uint32_t avpkt, int ewma_log,
                     uint32_t minburst) {
    double g, offtime;
    if (minburst == 0) {
        return 0;
    }
    g = 1.0 - 1.0 / ldexp(1.0, ewma_log);
    offtime = (double)avpkt / (double)rate - (double)avpkt / (double)bandwidth;
    if (minburst == 1) {
        offtime *= pow(g, -1.0) - 1.0;
    } else {
        offtime *= 1.0 + (pow(g, -(double)(minburst - 1)) - 1.0) / (1.0 - g);
    }
    return (uint32_t)usec2tick((int)(offtime * 1000000.0));
}

int evaluateEWMA(uint32_t qmin, uint32_t burst, uint32_t avpkt) {
    double a = (double)burst + 1.0 - (double)qmin / (double)avpkt;
    if (a < 1.0) {
        return -1;
    }
    for (int wlog = 1; wlog < 32; wlog++) {
        double w = 1.0 / ldexp(1.0, wlog);
        if (a <= (1.0 - pow(1.0 - w, (double)burst)) / w) {
            return wlog;
        }
    }
    return -1;
}

int evaluateProbability(uint32_t qmin, uint32_t qmax, double probability) {
    int64_t d = (int64_t)(int32_t)(qmax - qmin);
    double p;
    if (d <= 0) {
        return -1;
    }
    p = probability / (double)d;
    for (int plog = 0; plog < 32; plog++) {
        if (p * ldexp(1.0, plog) > 1.0) {
            return plog;
        }
    }
    return -1;
}

int evaluateIdleDamping(int Wlog, uint32_t avpkt, uint32_t bandwidth, uint8_t table[256]) {
    double xmit = (double)usec2tick((int)(1000000.0 * (double)avpkt / (double)bandwidth));
    double lW = -log(1.0 - 1.0 / ldexp(1.0, Wlog)) / xmit;
    double maxtime = 31.0 / lW;
    int c;

    for (c = 0; c < 32; c++) {
        if (maxtime / ldexp(1.0, c) < 512.0) {
            break;
        }
    }
    if (c >= 32) {
        return -1;
    }
    table[0] = 0;
    for (int i = 1; i < 255; i++) {
        double v = ((double)i * ldexp(1.0, c)) * lW;
        table[i] = v > 31.0 ? 31 : (uint8_t)v;
    }
    table[255] = 31;
    return c;
}
