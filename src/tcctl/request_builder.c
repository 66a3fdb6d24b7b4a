/* Attribute additions that remember a refusal (see tcctl_internal.h). */
#include <string.h>

#include "tcctl_internal.h"

void qb_add(QBuild* b, int type, const void* data, int len) {
    if (addattr_to_list(b->r, type, data, len) != 0) {
        b->failed = 1;
    }
}

void qb_add_u32(QBuild* b, int type, uint32_t v) {
    qb_add(b, type, &v, sizeof(v));
}

void qb_add_kind(QBuild* b, const char* kind) {
    qb_add(b, TCA_KIND, kind, (int)strlen(kind) + 1);
}

uint32_t qb_nest(QBuild* b, int type) {
    uint32_t at = NLMSG_ALIGN(b->r->n.nlmsg_len);
    if (addattr_to_list(b->r, type, NULL, 0) != 0) {
        b->failed = 1;
        return 0;
    }
    return at;
}

void qb_nest_end(QBuild* b, uint32_t at, int aligned) {
    uint32_t end;
    if (at == 0) {
        return;
    }
    end = aligned ? NLMSG_ALIGN(b->r->n.nlmsg_len) : b->r->n.nlmsg_len;
    ((struct rtattr*)((char*)b->r + at))->rta_len = (unsigned short)(end - at);
}

void qb_add_estimator(QBuild* b, const struct tc_estimator* est) {
    if (est->ewma_log != 0) {
        qb_add(b, TCA_RATE, est, sizeof(*est));
    }
}

int qb_finish(QBuild* b, const char* who) {
    if (b->failed) {
        log_msg(stderr, "%s: request does not fit in %d bytes, not sent \n", who, QREQ_SIZE);
        return QTC_ERR_NOROOM;
    }
    return 0;
}

void qb_set_rate(struct tc_ratespec* rs, int cell_log, uint32_t mpu, uint32_t rate) {
    rs->cell_log = (unsigned char)cell_log;
    rs->mpu = (unsigned short)(mpu & 0xFFFF);
    rs->rate = rate;
}
