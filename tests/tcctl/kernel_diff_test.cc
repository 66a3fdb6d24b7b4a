// The library against the real kernel: the same tree built by the library on
// one end of a veth pair and by `tc` on the other must read back the same.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>

#include <regex>
#include <string>

#include "netns_fixture.h"
#include "tcctl.h"
#include "tree_text.h"

namespace {

using tcctl_test::NetnsFixture;

constexpr uint32_t H(uint32_t major, uint32_t minor) {
    return (major << 16) | minor;
}

std::string Show(NetnsFixture* t, const std::vector<std::string>& what, const char* dev,
                 const std::vector<std::string>& after = {}) {
    std::string out;
    std::vector<std::string> argv = {"-j", "-d"};
    argv.insert(argv.end(), what.begin(), what.end());
    argv.push_back("dev");
    argv.push_back(dev);
    argv.insert(argv.end(), after.begin(), after.end());
    EXPECT_EQ(t->Tc(argv, &out), 0);
    return std::regex_replace(out, std::regex(dev), "DEV");
}

class KernelDiffTest : public NetnsFixture {};

// A u32 selector matching one 32-bit word of the IP header.
void MatchIp(QU32Selector* sel, uint32_t value, uint32_t mask, int off) {
    ASSERT_EQ(AddCondition(&sel->sel, value, mask, off, 0), 0);
    sel->sel.flags |= TC_U32_TERMINAL;
}

TEST_F(KernelDiffTest, SameTreeFromLibraryAndTc) {
    QSession* s = OpenQSession();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(mapNameToInterface(s, "tqa"), nullptr);
    EXPECT_EQ(mapNameToInterface(s, "tqa")->ifindex, ifA_);
    EXPECT_EQ(mapNameToInterface(s, "tq"), nullptr);

    // --- the library on tqa
    QHtbParams htb = {0, 0, 0};
    ASSERT_EQ(AddQDiscHTB(s, ifA_, TC_H_ROOT, H(1, 0), &htb), 0);
    EXPECT_EQ(htb.rate2quantum, 10u);
    EXPECT_EQ(htb.defcls, 1u);
    struct ClassSpec {
        uint32_t parent, id;
        QHtbClassParams p;
    } classes[] = {
        {H(1, 0), H(1, 1), {125000, 250000, 15000, 15000, 1500, 0, 0}},
        {H(1, 1), H(1, 0x10), {62500, 125000, 10000, 10000, 1500, 1, 0}},
        {H(1, 1), H(1, 0x20), {31250, 125000, 5000, 5000, 1500, 2, 0}},
        {H(1, 1), H(1, 0x30), {31250, 62500, 5000, 5000, 1500, 3, 0}},
    };
    for (auto& c : classes) {
        ASSERT_EQ(AddTClassHTB(s, ifA_, c.parent, c.id, &c.p), 0) << std::hex << c.id;
        EXPECT_EQ(c.p.mtu, 1514u);
    }
    QFifoParams pfifo = {50, "pfifo"};
    ASSERT_EQ(AddQDiscFIFO(s, ifA_, H(1, 0x10), H(0x10, 0), &pfifo), 0);
    QFifoParams bfifo = {30000, "bfifo"};
    ASSERT_EQ(AddQDiscFIFO(s, ifA_, H(1, 0x20), H(0x20, 0), &bfifo), 0);
    QTbfParams tbf = {20000, 0, 0, 1500, 125000, 10000, 250000, {0, 0}};
    ASSERT_EQ(AddQDiscTBF(s, ifA_, H(1, 0x30), H(0x30, 0), &tbf), 0);
    ASSERT_EQ(AddQDiscIngress(s, ifA_), 0);

    QU32Selector dst = {}, src = {}, ing = {};
    MatchIp(&dst, 0x0A000001, 0xFFFFFFFF, 16);
    MatchIp(&src, 0xC0A80100, 0xFFFFFF00, 12);
    MatchIp(&ing, 0x0A000002, 0xFFFFFFFF, 16);
    ASSERT_EQ(
        AddFilterU32Filter(s, ifA_, H(1, 0), 1, ETH_P_IP, 0, H(1, 0x10), &dst.sel, 0, 0, nullptr),
        0);
    ASSERT_EQ(
        AddFilterU32Filter(s, ifA_, H(1, 0), 1, ETH_P_IP, 0, H(1, 0x20), &src.sel, 0, 0, nullptr),
        0);
    ASSERT_EQ(AddFilterU32HashTable(s, ifA_, H(1, 0), 5, ETH_P_IP, 2, 16), 0);
    ASSERT_EQ(AddFilterU32Filter(s, ifA_, TC_H_MAKE(TC_H_INGRESS, 0), 3, ETH_P_IP, 0, H(1, 1),
                                 &ing.sel, 0, 0, nullptr),
              0);

    // --- tc on tqb
    const std::vector<std::vector<std::string>> cmds = {
        {"qdisc", "add", "dev", "tqb", "root", "handle", "1:", "htb", "default", "1", "r2q", "10"},
        {"class", "add",     "dev",        "tqb",  "parent",     "1:",    "classid", "1:1",
         "htb",   "rate",    "1000000bit", "ceil", "2000000bit", "burst", "15000",   "cburst",
         "15000", "quantum", "1500",       "mtu",  "1514",       "mpu",   "60"},
        {"class", "add",    "dev",   "tqb",       "parent", "1:1",        "classid",
         "1:10",  "htb",    "rate",  "500000bit", "ceil",   "1000000bit", "burst",
         "10000", "cburst", "10000", "quantum",   "1500",   "prio",       "1",
         "mtu",   "1514",   "mpu",   "60"},
        {"class", "add",       "dev",  "tqb",        "parent", "1:1",  "classid", "1:20", "htb",
         "rate",  "250000bit", "ceil", "1000000bit", "burst",  "5000", "cburst",  "5000", "quantum",
         "1500",  "prio",      "2",    "mtu",        "1514",   "mpu",  "60"},
        {"class", "add",       "dev",  "tqb",       "parent", "1:1",  "classid", "1:30", "htb",
         "rate",  "250000bit", "ceil", "500000bit", "burst",  "5000", "cburst",  "5000", "quantum",
         "1500",  "prio",      "3",    "mtu",       "1514",   "mpu",  "60"},
        {"qdisc", "add", "dev", "tqb", "parent", "1:10", "handle", "10:", "pfifo", "limit", "50"},
        {"qdisc", "add", "dev", "tqb", "parent", "1:20", "handle", "20:", "bfifo", "limit",
         "30000"},
        {"qdisc", "add", "dev", "tqb", "parent", "1:30", "handle", "30:", "tbf", "rate",
         "1000000bit", "burst", "10000", "limit", "20000", "peakrate", "2000000bit", "mtu", "1500"},
        {"qdisc", "add", "dev", "tqb", "ingress"},
        {"filter", "add", "dev", "tqb", "parent", "1:", "prio", "1", "protocol", "ip", "u32",
         "match", "ip", "dst", "10.0.0.1/32", "flowid", "1:10"},
        {"filter", "add", "dev", "tqb", "parent", "1:", "prio", "1", "protocol", "ip", "u32",
         "match", "ip", "src", "192.168.1.0/24", "flowid", "1:20"},
        {"filter", "add", "dev", "tqb", "parent", "1:", "prio", "5", "handle", "2:", "protocol",
         "ip", "u32", "divisor", "16"},
        {"filter", "add", "dev", "tqb", "parent", "ffff:", "prio", "3", "protocol", "ip", "u32",
         "match", "ip", "dst", "10.0.0.2/32", "flowid", "1:1"},
    };
    for (const auto& c : cmds) {
        ASSERT_EQ(Tc(c), 0) << c[0] << " " << c[4] << " " << c[5] << " " << c[6];
    }

    // --- the kernel holds the same tree on both ends
    const std::vector<std::string> parents[] = {{}, {}, {}, {"parent", "ffff:"}};
    const char* kinds[] = {"qdisc", "class", "filter", "filter"};
    for (int i = 0; i < 4; i++) {
        std::string a = Show(this, {kinds[i], "show"}, "tqa", parents[i]);
        std::string b = Show(this, {kinds[i], "show"}, "tqb", parents[i]);
        EXPECT_GT(a.size(), 10u) << kinds[i];
        EXPECT_EQ(a, b) << kinds[i];
    }

    // --- and the library reads both back the same, interface indexes aside
    std::string trees[2];
    int ifs[2] = {ifA_, ifB_};
    for (int i = 0; i < 2; i++) {
        QTree tree = {};
        tree.ifindex = ifs[i];
        testing::internal::CaptureStderr();
        ASSERT_EQ(GetQTree(s, &tree, TreeBuilder), 0);
        testing::internal::GetCapturedStderr();
        trees[i] = tcctl_test::TreeText(&tree);
        TreeKiller(s, &tree);
        EXPECT_EQ(tree.qdiscs, nullptr);
    }
    EXPECT_NE(trees[0].find("htb queuing discipline handle=00010000"), std::string::npos);
    EXPECT_NE(trees[0].find("u32 filter[ADDR] filterID=80000801 classid=00010020"),
              std::string::npos);
    EXPECT_EQ(trees[0], trees[1]);

    // --- deleting through the library empties the interface again
    ASSERT_EQ(DeleteTFilter(s, ifA_, H(1, 0), 5, ETH_P_IP, 0), 0);
    ASSERT_EQ(DeleteQDisc(s, ifA_, H(1, 0x30), H(0x30, 0)), 0);
    ASSERT_EQ(DeleteTClass(s, ifA_, H(1, 0x30)), 0);
    ASSERT_EQ(DeleteQDisc(s, ifA_, TC_H_INGRESS, 0), 0);
    ASSERT_EQ(DeleteQDisc(s, ifA_, TC_H_ROOT, 0), 0);
    std::string left = Show(this, {"qdisc", "show"}, "tqa");
    EXPECT_EQ(left.find("htb"), std::string::npos) << left;

    // A refusal by the kernel comes back as -7 with errno set.
    testing::internal::CaptureStderr();
    EXPECT_EQ(DeleteTClass(s, ifA_, H(1, 0x30)), -7);
    EXPECT_NE(errno, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("netlink_talk: RTNETLINK error: "),
              std::string::npos);
    CloseQSession(s);
}

}  // namespace
