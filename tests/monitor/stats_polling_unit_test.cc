// The collector's round of the APs as planned from the AP and radio tables (which APs and
// radios get which statistics requests, and where the round pauses), the one walk of the
// radio table it is planned from, and the radio status look-up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "agent_common.h"
#include "monitor/WncStatMgr.h"
#include "monitor/stat_ap_polling.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

constexpr NmsOperationalState_t kOn = OPERATIONAL_STATE_ENABLED;
constexpr NmsOperationalState_t kOff = OPERATIONAL_STATE_DISABLED;
constexpr auto kUp = ADMIN_STATE_UP;
constexpr auto kDown = ADMIN_STATE_DOWN;

// A request as "node:class:instance[:all]", a pause as "|".
std::vector<std::string> Words(const std::vector<ApStatRequest>& plan) {
    std::vector<std::string> out;
    for (const ApStatRequest& r : plan) {
        out.push_back(std::to_string(r.nodeId) + ":" + std::to_string(r.classType) + ":" +
                      std::to_string(r.instance) +
                      (r.operation == NMS_OPERATION_TYPE_GET_ALL_REQUEST ? ":all" : ""));
        if (r.tickAfter)
            out.push_back("|");
    }
    return out;
}

struct RadioRow {
    uint16_t node, index;
    NmsIfAdministrativeState_t admin;
    NmsAtsRfType_t card;
};

TEST(StatsApRound, EachOnlineApAndEachRadioNotDownGetTheirRequests) {
    const struct {
        const char* what;
        std::vector<PolledAp> aps;
        std::vector<RadioRow> radios;
        std::vector<std::string> want;
    } kCases[] = {
        {"an RN31 with two RF6 radios: per radio 31, 108 and 123",
         {{3, 7, kOn, RN_31}},
         {{3, 1, kUp, ATS_RF_6}, {3, 2, kUp, ATS_RF_6}},
         {"3:29:100", "3:61:3:all", "3:31:1", "3:108:1:all", "3:123:1:all", "3:31:2", "3:108:2:all",
          "3:123:2:all", "|"}},
        {"a radio administratively DOWN gets nothing, the AP the rest",
         {{1, 5, kOn, RN_32}},
         {{1, 1, kDown, ATS_RF_6}, {1, 2, kUp, ATS_RF_2}},
         {"1:29:100", "1:61:1:all", "1:31:2", "1:123:2:all", "|"}},
        {"an AP without transport id or not ENABLED gets nothing",
         {{1, 0, kOn, RN_20}, {2, 9, kOff, RN_20}, {4, 4, kOn, RN_23}},
         {{1, 1, kUp, ATS_RF_6}, {2, 1, kUp, ATS_RF_6}, {4, 1, kUp, ATS_RF_6}},
         {"4:29:100", "4:61:4:all", "4:31:1", "4:108:1:all", "|"}},
        {"radios are indexes 1..count: a missing index asks as an UP radio of no card",
         {{6, 2, kOn, RN_20}},
         {{6, 2, kUp, ATS_RF_6}},
         {"6:29:100", "6:61:6:all", "6:31:1", "|"}},
        {"an AP without radio rows gets its interface and station requests",
         {{8, 3, kOn, RN_31}},
         {},
         {"8:29:100", "8:61:8:all", "|"}},
    };
    for (const auto& c : kCases) {
        WncIf802Mgr::RadioStates radios;
        for (const RadioRow& r : c.radios)
            radios[{r.node, r.index}] = {r.admin, r.card};
        uint32_t remaining = 3;
        EXPECT_EQ(Words(PlanApStatRequests(c.aps, radios, remaining)), c.want) << c.what;
        EXPECT_EQ(remaining, 2u) << c.what;
    }
}

// Ten online APs and an offline one with 3 ticks left: groups of 4, 4 and 2 with a pause
// after each full group, and 1 tick left for the cycle's final sleep.
TEST(StatsApRound, TheApsAreSpreadOverTheTicksLeft) {
    std::vector<PolledAp> aps;
    for (uint16_t ap = 1; ap <= 11; ++ap)
        aps.push_back({ap, ap, ap == 6 ? kOff : kOn, RN_20});
    WncIf802Mgr::RadioStates none;
    const struct {
        uint32_t remaining, left;
        std::vector<size_t> groups;
    } kCases[] = {{3, 1, {4, 4, 2}},
                  {5, 0, {2, 2, 2, 2, 2}},
                  {58, 48, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
                  {1, 0, {10}},
                  {0, 0, {}}};
    for (const auto& c : kCases) {
        uint32_t remaining = c.remaining;
        std::vector<ApStatRequest> plan = PlanApStatRequests(aps, none, remaining);
        std::vector<size_t> groups;
        size_t inGroup = 0;
        for (const ApStatRequest& r : plan) {
            inGroup += r.classType == NMS_CLASS_TYPE_IF_STATS;
            EXPECT_NE(r.nodeId, 6) << "the offline AP is polled";
            if (r.tickAfter || &r == &plan.back()) {
                groups.push_back(inGroup);
                inGroup = 0;
            }
        }
        EXPECT_EQ(groups, c.groups) << c.remaining << " ticks";
        EXPECT_EQ(remaining, c.left) << c.remaining << " ticks";
    }
}

}  // namespace

namespace {

// A database of two APs' radio rows in a fresh directory.
class StatsRadioRows : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/stats-radios-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ASSERT_TRUE(Nos::instance().Init());
        const struct {
            uint16_t node, index;
            NmsIfAdministrativeState_t admin;
            NmsOperationalState_t oper;
            NmsAtsRfType_t card;
        } kRows[] = {{4, 1, ADMIN_STATE_UP, OPERATIONAL_STATE_ENABLED, ATS_RF_6},
                     {4, 2, ADMIN_STATE_DOWN, OPERATIONAL_STATE_DISABLED, ATS_RF_2},
                     {9, 1, ADMIN_STATE_UP, OPERATIONAL_STATE_DISABLED, ATS_RF_7}};
        NosIf80211Action act;
        for (const auto& r : kRows) {
            _mib_if_802_11_entry_t e{};
            e.m_FieldMask = ~0ULL;
            e.m_IfNodeId = r.node;
            e.m_IfIndex = r.index;
            e.m_IfAdminStatus = r.admin;
            e.m_IfOperStatus = r.oper;
            e.m_IfType = r.card;
            ASSERT_TRUE(act.Insert(&e));
        }
        EXPECT_TRUE(Nos::instance().Commit());
    }
    void TearDown() override {
        Nos::instance().Close();
        ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    std::string dir_;
};

TEST_F(StatsRadioRows, OneWalkGivesEveryRadiosStateAndCard) {
    WncIf802Mgr::RadioStates states;
    WncIf802Mgr::Instance()->GetRadioStates(states);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states.at({4, 1}).adminStatus, ADMIN_STATE_UP);
    EXPECT_EQ(states.at({4, 1}).rfType, ATS_RF_6);
    EXPECT_EQ(states.at({4, 2}).adminStatus, ADMIN_STATE_DOWN);
    EXPECT_EQ(states.at({4, 2}).rfType, ATS_RF_2);
    EXPECT_EQ(states.at({9, 1}).rfType, ATS_RF_7);
}

TEST_F(StatsRadioRows, TheRadioStatusIsReadFromItsRow) {
    WncStatMgr mgr;
    const struct {
        uint16_t node, index;
        int32_t rc;
        NmsIfAdministrativeState_t admin;
        NmsOperationalState_t oper;
    } kCases[] = {{4, 1, 0, ADMIN_STATE_UP, OPERATIONAL_STATE_ENABLED},
                  {4, 2, 0, ADMIN_STATE_DOWN, OPERATIONAL_STATE_DISABLED},
                  {9, 2, QRET_NO_ENTRY, ADMIN_STATE_TESTING, OPERATIONAL_STATE_UNKNOWN}};
    for (const auto& c : kCases) {
        _mib_if_802_11_entry_t e{};
        e.m_IfNodeId = c.node;
        e.m_IfIndex = c.index;
        // A radio without row leaves the record as it was.
        e.m_IfAdminStatus = ADMIN_STATE_TESTING;
        e.m_IfOperStatus = OPERATIONAL_STATE_UNKNOWN;
        EXPECT_EQ(mgr.GetIf80211Status(e), c.rc) << c.node << "/" << c.index;
        EXPECT_EQ(e.m_IfAdminStatus, c.admin) << c.node << "/" << c.index;
        EXPECT_EQ(e.m_IfOperStatus, c.oper) << c.node << "/" << c.index;
    }
}

}  // namespace
