// The store of the APs' reports: its bounds per AP and in all, what gives way past them
// and how reports age.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "radio/report_store.h"

using Quor::ReportStore;

namespace {

// The store's reports as "node:key=value" words, AP by AP and key by key.
std::string Held(const ReportStore<int, int>& s) {
    std::string out;
    s.ForEach([&](uint16_t node, const int& v) {
        out += (out.empty() ? "" : " ") + std::to_string(node) + ":" + std::to_string(v);
    });
    return out;
}

}  // namespace

TEST(ReportStore, PastABoundTheReportHeardLongestAgoGivesWayAndIsCounted) {
    struct Put {
        uint16_t node;
        int key;
    };
    struct Case {
        const char* name;
        std::vector<Put> puts;  // each stores its key as the value
        std::string held;
        size_t dropped;
    } cases[] = {
        {"within the bounds", {{1, 1}, {1, 2}, {2, 1}}, "1:1 1:2 2:1", 0},
        {"an AP's fourth report takes its oldest's place",
         {{1, 1}, {1, 2}, {1, 3}, {1, 4}},
         "1:2 1:3 1:4",
         1},
        {"a report heard again is the newest",
         {{1, 1}, {1, 2}, {1, 3}, {1, 1}, {1, 4}},
         "1:1 1:3 1:4",
         1},
        {"past the bound of all, the oldest of any AP gives way",
         {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {4, 1}, {4, 2}},
         "3:1 3:2 4:1 4:2",
         2},
    };
    for (const Case& c : cases) {
        ReportStore<int, int> s(3, 4);
        for (const Put& p : c.puts)
            s.Put(p.node, p.key, p.key);
        EXPECT_EQ(Held(s), c.held) << c.name;
        EXPECT_EQ(s.TakeDropped(), c.dropped) << c.name;
        EXPECT_EQ(s.TakeDropped(), 0u) << c.name;
    }
}

TEST(ReportStore, ReportsNotHeardAgainAgeOutAndErasesTakeThem) {
    ReportStore<int, int> s(8, 8);
    s.Put(1, 1, 1);
    s.Put(1, 2, 2);
    s.Put(2, 1, 1);
    EXPECT_EQ(s.Age(2), 0u);
    s.Put(1, 2, 2);  // heard again
    EXPECT_EQ(s.Age(2), 0u);
    EXPECT_EQ(s.Age(2), 2u);  // three passes without them
    EXPECT_EQ(Held(s), "1:2");
    EXPECT_EQ(s.Size(), 1u);
    EXPECT_FALSE(s.Erase(1, 7));
    EXPECT_TRUE(s.Erase(1, 2));
    s.Put(3, 1, 1);
    s.Put(3, 2, 2);
    EXPECT_TRUE(s.EraseNode(3));
    EXPECT_FALSE(s.EraseNode(3));
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.TakeDropped(), 0u);
}
