// Requests as built, before anything is sent: the values the builders compute
// and, for every kind, the exact bytes (golden file).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "nl_builder.h"
#include "tcctl.h"

namespace {

using tcctl_test::AttrAs;
using tcctl_test::FindAttr;

constexpr uint32_t H(uint32_t major, uint32_t minor) {
    return (major << 16) | minor;
}

class RequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The host's clock: 64 ns ticks.
        t2us = 1000;
        us2t = 64;
        tick_in_usec = 15.625;
        memset(&s_, 0, sizeof(s_));
        s_.fd = -1;
    }
    QSession s_;
    QRequest r_;
};

TEST_F(RequestTest, HeaderAndSequence) {
    ASSERT_EQ(BuildMsgHeader(&s_, 7, 0x11, 0x22, &r_, RTM_NEWQDISC, 0x605), 1);
    EXPECT_EQ(r_.n.nlmsg_len, 36u);
    EXPECT_EQ(r_.n.nlmsg_seq, 1u);
    EXPECT_EQ(r_.t.tcm_parent, 0x11u);
    EXPECT_EQ(r_.t.tcm_handle, 0x22u);
    EXPECT_EQ(BuildMsgHeader(nullptr, 7, 0, 0, &r_, RTM_NEWQDISC, 0x605), 0);
    QFifoParams fifo = {10, "pfifo"};
    ASSERT_EQ(BuildQDiscFIFO(&s_, 7, TC_H_ROOT, 0, &fifo, &r_), 0);
    EXPECT_EQ(r_.n.nlmsg_seq, 2u);
    EXPECT_EQ(BuildQDiscFIFO(nullptr, 7, TC_H_ROOT, 0, &fifo, &r_), -1);
}

TEST_F(RequestTest, AttributesAreAlignedAndRefusedWhenFull) {
    BuildMsgHeader(&s_, 1, 0, 0, &r_, RTM_NEWQDISC, 0x605);
    ASSERT_EQ(addattr_to_list(&r_, TCA_KIND, "pfifo", 6), 0);
    EXPECT_EQ(r_.n.nlmsg_len, 46u);  // not rounded
    ASSERT_EQ(addattr_to_list(&r_, TCA_OPTIONS, nullptr, 0), 0);
    EXPECT_EQ(r_.n.nlmsg_len, 52u);  // placed at the aligned end
    char big[8192] = {};
    uint32_t before = r_.n.nlmsg_len;
    QRequest copy = r_;
    EXPECT_EQ(addattr_to_list(&r_, 9, big, 8228 - 52 - 3), -1);
    EXPECT_EQ(r_.n.nlmsg_len, before);
    EXPECT_EQ(memcmp(&copy, &r_, sizeof(r_)), 0);
    EXPECT_EQ(addattr_to_list(&r_, 9, big, 8228 - 52 - 4), 0);
    EXPECT_EQ(r_.n.nlmsg_len, 8228u);

    // A policer that does not fit is refused as a whole, not sent in part.
    BuildMsgHeader(&s_, 1, 0, 0, &r_, RTM_NEWTFILTER, 0x605);
    ASSERT_EQ(addattr_to_list(&r_, 9, big, 8192 - 1000), 0);
    QPolicerParams pol = {};
    pol.rate = 125000;
    pol.burst = 10000;
    pol.mtu = 1500;
    EXPECT_EQ(AddPolicer(&r_, TCA_U32_POLICE, &pol), QTC_ERR_NOROOM);
}

TEST_F(RequestTest, ParseAttributeList) {
    tcctl_test::NlMsg m(RTM_NEWQDISC, 1);
    m.Tcmsg(1, 0, 0, 0).Str(TCA_KIND, "htb").U32(7, 1).U32(TCA_KIND, 5);
    auto bytes = m.Bytes();
    struct rtattr* tb[4] = {};
    auto* first = (struct rtattr*)(bytes.data() + 36);
    EXPECT_EQ(parse_rtattr_list(tb, 3, first, (int)bytes.size() - 36), 0);
    ASSERT_NE(tb[TCA_KIND], nullptr);
    EXPECT_EQ(AttrAs<uint32_t>(tb[TCA_KIND]), 5u);  // a later duplicate wins
    // A length that overruns the rest stops the walk.
    memset(tb, 0, sizeof(tb));
    ((struct rtattr*)first)->rta_len = 200;
    parse_rtattr_list(tb, 3, first, (int)bytes.size() - 36);
    EXPECT_EQ(tb[TCA_KIND], nullptr);
}

TEST_F(RequestTest, TbfLimitFromLatency) {
    QTbfParams p = {0, 50000, 0, 0, 125000, 10000, 0, {0, 0}};
    ASSERT_EQ(BuildQDiscTBF(&s_, 2, TC_H_ROOT, H(1, 0), &p, &r_), 0);
    auto q = AttrAs<struct tc_tbf_qopt>(FindAttr(&r_, {TCA_OPTIONS, TCA_TBF_PARMS}));
    EXPECT_EQ(q.limit, 16250u);
    EXPECT_EQ(q.buffer, 1250000u);
    EXPECT_EQ(FindAttr(&r_, {TCA_OPTIONS, TCA_TBF_PTAB}), nullptr);
    p.peakrate = 250000;
    p.mtu = 1500;
    ASSERT_EQ(BuildQDiscTBF(&s_, 2, TC_H_ROOT, H(1, 0), &p, &r_), 0);
    q = AttrAs<struct tc_tbf_qopt>(FindAttr(&r_, {TCA_OPTIONS, TCA_TBF_PARMS}));
    EXPECT_EQ(q.limit, 14000u);
    EXPECT_EQ(q.peakrate.rate, 250000u);
    EXPECT_NE(FindAttr(&r_, {TCA_OPTIONS, TCA_TBF_PTAB}), nullptr);

    const struct {
        QTbfParams p;
        int rc;
    } bad[] = {
        {{1000, 50000, 0, 0, 125000, 10000, 0, {}}, -2},  {{0, 0, 0, 0, 125000, 10000, 0, {}}, -3},
        {{1000, 0, 0, 0, 0, 10000, 0, {}}, -4},           {{1000, 0, 0, 0, 125000, 0, 0, {}}, -4},
        {{1000, 0, 0, 0, 125000, 10000, 250000, {}}, -5},
    };
    for (auto b : bad)
        EXPECT_EQ(BuildQDiscTBF(&s_, 2, 0, 0, &b.p, &r_), b.rc);
    EXPECT_EQ(BuildQDiscTBF(&s_, 2, 0, 0, nullptr, &r_), -1);
}

TEST_F(RequestTest, WrittenBackDefaultsAndValidation) {
    QCbqParams cbq = {1250000, 1000, 0, 1000, 0, {}};
    ASSERT_EQ(BuildQDiscCBQ(&s_, 2, TC_H_ROOT, H(1, 0), &cbq, &r_), 0);
    EXPECT_EQ(cbq.mtu, 1500u);
    EXPECT_EQ(cbq.ewma_log, 5);
    auto lss = AttrAs<struct tc_cbq_lssopt>(FindAttr(&r_, {TCA_OPTIONS, TCA_CBQ_LSSOPT}));
    EXPECT_EQ(lss.change, 0x26);
    cbq.ewma_log = 32;
    EXPECT_EQ(BuildQDiscCBQ(&s_, 2, TC_H_ROOT, H(1, 0), &cbq, &r_), -3);

    QFredParams fred = {10000, 30000, 1000, 20, 1250000, 0.02, 2, 5000, 0, 10};
    ASSERT_EQ(BuildQDiscFRED(&s_, 2, TC_H_ROOT, H(1, 0), &fred, &r_), 0);
    EXPECT_EQ(fred.num_buckets, 4096);
    EXPECT_EQ(fred.mtu, 1514);
    fred.num_buckets = 0;
    fred.probability = 0.0;
    EXPECT_EQ(BuildQDiscFRED(&s_, 2, TC_H_ROOT, H(1, 0), &fred, &r_), -8);
    EXPECT_EQ(fred.num_buckets, 64);  // written back before the probability test

    QGredVqParams vq = {60000, 10000, 30000, 16, 1, 1000, 20, 1250000, 0.02, {}};
    EXPECT_EQ(BuildGREDVirtualQueue(&s_, 2, TC_H_ROOT, H(1, 0), &vq, &r_), 0);
    EXPECT_EQ(r_.n.nlmsg_flags, 0x005);
    vq.DP = 17;
    EXPECT_EQ(BuildGREDVirtualQueue(&s_, 2, TC_H_ROOT, H(1, 0), &vq, &r_), -2);
    EXPECT_EQ(BuildQDiscGREDInit(&s_, 2, TC_H_ROOT, H(1, 0), 4, 4, 0, &r_), 0);
    EXPECT_EQ(BuildQDiscGREDInit(&s_, 2, TC_H_ROOT, H(1, 0), 4, 5, 0, &r_), -3);
    EXPECT_EQ(BuildQDiscGREDInit(&s_, 2, TC_H_ROOT, H(1, 0), 17, 5, 0, &r_), -2);

    QRedParams red = {60000, 10000, 30000, 1000, 20, 1250000, 0.02, 1, {}};
    ASSERT_EQ(BuildQDiscRED(&s_, 2, TC_H_ROOT, H(1, 0), &red, &r_), 0);
    auto rq = AttrAs<struct tc_red_qopt>(FindAttr(&r_, {TCA_OPTIONS, TCA_RED_PARMS}));
    EXPECT_EQ(rq.Plog, evaluateProbability(10000, 30000, 0.02));
    EXPECT_EQ(rq.flags & TC_RED_ECN, TC_RED_ECN);
    red.min = 30000;
    red.burst = 20;  // a below 1.0: the averaging weight cannot be found
    red.avpkt = 1000;
    EXPECT_EQ(BuildQDiscRED(&s_, 2, TC_H_ROOT, H(1, 0), &red, &r_), -9);

    QDsmarkParams ds = {64, 0x10000, 1, {}};
    ASSERT_EQ(BuildQDiscDSMARK(&s_, 2, TC_H_ROOT, H(1, 0), &ds, &r_), 0);
    EXPECT_EQ(FindAttr(&r_, {TCA_OPTIONS, TCA_DSMARK_DEFAULT_INDEX}), nullptr);
    EXPECT_NE(FindAttr(&r_, {TCA_OPTIONS, TCA_DSMARK_SET_TC_INDEX}), nullptr);

    QHtbParams htb = {0, 0, 0};
    ASSERT_EQ(BuildQDiscHTB(&s_, 2, TC_H_ROOT, H(1, 0), &htb, &r_), 0);
    auto glob = AttrAs<struct tc_htb_glob>(FindAttr(&r_, {TCA_OPTIONS, TCA_HTB_INIT}));
    EXPECT_EQ(glob.rate2quantum, 10u);
    EXPECT_EQ(glob.defcls, 1u);
    EXPECT_EQ(glob.version, 3u);
    htb = {7, 0x20, 0};
    ASSERT_EQ(BuildQDiscHTB(&s_, 2, TC_H_ROOT, H(1, 0), &htb, &r_), 0);
    glob = AttrAs<struct tc_htb_glob>(FindAttr(&r_, {TCA_OPTIONS, TCA_HTB_INIT}));
    EXPECT_EQ(glob.rate2quantum, 7u);
    EXPECT_EQ(glob.defcls, 0x20u);

    // The estimator goes out only with its ewma_log byte set.
    QSfqParams sfq = {1514, 10, {2, 0}};
    ASSERT_EQ(BuildQDiscSFQ(&s_, 2, TC_H_ROOT, H(1, 0), &sfq, &r_), 0);
    EXPECT_EQ(FindAttr(&r_, {TCA_RATE}), nullptr);
    sfq.est.ewma_log = 3;
    ASSERT_EQ(BuildQDiscSFQ(&s_, 2, TC_H_ROOT, H(1, 0), &sfq, &r_), 0);
    ASSERT_NE(FindAttr(&r_, {TCA_RATE}), nullptr);

    // A teql name that fills its field ends there.
    QTeqlParams teql = {{'t', 'e', 'q', 'l', '1'}, {4, 2}};
    ASSERT_EQ(BuildQDiscTEQL(&s_, 2, TC_H_ROOT, H(1, 0), &teql, &r_), 0);
    const struct rtattr* kind = FindAttr(&r_, {TCA_KIND});
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(RTA_PAYLOAD(kind), 6u);
    EXPECT_STREQ((const char*)RTA_DATA(kind), "teql1");

    EXPECT_EQ(BuildQDiscPriority(&s_, 2, TC_H_ROOT, H(1, 0), nullptr, &r_), -2);
}

TEST_F(RequestTest, CbqClasses) {
    QCbqClassParams c = {};
    c.rate = 125000;
    c.bandwidth = 1250000;
    c.avpkt = 1000;
    ASSERT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &c, &r_), 0);
    auto wrr = AttrAs<struct tc_cbq_wrropt>(FindAttr(&r_, {TCA_OPTIONS, TCA_CBQ_WRROPT}));
    EXPECT_EQ(wrr.priority, 8);
    EXPECT_EQ(wrr.weight, 1u);
    EXPECT_EQ(wrr.allot, 1500u);
    auto rate = AttrAs<struct tc_ratespec>(FindAttr(&r_, {TCA_OPTIONS, TCA_CBQ_RATE}));
    EXPECT_EQ(rate.cell_log, 3);
    auto lss = AttrAs<struct tc_cbq_lssopt>(FindAttr(&r_, {TCA_OPTIONS, TCA_CBQ_LSSOPT}));
    EXPECT_EQ(lss.change & TCF_CBQ_LSS_FLAGS, TCF_CBQ_LSS_FLAGS);
    EXPECT_EQ(c.ewma_log, 5);

    c.prio = 3;
    ASSERT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &c, &r_), 0);
    wrr = AttrAs<struct tc_cbq_wrropt>(FindAttr(&r_, {TCA_OPTIONS, TCA_CBQ_WRROPT}));
    EXPECT_EQ(wrr.priority, 3);
    EXPECT_EQ(wrr.weight, 125000u);

    c.maxburst = 20;
    ASSERT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &c, &r_), 0);
    lss = AttrAs<struct tc_cbq_lssopt>(FindAttr(&r_, {TCA_OPTIONS, TCA_CBQ_LSSOPT}));
    EXPECT_EQ(lss.maxidle, calcMaxIdle(1250000, 125000, 1000, 5, 20));
    c.avpkt = 0;
    EXPECT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &c, &r_), -7);
    c.avpkt = 1000;
    c.bandwidth = 0;
    EXPECT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &c, &r_), -8);
    c = {};
    c.prio = 9;
    EXPECT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &c, &r_), -4);
    c.prio = 2;  // WRR with nothing to derive an allotment from
    EXPECT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &c, &r_), -9);
    EXPECT_EQ(BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), nullptr, &r_), -2);
}

TEST_F(RequestTest, HtbClassTablesAndValidation) {
    QHtbClassParams p = {125000, 250000, 15000, 15000, 0, 0, 0};
    ASSERT_EQ(BuildTClassHTB(&s_, 2, H(1, 0), H(1, 1), &p, &r_), 0);
    EXPECT_EQ(p.mtu, 1514u);
    auto opt = AttrAs<struct tc_htb_opt>(FindAttr(&r_, {TCA_OPTIONS, TCA_HTB_PARMS}));
    EXPECT_EQ(opt.rate.cell_log, 3);
    EXPECT_EQ(opt.rate.mpu, 60);
    EXPECT_EQ(opt.buffer, 1875000u);
    EXPECT_EQ(opt.cbuffer, 937500u);
    uint32_t rtab[256];
    calcRateTable(125000, rtab, 1514, 60);
    const struct rtattr* t = FindAttr(&r_, {TCA_OPTIONS, TCA_HTB_RTAB});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(memcmp(RTA_DATA(t), rtab, sizeof(rtab)), 0);
    const struct {
        QHtbClassParams p;
        int rc;
    } bad[] = {{{0, 1, 1, 1, 0, 0, 0}, -3},
               {{1, 0, 1, 1, 0, 0, 0}, -4},
               {{1, 1, 0, 1, 0, 0, 0}, -5},
               {{1, 1, 1, 0, 0, 0, 0}, -6}};
    for (auto b : bad)
        EXPECT_EQ(BuildTClassHTB(&s_, 2, 0, 0, &b.p, &r_), b.rc);
}

TEST_F(RequestTest, FilterHandlesAndSelectors) {
    EXPECT_EQ(BuildFilterU32HashTable(&s_, 2, H(1, 0), 5, ETH_P_IP, 2, 256, &r_), 0);
    EXPECT_EQ(r_.t.tcm_handle, 0x00200000u);
    EXPECT_EQ(r_.t.tcm_info, (5u << 16) | htons(ETH_P_IP));
    EXPECT_EQ(AttrAs<uint32_t>(FindAttr(&r_, {TCA_OPTIONS, TCA_U32_DIVISOR})), 256u);
    EXPECT_EQ(BuildFilterU32HashTable(&s_, 2, H(1, 0), 5, ETH_P_IP, 2, 257, &r_), -2);
    EXPECT_EQ(BuildFilterU32HashTable(&s_, 2, H(1, 0), 5, ETH_P_IP, 2, 0, &r_), 0);
    EXPECT_EQ(FindAttr(&r_, {TCA_OPTIONS, TCA_U32_DIVISOR}), nullptr);

    QRouteParams rt = {5, 0, 0, 0, H(1, 1)};
    ASSERT_EQ(BuildFilterROUTE(&s_, 2, H(1, 0), 1, ETH_P_IP, 0, &rt, nullptr, &r_), 0);
    EXPECT_EQ(r_.t.tcm_handle, 0xFFFF0005u);
    rt.from = 3;
    ASSERT_EQ(BuildFilterROUTE(&s_, 2, H(1, 0), 1, ETH_P_IP, 0, &rt, nullptr, &r_), 0);
    EXPECT_EQ(r_.t.tcm_handle, 0x00030005u);
    rt.fromif = 4;
    EXPECT_EQ(BuildFilterROUTE(&s_, 2, H(1, 0), 1, ETH_P_IP, 0, &rt, nullptr, &r_), -2);

    QU32Selector sel = {};
    EXPECT_EQ(AddCondition(&sel.sel, 0x0A000000, 0xFF000000, 16, 0), 0);
    EXPECT_EQ(AddCondition(&sel.sel, 0x00010000, 0x00FF0000, 16, 0), 0);  // merges
    EXPECT_EQ(sel.sel.nkeys, 1);
    EXPECT_EQ(ntohl(sel.sel.keys[0].val), 0x0A010000u);
    EXPECT_EQ(ntohl(sel.sel.keys[0].mask), 0xFFFF0000u);
    EXPECT_EQ(AddCondition(&sel.sel, 0x0B000000, 0xFF000000, 16, 0), -1);  // conflicts
    EXPECT_EQ(AddCondition(&sel.sel, 1, 1, 2, 0), -1);
    EXPECT_EQ(sel.sel.nkeys, 1);
    for (int i = 1; i < QU32_MAXKEYS; i++)
        ASSERT_EQ(AddCondition(&sel.sel, 1, 1, 1000 + 4 * i, 0), 0);
    EXPECT_EQ(AddCondition(&sel.sel, 1, 1, 4, 0), -1);
    ASSERT_EQ(BuildFilterU32Filter(&s_, 2, H(1, 0), 1, ETH_P_IP, 0, H(1, 1), &sel.sel, 0, 0,
                                   nullptr, &r_),
              0);
    EXPECT_EQ(RTA_PAYLOAD(FindAttr(&r_, {TCA_OPTIONS, TCA_U32_SEL})), 16u + 16u * 128u);

    QTcindexParams ti = {64, 0xFC, 2, 1, 0};
    QPolicerParams pol = {};
    pol.est.ewma_log = 1;
    EXPECT_EQ(BuildFilterTC(&s_, 2, H(1, 0), 1, ETH_P_IP, 1, &ti, &pol, &r_), -2);
    pol = {};
    pol.rate = 125000;  // no burst: the policer refuses
    testing::internal::CaptureStderr();
    EXPECT_EQ(BuildFilterTC(&s_, 2, H(1, 0), 1, ETH_P_IP, 1, &ti, &pol, &r_), -10);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "AddFilterTC: AddPolicer() returned error=-1 \n");
    pol.rate = 0;
    pol.peakrate = 1;
    EXPECT_EQ(AddPolicer(&r_, 1, &pol), -2);
    pol.rate = 1;
    pol.burst = 1;
    EXPECT_EQ(AddPolicer(&r_, 1, &pol), -3);

    QRsvpParams rsvp;
    uint32_t a[4] = {0x20010db8, 0, 0, 1}, b[4] = {0x20010db8, 0, 0, 2};
    ASSERT_EQ(BuildRSVPConfig(&rsvp, AF_INET6, 17, a, 5000, b, 6000, H(1, 1)), 0);
    EXPECT_STREQ(rsvp.kind, "rsvp6");
    EXPECT_EQ(rsvp.dst.bytelen, 16);
    EXPECT_EQ(rsvp.dst.bitlen, -1);
    EXPECT_EQ(rsvp.pinfo.dpi.key, htonl(6000));
    EXPECT_EQ(rsvp.pinfo.spi.key, htonl(5000u << 16));
    EXPECT_EQ(BuildRSVPConfig(&rsvp, 0, 17, a, 5000, b, 6000, H(1, 1)), -1);
}

// ---------------------------------------------------------------- golden bytes

std::string Hex(const QRequest* r) {
    std::ostringstream out;
    const unsigned char* p = (const unsigned char*)r;
    static const char digits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < r->n.nlmsg_len; i++) {
        if (i % 32 == 0)
            out << (i ? "\n  " : "  ");
        out << digits[p[i] >> 4] << digits[p[i] & 15];
    }
    return out.str();
}

std::string GoldenPath() {
    return std::string(TCCTL_SOURCE_DIR) + "/tests/tcctl/golden/requests.txt";
}

TEST_F(RequestTest, GoldenBytesOfEveryKind) {
    QPolicerParams police = {};
    police.index = 0;
    police.mtu = 1514;
    police.rate = 125000;
    police.burst = 10000;
    police.peakrate = 250000;
    police.action = 2;
    police.result = -1;
    police.avrate = 1000;
    QPolicerParams plain = police;
    plain.peakrate = 0;
    plain.avrate = 0;
    plain.est = {1, 3};
    QU32Selector sel = {};
    AddCondition(&sel.sel, 0x0A000001, 0xFFFFFFFF, 16, 0);
    AddCondition(&sel.sel, 80, 0xFFFF, 20, 0);
    sel.sel.flags = TC_U32_TERMINAL;
    QRsvpParams rsvp;
    uint32_t src[4] = {0x0A000001}, dst[4] = {0x0A000002};
    BuildRSVPConfig(&rsvp, AF_INET, 17, src, 5000, dst, 6000, H(1, 3));

    const std::vector<std::pair<std::string, std::function<int(QRequest*)>>> cases = {
        {"tbf peak",
         [&](QRequest* r) {
             QTbfParams p = {0, 50000, 64, 1500, 125000, 10000, 250000, {1, 4}};
             return BuildQDiscTBF(&s_, 2, TC_H_ROOT, H(1, 0), &p, r);
         }},
        {"cbq",
         [&](QRequest* r) {
             QCbqParams p = {1250000, 1000, 0, 0, 0, {}};
             return BuildQDiscCBQ(&s_, 2, TC_H_ROOT, H(1, 0), &p, r);
         }},
        {"red",
         [&](QRequest* r) {
             QRedParams p = {60000, 10000, 30000, 1000, 20, 1250000, 0.02, 1, {}};
             return BuildQDiscRED(&s_, 2, H(1, 1), H(2, 0), &p, r);
         }},
        {"fred",
         [&](QRequest* r) {
             QFredParams p = {10000, 30000, 1000, 20, 1250000, 0.02, 2, 0, 0, 10};
             return BuildQDiscFRED(&s_, 2, TC_H_ROOT, H(3, 0), &p, r);
         }},
        {"gred init",
         [&](QRequest* r) { return BuildQDiscGREDInit(&s_, 2, TC_H_ROOT, H(4, 0), 4, 1, 1, r); }},
        {"gred vq",
         [&](QRequest* r) {
             QGredVqParams p = {60000, 10000, 30000, 1, 2, 1000, 20, 1250000, 0.02, {}};
             return BuildGREDVirtualQueue(&s_, 2, TC_H_ROOT, H(4, 0), &p, r);
         }},
        {"atm",
         [&](QRequest* r) {
             QAtmParams p = {};
             return BuildQDiscATM(&s_, 2, H(1, 2), H(5, 0), &p, 7, r);
         }},
        {"ingress", [&](QRequest* r) { return BuildQDiscIngress(&s_, 2, r); }},
        {"bfifo",
         [&](QRequest* r) {
             QFifoParams p = {30000, "bfifo"};
             return BuildQDiscFIFO(&s_, 2, H(1, 3), H(6, 0), &p, r);
         }},
        {"dsmark",
         [&](QRequest* r) {
             QDsmarkParams p = {64, 1, 1, {}};
             return BuildQDiscDSMARK(&s_, 2, TC_H_ROOT, H(7, 0), &p, r);
         }},
        {"sfq",
         [&](QRequest* r) {
             QSfqParams p = {1514, 10, {2, 1}};
             return BuildQDiscSFQ(&s_, 2, H(1, 4), H(8, 0), &p, r);
         }},
        {"teql",
         [&](QRequest* r) {
             QTeqlParams p = {{'t', 'e', 'q', 'l', '0'}, {0, 0}};
             return BuildQDiscTEQL(&s_, 2, TC_H_ROOT, 0, &p, r);
         }},
        {"prio",
         [&](QRequest* r) {
             QPrioParams p = {{3, {1, 2, 2, 2, 1, 2, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}}, {}};
             return BuildQDiscPriority(&s_, 2, TC_H_ROOT, H(9, 0), &p, r);
         }},
        {"htb",
         [&](QRequest* r) {
             QHtbParams p = {0, 0, 0};
             return BuildQDiscHTB(&s_, 2, TC_H_ROOT, H(1, 0), &p, r);
         }},
        {"delete qdisc", [&](QRequest* r) { return BuildDeleteQDisc(&s_, 2, TC_H_ROOT, 0, r); }},
        {"cbq class",
         [&](QRequest* r) {
             QCbqClassParams p = {};
             p.rate = 125000;
             p.bandwidth = 1250000;
             p.avpkt = 1000;
             p.maxburst = 20;
             p.minburst = 2;
             p.minidle = 5;
             p.bounded = 1;
             p.prio = 3;
             p.split = H(1, 0);
             p.defmap = 0xC0;
             p.defchange = 0xFF;
             return BuildTClassCBQ(&s_, 2, H(1, 0), H(1, 1), &p, r);
         }},
        {"htb class",
         [&](QRequest* r) {
             QHtbClassParams p = {125000, 250000, 15000, 15000, 1500, 1, 0};
             return BuildTClassHTB(&s_, 2, H(1, 0), H(1, 1), &p, r);
         }},
        {"dsmark class",
         [&](QRequest* r) { return BuildTClassDSMARK(&s_, 2, H(7, 0), H(7, 1), 0x3, 0xB8, r); }},
        {"delete class", [&](QRequest* r) { return BuildDeleteTClass(&s_, 2, H(1, 1), r); }},
        {"tcindex",
         [&](QRequest* r) {
             QTcindexParams p = {64, 0xFC, 2, 1, H(1, 1)};
             QPolicerParams pol = plain;
             pol.est = {};
             return BuildFilterTC(&s_, 2, H(7, 0), 1, ETH_P_IP, 0x2E, &p, &pol, r);
         }},
        {"route",
         [&](QRequest* r) {
             QRouteParams p = {5, 0, 3, 2, H(1, 2)};
             return BuildFilterROUTE(&s_, 2, H(1, 0), 2, ETH_P_IP, 0, &p, &plain, r);
         }},
        {"rsvp",
         [&](QRequest* r) {
             return BuildFilterRSVP(&s_, 2, H(1, 0), 3, ETH_P_IP, 0, &rsvp, nullptr, r);
         }},
        {"fw police",
         [&](QRequest* r) {
             return BuildFilterFW(&s_, 2, H(1, 0), 4, ETH_P_IP, 6, H(1, 1), &police, r);
         }},
        {"u32 table",
         [&](QRequest* r) {
             return BuildFilterU32HashTable(&s_, 2, H(1, 0), 5, ETH_P_IP, 2, 16, r);
         }},
        {"u32 filter",
         [&](QRequest* r) {
             return BuildFilterU32Filter(&s_, 2, H(1, 0), 5, ETH_P_IP, 0x00200800, H(1, 1),
                                         &sel.sel, 0x00300000, 0x00200000, &plain, r);
         }},
        {"delete filter",
         [&](QRequest* r) {
             return BuildDeleteTFilter(&s_, 2, H(1, 0), 5, ETH_P_IP, 0x00200800, r);
         }},
    };
    std::ostringstream text;
    for (const auto& c : cases) {
        QRequest r;
        int rc = c.second(&r);
        ASSERT_EQ(rc, 0) << c.first;
        text << c.first << " (" << r.n.nlmsg_len << " bytes)\n" << Hex(&r) << "\n";
    }
    if (getenv("TCCTL_UPDATE_GOLDEN") != nullptr)
        std::ofstream(GoldenPath()) << text.str();
    std::ifstream in(GoldenPath());
    ASSERT_TRUE(in.good()) << GoldenPath();
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text.str(), want.str());
}

}  // namespace
