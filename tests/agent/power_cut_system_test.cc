// Durability of the agent's answers when its database's disk loses power: the database's
// folder is an ext4 file system on a loop device, two senders stream CREATEs and SETs of AP
// rows to the agent, and at a random moment the file system is shut down without flushing
// its journal, so that whatever it had not written to the device is lost as in a power
// cut. The agent is killed, the file system mounted again (its journal replayed) and the
// agent started on it: every change it answered SUCCESS is there, no row is half written
// and the file passes SQLite's integrity check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "../harness/loop_ext4.h"
#include "answered_changes.h"

using namespace QuorTest;

namespace {

constexpr int kCuts = 5;

}  // namespace

TEST(PowerCut, EveryAnsweredChangeSurvivesACutOfTheDatabasesFileSystem) {
    std::string why;
    if (!OwnMountNamespace(&why))
        GTEST_SKIP() << why;
    AgentNode node;
    ASSERT_TRUE(node.StartHost());
    LoopExt4 disk(node.Path("/db.img"), node.Path("/db"));
    if (!disk.Mount()) {
        if (disk.unavailable())
            GTEST_SKIP() << disk.error();
        FAIL() << disk.error();
    }
    // The agent ends before its file system is unmounted, a failed test's too.
    struct AgentEnds {
        AgentNode& node;
        ~AgentEnds() { node.agent.Kill(); }
    } agentEnds{node};
    ChangeSender a(43, 1), b(100, 2);
    ASSERT_TRUE(a.bound() && b.bound());
    std::mt19937 rnd(std::random_device{}());
    const std::string file = node.Path("/db/quordb.dbs");
    for (int cut = 1; cut <= kCuts; ++cut) {
        ASSERT_TRUE(node.StartAgent(10, {}, 0, "cfgagent")) << "start before cut " << cut << "\n"
                                                            << node.StartReport();
        if (cut > 1) {
            // The restarted agent has opened its file: checked before new changes come.
            ASSERT_NO_FATAL_FAILURE(
                CheckAnswered(file, {&a, &b}, "cut " + std::to_string(cut - 1)));
        }
        long before = a.answered() + b.answered();
        std::atomic<bool> stop{false};
        std::thread ta([&] { a.Run(stop); }), tb([&] { b.Run(stop); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + rnd() % 900));
        bool cutDone = disk.Cut();
        // The changes that come after the cut cannot be stored: none may be answered SUCCESS.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        node.agent.Kill();
        stop = true;
        ta.join();
        tb.join();
        ASSERT_TRUE(cutDone) << disk.error();
        // Answered before the cut (after it no commit reaches the disk), or the cut proves
        // nothing.
        EXPECT_GT(a.answered() + b.answered(), before) << "cut " << cut;
        ASSERT_TRUE(disk.Unmount()) << disk.error();
        ASSERT_TRUE(disk.Mount()) << disk.error();
    }
    ASSERT_TRUE(node.StartAgent(10, {}, 0, "cfgagent")) << "start after the last cut\n"
                                                        << node.StartReport();
    ASSERT_NO_FATAL_FAILURE(CheckAnswered(file, {&a, &b}, "cut " + std::to_string(kCuts)));
    std::printf("%d cuts, %ld changes answered SUCCESS and found after them\n", kCuts,
                a.checked() + b.checked());
}
