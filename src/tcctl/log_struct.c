/* Dumps of rtnetlink headers, raw bytes and the scheduler's option structures. */
#include <arpa/inet.h>
#include <stdint.h>

#include "tcctl.h"
#include "tcctl_log.h"

void qtc_vprefix(FILE* f, const char* fmt, va_list ap) {
    if (fmt != NULL) {
        vfprintf(f, fmt, ap);
    }
}

void log_hex(FILE* f, const void* data, int size, const char* fmt, ...) {
    const unsigned char* p = data;
    QTC_PREFIX(f, fmt);
    fprintf(f, "hex dump %d bytes from %08lx to %08lx \n", size, QADDR(p),
            QADDR(p + (size > 0 ? size - 1 : 0)));
    fflush(f);
    for (int row = 0; row < size; row += 16) {
        int n = size - row < 16 ? size - row : 16;
        fprintf(f, "[%08lX]", QADDR(p + row));
        for (int i = 0; i < n; i++) {
            fprintf(f, " %02x", p[row + i]);
        }
        fprintf(f, "\t");
        for (int i = 0; i < n; i++) {
            unsigned char c = p[row + i];
            fprintf(f, "%c", c >= 32 && c <= 126 ? c : '.');
        }
        fprintf(f, "\n");
        fflush(f);
    }
}

/* Names of message types, in one table. */
static const struct {
    uint16_t type;
    const char* name;
} msg_names[] = {
    {1, "NLMSG_NOOP"},     {2, "NLMSG_ERROR"},     {3, "NLMSG_DONE"},      {4, "NLMSG_OVERRUN"},
    {16, "RTM_NEWLINK"},   {17, "RTM_DELLINK"},    {18, "RTM_GETLINK"},    {20, "RTM_NEWADDR"},
    {21, "RTM_DELADDR"},   {22, "RTM_GETADDR"},    {24, "RTM_NEWROUTE"},   {25, "RTM_DELROUTE"},
    {26, "RTM_GETROUTE"},  {28, "RTM_NEWNEIGH"},   {29, "RTM_DELNEIGH"},   {30, "RTM_GETNEIGH"},
    {32, "RTM_NEWRULE"},   {33, "RTM_DELRULE"},    {34, "RTM_GETRULE"},    {36, "RTM_NEWQDISC"},
    {37, "RTM_DELQDISC"},  {38, "RTM_GETQDISC"},   {40, "RTM_NEWTCLASS"},  {41, "RTM_DELTCLASS"},
    {42, "RTM_GETTCLASS"}, {44, "RTM_NEWTFILTER"}, {45, "RTM_DELTFILTER"}, {46, "RTM_GETTFILTER"},
};

static const char* const low_flags[] = {"NLM_F_REQUEST ", "NLM_F_MULTI ", "NLM_F_ACK ",
                                        "NLM_F_ECHO "};
static const char* const get_flags[] = {"NLM_F_ROOT ", "NLM_F_MATCH ", "NLM_F_ATOMIC "};
static const char* const new_flags[] = {"NLM_F_REPLACE ", "NLM_F_EXCL ", "NLM_F_CREATE ",
                                        "NLM_F_APPEND "};

void log_nlmsghdr(FILE* f, const struct nlmsghdr* nlh, const char* fmt, ...) {
    const char* name = "UNKNOWN";
    uint32_t end = NLMSG_ALIGN(nlh->nlmsg_len);
    unsigned high = nlh->nlmsg_flags >> 8;

    QTC_PREFIX(f, fmt);
    for (size_t i = 0; i < sizeof(msg_names) / sizeof(msg_names[0]); i++) {
        if (msg_names[i].type == nlh->nlmsg_type) {
            name = msg_names[i].name;
        }
    }
    fprintf(f, "nlmsghdr: %08lx - %08lx \n", QADDR(nlh), QADDR((const char*)nlh + end));
    fprintf(f, " __u32  nlmsg_len:   %d    length of message including header which is %d bytes \n",
            nlh->nlmsg_len, (int)sizeof(*nlh));
    fprintf(f, " __u16  nlmsg_type:  %04X  message content [%s]\n", nlh->nlmsg_type, name);
    fprintf(f, " __u16  nlmsg_flags: %04X   flags [", nlh->nlmsg_flags);
    for (int i = 0; i < 4; i++) {
        if (nlh->nlmsg_flags & (1u << i)) {
            fprintf(f, "%s", low_flags[i]);
        }
    }
    for (int i = 0; i < 3; i++) {
        if (high & (1u << i)) {
            fprintf(f, "%s", get_flags[i]);
        }
    }
    for (int i = 0; i < 4; i++) {
        if (high & (1u << i)) {
            fprintf(f, "%s", new_flags[i]);
        }
    }
    fprintf(f, "]\n");
    fprintf(f, " __u32  nlmsg_seq:   %d     sequence number     \n", nlh->nlmsg_seq);
    fprintf(f, " __u32  nlmsg_pid:   %d     sending process pid \n", nlh->nlmsg_pid);
    fflush(f);
    for (uint32_t at = 0; at + 4 <= end; at += 4) {
        const uint32_t* w = (const uint32_t*)((const char*)nlh + at);
        fprintf(f, "%08lx: %08X \n", QADDR(w), *w);
    }
    fflush(f);
}

void log_tcmsg(FILE* f, const struct tcmsg* tcm, const char* fmt, ...) {
    QTC_PREFIX(f, fmt);
    fprintf(f, "tcmsg: %08lx - %08lx \n", QADDR(tcm), QADDR((const char*)tcm + 19));
    fprintf(f, "  uchar   tcm_family:    %d \n", tcm->tcm_family);
    fprintf(f, "  uchar   tcm__pad1:     %d \n", tcm->tcm__pad1);
    fprintf(f, "  ushort  tcm__pad2:     %04X \n", tcm->tcm__pad2);
    fprintf(f, "  int     tcm_ifindex:   %04X \n", tcm->tcm_ifindex);
    fprintf(f, "  __u32   tcm_handle:    %08X \n", tcm->tcm_handle);
    fprintf(f, "  __u32   tcm_parent:    %08X \n", tcm->tcm_parent);
    fprintf(f, "  __u32   tcm_info:      %08X \n", tcm->tcm_info);
    fflush(f);
}

static const struct {
    unsigned type;
    const char* text;
} arphrd_names[] = {
    {0, "ARPHRD_NETROM     (from KA9Q: NET/ROM pseudo)"},
    {1, "ARPHRD_ETHER      (Ethernet 10Mbps)"},
    {2, "ARPHRD_EETHER     (Experimental Ethernet)"},
    {6, "ARPHRD_IEEE802    (IEEE 802.2 Ethernet/TR/TB)"},
    {772, "ARPHRD_LOOPBACK   (loopback device)"},
    {800, "ARPHRD_IEEE802_TR (Token Ring)"},
};

static const struct {
    unsigned bits;
    const char* text;
} iff_names[] = {
    {0x1, "|interface up"},
    {0x2, "|broadcast address valid"},
    {0x4, "|turn on debugging"},
    {0x8, "|is a loopback net"},
    {0x10, "|interface is a point-to-point link"},
    {0x20, "|avoid use of trailers"},
    {0x40, "|resources allocated"},
    {0x80, "|no ARP protocol"},
    {0x100, "|receive all packets"},
    {0x200, "|receive all multicast packets"},
    {0x400, "|master of a load balancer"},
    {0x800, "|slave of a load balancer"},
    {0x1000, "|Supports multicast"},
    {0x2000, "|can set media type"},
    {0x4000, "|auto media select active"},
    {0xC5A, "|volatile"},
    {0x8000, "|dialup device with changing addresses"},
};

void log_ifinfomsg(FILE* f, const struct ifinfomsg* ifi, const char* fmt, ...) {
    const char* type = "other device";
    QTC_PREFIX(f, fmt);
    for (size_t i = 0; i < sizeof(arphrd_names) / sizeof(arphrd_names[0]); i++) {
        if (arphrd_names[i].type == ifi->ifi_type) {
            type = arphrd_names[i].text;
        }
    }
    fprintf(f, "ifinfomsg: %08lx - %08lx \n", QADDR(ifi), QADDR((const char*)ifi + 15));
    fprintf(f, " uchar     ifi_family:  %d \n", ifi->ifi_family);
    fprintf(f, " uchar     __ifi_pad:   %d \n", ifi->__ifi_pad);
    fprintf(f, " ushort    ifi_type:    %04X [%s]\n", ifi->ifi_type, type);
    fprintf(f, " int       ifi_index:   %d    interface number \n", ifi->ifi_index);
    fprintf(f, " unsigned  ifi_iflags:  %08X  IFF_* flags ", ifi->ifi_flags);
    for (size_t i = 0; i < sizeof(iff_names) / sizeof(iff_names[0]); i++) {
        if (ifi->ifi_flags & iff_names[i].bits) {
            fprintf(f, "%s", iff_names[i].text);
        }
    }
    fprintf(f, "\n");
    fprintf(f, " unsigned  ifi_change:  %08X  IFF_* change mask \n", ifi->ifi_change);
    fflush(f);
}

void log_stats(FILE* f, const struct tc_stats* st, const char* fmt, ...) {
    QTC_PREFIX(f, fmt);
    fprintf(f, "tc_stats: %08lx - %08lx (%d bytes) [monitored results] \n", QADDR(st),
            QADDR((const char*)st + 35), 36);
    fprintf(f, "  __u64  bytes:         %lld                  \n", (long long)st->bytes);
    fprintf(f, "  __u32  packets:       %u                    \n", st->packets);
    fprintf(f, "  __u32  drops:         %u                    \n", st->drops);
    fprintf(f, "  __u32  overlimits:    %u                    \n", st->overlimits);
    fprintf(f, "  __u32  bytes/sec:     %u or %u Kbytes/sec   \n", st->bps, st->bps >> 10);
    fprintf(f, "  __u32  pps:           %u                    \n", st->pps);
    fprintf(f, "  __u32  qlen:          %u                    \n", st->qlen);
    fprintf(f, "  __u32  backlog:       %u                    \n", st->backlog);
    fflush(f);
}

void log_xstats(FILE* f, const struct tc_cbq_xstats* x, const char* fmt, ...) {
    QTC_PREFIX(f, fmt);
    fprintf(f, "tc_cbq_xstats: %08lx - %08lx (%d bytes) \n", QADDR(x), QADDR((const char*)x + 15),
            16);
    fprintf(f, "  __u32  borrows:        %u \n", x->borrows);
    fprintf(f, "  __u32  overactions:    %u \n", x->overactions);
    fprintf(f, "  __s32  avgidle:        %d \n", x->avgidle);
    fprintf(f, "  __s32  undertime:      %d \n", x->undertime);
    fflush(f);
}

void log_cbq_lss(FILE* f, const struct tc_cbq_lssopt* lss) {
    fprintf(f, "lss: %08lx - %08lx  (%d bytes)\n", QADDR(lss), QADDR((const char*)lss + 19), 20);
    fprintf(f, "  uchar   change:     %02X [should always be 0xFF] \n", lss->change);
    fprintf(f, "  uchar   flags:      %u  ", lss->flags);
    if (lss->flags & TCF_CBQ_LSS_BOUNDED) {
        fprintf(f, "bounded ");
    }
    if (lss->flags & TCF_CBQ_LSS_ISOLATED) {
        fprintf(f, "isolated ");
    }
    fprintf(f, "\n");
    fprintf(f, "  uchar   ewma_log:   %u  \n", lss->ewma_log);
    fprintf(f, "  uchar   level:      %u  \n", lss->level);
    fprintf(f, "  __u32   avpkt:      %ub \n", lss->avpkt);
    unsigned shift = lss->ewma_log & 31;
    if (lss->maxidle == 0) {
        fprintf(f, "  __u32   maxidle:    %08x  \n", 0u);
    } else {
        fprintf(f, "  __u32   maxidle:    %08x or %luus \n", lss->maxidle,
                (unsigned long)tick2usec((int)(lss->maxidle >> shift)));
    }
    if (lss->minidle == 0x7FFFFFFF) {
        fprintf(f, "  __u32   minidle:    %u  \n", lss->minidle);
    } else {
        fprintf(f, "  __u32   minidle:    %08x or %luus \n", lss->minidle,
                (unsigned long)tick2usec((int)(lss->minidle >> shift)));
    }
    if (lss->offtime == 0) {
        fprintf(f, "  __u32   offtime:    %08x  \n", 0u);
    } else {
        fprintf(f, "  __u32   offtime:    %08x or %luus \n", lss->offtime,
                (unsigned long)tick2usec((int)lss->offtime));
    }
    fflush(f);
}

void log_cbq_wrr(FILE* f, const struct tc_cbq_wrropt* wrr) {
    char text[64];
    fprintf(f, "wrr: %08lx - %08lx (%d bytes) \n", QADDR(wrr), QADDR((const char*)wrr + 11), 12);
    fprintf(f, "  uchar   flags:       %u [should always be NULL on a dump]\n", wrr->flags);
    if (wrr->priority == TC_CBQ_MAXPRIO) {
        fprintf(f, "  uchar   priority:    %u  no-transmit\n", wrr->priority);
    } else {
        fprintf(f, "  uchar   priority:    %u \n", wrr->priority);
    }
    fprintf(f, "  uchar   cpriority:   %u  \n", wrr->cpriority);
    fprintf(f, "  uchar   __reserved:  %u  \n", wrr->__reserved);
    fprintf(f, "  __u32   allot:       %ub \n", wrr->allot);
    if (wrr->weight == 1) {
        fprintf(f, "  __u32   weight:      %u  \n", wrr->weight);
    } else {
        fprintf(f, "  __u32   weight:      %u  %s \n", wrr->weight,
                rate_as_text(text, sizeof(text), wrr->weight));
    }
    fflush(f);
}

void log_cbq_fopt(FILE* f, const struct tc_cbq_fopt* fopt) {
    char text[64];
    fprintf(f, "fopt: %08lx - %08lx  (%d bytes) \n", QADDR(fopt), QADDR((const char*)fopt + 11),
            12);
    fprintf(f, "  __u32   split:       %08x or %s \n", fopt->split,
            classid_as_text(text, sizeof(text), fopt->split));
    fprintf(f, "  __u32   defmap:      %08x \n", fopt->defmap);
    fprintf(f, "  __u32   defchange:   %08x \n", fopt->defchange);
    fflush(f);
}

void log_cbq_ovl(FILE* f, const struct tc_cbq_ovl* ovl) {
    fprintf(f, "ovl: %08lx - %08lx (%d bytes) \n", QADDR(ovl), QADDR((const char*)ovl + 7), 8);
    fprintf(f, "  uchar   strategy:     %u  ", ovl->strategy);
    switch (ovl->strategy) {
        case TC_CBQ_OVL_CLASSIC:
            fprintf(f, "TC_CBQ_OVL_CLASSIC\n");
            break;
        case TC_CBQ_OVL_DELAY:
            fprintf(f, "TC_CBQ_OVL_DELAY\n");
            break;
        case TC_CBQ_OVL_LOWPRIO:
            fprintf(f, "TC_CBQ_OVL_LOWPRIO to %u \n", ovl->priority2);
            break;
        case TC_CBQ_OVL_DROP:
            fprintf(f, "TC_CBQ_OVL_DROP\n");
            break;
        case TC_CBQ_OVL_RCLASSIC:
            fprintf(f, "TC_CBQ_OVL_RCLASSIC\n");
            break;
        default:
            break;
    }
    fprintf(f, "  uchar   priority2:    %u \n", ovl->priority2);
    fprintf(f, "  __u16   padding:      %u \n", ovl->pad);
    fprintf(f, "  __u32   penalty:      %u or %u jiffies \n", ovl->penalty,
            (unsigned)((uint64_t)ovl->penalty * 100 / 1000));
    fflush(f);
}

void log_cbq_police(FILE* f, const struct tc_cbq_police* p) {
    static const char* const names[] = {"TC_POLICE_OK\n", "TC_POLICE_RECLASSIFY\n",
                                        "TC_POLICE_SHOT\n"};
    fprintf(f, "police: %08lx - %08lx  \n", QADDR(p), QADDR((const char*)p + 3));
    fprintf(f, "  uchar   police:    %u  %s", p->police, p->police <= 2 ? names[p->police] : "");
    fprintf(f, "  uchar   __res1:    %u  (unused) \n", p->__res1);
    fprintf(f, "  uchar   __res2:    %u  (unused) \n", p->__res2);
    fflush(f);
}

void log_ratespec(FILE* f, const struct tc_ratespec* r, const char* fmt, ...) {
    char text[64];
    QTC_PREFIX(f, fmt);
    fprintf(f, ": %08lx - %08lx  [settings]\n", QADDR(r), QADDR((const char*)r + 11));
    fprintf(f, "  uchar   cell_log:    %ub \n", 1u << (r->cell_log & 31));
    fprintf(f, "  uchar   __reserved:  %u  \n", r->linklayer);
    fprintf(f, "  ushort  feature:     %u  \n", r->overhead);
    fprintf(f, "  short   addend:      %u  \n", (unsigned)(unsigned short)r->cell_align);
    fprintf(f, "  ushort  mpu:         %ub \n", r->mpu);
    fprintf(f, "  __u32   rate:        %u %s \n", r->rate,
            rate_as_text(text, sizeof(text), r->rate));
    fflush(f);
}

void log_tc_police(FILE* f, const struct tc_police* p) {
    char text[64];
    /* The burst in bytes: rate times the burst time, in 64 bits so that large
     * rates do not wrap (a 32-bit product shows 1410 bytes for 10000). */
    uint64_t bytes = (uint64_t)p->rate.rate * (uint32_t)tick2usec((int)p->burst) / 1000000u;
    fprintf(f, "tc_police: %08lx - %08lx [settings] \n", QADDR(p), QADDR((const char*)p + 43));
    fprintf(f, "  __u32   index:       %x    \n", p->index);
    fprintf(f, "  int     action:      %d or %s  overlimit \n", p->action,
            police_action_as_text(text, sizeof(text), p->action));
    fprintf(f, "  __u32   limit:       %d [%08X]           \n", p->limit, p->limit);
    fprintf(f, "  __u32   burst:       %08x or %s \n", p->burst,
            size_as_text(text, sizeof(text), bytes > UINT32_MAX ? UINT32_MAX : (uint32_t)bytes));
    fprintf(f, "  __u32   mtu:         %d or %s   \n", p->mtu,
            size_as_text(text, sizeof(text), p->mtu));
    fflush(f);
    log_ratespec(f, &p->rate, "policer rate");
    log_ratespec(f, &p->peakrate, "policer peakrate");
}

void log_dPolicer(FILE* f, const QPolicerInfo* p) {
    char text[64];
    fprintf(f, "policer: %08lx - %08lx  [settings]\n", QADDR(p), QADDR((const char*)p + 51));
    fprintf(f, "  int     result:      %d or %s  underlimit action \n", p->result,
            police_action_as_text(text, sizeof(text), p->result));
    fprintf(f, "  __u32   ewma_limit:      %d %s  \n", p->avrate,
            rate_as_text(text, sizeof(text), p->avrate));
    fflush(f);
    log_tc_police(f, &p->police);
}

void log_rsvp_pinfo(FILE* f, const struct tc_rsvp_pinfo* p) {
    fprintf(f, "pinfo: %08lx - %08lx  \n", QADDR(p), QADDR((const char*)p + 27));
    fprintf(f, "  __u8   protocol:    %02X \n", p->protocol);
    fprintf(f, "  __u8   tunnelid:    %02X \n", p->tunnelid);
    fprintf(f, "  __u8   tunnelhdr:   %02X \n", p->tunnelhdr);
    fprintf(f, "  __u32  spi.key:     %08X \n", p->spi.key);
    fprintf(f, "  __u32  spi.mask:    %08X \n", p->spi.mask);
    fprintf(f, "  int    spi.offset:  %d   \n", p->spi.offset);
    fprintf(f, "  __u32  dpi.key:     %08X \n", p->dpi.key);
    fprintf(f, "  __u32  dpi.mask:    %08X \n", p->dpi.mask);
    fprintf(f, "  int    dpi.offset:  %d   \n", p->dpi.offset);
    fflush(f);
}

void log_u32_sel(FILE* f, const struct tc_u32_sel* sel, const struct tc_u32_key* keys) {
    char text[128];
    int n = 0;
    static const struct {
        unsigned bit;
        const char* name;
    } flag_names[] = {{TC_U32_EAT, "TC_U32_EAT "},
                      {TC_U32_TERMINAL, "TC_U32_TERMINAL "},
                      {TC_U32_OFFSET, "TC_U32_OFFSET "},
                      {TC_U32_VAROFFSET, "TC_U32_VAROFFSET "}};

    text[0] = '\0';
    for (size_t i = 0; i < sizeof(flag_names) / sizeof(flag_names[0]); i++) {
        if (sel->flags & flag_names[i].bit) {
            n += snprintf(text + n, sizeof(text) - (size_t)n, "%s", flag_names[i].name);
        }
    }
    if (sel->flags & (TC_U32_OFFSET | TC_U32_VAROFFSET)) {
        n += snprintf(text + n, sizeof(text) - (size_t)n, "offset ");
        if (sel->flags & TC_U32_VAROFFSET) {
            n += snprintf(text + n, sizeof(text) - (size_t)n, "%04x>>%d at %d ", sel->offmask,
                          sel->offshift, sel->offoff);
        }
        if (sel->off != 0) {
            snprintf(text + n, sizeof(text) - (size_t)n, "plus %d ", sel->off);
        }
    }
    fprintf(f, "u32 selector: %08lx - %08lx  \n", QADDR(sel), QADDR((const char*)sel + 15));
    fprintf(f, "  uchar   flags:     %02X   %s   \n", sel->flags, text);
    fprintf(f, "  uchar   offshift:  %d          \n", sel->offshift);
    fprintf(f, "  uchar   nkeys:     %d          \n", sel->nkeys);
    fprintf(f, "  __u16   offmask:   %04X        \n", sel->offmask);
    fprintf(f, "  __u16   off:       %04X        \n", sel->off);
    fprintf(f, "  short   offoff:    %04X or %d  \n", (unsigned)(unsigned short)sel->offoff,
            sel->offoff);
    fprintf(f, "  short   hoff:      %04X or %d  \n", (unsigned)(unsigned short)sel->hoff,
            sel->hoff);
    fprintf(f, "  __u32   hmask:     %08lX hash mask %08lx at %d \n", (unsigned long)sel->hmask,
            (unsigned long)ntohl(sel->hmask), sel->hoff);
    if (keys != NULL) {
        for (int i = 0; i < sel->nkeys; i++) {
            const struct tc_u32_key* k = &keys[i];
            fprintf(f, "key[%d]: @%08lx                             \n", i, QADDR(k));
            fprintf(f, "  __u32   mask:    %08X                    \n", ntohl(k->mask));
            fprintf(f, "  __u32   val:     %08X                    \n", ntohl(k->val));
            fprintf(f, "  int     off:     %d                      \n", k->off);
            fprintf(f, "  int     offmask: %08X                    \n", k->offmask);
            fprintf(f, "  match %08lx/%08lx at byte offset %s%d    \n",
                    (unsigned long)ntohl(k->val), (unsigned long)ntohl(k->mask),
                    k->offmask != 0 ? "nexthdr+" : "", k->off);
        }
    }
    fflush(f);
}
