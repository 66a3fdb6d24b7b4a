/* Helpers shared by the library's own files; not exported. */
#ifndef TCCTL_TCCTL_INTERNAL_H
#define TCCTL_TCCTL_INTERNAL_H

#include "tcctl.h"

#define QTC_HIDDEN __attribute__((visibility("hidden")))

/* Flags of a request that creates, and of one that changes or deletes. */
#define QTC_NEW_FLAGS (NLM_F_REQUEST | NLM_F_ACK | NLM_F_EXCL | NLM_F_CREATE)
#define QTC_CHANGE_FLAGS (NLM_F_REQUEST | NLM_F_ACK)

/* Prints text, ": " and the description of errno on the standard error stream. */
QTC_HIDDEN void qtc_log_error(const char* text);

/* Building a request: every addition goes through one builder that remembers
 * a refused attribute, so a request that does not fit is never sent. */
typedef struct QBuild {
    QRequest* r;
    int failed;
} QBuild;

QTC_HIDDEN void qb_add(QBuild* b, int type, const void* data, int len);
QTC_HIDDEN void qb_add_u32(QBuild* b, int type, uint32_t v);
QTC_HIDDEN void qb_add_kind(QBuild* b, const char* kind);
/* Opens a nested attribute; returns its offset in the request (0 when refused). */
QTC_HIDDEN uint32_t qb_nest(QBuild* b, int type);
/* Closes it at the aligned (aligned != 0) or unaligned end of the message. */
QTC_HIDDEN void qb_nest_end(QBuild* b, uint32_t at, int aligned);
/* Adds the estimator as TCA_RATE when its ewma_log byte is set. */
QTC_HIDDEN void qb_add_estimator(QBuild* b, const struct tc_estimator* est);
/* Fills the three fields of a rate the library sets (mpu: its low 16 bits). */
QTC_HIDDEN void qb_set_rate(struct tc_ratespec* rs, int cell_log, uint32_t mpu, uint32_t rate);
/* 0, or QTC_ERR_NOROOM (logged) when an attribute was refused. */
QTC_HIDDEN int qb_finish(QBuild* b, const char* who);

/* Builds with `build` into a local request and sends it when that succeeds. */
#define QTC_SEND(s, build_call)          \
    do {                                 \
        QRequest req_;                   \
        int rc_ = (build_call);          \
        if (rc_ != 0) {                  \
            return rc_;                  \
        }                                \
        return netlink_talk((s), &req_); \
    } while (0)

#endif
