// The statistics manager's arithmetic and tables on a manager of the test's own (no
// mailbox, no threads): the interface and 802.11 folds, the resets, the per-node removals
// and the start-up backup of the throughput history.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "monitor/WncStatMgr.h"
#include "monitor/stat_history.h"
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

class StatsTables : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/stats-unit-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        system(("mkdir -p " + root_ + "/opt/quor/var/run").c_str());
    }
    void TearDown() override {
        system(("rm -rf " + root_).c_str());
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
