/* Dumps of a tree read back by GetQTree: disciplines, classes and filters. */
#include <string.h>

#include "tcctl.h"
#include "tcctl_log.h"

void log_Parents(FILE* f, const QRelation* relations) {
    if (relations == NULL) {
        fprintf(f, "No parents. \n");
    } else {
        fprintf(f, "Parents: ");
        for (const QRelation* r = relations; r != NULL; r = r->next) {
            fprintf(f, "[relative=%08lX, hRelation=%08X] ", QADDR(r->target), r->key);
        }
        fprintf(f, "\n");
    }
    fflush(f);
}

void log_du32(FILE* f, const QFilterAnchor* anchor, const char* fmt, ...) {
    char text[64];
    QTC_PREFIX(f, fmt);
    for (const QU32HashTable* ht = anchor->hashTables; ht != NULL; ht = ht->next) {
        fprintf(f, "u32 HT[%08lx] filterID=%08X  divisor=%d \n", QADDR(ht), ht->handle,
                ht->divisor);
        log_tcmsg(f, &ht->tcm, "");
        log_Parents(f, ht->relations);
    }
    for (const QU32Filter* flt = anchor->filters; flt != NULL; flt = flt->next) {
        fprintf(f, "u32 filter[%08lx] filterID=%08X classid=%08X \n", QADDR(flt), flt->handle,
                flt->classid);
        log_tcmsg(f, &flt->tcm, "");
        log_stats(f, &flt->stats, "");
        fprintf(f, "  __u32   hash: %08X -> parent_ht=0x%X, slot=%d \n", flt->hash, flt->hash >> 20,
                (int)((flt->hash >> 12) & 0xFF));
        fprintf(f, "  __u32   child_ht: %08x or %s \n", flt->link,
                u32_handle_as_text(text, sizeof(text), flt->link));
        log_u32_sel(f, (const struct tc_u32_sel*)&flt->sel, flt->keys);
        log_dPolicer(f, &flt->police);
        log_Parents(f, flt->relations);
    }
    fflush(f);
}

void log_dTC(FILE* f, const QFilterAnchor* anchor, const char* fmt, ...) {
    /* The tree keeps no tcindex records, so only the leading text is printed. */
    (void)anchor;
    QTC_PREFIX(f, fmt);
    fflush(f);
}

void log_dFilters(FILE* f, const QNode* node) {
    if (node->anchors == NULL) {
        fprintf(f, "No filters. \n");
        fflush(f);
        return;
    }
    fprintf(f, "Filters: \n");
    for (const QFilterAnchor* a = node->anchors; a != NULL; a = a->next) {
        fprintf(f, "anchor[%08lx]: %s priority=%d protocol=%d ", QADDR(a), a->kind, a->prio,
                a->protocol);
        fprintf(f, "root=%08lX tables=%08lX entries=%08lX \n", QADDR(a->root), QADDR(a->hashTables),
                QADDR(a->filters));
        if (strcmp(a->kind, "tcindex") == 0) {
            log_dTC(f, a, "");
        } else if (strcmp(a->kind, "u32") == 0) {
            log_du32(f, a, "");
        }
        /* fw, route and rsvp records are reported while reading and not kept. */
    }
    fprintf(f, "\n");
    fflush(f);
}

void log_dPrio(FILE* f, const QNode* node) {
    if (node->msgType == RTM_NEWQDISC) {
        const QPrioData* d = &node->u.prio;
        fprintf(f, "  int    bands:  %d   \n", d->qopt.bands);
        for (int i = 0; i < 16; i++) {
            fprintf(f, "  __u8   priomap[%d]: => band %d \n", i, d->qopt.priomap[i]);
        }
        for (int i = 0; i < 16; i++) {
            fprintf(f, "  [%d] %08lX %s \n", i, QADDR(d->bands[i]),
                    d->bands[i] == NULL ? "(pfifo_fast)" : "");
        }
    }
    log_dFilters(f, node);
}

void log_dHTB(FILE* f, const QNode* node) {
    const QHtbData* d = &node->u.htb;
    if (node->msgType == RTM_NEWQDISC) {
        fprintf(f, "  __u32  version:      0x%x \n", d->glob.version);
        fprintf(f, "  __u32  rate2quantum: %d   \n", d->glob.rate2quantum);
        fprintf(f, "  __u32  defcls:       %d   \n", d->glob.defcls);
        fprintf(f, "  __u32  debug:        %d   \n", d->glob.debug);
        fprintf(f, "  __u32  direct_pkts:  %d   \n", d->glob.direct_pkts);
    } else if (node->msgType == RTM_NEWTCLASS) {
        log_ratespec(f, &d->opt.rate, "HTB rate");
        log_ratespec(f, &d->opt.ceil, "HTB ceilrate");
        fprintf(f, "  __u32  buffer:    %d   \n", d->opt.buffer);
        fprintf(f, "  __u32  cbuffer:   %d   \n", d->opt.cbuffer);
        fprintf(f, "  __u32  quantum:   %d   \n", d->opt.quantum);
        fprintf(f, "  __u32  level:     %d   \n", d->opt.level);
        fprintf(f, "  __u32  prio:      %d   \n", d->opt.prio);
        fprintf(f, "  __u32  lends:     %d   \n", d->xstats.lends);
        fprintf(f, "  __u32  borrows:   %d   \n", d->xstats.borrows);
        fprintf(f, "  __u32  giants:    %d   \n", d->xstats.giants);
        fprintf(f, "  __u32  tokens     %d   \n", d->xstats.tokens);
        fprintf(f, "  __u32  ctokens:   %d   \n", d->xstats.ctokens);
    } else {
        fprintf(f, "Type %d unknown\n", node->msgType);
    }
    log_dFilters(f, node);
    for (uint32_t i = 0; i < d->classCount && i < QTREE_SLOTS; i++) {
        if (d->classes[i] != NULL) {
            fprintf(f, "here node->classes[%d]=%08lX \n", (int)i, QADDR(d->classes[i]));
            log_dHTB(f, d->classes[i]);
        }
    }
    fflush(f);
}

void log_dCBQ(FILE* f, const QNode* node) {
    const QCbqData* d = &node->u.cbq;
    log_xstats(f, &d->xstats, "");
    log_cbq_lss(f, &d->lss);
    log_cbq_wrr(f, &d->wrr);
    log_cbq_fopt(f, &d->fopt);
    log_cbq_ovl(f, &d->ovl);
    log_ratespec(f, &d->rate, "CBQ rate");
    log_cbq_police(f, &d->police);
    log_dFilters(f, node);
    for (uint32_t i = 0; i < d->classCount && i < QTREE_SLOTS; i++) {
        if (d->classes[i] != NULL) {
            fprintf(f, "here node->classes[%d]=%08lX ", (int)i, QADDR(d->classes[i]));
            log_dCBQ(f, d->classes[i]);
        }
    }
    fflush(f);
}

void log_dFIFO(FILE* f, const QNode* node) {
    fprintf(f, "  int    limit:  %d   \n", node->u.limit);
    fflush(f);
}

void log_dDSmark(FILE* f, const QNode* node) {
    const QDsmarkData* d = &node->u.dsmark;
    fprintf(f, "  __u8   num_indices:   %d     \n", d->indices);
    fprintf(f, "  __u8   default_index: %d     \n", d->defaultIndex);
    fprintf(f, "  __u8   set_tc_index:  %d     \n", d->setTcIndex);
    if (d->table != NULL) {
        for (int i = 0; i < d->indices; i++) {
            fprintf(f, "class %d  mask=%02X  value=%02X \n", i, d->table[i * 2],
                    d->table[i * 2 + 1]);
        }
    }
    log_dFilters(f, node);
}

void log_dTBF(FILE* f, const QNode* node) {
    const struct tc_tbf_qopt* q = &node->u.tbf;
    fprintf(f, "  __u32    limit:   %u   \n", q->limit);
    fprintf(f, "  __u32    mtu:     %u   \n", q->mtu);
    fprintf(f, "  __u32    buffer:  %u   \n", q->buffer);
    log_ratespec(f, &q->rate, "TBF rate");
    log_ratespec(f, &q->peakrate, "TBF peakrate");
    fprintf(f, "Filters not supported for tbf. \n");
    fflush(f);
}

void log_dRED(FILE* f, const QNode* node) {
    const QRedData* d = &node->u.red;
    fprintf(f, "  __u32    limit:      %u   \n", d->qopt.limit);
    fprintf(f, "  __u32    min:        %u   \n", d->qopt.qth_min);
    fprintf(f, "  __u32    max:        %u   \n", d->qopt.qth_max);
    fprintf(f, "  uchar    Wlog:       %u   \n", d->qopt.Wlog);
    fprintf(f, "  uchar    Plog:       %u   \n", d->qopt.Plog);
    fprintf(f, "  uchar    Scell_log:  %u   \n", d->qopt.Scell_log);
    fprintf(f, "  uchar    flags:      %02X \n", d->qopt.flags);
    fprintf(f, "  __u32   xst.early:       %u   \n", d->xstats.early);
    fprintf(f, "  __u32   xst.pdrop:       %u   \n", d->xstats.pdrop);
    fprintf(f, "  __u32   xst.other:       %u   \n", d->xstats.other);
    fprintf(f, "  __u32   xst.marked:      %u   \n", d->xstats.marked);
    fprintf(f, "Filters not supported for RED. \n");
    fflush(f);
}

void log_dFRED(FILE* f, const QNode* node) {
    const QFredData* d = &node->u.fred;
    fprintf(f, "  __u32    min:            %u   \n", d->opt.min);
    fprintf(f, "  __u32    max:            %u   \n", d->opt.max);
    fprintf(f, "  __u32    min_q:          %u   \n", d->opt.min_q);
    fprintf(f, "  int      num_buckets:    %u   \n", (unsigned)d->opt.num_buckets);
    fprintf(f, "  int      mtu:            %u   \n", (unsigned)d->opt.mtu);
    fprintf(f, "  int      perturb_period: %u\n", (unsigned)d->opt.perturb_period);
    fprintf(f, "  int      w_q_log:        %u   \n", (unsigned)d->opt.w_q_log);
    fprintf(f, "  int      Plog:           %u   \n", (unsigned)d->opt.Plog);
    fprintf(f, "  uchar    Scell_log:      %u   \n", d->opt.Scell_log);
    fprintf(f, "  __u32   xst.drop_nonadaptive: %u   \n", d->xstats.drop_nonadaptive);
    fprintf(f, "  __u32   xst.drop_maxth:       %u   \n", d->xstats.drop_maxth);
    fprintf(f, "  __u32   xst.drop_prob:        %u   \n", d->xstats.drop_prob);
    fprintf(f, "  __u32   xst.avg:              %u   \n", d->xstats.avg);
    fprintf(f, "  int     xst.count:            %d   \n", d->xstats.count);
    fprintf(f, "  __u32   xst.avgcq:            %u   \n", d->xstats.avgcq);
    fprintf(f, "  __u32   xst.active_buckets:   %u   \n", d->xstats.active_buckets);
    fprintf(f, "  __u32   xst.striked_buckets:  %u   \n", d->xstats.striked_buckets);
    fprintf(f, "Filters not supported for FRED. \n");
    fflush(f);
}

void log_dGRED(FILE* f, const QNode* node) {
    for (int i = 0; i < QTREE_SLOTS; i++) {
        const struct tc_gred_qopt* q = &node->u.gred[i];
        if (q->DP > 15) {
            continue;
        }
        fprintf(f, "Virtual Queue: %d \n", q->DP);
        fprintf(f, "  __u32    limit:      %u   hard max queue length in bytes        \n",
                q->limit);
        fprintf(f, "  __u32    min:        %u   min average length threshold in bytes \n",
                q->qth_min);
        fprintf(f, "  __u32    max:        %u   max average length threshold in bytes \n",
                q->qth_max);
        fprintf(f, "  __u32    DP:         %u   drop parameter                        \n", q->DP);
        fprintf(f, "  __u32    backlog:    %u   backlog                               \n",
                q->backlog);
        fprintf(f, "  __u32    qave:       %u                                         \n", q->qave);
        fprintf(f, "  __u32    forced:     %u                                         \n",
                q->forced);
        fprintf(f, "  __u32    early:      %u                                         \n",
                q->early);
        fprintf(f, "  __u32    other:      %u                                         \n",
                q->other);
        fprintf(f, "  __u32    pdrop:      %u                                         \n",
                q->pdrop);
        fprintf(f, "  uchar    Wlog:       %u                                         \n", q->Wlog);
        fprintf(f, "  uchar    Plog:       %u                                         \n", q->Plog);
        fprintf(f, "  uchar    Scell_log:  %u                                         \n",
                q->Scell_log);
        fprintf(f, "  __u8     prio:       %u   priority of this virtual queue        \n", q->prio);
        fprintf(f, "  __u32    packets:    %u                                         \n",
                q->packets);
        fprintf(f, "  __u32    bytesin:    %u                                         \n",
                q->bytesin);
    }
    fprintf(f, "Filters not supported for GRED. \n");
    fflush(f);
}

void log_dSFQ(FILE* f, const QNode* node) {
    const struct tc_sfq_qopt* q = &node->u.sfq;
    fprintf(f, "  unsigned   quantum:         %u  Bytes per round allocated to flow \n",
            q->quantum);
    fprintf(f, "  int\t     perturb_period:  %d  Period of hash perturbation       \n",
            q->perturb_period);
    fprintf(f, "  __u32\t     limit            %u  Maximal packets in queue          \n", q->limit);
    fprintf(f, "  unsigned   divisor          %u  Hash divisor                      \n",
            q->divisor);
    fprintf(f, "  unsigned   flows            %u  Maximal number of flows           \n", q->flows);
    fprintf(f, "Filters are not supported in SFQ. \n");
    fflush(f);
}

void log_dTEQL(FILE* f, const QNode* node) {
    (void)node;
    fflush(f);
}

void log_dIngress(FILE* f, const QNode* node) {
    log_dFilters(f, node);
}

/* The kind dumpers, chosen by the discipline's whole kind text. */
static const struct {
    const char* kind;
    void (*dump)(FILE*, const QNode*);
} kind_dumpers[] = {
    {"prio", log_dPrio},  {"htb", log_dHTB},       {"cbq", log_dCBQ}, {"pfifo", log_dFIFO},
    {"bfifo", log_dFIFO}, {"dsmark", log_dDSmark}, {"tbf", log_dTBF}, {"red", log_dRED},
    {"fred", log_dFRED},  {"gred", log_dGRED},     {"sfq", log_dSFQ}, {"ingress", log_dIngress},
};

void log_dQdisc(FILE* f, const QNode* node, const char* fmt, ...) {
    QTC_PREFIX(f, fmt);
    fprintf(f, "node[%08lx] %s queuing discipline handle=%08X refcnt=%d \n", QADDR(node),
            node->kind, node->tcm.tcm_handle, node->refcnt);
    log_Parents(f, node->relations);
    log_tcmsg(f, &node->tcm, "\n");
    log_stats(f, &node->stats, "");
    for (size_t i = 0; i < sizeof(kind_dumpers) / sizeof(kind_dumpers[0]); i++) {
        if (strcmp(node->kind, kind_dumpers[i].kind) == 0) {
            kind_dumpers[i].dump(f, node);
            break;
        }
    }
    if (strncmp(node->kind, "teql", 4) == 0) {
        log_dTEQL(f, node);
    }
    fflush(f);
}

void log_dTree(FILE* f, const QTree* tree) {
    for (const QNode* n = tree->qdiscs; n != NULL; n = n->next) {
        log_dQdisc(f, n, "");
    }
    if (tree->ingress != NULL) {
        log_dIngress(f, tree->ingress);
    }
    fflush(f);
}

void log_dFW(FILE* f, const QFwInfo* rec, const char* fmt, ...) {
    QTC_PREFIX(f, fmt);
    fprintf(f, "FW: node[%08lx] filterID=%08X ", QADDR(rec), rec->handle);
    log_tcmsg(f, &rec->tcm, "");
    log_stats(f, &rec->stats, "");
    fprintf(f, "  __u32   filterid: %08X   match is for this \n", rec->handle);
    log_dPolicer(f, &rec->police);
}

void log_dRoute(FILE* f, const QRouteInfo* rec, const char* fmt, ...) {
    QTC_PREFIX(f, fmt);
    fprintf(f, "Route: node[%08lx] filterID=%08X ", QADDR(rec), rec->handle);
    log_tcmsg(f, &rec->tcm, "");
    log_stats(f, &rec->stats, "");
    fprintf(f, "  __u32   to_id:      %u   \n", rec->to);
    fprintf(f, "  __u32   from_id:    %04X \n", rec->from);
    fprintf(f, "  __u32   fromif_id:  %08X \n", rec->iif);
    fprintf(f, "  __u32   order:      %d   \n", rec->order);
    log_dPolicer(f, &rec->police);
}

void log_dRSVP(FILE* f, const QRsvpInfo* rec, const char* fmt, ...) {
    QTC_PREFIX(f, fmt);
    log_tcmsg(f, &rec->tcm, "");
    log_stats(f, &rec->stats, "");
    fprintf(f, "  __u32   filterid: %08X   match is for this \n", rec->handle);
    for (int i = 0; i < 4; i++) {
        fprintf(f, "  __u32   src[%d]=%08X    dst[%d]=%08X \n", i, rec->src[i], i, rec->dst[i]);
    }
    log_rsvp_pinfo(f, &rec->pinfo);
    log_dPolicer(f, &rec->police);
}
