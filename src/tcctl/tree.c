/* Reading an interface's traffic-control configuration back as a tree. */
#include <stdlib.h>
#include <string.h>

#include "tcctl.h"
#include "tcctl_internal.h"

#define DEADBEEF 0xDEADBEEFu

_Static_assert(sizeof(QU32SelHeader) == sizeof(struct tc_u32_sel), "u32 selector header");
#define MAJOR(h) ((h)&0xFFFF0000u)
#define MINOR(h) ((h)&0x0000FFFFu)

/* Copies an attribute's payload, never more than the destination holds. */
static void copy_attr(void* dst, size_t size, const struct rtattr* rta) {
    size_t n;
    if (rta == NULL) {
        return;
    }
    n = RTA_PAYLOAD(rta);
    memcpy(dst, RTA_DATA(rta), n < size ? n : size);
}

/* The kind text of an attribute, cut to fit `size` - 1 characters. */
static void copy_kind(char* dst, size_t size, const struct rtattr* rta) {
    size_t n = strnlen(RTA_DATA(rta), RTA_PAYLOAD(rta));
    if (n > size - 1) {
        n = size - 1;
    }
    memset(dst, 0, size);
    memcpy(dst, RTA_DATA(rta), n);
}

static int kind_is(const struct rtattr* rta, const char* kind) {
    size_t n = strlen(kind);
    return RTA_PAYLOAD(rta) >= n && strncmp(RTA_DATA(rta), kind, n) == 0 &&
           (RTA_PAYLOAD(rta) == n || ((const char*)RTA_DATA(rta))[n] == '\0');
}

static void parse_nested(struct rtattr** tb, int max, const struct rtattr* rta) {
    memset(tb, 0, sizeof(struct rtattr*) * (size_t)(max + 1));
    if (rta != NULL) {
        parse_rtattr_list(tb, max, RTA_DATA(rta), (int)RTA_PAYLOAD(rta));
    }
}

static int parse_tcmsg(struct nlmsghdr* msg, struct rtattr** tb, int max, struct tcmsg** tcm) {
    int len = (int)msg->nlmsg_len - (int)NLMSG_LENGTH(sizeof(struct tcmsg));
    memset(tb, 0, sizeof(struct rtattr*) * (size_t)(max + 1));
    if (len < 0) {
        return -1;
    }
    *tcm = NLMSG_DATA(msg);
    parse_rtattr_list(tb, max, (struct rtattr*)((char*)*tcm + NLMSG_ALIGN(sizeof(struct tcmsg))),
                      len);
    return 0;
}

/* ------------------------------------------------------------ dumps */

/* Dump requests fill the fields the kernel does not use with 0xDEADBEEF, all
 * but the handle: kernels that filter dumps by handle would answer a
 * handle of 0xDEADBEEF with nothing, so it is 0 (any). */
static int dump_request(QSession* s, QTree* tree, QDumpHandler handler, uint16_t type,
                        uint32_t parent, uint32_t info) {
    QRequest r;
    if (!BuildMsgHeader(s, tree->ifindex, parent, 0, &r, type, NLM_F_REQUEST | NLM_F_MATCH)) {
        return -1;
    }
    r.t.tcm_info = info;
    return netlink_dump(s, &r, handler, tree);
}

int GetQDiscs(QSession* s, QTree* tree, QDumpHandler handler) {
    if (s == NULL || tree == NULL) {
        return -1;
    }
    return dump_request(s, tree, handler, RTM_GETQDISC, DEADBEEF, DEADBEEF);
}

int GetTClasses(QSession* s, QTree* tree, QDumpHandler handler, uint32_t qdisc) {
    if (s == NULL || tree == NULL) {
        return -1;
    }
    return dump_request(s, tree, handler, RTM_GETTCLASS, MAJOR(qdisc), DEADBEEF);
}

int GetTFilters(QSession* s, QTree* tree, QDumpHandler handler, uint32_t parent, uint32_t prio,
                uint32_t protocol, uint32_t minor) {
    if (s == NULL || tree == NULL) {
        return -1;
    }
    return dump_request(s, tree, handler, RTM_GETTFILTER, parent | MINOR(minor),
                        (prio << 16) | MINOR(protocol));
}

int GetQTree(QSession* s, QTree* tree, QDumpHandler handler) {
    if (s == NULL || tree == NULL) {
        return -1;
    }
    if (GetQDiscs(s, tree, handler) < 0) {
        return -2;
    }
    for (QNode* n = tree->qdiscs; n != NULL; n = n->next) {
        (void)GetTClasses(s, tree, handler, n->handle);
        (void)GetTFilters(s, tree, handler, n->handle, 0, 0, 0);
    }
    if (tree->ingress != NULL) {
        (void)GetTFilters(s, tree, handler, TC_H_INGRESS, 0, 0, 0);
    }
    return 0;
}

/* ------------------------------------------------------------ relations */

static void add_relationship(QRelation** list, uint32_t key, QNode* target) {
    for (QRelation* r = *list; r != NULL; r = r->next) {
        if (r->key == key) {
            r->target = target;
            return;
        }
    }
    QRelation* r = calloc(1, sizeof(*r));
    if (r == NULL) {
        return;
    }
    r->key = key;
    r->target = target;
    r->next = *list;
    *list = r;
}

static void relate(QTree* tree, QNode* node, uint32_t key) {
    QNode* target = NULL;
    if (MAJOR(key) == 0xFFFF0000u) {
        target = tree->ingress;
    } else {
        for (QNode* n = tree->qdiscs; n != NULL; n = n->next) {
            if (n->handle == MAJOR(key)) {
                target = n;
                break;
            }
        }
    }
    add_relationship(&node->relations, key, target);
}

QNode* TreeBuilderFindQDisc(QSession* s, QTree* tree, uint32_t handle) {
    (void)s;
    if (MAJOR(handle) == 0xFFFF0000u) {
        return tree->ingress;
    }
    for (QNode* n = tree->qdiscs; n != NULL; n = n->next) {
        if (n->handle == handle) {
            return n;
        }
    }
    return NULL;
}

static QFilterAnchor* find_or_add_anchor(QTree* tree, uint32_t parent, uint32_t prio,
                                         uint32_t protocol, const struct rtattr* kind) {
    QNode* q = NULL;
    QFilterAnchor* a;
    for (QNode* n = tree->qdiscs; n != NULL; n = n->next) {
        if (n->handle == MAJOR(parent)) {
            q = n;
            break;
        }
    }
    if (q == NULL && tree->ingress != NULL && tree->ingress->handle == MAJOR(parent)) {
        q = tree->ingress;
    }
    if (q == NULL) {
        return NULL;
    }
    for (a = q->anchors; a != NULL; a = a->next) {
        if (a->prio == prio && a->protocol == protocol) {
            return a;
        }
    }
    a = calloc(1, sizeof(*a));
    if (a == NULL) {
        return NULL;
    }
    copy_kind(a->kind, sizeof(a->kind), kind);
    a->protocol = protocol;
    a->prio = prio;
    a->next = q->anchors;
    q->anchors = a;
    return a;
}

/* ------------------------------------------------------------ disciplines */

static const char* const known_qdiscs[] = {"prio", "htb",     "pfifo", "bfifo", "dsmark",
                                           "tbf",  "red",     "fred",  "gred",  "cbq",
                                           "sfq",  "ingress", "teql"};

static void read_cbq(QCbqData* d, struct rtattr** tb) {
    struct rtattr* opt[TCA_CBQ_MAX + 1];
    copy_attr(&d->xstats, sizeof(d->xstats), tb[TCA_XSTATS]);
    parse_nested(opt, TCA_CBQ_MAX, tb[TCA_OPTIONS]);
    copy_attr(&d->lss, sizeof(d->lss), opt[TCA_CBQ_LSSOPT]);
    copy_attr(&d->wrr, sizeof(d->wrr), opt[TCA_CBQ_WRROPT]);
    copy_attr(&d->fopt, sizeof(d->fopt), opt[TCA_CBQ_FOPT]);
    copy_attr(&d->ovl, sizeof(d->ovl), opt[TCA_CBQ_OVL_STRATEGY]);
    copy_attr(&d->rate, sizeof(d->rate), opt[TCA_CBQ_RATE]);
    copy_attr(&d->police, sizeof(d->police), opt[TCA_CBQ_POLICE]);
}

int TreeBuilderQDisc(QSession* s, struct nlmsghdr* msg, QTree* tree) {
    struct rtattr* tb[TCA_RATE + 1];
    struct rtattr* opt[8];
    struct tcmsg* tcm;
    QNode* node;
    size_t k;

    (void)s;
    if (parse_tcmsg(msg, tb, TCA_RATE, &tcm) < 0 || tb[TCA_KIND] == NULL) {
        return -2;
    }
    for (k = 0; k < sizeof(known_qdiscs) / sizeof(known_qdiscs[0]); k++) {
        if (kind_is(tb[TCA_KIND], known_qdiscs[k])) {
            break;
        }
    }
    if (k == sizeof(known_qdiscs) / sizeof(known_qdiscs[0])) {
        if (RTA_PAYLOAD(tb[TCA_KIND]) >= 4 && strncmp(RTA_DATA(tb[TCA_KIND]), "teql", 4) == 0) {
            k = sizeof(known_qdiscs) / sizeof(known_qdiscs[0]) - 1;
        } else {
            char kind[64];
            copy_kind(kind, sizeof(kind), tb[TCA_KIND]);
            log_msg(stderr, "TreeBuilderQDisc: qdisc %s not supported yet \n", kind);
            return -3;
        }
    }
    node = calloc(1, sizeof(*node));
    if (node == NULL) {
        return -1;
    }
    node->msgType = msg->nlmsg_type;
    node->tcm = *tcm;
    node->handle = tcm->tcm_handle;
    node->refcnt = tcm->tcm_info;
    copy_kind(node->kind, sizeof(node->kind), tb[TCA_KIND]);
    if (strcmp(known_qdiscs[k], "ingress") == 0) {
        /* A second ingress node (a tree read twice) keeps the first reachable. */
        node->next = tree->ingress;
        tree->ingress = node;
    } else {
        node->next = tree->qdiscs;
        tree->qdiscs = node;
    }
    relate(tree, node, tcm->tcm_parent);
    copy_attr(&node->stats, sizeof(node->stats), tb[TCA_STATS]);

    const char* kind = known_qdiscs[k];
    if (strcmp(kind, "cbq") == 0) {
        read_cbq(&node->u.cbq, tb);
    } else if (strcmp(kind, "htb") == 0) {
        parse_nested(opt, TCA_HTB_CTAB + 1, tb[TCA_OPTIONS]);
        copy_attr(&node->u.htb.glob, sizeof(node->u.htb.glob), opt[TCA_HTB_INIT]);
    } else if (strcmp(kind, "prio") == 0 || strcmp(kind, "sfq") == 0) {
        if (strcmp(kind, "prio") == 0) {
            copy_attr(&node->u.prio.qopt, sizeof(node->u.prio.qopt), tb[TCA_OPTIONS]);
        } else {
            copy_attr(&node->u.sfq, sizeof(node->u.sfq), tb[TCA_OPTIONS]);
        }
    } else if (strcmp(kind, "tbf") == 0) {
        parse_nested(opt, TCA_TBF_PTAB, tb[TCA_OPTIONS]);
        copy_attr(&node->u.tbf, sizeof(node->u.tbf), opt[TCA_TBF_PARMS]);
    } else if (strcmp(kind, "dsmark") == 0) {
        QDsmarkData* d = &node->u.dsmark;
        parse_nested(opt, TCA_DSMARK_VALUE, tb[TCA_OPTIONS]);
        copy_attr(&d->indices, sizeof(d->indices), opt[TCA_DSMARK_INDICES]);
        copy_attr(&d->defaultIndex, sizeof(d->defaultIndex), opt[TCA_DSMARK_DEFAULT_INDEX]);
        d->setTcIndex = opt[TCA_DSMARK_SET_TC_INDEX] != NULL;
        d->table = calloc((size_t)d->indices + 1, 2);
    } else if (strcmp(kind, "pfifo") == 0 || strcmp(kind, "bfifo") == 0) {
        copy_attr(&node->u.limit, sizeof(node->u.limit), tb[TCA_OPTIONS]);
    } else if (strcmp(kind, "red") == 0) {
        parse_nested(opt, TCA_RED_STAB, tb[TCA_OPTIONS]);
        copy_attr(&node->u.red.qopt, sizeof(node->u.red.qopt), opt[TCA_RED_PARMS]);
        copy_attr(&node->u.red.xstats, sizeof(node->u.red.xstats), tb[TCA_XSTATS]);
    } else if (strcmp(kind, "fred") == 0) {
        parse_nested(opt, 2, tb[TCA_OPTIONS]);
        copy_attr(&node->u.fred.opt, sizeof(node->u.fred.opt), opt[1]);
        copy_attr(&node->u.fred.xstats, sizeof(node->u.fred.xstats), tb[TCA_XSTATS]);
    } else if (strcmp(kind, "gred") == 0) {
        parse_nested(opt, TCA_GRED_DPS, tb[TCA_OPTIONS]);
        if (opt[TCA_GRED_PARMS] == NULL ||
            RTA_PAYLOAD(opt[TCA_GRED_PARMS]) < sizeof(node->u.gred)) {
            return -4;
        }
        memcpy(node->u.gred, RTA_DATA(opt[TCA_GRED_PARMS]), sizeof(node->u.gred));
    } else if (strcmp(kind, "teql") == 0) {
        /* The node stays in the tree, without data of its own. */
        return -5;
    }
    return 0;
}

/* ------------------------------------------------------------ classes */

static QNode* find_kind(QSession* s, QTree* tree, uint32_t handle, const char* kind) {
    QNode* q = TreeBuilderFindQDisc(s, tree, handle);
    return q != NULL && strcmp(q->kind, kind) == 0 ? q : NULL;
}

int TreeBuilderTClass(QSession* s, struct nlmsghdr* msg, QTree* tree) {
    struct rtattr* tb[TCA_RATE + 1];
    struct rtattr* opt[8];
    struct tcmsg* tcm;

    if (parse_tcmsg(msg, tb, TCA_RATE, &tcm) < 0 || tb[TCA_KIND] == NULL) {
        return -2;
    }
    if (kind_is(tb[TCA_KIND], "cbq") || kind_is(tb[TCA_KIND], "htb")) {
        int cbq = kind_is(tb[TCA_KIND], "cbq");
        QNode* q;
        QNode* node;
        uint32_t* count;
        QNode** slots;

        if (tcm->tcm_parent == TC_H_ROOT && MINOR(tcm->tcm_handle) == 0) {
            return 0;
        }
        q = find_kind(s, tree, MAJOR(tcm->tcm_handle), cbq ? "cbq" : "htb");
        if (q == NULL) {
            return 0;
        }
        count = cbq ? &q->u.cbq.classCount : &q->u.htb.classCount;
        slots = cbq ? q->u.cbq.classes : q->u.htb.classes;
        if (*count >= QTREE_SLOTS) {
            log_msg(stderr,
                    "TreeBuilderTClass: more than %d classes in %08X, class %08X dropped \n",
                    QTREE_SLOTS, q->handle, tcm->tcm_handle);
            return 0;
        }
        node = calloc(1, sizeof(*node));
        if (node == NULL) {
            return -1;
        }
        node->msgType = msg->nlmsg_type;
        node->tcm = *tcm;
        node->handle = tcm->tcm_handle;
        node->refcnt = tcm->tcm_info;
        copy_kind(node->kind, sizeof(node->kind), tb[TCA_KIND]);
        relate(tree, node, tcm->tcm_handle);
        slots[(*count)++] = node;
        if (MAJOR(tcm->tcm_info) != 0) {
            QNode* leaf = TreeBuilderFindQDisc(s, tree, MAJOR(tcm->tcm_info));
            if (leaf != NULL) {
                relate(tree, leaf, tcm->tcm_handle);
            }
        }
        copy_attr(&node->stats, sizeof(node->stats), tb[TCA_STATS]);
        if (cbq) {
            read_cbq(&node->u.cbq, tb);
        } else {
            copy_attr(&node->u.htb.xstats, sizeof(node->u.htb.xstats), tb[TCA_XSTATS]);
            parse_nested(opt, TCA_HTB_CTAB + 1, tb[TCA_OPTIONS]);
            copy_attr(&node->u.htb.opt, sizeof(node->u.htb.opt), opt[TCA_HTB_PARMS]);
        }
    } else if (kind_is(tb[TCA_KIND], "prio")) {
        QNode* q = find_kind(s, tree, MAJOR(tcm->tcm_parent), "prio");
        QNode* band;
        if (q == NULL) {
            return 0;
        }
        if (q->u.prio.bandCount >= QTREE_SLOTS) {
            log_msg(stderr, "TreeBuilderTClass: more than %d bands in %08X, band %08X dropped \n",
                    QTREE_SLOTS, q->handle, tcm->tcm_handle);
            return 0;
        }
        q->u.prio.bandCount++;
        band =
            MAJOR(tcm->tcm_info) != 0 ? TreeBuilderFindQDisc(s, tree, MAJOR(tcm->tcm_info)) : NULL;
        if (band != NULL) {
            q->u.prio.bands[q->u.prio.bandCount - 1] = band;
            relate(tree, band, tcm->tcm_parent | q->u.prio.bandCount);
        }
    } else if (kind_is(tb[TCA_KIND], "dsmark")) {
        QNode* q = find_kind(s, tree, MAJOR(tcm->tcm_parent), "dsmark");
        uint32_t minor = MINOR(tcm->tcm_handle);
        if (q == NULL || q->u.dsmark.table == NULL || minor > q->u.dsmark.indices) {
            return 0;
        }
        parse_nested(opt, TCA_DSMARK_VALUE, tb[TCA_OPTIONS]);
        copy_attr(&q->u.dsmark.table[minor * 2], 1, opt[TCA_DSMARK_MASK]);
        copy_attr(&q->u.dsmark.table[minor * 2 + 1], 1, opt[TCA_DSMARK_VALUE]);
    } else {
        char kind[64];
        copy_kind(kind, sizeof(kind), tb[TCA_KIND]);
        log_msg(stderr, "TreeBuilderTClass: class %s not supported yet \n", kind);
    }
    return 0;
}

/* ------------------------------------------------------------ filters */

void TreeBuilderPolicer(struct rtattr* rta, int len, QPolicerInfo* out) {
    struct rtattr* tb[TCA_POLICE_AVRATE + 2];
    memset(tb, 0, sizeof(tb));
    parse_rtattr_list(tb, TCA_POLICE_RESULT, rta, len);
    copy_attr(&out->police, 44, tb[TCA_POLICE_TBF]);
    copy_attr(&out->result, sizeof(out->result), tb[TCA_POLICE_RESULT]);
    copy_attr(&out->avrate, sizeof(out->avrate), tb[TCA_POLICE_AVRATE]);
}

static void police_of(const struct rtattr* rta, QPolicerInfo* out) {
    if (rta != NULL) {
        TreeBuilderPolicer(RTA_DATA(rta), (int)RTA_PAYLOAD(rta), out);
    }
}

/* The tree keeps u32 records only; the other kinds are decoded and reported. */
static void not_supported(const char* who) {
    log_msg(stderr, "%s: not supported yet \n", who);
}

static void add_u32(QFilterAnchor* a, struct tcmsg* tcm, struct rtattr** tb) {
    struct rtattr* opt[TCA_U32_POLICE + 1];
    parse_nested(opt, TCA_U32_POLICE, tb[TCA_OPTIONS]);
    if (opt[TCA_U32_DIVISOR] != NULL) {
        QU32HashTable* ht = calloc(1, sizeof(*ht));
        if (ht == NULL) {
            return;
        }
        ht->tcm = *tcm;
        ht->handle = tcm->tcm_handle;
        copy_attr(&ht->divisor, sizeof(ht->divisor), opt[TCA_U32_DIVISOR]);
        ht->next = a->hashTables;
        a->hashTables = ht;
        return;
    }
    QU32Filter* f = calloc(1, sizeof(*f));
    if (f == NULL) {
        return;
    }
    f->tcm = *tcm;
    f->handle = tcm->tcm_handle;
    copy_attr(&f->classid, sizeof(f->classid), opt[TCA_U32_CLASSID]);
    copy_attr(&f->hash, sizeof(f->hash), opt[TCA_U32_HASH]);
    copy_attr(&f->link, sizeof(f->link), opt[TCA_U32_LINK]);
    if (opt[TCA_U32_SEL] != NULL) {
        size_t len = RTA_PAYLOAD(opt[TCA_U32_SEL]);
        copy_attr(&f->sel, sizeof(f->sel), opt[TCA_U32_SEL]);
        /* Only the keys that really arrived, and never more than a selector holds. */
        size_t have = len > sizeof(f->sel) ? (len - sizeof(f->sel)) / sizeof(struct tc_u32_key) : 0;
        if (have > QU32_MAXKEYS) {
            have = QU32_MAXKEYS;
        }
        if (f->sel.nkeys > have) {
            f->sel.nkeys = (unsigned char)have;
        }
        if (f->sel.nkeys > 0) {
            f->keys = calloc(f->sel.nkeys, sizeof(struct tc_u32_key));
            if (f->keys != NULL) {
                memcpy(f->keys, (char*)RTA_DATA(opt[TCA_U32_SEL]) + sizeof(f->sel),
                       f->sel.nkeys * sizeof(struct tc_u32_key));
            } else {
                f->sel.nkeys = 0;
            }
        }
    } else {
        memset(&f->sel, 0, sizeof(f->sel));
    }
    police_of(opt[TCA_U32_POLICE], &f->police);
    copy_attr(&f->stats, sizeof(f->stats), tb[TCA_STATS]);
    f->next = a->filters;
    a->filters = f;
}

int TreeBuilderTFilter(QSession* s, struct nlmsghdr* msg, QTree* tree) {
    struct rtattr* tb[TCA_RATE + 1];
    struct rtattr* opt[8];
    struct tcmsg* tcm;
    QFilterAnchor* a;
    uint32_t prio, protocol;

    (void)s;
    if (parse_tcmsg(msg, tb, TCA_RATE, &tcm) < 0 || tb[TCA_KIND] == NULL) {
        return -2;
    }
    prio = tcm->tcm_info >> 16;
    protocol = tcm->tcm_info & 0xFFFF;
    if (MAJOR(tcm->tcm_parent) == 0xFFFF0000u) {
        tcm->tcm_parent = 0xFFFF0000u;
    }
    a = find_or_add_anchor(tree, tcm->tcm_parent, prio, protocol, tb[TCA_KIND]);
    if (a == NULL) {
        return 0;
    }
    if (kind_is(tb[TCA_KIND], "u32")) {
        if (tcm->tcm_handle != 0) {
            add_u32(a, tcm, tb);
        }
    } else if (kind_is(tb[TCA_KIND], "tcindex")) {
        parse_nested(opt, TCA_TCINDEX_POLICE, tb[TCA_OPTIONS]);
        if (tcm->tcm_handle == 0xFFFFFFFFu) {
            QTcHashTableInfo ht;
            memset(&ht, 0, sizeof(ht));
            ht.tcm = *tcm;
            ht.handle = tcm->tcm_handle;
            copy_attr(&ht.hash, sizeof(ht.hash), opt[TCA_TCINDEX_HASH]);
            copy_attr(&ht.mask, sizeof(ht.mask), opt[TCA_TCINDEX_MASK]);
            copy_attr(&ht.shift, sizeof(ht.shift), opt[TCA_TCINDEX_SHIFT]);
            copy_attr(&ht.fall_through, sizeof(ht.fall_through), opt[TCA_TCINDEX_FALL_THROUGH]);
            not_supported("TreeBuilderAddTCHashTable");
        } else {
            QTcEntryInfo e;
            memset(&e, 0, sizeof(e));
            e.tcm = *tcm;
            e.handle = tcm->tcm_handle;
            copy_attr(&e.classid, sizeof(e.classid), opt[TCA_TCINDEX_CLASSID]);
            police_of(opt[TCA_TCINDEX_POLICE], &e.police);
            not_supported("TreeBuilderAddTCEntry");
        }
    } else if (kind_is(tb[TCA_KIND], "fw")) {
        if (tcm->tcm_handle != 0) {
            QFwInfo fw;
            memset(&fw, 0, sizeof(fw));
            parse_nested(opt, TCA_FW_POLICE, tb[TCA_OPTIONS]);
            fw.tcm = *tcm;
            fw.handle = tcm->tcm_handle;
            copy_attr(&fw.classid, sizeof(fw.classid), opt[TCA_FW_CLASSID]);
            police_of(opt[TCA_FW_POLICE], &fw.police);
            copy_attr(&fw.stats, sizeof(fw.stats), tb[TCA_STATS]);
            not_supported("TreeBuilderAddFW");
        }
    } else if (kind_is(tb[TCA_KIND], "route")) {
        if (tcm->tcm_handle != 0) {
            QRouteInfo rt;
            memset(&rt, 0, sizeof(rt));
            parse_nested(opt, TCA_ROUTE4_POLICE, tb[TCA_OPTIONS]);
            rt.tcm = *tcm;
            rt.handle = tcm->tcm_handle;
            copy_attr(&rt.classid, sizeof(rt.classid), opt[TCA_ROUTE4_CLASSID]);
            copy_attr(&rt.to, sizeof(rt.to), opt[TCA_ROUTE4_TO]);
            copy_attr(&rt.from, sizeof(rt.from), opt[TCA_ROUTE4_FROM]);
            copy_attr(&rt.iif, sizeof(rt.iif), opt[TCA_ROUTE4_IIF]);
            if ((tcm->tcm_handle >> 8) & 0x7F) {
                rt.order = (tcm->tcm_handle >> 8) & 0x7F;
            }
            police_of(opt[TCA_ROUTE4_POLICE], &rt.police);
            copy_attr(&rt.stats, sizeof(rt.stats), tb[TCA_STATS]);
            not_supported("TreeBuilderAddRoute");
        }
    } else if (kind_is(tb[TCA_KIND], "rsvp") || kind_is(tb[TCA_KIND], "rsvp6")) {
        QRsvpInfo rs;
        memset(&rs, 0, sizeof(rs));
        parse_nested(opt, TCA_RSVP_POLICE, tb[TCA_OPTIONS]);
        rs.tcm = *tcm;
        rs.handle = tcm->tcm_handle;
        copy_attr(&rs.classid, sizeof(rs.classid), opt[TCA_RSVP_CLASSID]);
        copy_attr(rs.dst, sizeof(rs.dst), opt[TCA_RSVP_DST]);
        copy_attr(rs.src, sizeof(rs.src), opt[TCA_RSVP_SRC]);
        copy_attr(&rs.pinfo, sizeof(rs.pinfo), opt[TCA_RSVP_PINFO]);
        police_of(opt[TCA_RSVP_POLICE], &rs.police);
        copy_attr(&rs.stats, sizeof(rs.stats), tb[TCA_STATS]);
        not_supported("TreeBuilderAddRSVP");
    } else {
        char kind[64];
        copy_kind(kind, sizeof(kind), tb[TCA_KIND]);
        log_msg(stderr, "TreeBuilderTFilter: filter %s not supported yet \n", kind);
    }
    return 0;
}

int TreeBuilder(QSession* s, struct nlmsghdr* msg, void* arg) {
    QTree* tree = arg;
    if (s == NULL) {
        return -1;
    }
    switch (msg->nlmsg_type) {
        case RTM_NEWQDISC:
            return TreeBuilderQDisc(s, msg, tree);
        case RTM_NEWTCLASS:
            return TreeBuilderTClass(s, msg, tree);
        case RTM_NEWTFILTER:
            return TreeBuilderTFilter(s, msg, tree);
        default:
            return -6;
    }
}

/* ------------------------------------------------------------ release */

static void free_relations(QRelation* r) {
    while (r != NULL) {
        QRelation* next = r->next;
        free(r);
        r = next;
    }
}

static void free_anchors(QFilterAnchor* a) {
    while (a != NULL) {
        QFilterAnchor* next = a->next;
        while (a->hashTables != NULL) {
            QU32HashTable* ht = a->hashTables;
            a->hashTables = ht->next;
            free_relations(ht->relations);
            free(ht);
        }
        while (a->filters != NULL) {
            QU32Filter* f = a->filters;
            a->filters = f->next;
            free_relations(f->relations);
            free(f->keys);
            free(f);
        }
        free(a);
        a = next;
    }
}

static void free_node(QNode* n) {
    if (strcmp(n->kind, "cbq") == 0 || strcmp(n->kind, "htb") == 0) {
        uint32_t count = n->kind[0] == 'c' ? n->u.cbq.classCount : n->u.htb.classCount;
        QNode** slots = n->kind[0] == 'c' ? n->u.cbq.classes : n->u.htb.classes;
        for (uint32_t i = 0; i < count && i < QTREE_SLOTS; i++) {
            if (slots[i] != NULL && slots[i]->msgType == RTM_NEWTCLASS) {
                free_node(slots[i]);
            }
        }
    } else if (strcmp(n->kind, "dsmark") == 0 && n->msgType == RTM_NEWQDISC) {
        free(n->u.dsmark.table);
    }
    free_anchors(n->anchors);
    free_relations(n->relations);
    free(n);
}

void TreeKiller(QSession* s, QTree* tree) {
    (void)s;
    if (tree == NULL) {
        return;
    }
    while (tree->qdiscs != NULL) {
        QNode* n = tree->qdiscs;
        tree->qdiscs = n->next;
        free_node(n);
    }
    while (tree->ingress != NULL) {
        QNode* n = tree->ingress;
        tree->ingress = n->next;
        free_node(n);
    }
}
