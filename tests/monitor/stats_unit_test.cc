// The statistics manager's arithmetic and tables on a manager of the test's own (no
// mailbox, no threads): the interface and 802.11 folds, the resets, the per-node removals
// and the start-up backup of the throughput history.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "monitor/WncStatMgr.h"
#include "monitor/stat_history.h"
#include "nms/nms_registry.h"
#include "util/quor_root.h"

using namespace Quor;

namespace {

TEST(StatsFold, InterfaceCountersAddAndTheQueueLengthIsTheLatest) {
    _mib_if_stats_t row{}, a{}, b{};
    a.m_IfInOctets = 10;
    a.m_IfOutErrors = 1;
    a.m_IfOutQLen = 7;
    b.m_IfInOctets = 5;
    b.m_IfOutErrors = UINT64_MAX;
    b.m_IfOutQLen = 2;
    WncStatMgr::IncrementIfStats(row, a);
    WncStatMgr::IncrementIfStats(row, b);
    EXPECT_EQ(row.m_IfInOctets, 15u);
    EXPECT_EQ(row.m_IfOutErrors, 0u);  // u64 wraps
    EXPECT_EQ(row.m_IfOutQLen, 2u);
    row.m_IfIndex = 3;
    row.m_FieldMask = 0xff;
    WncStatMgr::ResetIfStats(row);
    EXPECT_EQ(row.m_IfInOctets, 0u);
    EXPECT_EQ(row.m_FieldMask, 0u);
    EXPECT_EQ(row.m_IfIndex, 3);
}

TEST(StatsFold, WirelessFieldsAreAddedOrReplacedEachInItsWidth) {
    _mib_if_802_11_stats_t row{}, a{}, b{};
    a.m_FailedCount = 3;
    a.m_AssociatedStationCount = 10;
    a.m_TotalRxMgmtFrames = 4294967295u;
    a.m_TxOctetInGrantRDGCount = 100;
    a.m_NoiseLevel = -90;
    a.m_Rank = 4;
    b.m_FailedCount = 4;
    b.m_AssociatedStationCount = 8;
    b.m_TotalRxMgmtFrames = 2;
    b.m_TxOctetInGrantRDGCount = 50;
    b.m_NoiseLevel = -70;
    b.m_Rank = 1;
    b.m_NodeId = 99;  // key fields are the row's
    WncStatMgr::IncrementIf80211Stats(row, a);
    WncStatMgr::IncrementIf80211Stats(row, b);
    EXPECT_EQ(row.m_FailedCount, 7u);
    EXPECT_EQ(row.m_AssociatedStationCount, 8u);
    EXPECT_EQ(row.m_TotalRxMgmtFrames, 1u);
    EXPECT_EQ(row.m_TxOctetInGrantRDGCount, 150u);
    EXPECT_EQ(row.m_NoiseLevel, -70);
    EXPECT_EQ(row.m_Rank, 1u);
    EXPECT_EQ(row.m_NodeId, 0u);
}

// Every counter of the record wraps within its own width: a row at (its maximum - k) and a
// reply of k + 3 give 2 where the counter is added, k + 3 where it is replaced and the
// row's value where it is the row's own (keys, m_TTL); a carry that crossed into the next
// counter would leave another value there.
TEST(StatsFold, EveryWirelessCounterWrapsWithoutCarryingIntoItsNeighbour) {
    _mib_if_802_11_stats_t row{}, reply{};
    auto* r = reinterpret_cast<uint8_t*>(&row);
    auto* s = reinterpret_cast<uint8_t*>(&reply);
    const Nms::ClassInfo* cls = Nms::FindClass(NMS_CLASS_TYPE_IF_802_11_STATS);
    ASSERT_NE(cls, nullptr);
    auto put = [](uint8_t* at, const Nms::FieldInfo& f, uint64_t v) {
        uint32_t narrow = static_cast<uint32_t>(v);
        memcpy(at + f.offset, f.kind == Nms::FieldKind::U64 ? static_cast<void*>(&v) : &narrow,
               f.size);
    };
    auto counter = [](const Nms::FieldInfo& f) {
        return f.kind == Nms::FieldKind::U64 || f.kind == Nms::FieldKind::U32;
    };
    for (const Nms::FieldInfo& f : cls->Fields()) {
        if (!counter(f))
            continue;
        uint64_t k = f.index % 5 + 1;
        put(r, f, (f.kind == Nms::FieldKind::U64 ? ~0ULL : 0xFFFFFFFFULL) - k);
        put(s, f, k + 3);
    }
    WncStatMgr::IncrementIf80211Stats(row, reply);
    int added64 = 0, added32 = 0;
    for (const Nms::FieldInfo& f : cls->Fields()) {
        if (!counter(f))
            continue;
        uint64_t v = 0;
        memcpy(&v, r + f.offset, f.size);
        uint64_t k = f.index % 5 + 1;
        uint64_t kept = (f.kind == Nms::FieldKind::U64 ? ~0ULL : 0xFFFFFFFFULL) - k;
        EXPECT_TRUE(v == 2 || v == k + 3 || v == kept) << f.name << " = " << v;
        if (v == 2)
            ++(f.kind == Nms::FieldKind::U64 ? added64 : added32);
    }
    EXPECT_GT(added64, 60);
    EXPECT_GT(added32, 3);
}

class StatsTables : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/stats-unit-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        ASSERT_EQ(system(("mkdir -p " + root_ + "/opt/quor/var/run").c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(system(("rm -rf " + root_).c_str()), 0);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    std::string root_;
};

TEST_F(StatsTables, RemovalsTakeOneNodesRowsOfOneTable) {
    WncStatMgr mgr;
    ASSERT_EQ(mgr.CreateIfStatsEntry(1, "eth0", static_cast<NmsNodeType_t>(2), 7), 0);
    ASSERT_EQ(mgr.CreateIfStatsEntry(1, "ap", static_cast<NmsNodeType_t>(3), 7), 0);
    ASSERT_EQ(mgr.CreateIfStatsEntry(2, "ap", static_cast<NmsNodeType_t>(3), 7), 0);
    EXPECT_EQ(mgr.CreateIfStatsEntry(2, "other", static_cast<NmsNodeType_t>(3), 7),
              static_cast<int32_t>(0xFFF50015));
    ASSERT_EQ(mgr.CreateIf80211StatsEntry(7, 1, "ap7"), 0);
    ASSERT_EQ(mgr.CreateIf80211StatsEntry(8, 1, "ap8"), 0);
    mgr.RemoveInterfaceStatsForNode(3, 7);
    EXPECT_EQ(mgr.IfStatsCount(), 1u);  // controller node 7's row stays
    EXPECT_EQ(mgr.If80211StatsCount(), 2u);
    mgr.RemoveIf802StatsForNode(7);
    EXPECT_EQ(mgr.If80211StatsCount(), 1u);
}

TEST_F(StatsTables, TheHistoryOfThePreviousRunBecomesTheBackup) {
    {
        std::ofstream old(ThroughputHistoryPath());
        old << "01/01/2026 00:00:00\t1\t2\n";
    }
    WncStatMgr mgr;
    struct stat st;
    EXPECT_NE(stat(ThroughputHistoryPath().c_str(), &st), 0);
    std::ifstream bak(ThroughputBackupPath());
    std::string line;
    ASSERT_TRUE(std::getline(bak, line));
    EXPECT_EQ(line, "01/01/2026 00:00:00\t1\t2");
}

}  // namespace
