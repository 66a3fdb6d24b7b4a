// Reading back trees that `tc` built in a private network namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "netns_fixture.h"
#include "tcctl.h"
#include "tree_text.h"

namespace {

using tcctl_test::NetnsFixture;

class KernelReadbackTest : public NetnsFixture {
  protected:
    void TcAll(const std::vector<std::vector<std::string>>& cmds) {
        for (const auto& c : cmds) {
            ASSERT_EQ(Tc(c), 0) << c[0] << " " << c[1] << " " << c[3] << " " << c[4] << " " << c[5];
        }
    }
};

std::string GoldenPath(const char* name) {
    return std::string(TCCTL_SOURCE_DIR) + "/tests/tcctl/golden/" + name;
}

// Compares text with a golden file; TCCTL_UPDATE_GOLDEN=1 rewrites the file.
void ExpectGolden(const std::string& text, const char* name) {
    if (getenv("TCCTL_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(GoldenPath(name)) << text;
    }
    std::ifstream in(GoldenPath(name));
    ASSERT_TRUE(in.good()) << GoldenPath(name);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(text, want.str());
}

int CountFilters(const QFilterAnchor* a) {
    int n = 0;
    for (const QU32Filter* f = a->filters; f != nullptr; f = f->next)
        n++;
    return n;
}

TEST_F(KernelReadbackTest, TreeBuiltByTcReadsBackWithItsLogForm) {
    TcAll({
        {"qdisc", "add", "dev", "tqb", "root", "handle", "1:", "htb", "default", "20"},
        {"class", "add", "dev", "tqb", "parent", "1:", "classid", "1:1", "htb", "rate", "8mbit",
         "burst", "20000"},
        {"class", "add", "dev", "tqb", "parent", "1:1", "classid", "1:10", "htb", "rate", "2mbit",
         "ceil", "8mbit", "burst", "10000", "prio", "1"},
        {"class", "add", "dev", "tqb", "parent", "1:1", "classid", "1:20", "htb", "rate", "1mbit",
         "ceil", "4mbit", "burst", "5000", "prio", "2"},
        {"qdisc", "add", "dev", "tqb", "parent", "1:10", "handle", "10:", "pfifo", "limit", "64"},
        {"qdisc", "add", "dev", "tqb", "parent", "1:20", "handle", "20:", "tbf", "rate", "1mbit",
         "burst", "8000", "limit", "30000"},
        {"qdisc", "add", "dev", "tqb", "ingress"},
        {"filter",   "add",   "dev", "tqb",    "parent", "1:",  "prio",        "1",
         "protocol", "ip",    "u32", "match",  "ip",     "dst", "10.0.0.1/32", "match",
         "ip",       "dport", "80",  "0xffff", "flowid", "1:10"},
        {"filter", "add", "dev", "tqb", "parent", "1:", "prio", "1", "protocol", "ip", "u32",
         "match", "ip", "src", "192.168.1.0/24", "flowid", "1:20"},
        {"filter", "add", "dev", "tqb", "parent", "1:", "prio", "2", "protocol", "ip", "u32",
         "match", "ip", "tos", "0x10", "0xff", "flowid", "1:10"},
        {"filter", "add", "dev", "tqb", "parent", "1:", "prio", "5", "handle", "2:", "protocol",
         "ip", "u32", "divisor", "16"},
        {"filter", "add", "dev", "tqb", "parent", "ffff:", "prio", "3", "protocol", "ip", "u32",
         "match", "ip", "dst", "10.0.0.2/32", "flowid", "1:1"},
    });

    QSession* s = OpenQSession();
    ASSERT_NE(s, nullptr);
    QTree tree = {};
    tree.ifindex = ifB_;
    ASSERT_EQ(GetQTree(s, &tree, TreeBuilder), 0);

    QNode* htb = TreeBuilderFindQDisc(s, &tree, 0x00010000);
    QNode* pfifo = TreeBuilderFindQDisc(s, &tree, 0x00100000);
    QNode* tbf = TreeBuilderFindQDisc(s, &tree, 0x00200000);
    ASSERT_NE(htb, nullptr);
    ASSERT_NE(pfifo, nullptr);
    ASSERT_NE(tbf, nullptr);
    ASSERT_NE(tree.ingress, nullptr);
    EXPECT_STREQ(htb->kind, "htb");
    EXPECT_EQ(htb->u.htb.glob.defcls, 0x20u);
    EXPECT_EQ(htb->u.htb.classCount, 3u);
    EXPECT_EQ(pfifo->u.limit, 64u);
    EXPECT_EQ(tbf->u.tbf.limit, 30000u);
    EXPECT_EQ(tbf->u.tbf.rate.rate, 125000u);
    // The leaf disciplines are related to their classes, the root to nothing known.
    ASSERT_NE(pfifo->relations, nullptr);
    EXPECT_EQ(pfifo->relations->key, 0x00010010u);
    EXPECT_EQ(pfifo->relations->target, htb);

    // Anchors: one per priority, the latest first; each holds its filters.
    ASSERT_NE(htb->anchors, nullptr);
    const QFilterAnchor* a5 = htb->anchors;
    ASSERT_NE(a5->next, nullptr);
    const QFilterAnchor* a2 = a5->next;
    ASSERT_NE(a2->next, nullptr);
    const QFilterAnchor* a1 = a2->next;
    EXPECT_EQ(a1->next, nullptr);
    EXPECT_EQ(a5->prio, 5u);
    EXPECT_EQ(a2->prio, 2u);
    EXPECT_EQ(a1->prio, 1u);
    EXPECT_STREQ(a1->kind, "u32");
    EXPECT_EQ(a1->protocol, 0x0008u);  // ETH_P_IP as received, in network order
    EXPECT_EQ(CountFilters(a1), 2);
    EXPECT_EQ(CountFilters(a2), 1);
    EXPECT_EQ(CountFilters(a5), 0);
    ASSERT_NE(a5->hashTables, nullptr);
    EXPECT_EQ(a5->hashTables->divisor, 1u);  // 801: (the priority's own table) is seen last
    ASSERT_NE(a5->hashTables->next, nullptr);
    EXPECT_EQ(a5->hashTables->next->handle, 0x00200000u);
    EXPECT_EQ(a5->hashTables->next->divisor, 16u);
    // The first filter of priority 1 (listed last) matches two words.
    const QU32Filter* f = a1->filters->next;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->classid, 0x00010010u);
    ASSERT_EQ(f->sel.nkeys, 2);
    ASSERT_NE(f->keys, nullptr);
    EXPECT_EQ(ntohl(f->keys[0].val), 0x0A000001u);
    EXPECT_EQ(f->keys[0].off, 16);
    EXPECT_EQ(ntohl(f->keys[1].val), 80u);
    EXPECT_EQ(ntohl(f->keys[1].mask), 0xFFFFu);
    ASSERT_NE(tree.ingress->anchors, nullptr);
    EXPECT_EQ(CountFilters(tree.ingress->anchors), 1);

    // A discipline's reference count depends on the host (queues, CPUs): left out.
    for (QNode* n = tree.qdiscs; n != nullptr; n = n->next)
        n->refcnt = n->tcm.tcm_info = 0;
    tree.ingress->refcnt = tree.ingress->tcm.tcm_info = 0;
    ExpectGolden(tcctl_test::TreeText(&tree), "readback_tree.txt");
    TreeKiller(s, &tree);
    EXPECT_EQ(tree.qdiscs, nullptr);
    EXPECT_EQ(tree.ingress, nullptr);
    CloseQSession(s);
}

TEST_F(KernelReadbackTest, UnsupportedRootIsLeftOutAndIngressAlonePrintsItsFilters) {
    TcAll({
        {"qdisc", "add", "dev", "tqa", "root", "pfifo_fast"},
        {"qdisc", "add", "dev", "tqa", "ingress"},
        {"filter", "add", "dev", "tqa", "parent", "ffff:", "prio", "7", "protocol", "ip", "u32",
         "match", "ip", "src", "10.9.0.0/16", "flowid", "1:5"},
    });
    QSession* s = OpenQSession();
    ASSERT_NE(s, nullptr);
    QTree tree = {};
    tree.ifindex = ifA_;
    testing::internal::CaptureStderr();
    ASSERT_EQ(GetQTree(s, &tree, TreeBuilder), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("TreeBuilderQDisc: qdisc pfifo_fast not supported yet \n"),
              std::string::npos);
    EXPECT_NE(err.find("netlink_dump: handler returned err=-3, going on...\n"), std::string::npos);
    EXPECT_EQ(tree.qdiscs, nullptr);
    ASSERT_NE(tree.ingress, nullptr);
    std::string text = tcctl_test::TreeText(&tree);
    EXPECT_EQ(text.find("queuing discipline"), std::string::npos);
    EXPECT_EQ(text.rfind("Filters: \nanchor[ADDR]: u32 priority=7 protocol=8 ", 0), 0u) << text;
    EXPECT_NE(text.find("match 0a090000/ffff0000 at byte offset 12"), std::string::npos);
    TreeKiller(s, &tree);
    EXPECT_EQ(tree.ingress, nullptr);
    CloseQSession(s);
}

}  // namespace
