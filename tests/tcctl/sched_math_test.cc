// Scheduler arithmetic, text converters and the raw dumpers.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <cmath>
#include <fstream>
#include <string>

#include "tcctl.h"
#include "tree_text.h"

namespace {

// Host-kernel files come from a private directory, set before the library
// first resolves a path in this process.
char g_dir[64];
std::string g_hostproc = [] {
    snprintf(g_dir, sizeof(g_dir), "/tmp/tcctl-hostproc-XXXXXX");
    std::string dir = mkdtemp(g_dir);
    setenv("QUOR_HOSTPROC", dir.c_str(), 1);
    atexit([] {
        std::string d = g_dir;
        unlink((d + "/net/psched").c_str());
        rmdir((d + "/net").c_str());
        rmdir(d.c_str());
    });
    return dir;
}();

void SetFactor(uint32_t a, uint32_t b) {
    t2us = a;
    us2t = b;
    tick_in_usec = (double)a / (double)b;
}

struct PlainClock : ::testing::Test {
    void SetUp() override { SetFactor(1, 1); }
};

TEST_F(PlainClock, PschedFileSetsTheFactorAndFailuresKeepIt) {
    std::string net = g_hostproc + "/net";
    mkdir(net.c_str(), 0755);
    std::string psched = net + "/psched";
    unlink(psched.c_str());

    EXPECT_EQ(initTicks(), -1);  // no file: the factor stays
    EXPECT_EQ(tick_in_usec, 1.0);
    EXPECT_EQ(usec2tick(1234), 1234);
    EXPECT_EQ(tick2usec(1234), 1234);
    EXPECT_EQ(calcXmitTime(125000, 1500), 12000);

    std::ofstream(psched) << "000003e8 00000400 000f4240 3b9aca00\n";
    EXPECT_EQ(initTicks(), 0);
    EXPECT_EQ(tick_in_usec, 0.9765625);
    EXPECT_EQ(usec2tick(1000), 976);
    EXPECT_EQ(tick2usec(976), 999);

    std::ofstream(psched) << "000003e8\n";  // one number only
    EXPECT_EQ(initTicks(), -1);
    EXPECT_EQ(tick_in_usec, 0.9765625);

    // The form this kernel writes: 64 ns ticks.
    std::ofstream(psched) << "000003e8 00000040 000f4240 3b9aca00\n";
    EXPECT_EQ(initTicks(), 0);
    EXPECT_EQ(tick_in_usec, 15.625);
    EXPECT_EQ(calcXmitTime(125000, 15000), 1875000);

    // A session opened without the file still opens and keeps the factor.
    unlink(psched.c_str());
    SetFactor(1, 1);
    EXPECT_EQ(initTicks(), -1);
    EXPECT_EQ(tick_in_usec, 1.0);
}

TEST_F(PlainClock, RateTables) {
    uint32_t table[256];
    EXPECT_EQ(calcRateTable(125000, table, 0, 0), 1);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[255], (uint32_t)(1000000.0 * 510 / 125000));

    EXPECT_EQ(calcRateTable(125000, table, 1514, 64), 3);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(table[i], 512u) << i;  // 64 bytes at 125000 B/s
    EXPECT_EQ(table[8], 512u);
    EXPECT_EQ(table[9], 576u);

    const struct {
        uint32_t mtu;
        int cell_log;
    } cells[] = {{254, 1}, {255, 1}, {256, 1}, {511, 1}, {512, 2}, {1514, 3}, {2047, 3}, {2048, 4}};
    for (const auto& c : cells)
        EXPECT_EQ(calcRateTable(1000, table, c.mtu, 0), c.cell_log) << c.mtu;
}

TEST_F(PlainClock, CbqIdleTimes) {
    // With the class at link speed the idle time is one average packet.
    EXPECT_EQ(calcMaxIdle(125000, 125000, 1000, 5, 0), 8000u);
    EXPECT_EQ(calcMaxIdle(125000, 125000, 1000, 5, 20), 8000u);
    // A slower class gets the longer burst-based idle time.
    uint32_t slow = calcMaxIdle(1250000, 125000, 1000, 5, 20);
    double g = 1.0 - 1.0 / 32;
    double v = (1000.0 / 125000 - 1000.0 / 1250000) * (std::pow(g, -20.0) - 1);
    EXPECT_EQ(slow, (uint32_t)(int)(v * 32 * 1000000));
    EXPECT_EQ(calcOfftime(1250000, 125000, 1000, 5, 0), 0u);
    EXPECT_EQ(calcOfftime(1250000, 125000, 1000, 5, 1),
              (uint32_t)(int)((1000.0 / 125000 - 1000.0 / 1250000) * (1 / g - 1) * 1000000));
    EXPECT_GT(calcOfftime(1250000, 125000, 1000, 5, 4), calcOfftime(1250000, 125000, 1000, 5, 1));
}

TEST_F(PlainClock, RedParameters) {
    EXPECT_EQ(evaluateProbability(5000, 15000, 0.02), 19);
    EXPECT_EQ(evaluateProbability(5000, 5000, 0.02), -1);
    EXPECT_EQ(evaluateProbability(15000, 5000, 0.02), -1);
    EXPECT_EQ(evaluateEWMA(30000, 20, 1000), -1);
    int wlog = evaluateEWMA(10000, 20, 1000);
    EXPECT_GE(wlog, 1);
    EXPECT_LE(wlog, 31);
    uint8_t table[256];
    memset(table, 0xAA, sizeof(table));
    int scell = evaluateIdleDamping(wlog, 1000, 1250000, table);
    ASSERT_GE(scell, 0);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 31);
    for (int i = 1; i < 256; i++)
        EXPECT_LE(table[i], 31) << i;
    for (int i = 2; i < 255; i++)
        EXPECT_GE(table[i], table[i - 1]) << i;
}

TEST(Convert, Texts) {
    char b[64];
    EXPECT_STREQ(rate_as_text(b, sizeof(b), 131072), "(1Mbit)");
    EXPECT_STREQ(rate_as_text(b, sizeof(b), 128), "(1Kbit)");
    EXPECT_STREQ(rate_as_text(b, sizeof(b), 1000), "(bps)");
    EXPECT_STREQ(size_as_text(b, sizeof(b), 1048576), "1 Mbytes");
    EXPECT_STREQ(size_as_text(b, sizeof(b), 2048), "2 Kbytes");
    EXPECT_STREQ(size_as_text(b, sizeof(b), 1500), "1500 bytes");
    EXPECT_STREQ(classid_as_text(b, sizeof(b), 0x00010002), "1:2");
    EXPECT_STREQ(classid_as_text(b, sizeof(b), 0x00010000), "1:");
    EXPECT_STREQ(classid_as_text(b, sizeof(b), 0x00000005), ":5");
    EXPECT_STREQ(classid_as_text(b, sizeof(b), 0xFFFFFFFF), "root");
    EXPECT_STREQ(classid_as_text(b, sizeof(b), 0), "none");
    EXPECT_STREQ(police_action_as_text(b, sizeof(b), -1), "continue");
    EXPECT_STREQ(police_action_as_text(b, sizeof(b), 2), "TC_POLICE_SHOT");
    EXPECT_STREQ(police_action_as_text(b, sizeof(b), 7), "?");
    EXPECT_STREQ(u32_handle_as_text(b, sizeof(b), 0x80012005), "800:12:5");
    EXPECT_STREQ(u32_handle_as_text(b, sizeof(b), 0x80000001), "800::1");
    EXPECT_STREQ(u32_handle_as_text(b, sizeof(b), 0x00100000), "1:");
    EXPECT_STREQ(u32_handle_as_text(b, sizeof(b), 0), "none");
    char tiny[4];
    EXPECT_STREQ(u32_handle_as_text(tiny, sizeof(tiny), 0x80012005), "800");
}

using tcctl_test::Capture;

TEST(Dumpers, HexRowsAndLssSpecialValues) {
    unsigned char data[20];
    for (int i = 0; i < 20; i++)
        data[i] = (unsigned char)('A' + i);
    data[3] = 0;
    std::string hex = Capture([&](FILE* f) { log_hex(f, data, 20, "%s:", "head"); });
    EXPECT_EQ(hex.rfind("head:hex dump 20 bytes from ", 0), 0u);
    size_t rows = 0;
    for (size_t at = hex.find('['); at != std::string::npos; at = hex.find('[', at + 1))
        rows++;
    EXPECT_EQ(rows, 2u);
    EXPECT_NE(hex.find(" 41 42 43 00 45"), std::string::npos);
    EXPECT_NE(hex.find("\tABC.EFGHIJKLMNOP\n"), std::string::npos);
    EXPECT_NE(hex.find(" 51 52 53 54\tQRST\n"), std::string::npos);

    struct tc_cbq_lssopt lss = {};
    lss.minidle = 0x7FFFFFFF;
    lss.flags = TCF_CBQ_LSS_BOUNDED | TCF_CBQ_LSS_ISOLATED;
    std::string text = Capture([&](FILE* f) { log_cbq_lss(f, &lss); });
    EXPECT_NE(text.find("  __u32   minidle:    2147483647  \n"), std::string::npos);
    EXPECT_NE(text.find("  __u32   maxidle:    00000000  \n"), std::string::npos);
    EXPECT_NE(text.find("  uchar   flags:      3  bounded isolated \n"), std::string::npos);

    struct nlmsghdr h = {};
    h.nlmsg_len = 20;
    h.nlmsg_type = RTM_NEWQDISC;
    h.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_EXCL | NLM_F_CREATE;
    unsigned char msg[20] = {};
    memcpy(msg, &h, sizeof(h));
    text = Capture([&](FILE* f) { log_nlmsghdr(f, (struct nlmsghdr*)msg, ""); });
    EXPECT_NE(text.find(" __u16  nlmsg_type:  0024  message content [RTM_NEWQDISC]\n"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            "flags [NLM_F_REQUEST NLM_F_ACK NLM_F_MATCH NLM_F_ATOMIC NLM_F_EXCL NLM_F_CREATE ]"),
        std::string::npos)
        << text;
}

TEST(Dumpers, InterfaceAndSingleFilterRecords) {
    tick_in_usec = 1.0;
    struct ifinfomsg ifi = {};
    ifi.ifi_type = 772;
    ifi.ifi_index = 1;
    ifi.ifi_flags = 0x1 | 0x8 | 0x40;
    std::string text = Capture([&](FILE* f) { log_ifinfomsg(f, &ifi, "%d:", 7); });
    EXPECT_EQ(text.rfind("7:ifinfomsg: ", 0), 0u);
    EXPECT_NE(text.find(" ushort    ifi_type:    0304 [ARPHRD_LOOPBACK   (loopback device)]\n"),
              std::string::npos);
    EXPECT_NE(text.find(" unsigned  ifi_iflags:  00000049  IFF_* flags |interface up|is a "
                        "loopback net|resources allocated|volatile\n"),
              std::string::npos)
        << text;

    QRouteInfo rt = {};
    rt.handle = 0xFFFF0005;
    rt.to = 5;
    rt.from = 3;
    rt.order = 2;
    rt.police.result = -1;
    rt.police.police.action = 2;
    rt.police.police.rate.rate = 125000;
    rt.police.police.burst = 80000;  // ticks: 80 ms at 125000 B/s is 10000 bytes
    rt.police.police.mtu = 2048;
    text = Capture([&](FILE* f) { log_dRoute(f, &rt, ""); });
    EXPECT_NE(text.find("Route: node["), std::string::npos);
    EXPECT_NE(text.find("filterID=FFFF0005 tcmsg: "), std::string::npos);
    EXPECT_NE(text.find("  __u32   to_id:      5   \n  __u32   from_id:    0003 \n"),
              std::string::npos);
    EXPECT_NE(text.find("  int     result:      -1 or continue  underlimit action \n"),
              std::string::npos);
    EXPECT_NE(text.find("  int     action:      2 or TC_POLICE_SHOT  overlimit \n"),
              std::string::npos);
    EXPECT_NE(text.find("  __u32   burst:       00013880 or 10000 bytes \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  __u32   mtu:         2048 or 2 Kbytes   \n"), std::string::npos);
    EXPECT_NE(text.find("policer rate: "), std::string::npos);

    QRsvpInfo rs = {};
    rs.handle = 9;
    rs.src[0] = 0x0A000001;
    rs.pinfo.protocol = 17;
    text = Capture([&](FILE* f) { log_dRSVP(f, &rs, ""); });
    EXPECT_NE(text.find("  __u32   src[0]=0A000001    dst[0]=00000000 \n"), std::string::npos);
    EXPECT_NE(text.find("  __u8   protocol:    11 \n"), std::string::npos);

    QFwInfo fw = {};
    fw.handle = 6;
    text = Capture([&](FILE* f) { log_dFW(f, &fw, ""); });
    EXPECT_NE(text.find("  __u32   filterid: 00000006   match is for this \n"), std::string::npos);
}

}  // namespace
