// The AP tree and the hardware table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nms/nms_enums.h"
#include "nodes/ap_hw_types.h"
#include "nodes/ap_manager.h"
#include "nodes/ap_tree.h"
#include "util/inet_utils.h"

using Quor::AtsTree;

namespace {

std::string Shape(const AtsTree& t) {
    std::string s;
    t.Walk([&](uint16_t id, int depth) {
        s += std::string(static_cast<size_t>(depth), '.') + std::to_string(id) + " ";
    });
    return s;
}

}  // namespace

TEST(AtsTree, ParentsPlacedLaterTakeTheirChildrenAlong) {
    AtsTree t;
    // Rows 5 (parent 7), 7 (parent 0), 9 (parent 5), in table order.
    EXPECT_TRUE(t.Place(5, 7));
    EXPECT_TRUE(t.Place(7, 0));
    EXPECT_TRUE(t.Place(9, 5));
    EXPECT_EQ(Shape(t), "0 .7 ..5 ...9 ");
    std::vector<uint16_t> sub;
    t.Subtree(7, sub);
    EXPECT_EQ(sub, (std::vector<uint16_t>{7, 5, 9}));
}

TEST(AtsTree, LoopsOfAnyLengthAreRefusedAndLeaveTheTree) {
    AtsTree t;
    t.Place(1, 0);
    t.Place(2, 1);
    t.Place(3, 2);
    t.Place(4, 3);
    std::string before = Shape(t);
    EXPECT_FALSE(t.Place(1, 1));  // itself
    EXPECT_FALSE(t.Place(1, 2));  // a child
    EXPECT_FALSE(t.Place(1, 4));  // a descendant three levels down
    EXPECT_FALSE(t.Place(2, 4));
    EXPECT_EQ(Shape(t), before);
    // Moving below a node outside its own subtree works and takes the subtree along.
    t.Place(8, 0);
    EXPECT_TRUE(t.Place(2, 8));
    EXPECT_EQ(Shape(t), "0 .1 .8 ..2 ...3 ....4 ");
}

TEST(AtsTree, EraseTakesTheSubtree) {
    AtsTree t;
    t.Place(1, 0);
    t.Place(2, 1);
    t.Place(3, 2);
    t.Place(4, 1);
    EXPECT_TRUE(t.Erase(2));
    EXPECT_FALSE(t.Contains(3));
    EXPECT_EQ(Shape(t), "0 .1 ..4 ");
    EXPECT_FALSE(t.Erase(2));
    EXPECT_FALSE(t.Erase(0));
    // A child placed again returns below a new node for its parent.
    t.Place(3, 2);
    EXPECT_EQ(Shape(t), "0 .1 ..4 .2 ..3 ");
}

TEST(AtsHwTypes, RadioTableAndNumIfBound) {
    EXPECT_EQ(Quor::AtsHwToNumIfs(ATS_RN02), 1);
    EXPECT_EQ(Quor::AtsHwToNumIfs(SK02_AP1), 2);
    EXPECT_EQ(Quor::AtsHwToNumIfs(ATS_RN01), 0);
    EXPECT_EQ(Quor::AtsHwToNumIfs(3), 0);
    EXPECT_EQ(Quor::AtsHwToRfType(SK01x, 2), static_cast<uint32_t>(ATS_RF_10));
    EXPECT_EQ(Quor::AtsHwToRfType(RN_32, 1), static_cast<uint32_t>(ATS_RF_9));
    EXPECT_EQ(Quor::AtsHwToRfType(RN_21, 2), 0u);
    EXPECT_EQ(Quor::AtsHwToRfType(RN_21, 0), 0u);
    struct {
        const char* text;
        uint16_t n;
    } cases[] = {{nullptr, 0}, {"0", 0}, {"2", 2}, {"4", 4}, {"5", 4}, {"65535", 4}, {"-3", 0}};
    for (auto& c : cases)
        EXPECT_EQ(Quor::BoundedNumIf(c.text), c.n) << (c.text ? c.text : "null");
    EXPECT_STREQ(Quor::AtsLabelForAphw("ATS5"), "ATS5");
    EXPECT_EQ(Quor::AtsLabelForAphw("ATS7"), nullptr);
}

TEST(AtsVersion, WholeTextsAreCompared) {
    kvm_t* list = kvm_alloc();
    EXPECT_FALSE(Quor::WncAtsMgr::CheckForSoftwareVersionMismatch(list, "4.1"));
    std::string longer(40, '7');
    kvm_add(list, "SWVERSION", longer.c_str());
    // Equal beyond 32 bytes is equal; a difference after byte 32 is still a difference.
    EXPECT_FALSE(Quor::WncAtsMgr::CheckForSoftwareVersionMismatch(list, longer.c_str()));
    EXPECT_TRUE(Quor::WncAtsMgr::CheckForSoftwareVersionMismatch(list, (longer + "8").c_str()));
    EXPECT_TRUE(Quor::WncAtsMgr::CheckForSoftwareVersionMismatch(list, ""));
    kvm_free(list);
}
