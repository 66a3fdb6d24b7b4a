/*
 * libtcctl: configuration of the Linux packet scheduler over rtnetlink.
 *
 * A caller opens a session (one rtnetlink socket plus a table of the host's
 * interfaces), adds and deletes queueing disciplines, classes, filters and
 * policers, and reads an interface's configuration back as a tree that the
 * log_* dumpers print.
 *
 * Every request is first built into a QRequest by a Build* function and then
 * sent by the matching Add* / Delete* call, so requests can be inspected byte
 * for byte without a kernel.
 */
#ifndef TCCTL_TCCTL_H
#define TCCTL_TCCTL_H

#include <linux/atm.h>
#include <linux/netlink.h>
#include <linux/pkt_cls.h>
#include <linux/pkt_sched.h>
#include <linux/rtnetlink.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TCCTL_API __attribute__((visibility("default")))

/* Returned by every request builder whose request did not fit the buffer:
 * nothing is sent then. */
#define QTC_ERR_NOROOM (-100)
/* Returned by netlink_talk when receiving fails for good. */
#define QTC_ERR_RECV (-8)

#define QREQ_SIZE 8228
#define QREQ_BUFSIZE 8192
#define QIF_BUCKETS 16
#define QTREE_SLOTS 16
#define QU32_MAXKEYS 128

/* ---------------------------------------------------------------- sessions */

typedef struct QInterface {
    struct QInterface* next;
    int ifindex;
    uint32_t type;
    uint32_t flags;
    uint32_t addrLen;
    unsigned char addr[8];
    char name[24];
} QInterface;

/* How a session reaches its peer: the kernel by default; tests put a fake
 * netlink peer here. Both calls follow sendmsg(2) / recvmsg(2). */
typedef struct QTransport {
    ssize_t (*send)(void* ctx, int fd, const struct msghdr* msg, int flags);
    ssize_t (*recv)(void* ctx, int fd, struct msghdr* msg, int flags);
    void* ctx;
} QTransport;

typedef struct QSession {
    int fd;
    struct sockaddr_nl local;
    uint32_t seq;
    QInterface* interfaces[QIF_BUCKETS];
    QTransport transport;
} QSession;

typedef struct QRequest {
    struct nlmsghdr n;
    struct tcmsg t;
    char buf[QREQ_BUFSIZE];
} QRequest;

typedef int (*QDumpHandler)(QSession* session, struct nlmsghdr* msg, void* arg);

TCCTL_API QSession* OpenQSession(void);
/* Opens a session whose messages go through the given transport instead of
 * the kernel (fd stays -1); the interface table is read through it. */
TCCTL_API QSession* OpenQSessionTransport(const QTransport* transport);
TCCTL_API void CloseQSession(QSession* s);

TCCTL_API int netlink_open(QSession* s);
TCCTL_API int BuildMsgHeader(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                             QRequest* r, uint16_t type, uint16_t flags);
TCCTL_API int addattr_to_list(QRequest* r, int type, const void* data, int len);
TCCTL_API int parse_rtattr_list(struct rtattr** table, int max, struct rtattr* rta, int len);
TCCTL_API void log_msg(FILE* stream, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
TCCTL_API int netlink_talk(QSession* s, QRequest* r);
TCCTL_API int netlink_dump(QSession* s, QRequest* r, QDumpHandler handler, void* arg);
TCCTL_API int netlink_interface_dump(QSession* s, int family, int type);
TCCTL_API int netlink_dump_reader(QSession* s, QDumpHandler handler, void* arg);
TCCTL_API int CreateInterfaceHashTable(QSession* s);
TCCTL_API int addInterfaceToHashTable(QSession* s, struct nlmsghdr* msg, void* arg);
TCCTL_API QInterface* mapIndexToInterface(QSession* s, int ifindex);
TCCTL_API QInterface* mapNameToInterface(QSession* s, const char* name);

/* ------------------------------------------------------ scheduler arithmetic */

TCCTL_API extern uint32_t t2us;
TCCTL_API extern uint32_t us2t;
TCCTL_API extern double tick_in_usec;

TCCTL_API int initTicks(void);
TCCTL_API int tick2usec(int ticks);
TCCTL_API int usec2tick(int usec);
TCCTL_API int calcXmitTime(uint32_t rate, uint32_t size);
TCCTL_API int calcRateTable(uint32_t rate, uint32_t table[256], uint32_t mtu, uint32_t mpu);
TCCTL_API uint32_t calcMaxIdle(uint32_t bandwidth, uint32_t rate, uint32_t avpkt, int ewma_log,
                               uint32_t maxburst);
TCCTL_API uint32_t calcOfftime(uint32_t bandwidth, uint32_t rate, uint32_t avpkt, int ewma_log,
                               uint32_t minburst);
TCCTL_API int evaluateEWMA(uint32_t qmin, uint32_t burst, uint32_t avpkt);
TCCTL_API int evaluateProbability(uint32_t qmin, uint32_t qmax, double probability);
TCCTL_API int evaluateIdleDamping(int Wlog, uint32_t avpkt, uint32_t bandwidth, uint8_t table[256]);

/* ------------------------------------------------------ queueing disciplines */

typedef struct QTbfParams {
    uint32_t limit, latency, mpu, mtu, rate, burst, peakrate;
    struct tc_estimator est;
} QTbfParams;

typedef struct QCbqParams {
    uint32_t bandwidth;
    int avpkt;
    uint32_t mpu, mtu;
    int ewma_log;
    struct tc_estimator est;
} QCbqParams;

typedef struct QRedParams {
    uint32_t limit, min, max, avpkt, burst, bandwidth;
    double probability;
    int ecn;
    struct tc_estimator est;
} QRedParams;

typedef struct QFredParams {
    uint32_t min, max, avpkt, burst, bandwidth;
    double probability;
    uint32_t min_q;
    int num_buckets, mtu, perturb_period;
} QFredParams;

/* Option record of the fred discipline, as its kernel side expects it. */
typedef struct QFredOpt {
    int w_q_log;
    uint32_t min, max, min_q;
    int num_buckets, mtu;
    uint8_t Scell_log, pad[3];
    int Plog, perturb_period;
} QFredOpt;

typedef struct QFredXstats {
    uint32_t drop_nonadaptive, drop_maxth, drop_prob, avg;
    int count;
    uint32_t avgcq, active_buckets, striked_buckets;
} QFredXstats;

typedef struct QGredVqParams {
    uint32_t limit, min, max, DP, prio, avpkt, burst, bandwidth;
    double probability;
    struct tc_estimator est;
} QGredVqParams;

/* The virtual circuit the ATM discipline's socket is opened for and
 * connected to: a PVC (family AF_ATMPVC) or SVC (AF_ATMSVC) address. */
typedef union QAtmAddr {
    struct sockaddr sa;
    struct sockaddr_atmpvc pvc;
    struct sockaddr_atmsvc svc;
} QAtmAddr;

typedef struct QAtmParams {
    int clip;
    struct tc_estimator est;
    QAtmAddr addr;
} QAtmParams;

typedef struct QFifoParams {
    uint32_t limit;
    char kind[6];
} QFifoParams;

typedef struct QDsmarkParams {
    uint32_t indices, default_index, set_tc_index;
    struct tc_estimator est;
} QDsmarkParams;

typedef struct QSfqParams {
    uint32_t quantum;
    int perturb_period;
    struct tc_estimator est;
} QSfqParams;

typedef struct QTeqlParams {
    char name[5];
    struct tc_estimator est;
} QTeqlParams;

typedef struct QPrioParams {
    struct tc_prio_qopt qopt;
    struct tc_estimator est;
} QPrioParams;

typedef struct QHtbParams {
    uint32_t rate2quantum, defcls, debug;
} QHtbParams;

/* Builders: fill r and return 0, or the call's negative code. */
TCCTL_API int BuildQDiscTBF(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                            QTbfParams* p, QRequest* r);
TCCTL_API int BuildQDiscCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                            QCbqParams* p, QRequest* r);
TCCTL_API int BuildQDiscRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                            QRedParams* p, QRequest* r);
TCCTL_API int BuildQDiscFRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                             QFredParams* p, QRequest* r);
TCCTL_API int BuildGREDVirtualQueue(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                                    QGredVqParams* p, QRequest* r);
TCCTL_API int BuildQDiscGREDInit(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                                 uint32_t DPs, uint32_t def_DP, uint8_t grio, QRequest* r);
TCCTL_API int BuildQDiscATM(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                            QAtmParams* p, int atmfd, QRequest* r);
TCCTL_API int BuildQDiscIngress(QSession* s, int ifindex, QRequest* r);
TCCTL_API int BuildQDiscFIFO(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                             QFifoParams* p, QRequest* r);
TCCTL_API int BuildQDiscDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                               QDsmarkParams* p, QRequest* r);
TCCTL_API int BuildQDiscSFQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                            QSfqParams* p, QRequest* r);
TCCTL_API int BuildQDiscTEQL(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                             QTeqlParams* p, QRequest* r);
TCCTL_API int BuildQDiscPriority(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                                 QPrioParams* p, QRequest* r);
TCCTL_API int BuildQDiscHTB(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                            QHtbParams* p, QRequest* r);
TCCTL_API int BuildDeleteQDisc(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                               QRequest* r);

TCCTL_API int AddQDiscTBF(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                          QTbfParams* p);
TCCTL_API int AddQDiscCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                          QCbqParams* p);
TCCTL_API int AddQDiscRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                          QRedParams* p);
TCCTL_API int AddQDiscFRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                           QFredParams* p);
TCCTL_API int ConfigureGREDVirtualQueue(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                                        QGredVqParams* p);
TCCTL_API int InitQDiscGRED(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                            uint32_t DPs, uint32_t def_DP, uint8_t grio);
TCCTL_API int AddQDiscATM(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                          QAtmParams* p);
TCCTL_API int AddQDiscIngress(QSession* s, int ifindex);
TCCTL_API int AddQDiscFIFO(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                           QFifoParams* p);
TCCTL_API int AddQDiscDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                             QDsmarkParams* p);
TCCTL_API int AddQDiscSFQ(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                          QSfqParams* p);
TCCTL_API int AddQDiscTEQL(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                           QTeqlParams* p);
TCCTL_API int AddQDiscPriority(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                               QPrioParams* p);
TCCTL_API int AddQDiscHTB(QSession* s, int ifindex, uint32_t parent, uint32_t handle,
                          QHtbParams* p);
TCCTL_API int DeleteQDisc(QSession* s, int ifindex, uint32_t parent, uint32_t handle);

/* ---------------------------------------------- classes, filters, policers */

typedef struct QCbqClassParams {
    uint32_t rate, bandwidth, minidle, minburst, maxburst;
    int bounded, isolated, prio, avpkt;
    uint32_t mpu, allot;
    int weight;
    uint32_t split, defmap, defchange;
    int ewma_log;
} QCbqClassParams;

typedef struct QHtbClassParams {
    uint32_t rate, ceil, buffer, cbuffer, quantum, prio, mtu;
} QHtbClassParams;

typedef struct QTcindexParams {
    uint32_t hash;
    uint16_t mask;
    uint32_t shift, fall_through, classid;
} QTcindexParams;

typedef struct QRouteParams {
    uint32_t to, from, fromif, order, classid;
} QRouteParams;

typedef struct QAddrPrefix {
    uint8_t family;
    uint8_t bytelen;
    int16_t bitlen;
    uint32_t data[4];
} QAddrPrefix;

typedef struct QRsvpParams {
    char kind[8];
    struct tc_rsvp_pinfo pinfo;
    QAddrPrefix src, dst;
    uint32_t classid;
} QRsvpParams;

typedef struct QPolicerParams {
    uint32_t index, mpu, mtu, rate, burst, peakrate;
    int action, result;
    uint32_t avrate;
    struct tc_estimator est;
} QPolicerParams;

/* A u32 selector with room for all its keys (sel.keys[0..127]). */
typedef union QU32Selector {
    struct tc_u32_sel sel;
    unsigned char room[sizeof(struct tc_u32_sel) + QU32_MAXKEYS * sizeof(struct tc_u32_key)];
} QU32Selector;

/* The fixed 16-byte part of a u32 selector, as the tree keeps it. */
typedef struct QU32SelHeader {
    unsigned char flags, offshift, nkeys;
    uint16_t offmask, off;
    int16_t offoff, hoff;
    uint32_t hmask;
} QU32SelHeader;

TCCTL_API int BuildTClassCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t classid,
                             QCbqClassParams* p, QRequest* r);
TCCTL_API int BuildTClassHTB(QSession* s, int ifindex, uint32_t parent, uint32_t classid,
                             QHtbClassParams* p, QRequest* r);
TCCTL_API int BuildTClassDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t classid,
                                uint8_t mask, uint8_t value, QRequest* r);
TCCTL_API int BuildDeleteTClass(QSession* s, int ifindex, uint32_t classid, QRequest* r);
TCCTL_API int BuildFilterTC(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                            uint32_t protocol, uint32_t handle, QTcindexParams* p,
                            QPolicerParams* pol, QRequest* r);
TCCTL_API int BuildFilterROUTE(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                               uint32_t protocol, uint32_t handle, QRouteParams* p,
                               QPolicerParams* pol, QRequest* r);
TCCTL_API int BuildFilterRSVP(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                              uint32_t protocol, uint32_t handle, QRsvpParams* p,
                              QPolicerParams* pol, QRequest* r);
TCCTL_API int BuildFilterFW(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                            uint32_t protocol, uint32_t handle, uint32_t classid,
                            QPolicerParams* pol, QRequest* r);
TCCTL_API int BuildFilterU32HashTable(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                                      uint32_t protocol, uint32_t htid, uint32_t divisor,
                                      QRequest* r);
TCCTL_API int BuildFilterU32Filter(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                                   uint32_t protocol, uint32_t handle, uint32_t classid,
                                   struct tc_u32_sel* sel, uint32_t link, uint32_t hash,
                                   QPolicerParams* pol, QRequest* r);
TCCTL_API int BuildDeleteTFilter(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                                 uint32_t protocol, uint32_t handle, QRequest* r);

TCCTL_API int AddTClassCBQ(QSession* s, int ifindex, uint32_t parent, uint32_t classid,
                           QCbqClassParams* p);
TCCTL_API int AddTClassHTB(QSession* s, int ifindex, uint32_t parent, uint32_t classid,
                           QHtbClassParams* p);
TCCTL_API int AddTClassDSMARK(QSession* s, int ifindex, uint32_t parent, uint32_t classid,
                              uint8_t mask, uint8_t value);
TCCTL_API int DeleteTClass(QSession* s, int ifindex, uint32_t classid);
TCCTL_API int AddFilterTC(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                          uint32_t protocol, uint32_t handle, QTcindexParams* p,
                          QPolicerParams* pol);
TCCTL_API int AddFilterROUTE(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                             uint32_t protocol, uint32_t handle, QRouteParams* p,
                             QPolicerParams* pol);
TCCTL_API int AddFilterRSVP(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                            uint32_t protocol, uint32_t handle, QRsvpParams* p,
                            QPolicerParams* pol);
TCCTL_API int AddFilterFW(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                          uint32_t protocol, uint32_t handle, uint32_t classid,
                          QPolicerParams* pol);
TCCTL_API int AddFilterU32HashTable(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                                    uint32_t protocol, uint32_t htid, uint32_t divisor);
TCCTL_API int AddFilterU32Filter(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                                 uint32_t protocol, uint32_t handle, uint32_t classid,
                                 struct tc_u32_sel* sel, uint32_t link, uint32_t hash,
                                 QPolicerParams* pol);
TCCTL_API int DeleteTFilter(QSession* s, int ifindex, uint32_t parent, uint32_t prio,
                            uint32_t protocol, uint32_t handle);
TCCTL_API int AddPolicer(QRequest* r, int type, QPolicerParams* p);
TCCTL_API int AddCondition(struct tc_u32_sel* sel, uint32_t value, uint32_t mask, int off,
                           int offmask);
TCCTL_API int BuildRSVPConfig(QRsvpParams* cfg, int family, uint8_t protocol, const uint32_t src[4],
                              uint32_t sport, const uint32_t dst[4], uint32_t dport,
                              uint32_t classid);

/* ------------------------------------------------------------ the tree */

typedef struct QRelation {
    struct QNode* target;
    uint32_t key;
    struct QRelation* next;
} QRelation;

typedef struct QPolicerInfo {
    struct tc_police police;
    int result;
    uint32_t avrate;
} QPolicerInfo;

typedef struct QU32HashTable {
    struct tcmsg tcm;
    uint32_t handle;
    uint32_t divisor;
    QRelation* relations;
    struct QU32HashTable* next;
} QU32HashTable;

typedef struct QU32Filter {
    struct tcmsg tcm;
    uint32_t handle;
    struct QU32Filter* next;
    uint32_t classid, hash, link;
    QU32SelHeader sel;
    struct tc_u32_key* keys;
    QPolicerInfo police;
    struct tc_stats stats;
    QRelation* relations;
} QU32Filter;

typedef struct QFilterAnchor {
    struct QFilterAnchor* next;
    char kind[16];
    uint32_t protocol;
    uint32_t prio;
    void* root;
    QU32HashTable* hashTables;
    QU32Filter* filters;
} QFilterAnchor;

typedef struct QCbqData {
    struct tc_cbq_xstats xstats;
    struct tc_cbq_lssopt lss;
    struct tc_cbq_wrropt wrr;
    struct tc_cbq_fopt fopt;
    struct tc_cbq_ovl ovl;
    struct tc_ratespec rate;
    struct tc_cbq_police police;
    uint32_t classCount;
    struct QNode* classes[QTREE_SLOTS];
} QCbqData;

typedef struct QHtbData {
    struct tc_htb_glob glob;
    struct tc_htb_opt opt;
    struct tc_htb_xstats xstats;
    uint32_t classCount;
    struct QNode* classes[QTREE_SLOTS];
} QHtbData;

typedef struct QPrioData {
    struct tc_prio_qopt qopt;
    uint32_t bandCount;
    struct QNode* bands[QTREE_SLOTS];
} QPrioData;

typedef struct QDsmarkData {
    uint16_t indices, defaultIndex, setTcIndex;
    uint8_t* table;
} QDsmarkData;

typedef struct QRedData {
    struct tc_red_qopt qopt;
    struct tc_red_xstats xstats;
} QRedData;

typedef struct QFredData {
    QFredOpt opt;
    QFredXstats xstats;
} QFredData;

typedef struct QNode {
    struct QNode* next;
    QRelation* relations;
    uint32_t msgType;
    struct tcmsg tcm;
    uint32_t handle;
    QFilterAnchor* anchors;
    struct tc_stats stats;
    uint32_t refcnt;
    char kind[8];
    union {
        QCbqData cbq;
        QHtbData htb;
        QPrioData prio;
        uint32_t limit;
        QDsmarkData dsmark;
        struct tc_tbf_qopt tbf;
        QRedData red;
        QFredData fred;
        struct tc_gred_qopt gred[QTREE_SLOTS];
        struct tc_sfq_qopt sfq;
    } u;
} QNode;

typedef struct QTree {
    int ifindex;
    QNode* ingress;
    QNode* qdiscs;
} QTree;

/* Records of the filter kinds that the tree does not keep. */
typedef struct QTcHashTableInfo {
    struct tcmsg tcm;
    uint32_t handle;
    uint16_t hash, mask;
    uint32_t shift, fall_through;
} QTcHashTableInfo;

typedef struct QTcEntryInfo {
    struct tcmsg tcm;
    uint32_t handle, classid;
    QPolicerInfo police;
} QTcEntryInfo;

typedef struct QFwInfo {
    struct tcmsg tcm;
    uint32_t handle, classid;
    QPolicerInfo police;
    struct tc_stats stats;
} QFwInfo;

typedef struct QRouteInfo {
    struct tcmsg tcm;
    uint32_t handle, classid, to, from, iif, order;
    QPolicerInfo police;
    struct tc_stats stats;
} QRouteInfo;

typedef struct QRsvpInfo {
    struct tcmsg tcm;
    uint32_t handle, classid;
    struct tc_rsvp_pinfo pinfo;
    uint32_t src[4], dst[4];
    QPolicerInfo police;
    struct tc_stats stats;
} QRsvpInfo;

TCCTL_API int GetQTree(QSession* s, QTree* tree, QDumpHandler handler);
TCCTL_API int GetQDiscs(QSession* s, QTree* tree, QDumpHandler handler);
TCCTL_API int GetTClasses(QSession* s, QTree* tree, QDumpHandler handler, uint32_t qdisc);
TCCTL_API int GetTFilters(QSession* s, QTree* tree, QDumpHandler handler, uint32_t parent,
                          uint32_t prio, uint32_t protocol, uint32_t minor);
/* TreeBuilder's third argument is the QTree*. */
TCCTL_API int TreeBuilder(QSession* s, struct nlmsghdr* msg, void* tree);
TCCTL_API int TreeBuilderQDisc(QSession* s, struct nlmsghdr* msg, QTree* tree);
TCCTL_API int TreeBuilderTClass(QSession* s, struct nlmsghdr* msg, QTree* tree);
TCCTL_API int TreeBuilderTFilter(QSession* s, struct nlmsghdr* msg, QTree* tree);
TCCTL_API QNode* TreeBuilderFindQDisc(QSession* s, QTree* tree, uint32_t handle);
TCCTL_API void TreeBuilderPolicer(struct rtattr* rta, int len, QPolicerInfo* out);
TCCTL_API void TreeKiller(QSession* s, QTree* tree);

/* ------------------------------------------------------------ logging */

TCCTL_API void log_hex(FILE* f, const void* data, int size, const char* fmt, ...);
TCCTL_API void log_nlmsghdr(FILE* f, const struct nlmsghdr* nlh, const char* fmt, ...);
TCCTL_API void log_tcmsg(FILE* f, const struct tcmsg* tcm, const char* fmt, ...);
TCCTL_API void log_ifinfomsg(FILE* f, const struct ifinfomsg* ifi, const char* fmt, ...);
TCCTL_API void log_stats(FILE* f, const struct tc_stats* st, const char* fmt, ...);
TCCTL_API void log_xstats(FILE* f, const struct tc_cbq_xstats* x, const char* fmt, ...);
TCCTL_API void log_cbq_lss(FILE* f, const struct tc_cbq_lssopt* lss);
TCCTL_API void log_cbq_wrr(FILE* f, const struct tc_cbq_wrropt* wrr);
TCCTL_API void log_cbq_fopt(FILE* f, const struct tc_cbq_fopt* fopt);
TCCTL_API void log_cbq_ovl(FILE* f, const struct tc_cbq_ovl* ovl);
TCCTL_API void log_cbq_police(FILE* f, const struct tc_cbq_police* p);
TCCTL_API void log_ratespec(FILE* f, const struct tc_ratespec* r, const char* fmt, ...);
TCCTL_API void log_tc_police(FILE* f, const struct tc_police* p);
TCCTL_API void log_dPolicer(FILE* f, const QPolicerInfo* p);
TCCTL_API void log_rsvp_pinfo(FILE* f, const struct tc_rsvp_pinfo* p);
TCCTL_API void log_u32_sel(FILE* f, const struct tc_u32_sel* sel, const struct tc_u32_key* keys);

TCCTL_API void log_dTree(FILE* f, const QTree* tree);
TCCTL_API void log_dQdisc(FILE* f, const QNode* node, const char* fmt, ...);
TCCTL_API void log_Parents(FILE* f, const QRelation* relations);
TCCTL_API void log_dFilters(FILE* f, const QNode* node);
TCCTL_API void log_dPrio(FILE* f, const QNode* node);
TCCTL_API void log_dHTB(FILE* f, const QNode* node);
TCCTL_API void log_dCBQ(FILE* f, const QNode* node);
TCCTL_API void log_dFIFO(FILE* f, const QNode* node);
TCCTL_API void log_dDSmark(FILE* f, const QNode* node);
TCCTL_API void log_dTBF(FILE* f, const QNode* node);
TCCTL_API void log_dRED(FILE* f, const QNode* node);
TCCTL_API void log_dFRED(FILE* f, const QNode* node);
TCCTL_API void log_dGRED(FILE* f, const QNode* node);
TCCTL_API void log_dSFQ(FILE* f, const QNode* node);
TCCTL_API void log_dTEQL(FILE* f, const QNode* node);
TCCTL_API void log_dIngress(FILE* f, const QNode* node);
TCCTL_API void log_du32(FILE* f, const QFilterAnchor* anchor, const char* fmt, ...);
TCCTL_API void log_dTC(FILE* f, const QFilterAnchor* anchor, const char* fmt, ...);
TCCTL_API void log_dFW(FILE* f, const QFwInfo* rec, const char* fmt, ...);
TCCTL_API void log_dRoute(FILE* f, const QRouteInfo* rec, const char* fmt, ...);
TCCTL_API void log_dRSVP(FILE* f, const QRsvpInfo* rec, const char* fmt, ...);

TCCTL_API char* rate_as_text(char* buf, size_t size, uint32_t rate);
TCCTL_API char* size_as_text(char* buf, size_t size, uint32_t n);
TCCTL_API char* classid_as_text(char* buf, size_t size, uint32_t id);
TCCTL_API char* police_action_as_text(char* buf, size_t size, int action);
TCCTL_API char* u32_handle_as_text(char* buf, size_t size, uint32_t handle);

#ifdef __cplusplus
}
#endif

#endif
