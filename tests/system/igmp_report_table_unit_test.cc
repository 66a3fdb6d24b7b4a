// The IGMP report tables without an agent: the key order, replacement, the cap on new
// keys and the seconds left of a subscription.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "modules/system/WncCmIgmpSnoopReports.h"

using namespace Quor;

namespace {

using Subs = WncCmIgmpSnoopReports::SubscriptionTable;

_mib_igmp_snoop_subscription_table_t Sub(uint16_t ess, uint32_t group, uint8_t client) {
    _mib_igmp_snoop_subscription_table_t r;
    memset(&r, 0, sizeof r);
    r.m_EssId = ess;
    r.m_MulticastGroup = group;
    r.m_ClientMac.data[5] = client;
    return r;
}

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

}  // namespace

TEST(IgmpReportTable, KeysOrderByTheirBytesLowFirst) {
    Subs t;
    // ESS 256 has low byte 0: before ESS 1; then groups by last octet, then client MAC.
    std::vector<_mib_igmp_snoop_subscription_table_t> in = {
        Sub(1, Ip(224, 0, 0, 10), 1),  Sub(1, Ip(224, 0, 0, 9), 2), Sub(1, Ip(224, 0, 0, 9), 1),
        Sub(256, Ip(239, 0, 0, 1), 1), Sub(1, Ip(224, 0, 0, 2), 1), Sub(1, Ip(225, 0, 0, 1), 1)};
    for (const auto& r : in)
        ASSERT_EQ(t.Store(r, nullptr), Subs::Stored::kStored);
    std::vector<std::pair<uint16_t, uint32_t>> order;
    for (auto& [k, e] : t.Entries())
        order.push_back({uint16_t{e.rec.m_EssId}, uint32_t{e.rec.m_MulticastGroup}});
    std::vector<std::pair<uint16_t, uint32_t>> want = {
        {256, Ip(239, 0, 0, 1)}, {1, Ip(225, 0, 0, 1)}, {1, Ip(224, 0, 0, 2)},
        {1, Ip(224, 0, 0, 9)},   {1, Ip(224, 0, 0, 9)}, {1, Ip(224, 0, 0, 10)}};
    EXPECT_EQ(order, want);
    // Client 1 before client 2 under the same group.
    auto it = t.Entries().begin();
    std::advance(it, 3);
    EXPECT_EQ(int{it->second.rec.m_ClientMac.data[5]}, 1);
}

TEST(IgmpReportTable, ReplacementKeepsOwnTextsAndTheCapRefusesOnlyNewKeys) {
    Subs t;
    auto r = Sub(1, Ip(224, 0, 0, 1), 1);
    std::string source = "10.0.0.1";
    r.m_SourceList = source.c_str();
    ASSERT_EQ(t.Store(r, "office"), Subs::Stored::kStored);
    source = "xxxxxxxx";  // the kept copy is the table's own
    auto& kept = t.Entries().begin()->second.rec;
    EXPECT_STREQ(kept.m_SourceList, "10.0.0.1");
    EXPECT_STREQ(kept.m_EssName, "office");
    r.m_SourceList = "";
    r.m_FilterMode = INCLUDE;
    ASSERT_EQ(t.Store(r, nullptr), Subs::Stored::kStored);
    ASSERT_EQ(t.Size(), 1u);
    EXPECT_EQ(kept.m_SourceList, nullptr);
    EXPECT_EQ(kept.m_EssName, nullptr);
    EXPECT_EQ(NmsFilterModeType_t{kept.m_FilterMode}, INCLUDE);

    for (uint32_t i = 1; t.Size() < Subs::kMaxEntries; ++i)
        ASSERT_EQ(t.Store(Sub(2, i, 1), nullptr), Subs::Stored::kStored);
    EXPECT_EQ(t.Store(Sub(3, 1, 1), nullptr), Subs::Stored::kRefused);
    EXPECT_EQ(t.Store(Sub(3, 2, 1), nullptr), Subs::Stored::kRefusedAgain);
    EXPECT_EQ(t.Store(r, "again"), Subs::Stored::kStored);  // a kept key is still replaced
    EXPECT_EQ(t.Size(), Subs::kMaxEntries);
    ASSERT_TRUE(t.Remove(Sub(2, 1, 1)));
    EXPECT_FALSE(t.Remove(Sub(2, 1, 1)));
    EXPECT_EQ(t.Store(Sub(3, 1, 1), nullptr), Subs::Stored::kStored);
    EXPECT_EQ(t.Store(Sub(3, 2, 1), nullptr), Subs::Stored::kRefused);  // a new burst
}

TEST(IgmpReportTable, SecondsLeftOfASubscription) {
    struct Case {
        uint32_t expires;  // after now
        int64_t offset;
        uint32_t left;
    };
    const time_t now = 1700000000;
    for (const Case& c : {Case{120, 30, 90}, Case{120, 120, 0}, Case{120, 200, 0},
                          Case{300, 0, 300}, Case{301, 0, 0}, Case{1, 0, 1}}) {
        auto r = Sub(1, 1, 1);
        r.m_ExpirationTime = static_cast<uint32_t>(now + c.expires);
        IgmpSubscriptionTraits::Answering(r, now + c.offset);
        EXPECT_EQ(uint32_t{r.m_AgeTime}, c.left) << c.expires << " " << c.offset;
    }
}
