// The node-id counters: ids handed out and reserved per class, on a real database file.
#include <gtest/gtest.h>

#include <vector>

#include "../db/nos_fixture.h"
#include "agent_common.h"
#include "modules/system/WncCmWncVars.h"

using namespace Quor;

namespace {

struct Step {
    bool reserve;  // ReserveNodeId, else RequestNewId
    int classType;
    unsigned short id;
    int64_t expected;  // the id handed out, or ReserveNodeId's result
};

struct Case {
    const char* name;
    bool row;              // the counter row exists
    uint16_t lastAts;      // its AP counter (the others start at 1)
    std::vector<int> aps;  // ids of existing APs
    std::vector<Step> steps;
    int lastAtsAfter;  // the stored counters afterwards (-1: not checked)
    int lastAscAfter;
};

constexpr int kAts = NMS_CLASS_TYPE_ATS_ENTRY;
constexpr int kAsc = NMS_CLASS_TYPE_ASC_ENTRY;
constexpr int64_t kInvalid = QRET_INVALID_PARAM;
constexpr int64_t kNotInit = QRET_NOT_INIT;

class NodeIds : public NosTest {
  protected:
    void AddAps(const std::vector<int>& ids) {
        for (int id : ids) {
            _mib_ats_entry_t rec{};
            rec.m_NodeId = static_cast<uint16_t>(id);
            NosAtsAction add;
            ASSERT_TRUE(add.Insert(&rec));
        }
        EXPECT_TRUE(Nos::instance().Commit());
    }
    void SetAtsCounter(uint16_t value) {
        NosAction<NosQuorVars> a;
        ASSERT_EQ(a.FetchAllForUpdate(), 1);
        a.GetFirst()->m_LastAtsId = static_cast<int16_t>(value);
        a.UpdateCurrentRow();
        EXPECT_TRUE(Nos::instance().Commit());
    }
    int64_t Run(const Step& s) {
        WncCmWncVars* vars = WncCmWncVars::Instance();
        NmsClassType_t c = static_cast<NmsClassType_t>(s.classType);
        return s.reserve ? vars->ReserveNodeId(c, s.id) : vars->RequestNewId(c);
    }
};

TEST_F(NodeIds, CountersHandOutReserveAndRefuse) {
    const Case cases[] = {
        {"first AP and controller ids on a fresh row",
         true,
         1,
         {},
         {{false, kAts, 0, 1}, {false, kAsc, 0, 1}, {false, kAsc, 0, 2}},
         1,
         3},
        {"existing APs are skipped", true, 1, {1, 2, 3}, {{false, kAts, 0, 4}}, 4, 1},
        {"after 9999 the lowest free id", true, 9999, {1, 2, 5}, {{false, kAts, 0, 3}}, 3, 1},
        {"a reserved AP id moves the counter past it",
         true,
         3,
         {},
         {{true, kAts, 7, 0}, {false, kAts, 0, 9}},
         9,
         1},
        {"a reserved id below the AP counter leaves it", true, 8, {}, {{true, kAts, 5, 0}}, 8, 1},
        {"a controller id below the counter is refused",
         true,
         1,
         {},
         {{false, kAsc, 0, 1}, {true, kAsc, 1, kInvalid}, {true, kAsc, 5, 0}, {false, kAsc, 0, 6}},
         1,
         7},
        {"VPN counters hand out their value and reserve past ids",
         true,
         1,
         {},
         {{false, NMS_CLASS_TYPE_IKE_POLICY, 0, 1},
          {false, NMS_CLASS_TYPE_IKE_POLICY, 0, 2},
          {true, NMS_CLASS_TYPE_IPSEC_PROFILE, 10, 0},
          {true, NMS_CLASS_TYPE_IPSEC_PROFILE, 4, 0},
          {false, NMS_CLASS_TYPE_IPSEC_PROFILE, 0, 11},
          {false, NMS_CLASS_TYPE_CONNECTION_TEMPLATE, 0, 1},
          {true, NMS_CLASS_TYPE_VPN_CLIENT_WEBURL, 1, 0},
          {false, NMS_CLASS_TYPE_VPN_CLIENT_WEBURL, 0, 2}},
         1,
         1},
        {"another class gets no id and is refused",
         true,
         1,
         {},
         {{false, NMS_CLASS_TYPE_WNC_VARS, 0, 0}, {true, NMS_CLASS_TYPE_WNC_VARS, 1, kNotInit}},
         1,
         1},
        {"without the row nothing is handed out",
         false,
         0,
         {},
         {{false, kAts, 0, 0}, {false, kAsc, 0, 0}, {true, kAts, 1, kNotInit}},
         -1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Nos::instance().Close();
        std::filesystem::remove(DbFile());
        ASSERT_TRUE(Nos::instance().Init());
        if (c.row) {
            ASSERT_EQ(WncCmWncVars::CreateNodeIdCounters(), 0);
            SetAtsCounter(c.lastAts);
        }
        AddAps(c.aps);
        for (const Step& s : c.steps)
            EXPECT_EQ(Run(s), s.expected) << "class " << s.classType << " id " << s.id;
        NosAction<NosQuorVars> a;
        int rows = a.FetchAll();
        if (c.lastAtsAfter < 0) {
            EXPECT_EQ(rows, 0);
        } else {
            ASSERT_EQ(rows, 1);
            EXPECT_EQ(static_cast<uint16_t>(a.GetFirst()->m_LastAtsId), c.lastAtsAfter);
            EXPECT_EQ(static_cast<uint16_t>(a.GetFirst()->m_LastAscId), c.lastAscAfter);
        }
        EXPECT_TRUE(Nos::instance().Commit());
    }
}

TEST_F(NodeIds, CountersSurviveAStartAndAFullRangeGivesNoId) {
    ASSERT_EQ(WncCmWncVars::CreateNodeIdCounters(), 0);
    EXPECT_EQ(Sqlite(DbFile(), "select * from NosQuorVars"), "1|1|1|1|1|1\n");
    SetAtsCounter(42);
    ASSERT_EQ(WncCmWncVars::CreateNodeIdCounters(), 0);  // a later start keeps the row
    EXPECT_EQ(Sqlite(DbFile(), "select m_LastAtsId from NosQuorVars"), "42\n");
    std::vector<int> all;
    for (int id = 1; id <= 9999; ++id)
        all.push_back(id);
    AddAps(all);
    EXPECT_EQ(WncCmWncVars::Instance()->RequestNewId(NMS_CLASS_TYPE_ATS_ENTRY), 0);
    EXPECT_EQ(Sqlite(DbFile(), "select m_LastAtsId from NosQuorVars"), "42\n");
}

}  // namespace
