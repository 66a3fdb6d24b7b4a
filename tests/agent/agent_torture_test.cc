// Durability of the agent's answers: two senders stream CREATEs and SETs of AP rows to the
// agent while it is killed with SIGKILL at a random moment, again and again. After every
// restart each change the agent answered SUCCESS is in its database, no row is half
// written (the two fields every change writes together agree), a change whose answer never
// came is either there or not, and the database file passes SQLite's integrity check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "answered_changes.h"

using namespace QuorTest;

namespace {

constexpr int kKills = 300;

}  // namespace

TEST(AgentTorture, EveryAnsweredChangeSurvivesAKillAndNoRowIsHalfWritten) {
    AgentNode node;
    ASSERT_TRUE(node.StartHost());
    ChangeSender a(43, 1), b(100, 2);
    ASSERT_TRUE(a.bound() && b.bound());
    std::mt19937 rnd(std::random_device{}());
    const std::string file = node.Path("/db/quordb.dbs");
    int kills = 0;
    for (; kills < kKills && !HasFailure(); ++kills) {
        ASSERT_TRUE(node.StartAgent()) << "start " << kills << "\n" << node.StartReport();
        if (kills > 0) {
            // The restarted agent has opened its file (a hot journal rolled back): check it
            // before new changes come.
            ASSERT_NO_FATAL_FAILURE(CheckAnswered(file, {&a, &b}, "kill " + std::to_string(kills)));
        }
        std::atomic<bool> stop{false};
        std::thread ta([&] { a.Run(stop); }), tb([&] { b.Run(stop); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + rnd() % 200));
        node.agent.Kill();
        stop = true;
        ta.join();
        tb.join();
    }
    // The last kill, checked without a restart of the agent: SQLite itself rolls the file
    // back as a restarted agent would.
    ASSERT_NO_FATAL_FAILURE(CheckAnswered(file, {&a, &b}, "kill " + std::to_string(kills)));
    std::printf("%d kills, %ld changes answered SUCCESS and checked after the kills\n", kills,
                a.checked() + b.checked());
    EXPECT_EQ(kills, kKills);
    EXPECT_GT(a.answered() + b.answered(), kKills);
}
