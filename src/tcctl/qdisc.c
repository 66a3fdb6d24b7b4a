/* Queueing disciplines: one request per call, built apart from sending. */
#include <atm.h>
#include <errno.h>
#include <linux/atmarp.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "tcctl.h"
#include "tcctl_internal.h"

/* Header, kind and (when given and set) the estimator of a discipline request. */
static int qdisc_begin(QBuild* b, QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                       QRequest* r, uint16_t flags, const char* kind,
                       const struct tc_estimator* est) {
    if (!BuildMsgHeader(s, ifindex, parent, handle, r, RTM_NEWQDISC, flags)) {
        return -1;
    }
    b->r = r;
    b->failed = 0;
    qb_add_kind(b, kind);
    if (est != NULL) {
        qb_add_estimator(b, est);
    }
    return 0;
}

int BuildQDiscTBF(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QTbfParams* p,
                  QRequest* r) {
    struct tc_tbf_qopt opt;
    uint32_t rtab[256], ptab[256];
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (p->limit != 0 && p->latency != 0) {
        return -2;
    }
    if (p->limit == 0 && p->latency == 0) {
        return -3;
    }
    if (p->rate == 0 || p->burst == 0) {
        return -4;
    }
    if (p->peakrate != 0 && p->mtu == 0) {
        return -5;
    }
    memset(&opt, 0, sizeof(opt));
    qb_set_rate(&opt.rate, calcRateTable(p->rate, rtab, p->mtu, p->mpu), p->mpu, p->rate);
    opt.buffer = (uint32_t)calcXmitTime(p->rate, p->burst);
    if (p->peakrate != 0) {
        qb_set_rate(&opt.peakrate, calcRateTable(p->peakrate, ptab, p->mtu, p->mpu), p->mpu,
                    p->peakrate);
        opt.mtu = (uint32_t)calcXmitTime(p->peakrate, p->mtu);
    }
    if (p->limit != 0) {
        opt.limit = p->limit;
    } else {
        double l1 = (double)p->rate * (double)p->latency / 1000000.0 + (double)p->burst;
        if (p->peakrate != 0) {
            double l2 = (double)p->peakrate * (double)p->latency / 1000000.0 + (double)p->mtu;
            if (l2 < l1) {
                l1 = l2;
            }
        }
        opt.limit = (uint32_t)l1;
    }
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "tbf", &p->est) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_TBF_PARMS, &opt, sizeof(opt));
    qb_add(&b, TCA_TBF_RTAB, rtab, sizeof(rtab));
    if (p->peakrate != 0) {
        qb_add(&b, TCA_TBF_PTAB, ptab, sizeof(ptab));
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscTBF");
}

int BuildQDiscCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QCbqParams* p,
                  QRequest* r) {
    struct tc_ratespec rate;
    struct tc_cbq_lssopt lss;
    uint32_t rtab[256];
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (p->bandwidth == 0) {
        return -2;
    }
    if (p->ewma_log > 31) {
        return -3;
    }
    if (p->avpkt < 1) {
        return -4;
    }
    if (p->mtu < (uint32_t)p->avpkt * 3 / 2) {
        p->mtu = (uint32_t)p->avpkt * 3 / 2;
    }
    if (p->ewma_log <= 0) {
        p->ewma_log = 5;
    }
    memset(&rate, 0, sizeof(rate));
    qb_set_rate(&rate, calcRateTable(p->bandwidth, rtab, p->mtu, p->mpu), p->mpu, p->bandwidth);
    memset(&lss, 0, sizeof(lss));
    lss.change = TCF_CBQ_LSS_MAXIDLE | TCF_CBQ_LSS_EWMA | TCF_CBQ_LSS_AVPKT;
    lss.ewma_log = (unsigned char)p->ewma_log;
    lss.maxidle = calcMaxIdle(p->bandwidth, p->bandwidth, (uint32_t)p->avpkt, p->ewma_log, 0);
    lss.avpkt = (uint32_t)p->avpkt;
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "cbq", &p->est) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_CBQ_RATE, &rate, sizeof(rate));
    qb_add(&b, TCA_CBQ_LSSOPT, &lss, sizeof(lss));
    qb_add(&b, TCA_CBQ_RTAB, rtab, sizeof(rtab));
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscCBQ");
}

/* The RED family's three computed values; 0, or 1/2/3 for the one that failed. */
static int red_values(uint32_t min, uint32_t max, uint32_t burst, uint32_t avpkt,
                      uint32_t bandwidth, double probability, int* wlog, int* plog, int* scell,
                      uint8_t stab[256]) {
    *wlog = evaluateEWMA(min, burst, avpkt);
    if (*wlog < 0) {
        return 1;
    }
    *plog = evaluateProbability(min, max, probability);
    if (*plog < 0) {
        return 2;
    }
    *scell = evaluateIdleDamping(*wlog, avpkt, bandwidth, stab);
    if (*scell < 0) {
        return 3;
    }
    return 0;
}

int BuildQDiscRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QRedParams* p,
                  QRequest* r) {
    struct tc_red_qopt opt;
    uint8_t stab[256];
    int wlog, plog, scell, bad;
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (p->bandwidth == 0) {
        return -2;
    }
    if (p->min == 0) {
        return -3;
    }
    if (p->max == 0) {
        return -4;
    }
    if (p->burst == 0) {
        return -5;
    }
    if (p->limit == 0) {
        return -6;
    }
    if (p->probability == 0.0) {
        return -8;
    }
    memset(stab, 0, sizeof(stab));
    bad = red_values(p->min, p->max, p->burst, p->avpkt, p->bandwidth, p->probability, &wlog, &plog,
                     &scell, stab);
    if (bad != 0) {
        return -8 - bad;
    }
    memset(&opt, 0, sizeof(opt));
    opt.limit = p->limit;
    opt.qth_min = p->min;
    opt.qth_max = p->max;
    opt.Wlog = (unsigned char)wlog;
    opt.Plog = (unsigned char)plog;
    opt.Scell_log = (unsigned char)scell;
    if (p->ecn) {
        opt.flags |= TC_RED_ECN;
    }
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "red", &p->est) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_RED_PARMS, &opt, sizeof(opt));
    qb_add(&b, TCA_RED_STAB, stab, sizeof(stab));
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscRED");
}

int BuildQDiscFRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QFredParams* p,
                   QRequest* r) {
    QFredOpt opt;
    uint8_t stab[256];
    int wlog, plog, scell, bad;
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (p->bandwidth == 0) {
        return -2;
    }
    if (p->min == 0) {
        return -3;
    }
    if (p->max == 0) {
        return -4;
    }
    if (p->burst == 0) {
        return -5;
    }
    if (p->avpkt == 0) {
        return -6;
    }
    if (p->min_q == 0) {
        return -7;
    }
    if (p->num_buckets <= 0) {
        p->num_buckets = 64;
    } else if (p->num_buckets > 4096) {
        p->num_buckets = 4096;
    }
    if (p->mtu == 0) {
        p->mtu = 1514;
    }
    if (p->probability == 0.0) {
        return -8;
    }
    memset(stab, 0, sizeof(stab));
    bad = red_values(p->min, p->max, p->burst, p->avpkt, p->bandwidth, p->probability, &wlog, &plog,
                     &scell, stab);
    if (bad != 0) {
        return -8 - bad;
    }
    memset(&opt, 0, sizeof(opt));
    opt.w_q_log = wlog;
    opt.min = p->min;
    opt.max = p->max;
    opt.min_q = p->min_q;
    opt.num_buckets = p->num_buckets;
    opt.mtu = p->mtu;
    opt.Scell_log = (uint8_t)scell;
    opt.Plog = plog;
    opt.perturb_period = p->perturb_period;
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "fred", NULL) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, 1, &opt, sizeof(opt));
    qb_add(&b, 2, stab, sizeof(stab));
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscFRED");
}

int BuildGREDVirtualQueue(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                          QGredVqParams* p, QRequest* r) {
    struct tc_gred_qopt opt;
    uint8_t stab[256];
    int wlog, plog, scell, bad;
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (p->DP > 16) {
        return -2;
    }
    if (p->bandwidth == 0) {
        return -3;
    }
    if (p->min == 0) {
        return -4;
    }
    if (p->max == 0) {
        return -5;
    }
    if (p->burst == 0) {
        return -6;
    }
    if (p->limit == 0) {
        return -8;
    }
    if (p->probability == 0.0) {
        return -9;
    }
    memset(stab, 0, sizeof(stab));
    bad = red_values(p->min, p->max, p->burst, p->avpkt, p->bandwidth, p->probability, &wlog, &plog,
                     &scell, stab);
    if (bad != 0) {
        return -9 - bad;
    }
    memset(&opt, 0, sizeof(opt));
    opt.limit = p->limit;
    opt.qth_min = p->min;
    opt.qth_max = p->max;
    opt.DP = p->DP;
    opt.prio = (uint8_t)p->prio;
    opt.Wlog = (uint8_t)wlog;
    opt.Plog = (uint8_t)plog;
    opt.Scell_log = (uint8_t)scell;
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_CHANGE_FLAGS, "gred", &p->est) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_GRED_PARMS, &opt, sizeof(opt));
    qb_add(&b, TCA_GRED_STAB, stab, sizeof(stab));
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "ConfigureGREDVirtualQueue");
}

int BuildQDiscGREDInit(QSession* s, int ifindex, uint32_t parent, uint32_t handle, uint32_t DPs,
                       uint32_t def_DP, uint8_t grio, QRequest* r) {
    struct tc_gred_sopt sopt;
    QBuild b;
    uint32_t nest;

    if (s == NULL) {
        return -1;
    }
    if (DPs > 16) {
        return -2;
    }
    if (def_DP > DPs) {
        return -3;
    }
    memset(&sopt, 0, sizeof(sopt));
    sopt.DPs = DPs;
    sopt.def_DP = def_DP;
    sopt.grio = grio;
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "gred", NULL) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_GRED_DPS, &sopt, sizeof(sopt));
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "InitQDiscGRED");
}

int BuildQDiscATM(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QAtmParams* p,
                  int atmfd, QRequest* r) {
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "atm", &p->est) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add_u32(&b, TCA_ATM_FD, (uint32_t)atmfd);
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscATM");
}

int BuildQDiscIngress(QSession* s, int ifindex, QRequest* r) {
    QBuild b;
    uint32_t nest;
    if (qdisc_begin(&b, s, ifindex, TC_H_INGRESS, 0, r, QTC_NEW_FLAGS, "ingress", NULL) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscIngress");
}

int BuildQDiscFIFO(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QFifoParams* p,
                   QRequest* r) {
    struct tc_fifo_qopt opt;
    char kind[sizeof(p->kind) + 1];
    QBuild b;

    if (s == NULL || p == NULL) {
        return -1;
    }
    memset(kind, 0, sizeof(kind));
    memcpy(kind, p->kind, sizeof(p->kind));
    opt.limit = p->limit;
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, kind, NULL) != 0) {
        return -1;
    }
    qb_add(&b, TCA_OPTIONS, &opt, sizeof(opt));
    return qb_finish(&b, "AddQDiscFIFO");
}

int BuildQDiscDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QDsmarkParams* p,
                     QRequest* r) {
    uint16_t v;
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "dsmark", &p->est) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    v = (uint16_t)p->indices;
    qb_add(&b, TCA_DSMARK_INDICES, &v, sizeof(v));
    if (p->default_index <= 0xFFFF) {
        v = (uint16_t)p->default_index;
        qb_add(&b, TCA_DSMARK_DEFAULT_INDEX, &v, sizeof(v));
    }
    if (p->set_tc_index != 0) {
        qb_add(&b, TCA_DSMARK_SET_TC_INDEX, NULL, 0);
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscDSMARK");
}

int BuildQDiscSFQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QSfqParams* p,
                  QRequest* r) {
    struct tc_sfq_qopt opt;
    QBuild b;

    if (s == NULL || p == NULL) {
        return -1;
    }
    memset(&opt, 0, sizeof(opt));
    opt.quantum = p->quantum;
    opt.perturb_period = p->perturb_period;
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "sfq", &p->est) != 0) {
        return -1;
    }
    qb_add(&b, TCA_OPTIONS, &opt, sizeof(opt));
    return qb_finish(&b, "AddQDiscSFQ");
}

int BuildQDiscTEQL(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QTeqlParams* p,
                   QRequest* r) {
    /* The name holds at most 5 characters; a name that fills the field ends
     * there and never runs on into the estimator bytes. */
    char kind[sizeof(p->name) + 1];
    QBuild b;

    if (s == NULL || p == NULL) {
        return -1;
    }
    memset(kind, 0, sizeof(kind));
    memcpy(kind, p->name, strnlen(p->name, sizeof(p->name)));
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, kind, &p->est) != 0) {
        return -1;
    }
    return qb_finish(&b, "AddQDiscTEQL");
}

int BuildQDiscPriority(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QPrioParams* p,
                       QRequest* r) {
    QBuild b;
    if (s == NULL) {
        return -1;
    }
    if (p == NULL) {
        return -2;
    }
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "prio", &p->est) != 0) {
        return -1;
    }
    qb_add(&b, TCA_OPTIONS, &p->qopt, sizeof(p->qopt));
    return qb_finish(&b, "AddQDiscPriority");
}

int BuildQDiscHTB(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QHtbParams* p,
                  QRequest* r) {
    struct tc_htb_glob glob;
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (p->rate2quantum == 0) {
        p->rate2quantum = 10;
    }
    if (p->defcls == 0) {
        p->defcls = 1;
    }
    memset(&glob, 0, sizeof(glob));
    glob.version = 3;
    glob.rate2quantum = p->rate2quantum;
    glob.defcls = p->defcls;
    glob.debug = p->debug;
    if (qdisc_begin(&b, s, ifindex, parent, handle, r, QTC_NEW_FLAGS, "htb", NULL) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_HTB_INIT, &glob, sizeof(glob));
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddQDiscHTB");
}

int BuildDeleteQDisc(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QRequest* r) {
    if (!BuildMsgHeader(s, ifindex, parent, handle, r, RTM_DELQDISC, QTC_CHANGE_FLAGS)) {
        return -1;
    }
    return 0;
}

int AddQDiscTBF(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QTbfParams* p) {
    QTC_SEND(s, BuildQDiscTBF(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QCbqParams* p) {
    QTC_SEND(s, BuildQDiscCBQ(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QRedParams* p) {
    QTC_SEND(s, BuildQDiscRED(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscFRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QFredParams* p) {
    QTC_SEND(s, BuildQDiscFRED(s, ifindex, parent, handle, p, &req_));
}

int ConfigureGREDVirtualQueue(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                              QGredVqParams* p) {
    QTC_SEND(s, BuildGREDVirtualQueue(s, ifindex, parent, handle, p, &req_));
}

int InitQDiscGRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle, uint32_t DPs,
                  uint32_t def_DP, uint8_t grio) {
    QTC_SEND(s, BuildQDiscGREDInit(s, ifindex, parent, handle, DPs, def_DP, grio, &req_));
}

int AddQDiscIngress(QSession* s, int ifindex) {
    QTC_SEND(s, BuildQDiscIngress(s, ifindex, &req_));
}

int AddQDiscFIFO(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QFifoParams* p) {
    QTC_SEND(s, BuildQDiscFIFO(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QDsmarkParams* p) {
    QTC_SEND(s, BuildQDiscDSMARK(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscSFQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QSfqParams* p) {
    QTC_SEND(s, BuildQDiscSFQ(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscTEQL(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QTeqlParams* p) {
    QTC_SEND(s, BuildQDiscTEQL(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscPriority(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QPrioParams* p) {
    QTC_SEND(s, BuildQDiscPriority(s, ifindex, parent, handle, p, &req_));
}

int AddQDiscHTB(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QHtbParams* p) {
    QTC_SEND(s, BuildQDiscHTB(s, ifindex, parent, handle, p, &req_));
}

int DeleteQDisc(QSession* s, int ifindex, uint32_t parent, uint32_t handle) {
    QTC_SEND(s, BuildDeleteQDisc(s, ifindex, parent, handle, &req_));
}

/* The ATM discipline needs a socket on the virtual circuit; it stays open
 * after a successful call because the kernel discipline uses it, and is
 * closed again when any step fails. */
static int atm_open(const QAtmParams* p, int* out) {
    struct atm_qos qos;
    struct atm_sap sap;
    int fd = socket(p->addr.sa.sa_family, SOCK_DGRAM, 0);

    if (fd < 0) {
        return -2;
    }
    *out = fd;
    memset(&qos, 0, sizeof(qos));
    memset(&sap, 0, sizeof(sap));
    if (text2qos("aal5,ubr:sdu=9180,rx:none", &qos, 0) < 0 ||
        setsockopt(fd, SOL_ATM, SO_ATMQOS, &qos, sizeof(qos)) < 0) {
        return -3;
    }
    if (p->addr.sa.sa_family == AF_ATMSVC) {
        if (text2sap("blli:l2=iso8802", &sap, 0) < 0 ||
            setsockopt(fd, SOL_ATM, SO_ATMSAP, &sap, sizeof(sap)) < 0) {
            return -5;
        }
    }
    if (connect(fd, &p->addr.sa,
                p->addr.sa.sa_family == AF_ATMPVC ? sizeof(struct sockaddr_atmpvc)
                                                  : sizeof(struct sockaddr_atmsvc)) < 0) {
        return -6;
    }
    if (p->clip != 0 && ioctl(fd, ATMARP_MKIP, 0) < 0) {
        return -7;
    }
    return 0;
}

int AddQDiscATM(QSession* s, int ifindex, uint32_t parent, uint32_t handle, QAtmParams* p) {
    QRequest req;
    int fd = -1, rc;

    if (s == NULL || p == NULL) {
        return -1;
    }
    rc = atm_open(p, &fd);
    if (rc == 0) {
        rc = BuildQDiscATM(s, ifindex, parent, handle, p, fd, &req);
    }
    if (rc == 0) {
        rc = netlink_talk(s, &req);
    }
    if (rc != 0 && fd >= 0) {
        close(fd);
    }
    return rc;
}
