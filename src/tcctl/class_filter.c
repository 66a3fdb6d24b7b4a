/* Classes, filters and policers: one request per call, built apart from sending. */
#include <arpa/inet.h>
#include <string.h>

#include "tcctl.h"
#include "tcctl_internal.h"

/* Bytes of tc_police that the requests and the tree carry. */
#define QTC_POLICE_LEN 44

/* ------------------------------------------------------------ classes */

int BuildTClassCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t classid, QCbqClassParams* p,
                   QRequest* r) {
    struct tc_ratespec rate;
    struct tc_cbq_lssopt lss;
    struct tc_cbq_wrropt wrr;
    struct tc_cbq_fopt fopt;
    uint32_t rtab[256];
    int send_wrr = 0, send_fopt = 0;
    QBuild b;
    uint32_t nest;

    if (s == NULL) {
        return -1;
    }
    if (p == NULL) {
        return -2;
    }
    if (p->ewma_log > 31) {
        return -3;
    }
    if (p->prio > TC_CBQ_MAXPRIO) {
        return -4;
    }
    if (!BuildMsgHeader(s, ifindex, parent, classid, r, RTM_NEWTCLASS, QTC_NEW_FLAGS)) {
        return -1;
    }
    memset(&rate, 0, sizeof(rate));
    memset(&lss, 0, sizeof(lss));
    memset(&wrr, 0, sizeof(wrr));
    memset(&fopt, 0, sizeof(fopt));

    if (p->minidle != 0) {
        lss.minidle = p->minidle;
        lss.change |= TCF_CBQ_LSS_MINIDLE;
    }
    if (p->minburst != 0) {
        lss.change |= TCF_CBQ_LSS_OFFTIME;
    }
    if (p->maxburst != 0) {
        lss.change |= TCF_CBQ_LSS_MAXIDLE;
    }
    if (p->bounded) {
        lss.flags |= TCF_CBQ_LSS_BOUNDED;
        lss.change |= TCF_CBQ_LSS_FLAGS;
    }
    if (p->isolated) {
        lss.flags |= TCF_CBQ_LSS_ISOLATED;
        lss.change |= TCF_CBQ_LSS_FLAGS;
    }
    lss.change |= TCF_CBQ_LSS_EWMA;

    if (p->ewma_log <= 0) {
        p->ewma_log = 5;
    }
    if (p->prio > 0) {
        wrr.priority = (unsigned char)p->prio;
        send_wrr = 1;
    }
    wrr.allot = p->allot;
    if (p->avpkt > 0) {
        lss.avpkt = (uint32_t)p->avpkt;
        lss.change |= TCF_CBQ_LSS_AVPKT;
    }
    if (p->weight > 0) {
        wrr.weight = (uint32_t)p->weight;
        send_wrr = 1;
    }
    if (p->split != 0) {
        fopt.split = p->split;
        send_fopt = 1;
    }
    if (p->defmap != 0) {
        fopt.defmap = p->defmap;
        fopt.defchange = p->defchange;
        send_fopt = 1;
    }
    if (p->rate != 0) {
        if (wrr.allot < lss.avpkt * 3 / 2) {
            wrr.allot = lss.avpkt * 3 / 2;
        }
        qb_set_rate(&rate, calcRateTable(p->rate, rtab, wrr.allot, p->mpu), p->mpu, p->rate);
    }
    lss.ewma_log = (unsigned char)p->ewma_log;

    if (lss.change & (TCF_CBQ_LSS_MAXIDLE | TCF_CBQ_LSS_OFFTIME)) {
        if (lss.avpkt == 0) {
            return -7;
        }
        if (p->bandwidth == 0 || p->rate == 0) {
            return -8;
        }
    }
    if (wrr.priority == 0) {
        wrr.priority = TC_CBQ_MAXPRIO;
        send_wrr = 1;
        if (wrr.allot == 0) {
            wrr.allot = lss.avpkt * 3 / 2;
        }
    }
    if (send_wrr) {
        if (wrr.weight == 0) {
            wrr.weight = wrr.priority == TC_CBQ_MAXPRIO ? 1 : p->rate;
        }
        if (wrr.allot == 0) {
            return -9;
        }
    }
    if (lss.change & TCF_CBQ_LSS_MAXIDLE) {
        lss.maxidle = calcMaxIdle(p->bandwidth, p->rate, lss.avpkt, p->ewma_log, p->maxburst);
        lss.change |= TCF_CBQ_LSS_MAXIDLE | TCF_CBQ_LSS_EWMA | TCF_CBQ_LSS_AVPKT;
    }
    if (lss.change & TCF_CBQ_LSS_OFFTIME) {
        lss.offtime = calcOfftime(p->bandwidth, p->rate, lss.avpkt, p->ewma_log, p->minburst);
        lss.change |= TCF_CBQ_LSS_OFFTIME | TCF_CBQ_LSS_EWMA | TCF_CBQ_LSS_AVPKT;
    }
    if (lss.change & TCF_CBQ_LSS_MINIDLE) {
        lss.minidle <<= p->ewma_log;
        lss.change |= TCF_CBQ_LSS_EWMA;
    }

    b.r = r;
    b.failed = 0;
    qb_add_kind(&b, "cbq");
    nest = qb_nest(&b, TCA_OPTIONS);
    lss.change |= TCF_CBQ_LSS_FLAGS;
    qb_add(&b, TCA_CBQ_LSSOPT, &lss, sizeof(lss));
    if (send_wrr) {
        qb_add(&b, TCA_CBQ_WRROPT, &wrr, sizeof(wrr));
    }
    if (send_fopt) {
        qb_add(&b, TCA_CBQ_FOPT, &fopt, sizeof(fopt));
    }
    if (p->rate != 0) {
        qb_add(&b, TCA_CBQ_RATE, &rate, sizeof(rate));
        qb_add(&b, TCA_CBQ_RTAB, rtab, sizeof(rtab));
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddTClassCBQ");
}

int BuildTClassHTB(QSession* s, int ifindex, uint32_t parent, uint32_t classid, QHtbClassParams* p,
                   QRequest* r) {
    struct tc_htb_opt opt;
    uint32_t rtab[256], ctab[256];
    QBuild b;
    uint32_t nest;

    if (s == NULL) {
        return -1;
    }
    if (p == NULL) {
        return -2;
    }
    if (p->rate == 0) {
        return -3;
    }
    if (p->ceil == 0) {
        return -4;
    }
    if (p->buffer == 0) {
        return -5;
    }
    if (p->cbuffer == 0) {
        return -6;
    }
    if (p->mtu == 0) {
        p->mtu = 1514;
    }
    memset(&opt, 0, sizeof(opt));
    qb_set_rate(&opt.rate, calcRateTable(p->rate, rtab, p->mtu, 60), 60, p->rate);
    qb_set_rate(&opt.ceil, calcRateTable(p->ceil, ctab, p->mtu, 60), 60, p->ceil);
    opt.buffer = (uint32_t)calcXmitTime(p->rate, p->buffer);
    opt.cbuffer = (uint32_t)calcXmitTime(p->ceil, p->cbuffer);
    opt.quantum = p->quantum;
    opt.level = 0;
    opt.prio = p->prio;
    if (!BuildMsgHeader(s, ifindex, parent, classid, r, RTM_NEWTCLASS, QTC_NEW_FLAGS)) {
        return -1;
    }
    b.r = r;
    b.failed = 0;
    qb_add_kind(&b, "htb");
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_HTB_PARMS, &opt, sizeof(opt));
    qb_add(&b, TCA_HTB_RTAB, rtab, sizeof(rtab));
    qb_add(&b, TCA_HTB_CTAB, ctab, sizeof(ctab));
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddTClassHTB");
}

int BuildTClassDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t classid, uint8_t mask,
                      uint8_t value, QRequest* r) {
    QBuild b;
    uint32_t nest;

    if (!BuildMsgHeader(s, ifindex, parent, classid, r, RTM_NEWTCLASS, QTC_CHANGE_FLAGS)) {
        return -1;
    }
    b.r = r;
    b.failed = 0;
    qb_add_kind(&b, "dsmark");
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add(&b, TCA_DSMARK_MASK, &mask, 1);
    qb_add(&b, TCA_DSMARK_VALUE, &value, 1);
    qb_nest_end(&b, nest, 0);
    return qb_finish(&b, "AddTClassDSMARK");
}

int BuildDeleteTClass(QSession* s, int ifindex, uint32_t classid, QRequest* r) {
    if (!BuildMsgHeader(s, ifindex, 0, classid, r, RTM_DELTCLASS, QTC_CHANGE_FLAGS)) {
        return -1;
    }
    return 0;
}

/* ------------------------------------------------------------ policers */

int AddPolicer(QRequest* r, int type, QPolicerParams* p) {
    struct tc_police police;
    uint32_t rtab[256], ptab[256];
    QBuild b;
    uint32_t nest;

    if (p->rate != 0 && p->burst == 0) {
        return -1;
    }
    if (p->peakrate != 0 && p->rate == 0) {
        return -2;
    }
    if (p->peakrate != 0 && p->mtu == 0) {
        return -3;
    }
    memset(&police, 0, sizeof(police));
    police.index = p->index;
    police.action = p->action;
    police.limit = 0;
    police.burst = p->burst;
    police.mtu = p->mtu;
    police.rate.rate = p->rate;
    police.peakrate.rate = p->peakrate;
    if (p->rate != 0) {
        police.rate.cell_log = (unsigned char)calcRateTable(p->rate, rtab, p->mtu, p->mpu);
        police.rate.mpu = (unsigned short)(p->mpu & 0xFFFF);
        police.burst = (uint32_t)calcXmitTime(p->rate, p->burst);
    }
    if (p->peakrate != 0) {
        police.peakrate.cell_log = (unsigned char)calcRateTable(p->peakrate, ptab, p->mtu, p->mpu);
        police.peakrate.mpu = (unsigned short)(p->mpu & 0xFFFF);
    }
    b.r = r;
    b.failed = 0;
    nest = qb_nest(&b, type);
    qb_add(&b, TCA_POLICE_TBF, &police, QTC_POLICE_LEN);
    if (p->rate != 0) {
        qb_add(&b, TCA_POLICE_RATE, rtab, sizeof(rtab));
    }
    if (p->peakrate != 0) {
        qb_add(&b, TCA_POLICE_PEAKRATE, ptab, sizeof(ptab));
    }
    if (p->avrate != 0) {
        qb_add_u32(&b, TCA_POLICE_AVRATE, p->avrate);
    }
    qb_add_u32(&b, TCA_POLICE_RESULT, (uint32_t)p->result);
    qb_nest_end(&b, nest, 1);
    return b.failed ? QTC_ERR_NOROOM : 0;
}

/* ------------------------------------------------------------ filters */

/* Header of a filter request: priority and protocol go into tcm_info. */
static int filter_begin(QBuild* b, QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                        uint32_t protocol, uint32_t handle, QRequest* r, const char* kind,
                        const QPolicerParams* rate_from) {
    if (!BuildMsgHeader(s, ifindex, parent, handle, r, RTM_NEWTFILTER, QTC_NEW_FLAGS)) {
        return -1;
    }
    r->t.tcm_info = TC_H_MAKE(prio << 16, htons((uint16_t)protocol));
    b->r = r;
    b->failed = 0;
    qb_add_kind(b, kind);
    if (rate_from != NULL) {
        qb_add_estimator(b, &rate_from->est);
    }
    return 0;
}

/* Adds the police attribute when a policer is given; -10 (logged) on refusal. */
static int filter_police(QBuild* b, int type, QPolicerParams* pol, const char* text) {
    int rc;
    if (pol == NULL) {
        return 0;
    }
    rc = AddPolicer(b->r, type, pol);
    if (rc == QTC_ERR_NOROOM) {
        b->failed = 1;
        return 0;
    }
    if (rc != 0) {
        log_msg(stderr, text, rc);
        return -10;
    }
    return 0;
}

int BuildFilterTC(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                  uint32_t handle, QTcindexParams* p, QPolicerParams* pol, QRequest* r) {
    QBuild b;
    uint32_t nest;
    uint16_t mask;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (pol != NULL && pol->est.ewma_log != 0) {
        return -2;
    }
    if (filter_begin(&b, s, ifindex, parent, prio, protocol, handle, r, "tcindex", NULL) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add_u32(&b, TCA_TCINDEX_HASH, p->hash);
    mask = p->mask;
    qb_add(&b, TCA_TCINDEX_MASK, &mask, sizeof(mask));
    qb_add_u32(&b, TCA_TCINDEX_SHIFT, p->shift);
    qb_add_u32(&b, TCA_TCINDEX_FALL_THROUGH, p->fall_through);
    if (p->classid != 0) {
        qb_add_u32(&b, TCA_TCINDEX_CLASSID, p->classid);
    }
    if (filter_police(&b, TCA_TCINDEX_POLICE, pol,
                      "AddFilterTC: AddPolicer() returned error=%d \n") != 0) {
        return -10;
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddFilterTC");
}

int BuildFilterROUTE(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                     uint32_t handle, QRouteParams* p, QPolicerParams* pol, QRequest* r) {
    QBuild b;
    uint32_t nest;

    if (s == NULL || p == NULL) {
        return -1;
    }
    if (p->from != 0 && p->fromif != 0) {
        return -2;
    }
    if (handle == 0) {
        uint32_t h = 0xFFFF8000;
        if (p->to != 0) {
            h &= ~0x80FFu;
            h |= p->to & 0xFF;
        }
        if (p->from != 0) {
            h &= 0xFFFF;
            h |= p->from << 16;
        }
        if (p->fromif != 0) {
            h &= 0xFFFF;
            h |= (p->fromif | 0x8000) << 16;
        }
        if (p->order != 0) {
            h &= ~0x7F00u;
            h |= (p->order << 8) & 0x7F00;
        }
        handle = h;
    }
    if (filter_begin(&b, s, ifindex, parent, prio, protocol, handle, r, "route", pol) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add_u32(&b, TCA_ROUTE4_CLASSID, p->classid);
    if (p->to != 0) {
        qb_add_u32(&b, TCA_ROUTE4_TO, p->to);
    }
    if (p->from != 0) {
        qb_add_u32(&b, TCA_ROUTE4_FROM, p->from);
    }
    if (p->fromif != 0) {
        qb_add_u32(&b, TCA_ROUTE4_IIF, p->fromif);
    }
    if (filter_police(&b, TCA_ROUTE4_POLICE, pol,
                      "AddFilterROUTE: AddPolicer() returned error=%d \n") != 0) {
        return -10;
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddFilterROUTE");
}

int BuildFilterRSVP(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                    uint32_t handle, QRsvpParams* p, QPolicerParams* pol, QRequest* r) {
    char kind[sizeof(p->kind) + 1];
    QBuild b;
    uint32_t nest;
    int dlen, slen;

    if (s == NULL || p == NULL) {
        return -1;
    }
    memset(kind, 0, sizeof(kind));
    memcpy(kind, p->kind, strnlen(p->kind, sizeof(p->kind)));
    /* Address lengths beyond the four words are never read. */
    dlen = p->dst.bytelen > sizeof(p->dst.data) ? (int)sizeof(p->dst.data) : p->dst.bytelen;
    slen = p->src.bytelen > sizeof(p->src.data) ? (int)sizeof(p->src.data) : p->src.bytelen;
    if (filter_begin(&b, s, ifindex, parent, prio, protocol, handle, r, kind, pol) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add_u32(&b, TCA_RSVP_CLASSID, p->classid);
    qb_add(&b, TCA_RSVP_DST, p->dst.data, dlen);
    if (p->src.data[0] || p->src.data[1] || p->src.data[2] || p->src.data[3]) {
        qb_add(&b, TCA_RSVP_SRC, p->src.data, slen);
    }
    qb_add(&b, TCA_RSVP_PINFO, &p->pinfo, sizeof(p->pinfo));
    if (filter_police(&b, TCA_RSVP_POLICE, pol,
                      "AddFilterRSVP: AddPolicer() returned error=%d \n") != 0) {
        return -10;
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddFilterRSVP");
}

int BuildFilterFW(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                  uint32_t handle, uint32_t classid, QPolicerParams* pol, QRequest* r) {
    QBuild b;
    uint32_t nest;

    if (filter_begin(&b, s, ifindex, parent, prio, protocol, handle, r, "fw", pol) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    qb_add_u32(&b, TCA_FW_CLASSID, classid);
    if (filter_police(&b, TCA_FW_POLICE, pol,
                      "AddFilterFW: AddPolicer() returned error rc=%d \n") != 0) {
        return -10;
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddFilterFW");
}

int BuildFilterU32HashTable(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                            uint32_t protocol, uint32_t htid, uint32_t divisor, QRequest* r) {
    QBuild b;
    uint32_t nest;

    if (filter_begin(&b, s, ifindex, parent, prio, protocol, htid << 20, r, "u32", NULL) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    if (divisor > 256) {
        return -2;
    }
    if (divisor != 0) {
        qb_add_u32(&b, TCA_U32_DIVISOR, divisor);
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddFilterU32HashTable");
}

int BuildFilterU32Filter(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                         uint32_t protocol, uint32_t handle, uint32_t classid,
                         struct tc_u32_sel* sel, uint32_t link, uint32_t hash, QPolicerParams* pol,
                         QRequest* r) {
    QBuild b;
    uint32_t nest;

    if (s == NULL || sel == NULL) {
        return -1;
    }
    if (sel->nkeys > QU32_MAXKEYS) {
        log_msg(stderr, "AddFilterU32Filter: selector holds %d keys, at most %d \n", sel->nkeys,
                QU32_MAXKEYS);
        return -2;
    }
    if (filter_begin(&b, s, ifindex, parent, prio, protocol, handle, r, "u32", pol) != 0) {
        return -1;
    }
    nest = qb_nest(&b, TCA_OPTIONS);
    if (classid != 0) {
        qb_add_u32(&b, TCA_U32_CLASSID, classid);
    }
    if (link != 0) {
        qb_add_u32(&b, TCA_U32_LINK, link);
    }
    if (hash != 0) {
        qb_add_u32(&b, TCA_U32_HASH, hash);
    }
    qb_add(&b, TCA_U32_SEL, sel, (int)(sizeof(*sel) + sel->nkeys * sizeof(struct tc_u32_key)));
    if (filter_police(&b, TCA_U32_POLICE, pol,
                      "AddFilterU32Filter: AddPolicer() returned error=%d \n") != 0) {
        return -10;
    }
    qb_nest_end(&b, nest, 1);
    return qb_finish(&b, "AddFilterU32Filter");
}

int BuildDeleteTFilter(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                       uint32_t handle, QRequest* r) {
    if (!BuildMsgHeader(s, ifindex, parent, handle, r, RTM_DELTFILTER, QTC_CHANGE_FLAGS)) {
        return -1;
    }
    r->t.tcm_info = TC_H_MAKE(prio << 16, htons((uint16_t)protocol));
    return 0;
}

/* ------------------------------------------------------------ senders */

int AddTClassCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t classid, QCbqClassParams* p) {
    QTC_SEND(s, BuildTClassCBQ(s, ifindex, parent, classid, p, &req_));
}

int AddTClassHTB(QSession* s, int ifindex, uint32_t parent, uint32_t classid, QHtbClassParams* p) {
    QTC_SEND(s, BuildTClassHTB(s, ifindex, parent, classid, p, &req_));
}

int AddTClassDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t classid, uint8_t mask,
                    uint8_t value) {
    QTC_SEND(s, BuildTClassDSMARK(s, ifindex, parent, classid, mask, value, &req_));
}

int DeleteTClass(QSession* s, int ifindex, uint32_t classid) {
    QTC_SEND(s, BuildDeleteTClass(s, ifindex, classid, &req_));
}

int AddFilterTC(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                uint32_t handle, QTcindexParams* p, QPolicerParams* pol) {
    QTC_SEND(s, BuildFilterTC(s, ifindex, parent, prio, protocol, handle, p, pol, &req_));
}

int AddFilterROUTE(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                   uint32_t handle, QRouteParams* p, QPolicerParams* pol) {
    QTC_SEND(s, BuildFilterROUTE(s, ifindex, parent, prio, protocol, handle, p, pol, &req_));
}

int AddFilterRSVP(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                  uint32_t handle, QRsvpParams* p, QPolicerParams* pol) {
    QTC_SEND(s, BuildFilterRSVP(s, ifindex, parent, prio, protocol, handle, p, pol, &req_));
}

int AddFilterFW(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                uint32_t handle, uint32_t classid, QPolicerParams* pol) {
    QTC_SEND(s, BuildFilterFW(s, ifindex, parent, prio, protocol, handle, classid, pol, &req_));
}

int AddFilterU32HashTable(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                          uint32_t protocol, uint32_t htid, uint32_t divisor) {
    QTC_SEND(s, BuildFilterU32HashTable(s, ifindex, parent, prio, protocol, htid, divisor, &req_));
}

int AddFilterU32Filter(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                       uint32_t handle, uint32_t classid, struct tc_u32_sel* sel, uint32_t link,
                       uint32_t hash, QPolicerParams* pol) {
    QTC_SEND(s, BuildFilterU32Filter(s, ifindex, parent, prio, protocol, handle, classid, sel, link,
                                     hash, pol, &req_));
}

int DeleteTFilter(QSession* s, int ifindex, uint32_t parent, uint32_t prio, uint32_t protocol,
                  uint32_t handle) {
    QTC_SEND(s, BuildDeleteTFilter(s, ifindex, parent, prio, protocol, handle, &req_));
}

/* ------------------------------------------------------------ helpers */

int AddCondition(struct tc_u32_sel* sel, uint32_t value, uint32_t mask, int off, int offmask) {
    uint32_t key, nmask;

    if (off % 4 != 0) {
        return -1;
    }
    nmask = htonl(mask);
    key = htonl(value) & nmask;
    for (int i = 0; i < sel->nkeys; i++) {
        struct tc_u32_key* k = &sel->keys[i];
        if (k->off == off && k->offmask == offmask) {
            if (((key ^ k->val) & (nmask & k->mask)) != 0) {
                return -1;
            }
            k->val |= key;
            k->mask |= nmask;
            return 0;
        }
    }
    if (sel->nkeys >= QU32_MAXKEYS) {
        return -1;
    }
    sel->keys[sel->nkeys].mask = nmask;
    sel->keys[sel->nkeys].val = key;
    sel->keys[sel->nkeys].off = off;
    sel->keys[sel->nkeys].offmask = offmask;
    sel->nkeys++;
    return 0;
}

int BuildRSVPConfig(QRsvpParams* cfg, int family, uint8_t protocol, const uint32_t src[4],
                    uint32_t sport, const uint32_t dst[4], uint32_t dport, uint32_t classid) {
    uint8_t len;

    memset(cfg, 0, sizeof(*cfg));
    if (family == AF_INET) {
        strcpy(cfg->kind, "rsvp");
        len = 4;
    } else if (family == AF_INET6) {
        strcpy(cfg->kind, "rsvp6");
        len = 16;
    } else {
        return -1;
    }
    cfg->src.family = cfg->dst.family = (uint8_t)family;
    cfg->src.bytelen = cfg->dst.bytelen = len;
    cfg->src.bitlen = cfg->dst.bitlen = -1;
    for (int i = 0; i < 4; i++) {
        cfg->src.data[i] = htonl(src[i]);
        cfg->dst.data[i] = htonl(dst[i]);
    }
    cfg->pinfo.dpi.key = htonl(dport);
    cfg->pinfo.dpi.mask = htonl(0x0000FFFF);
    cfg->pinfo.dpi.offset = 0;
    cfg->pinfo.spi.key = htonl(sport << 16);
    cfg->pinfo.spi.mask = htonl(0xFFFF0000);
    cfg->pinfo.spi.offset = 0;
    cfg->pinfo.protocol = protocol;
    cfg->pinfo.tunnelid = 0;
    cfg->pinfo.tunnelhdr = 0;
    cfg->classid = classid;
    return 0;
}
