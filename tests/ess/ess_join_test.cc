// Joining new AP radios to the ESS profiles that join on discovery, and an AP leaving every
// ESS, over a real database file in a temporary directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "ess_rows.h"
#include "modules/wlan/WncCmRogueApAclEntry.h"
#include "nodes/ap_manager.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

class EssJoin : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/essjoinXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        {
            EssTest::Db db(dir_);
            db.Profile("sp1", "k");
            db.Ess(1, "corp", "CorpNet", "sp1", true);
            db.Ess(2, "lab", "LabNet", "sp1", false);
            db.AddRadio({1, 1, 6, ATS_CONFIG_BG_MODE});
            db.AddRadio({1, 2, 11, ATS_CONFIG_BG_MODE});
            // The AP's row: services are built only for an AP of a known type.
            db.Ap(1, "SER-1", AP_ROLE_GATEWAY, ATS_RN10);
        }
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ASSERT_TRUE(Nos::instance().Init());
    }
    void TearDown() override {
        Nos::instance().Close();
        std::string rm = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(rm.c_str()), 0);
    }
    // (ESS number, radio, channel, BSSID's integer form) of AP 1's bindings.
    std::vector<std::tuple<int, int, int, int64_t>> Bindings() {
        std::vector<std::tuple<int, int, int, int64_t>> out;
        NosEssAtsAction a;
        a.FetchAll();
        for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext())
            out.emplace_back(r->m_EssidNum, r->m_IfIndex, r->m_Channel, r->m_BssId);
        EXPECT_TRUE(Nos::instance().Commit());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dir_;
    WncAtsMgr* mgr = WncAtsMgr::Instance();
};

}  // namespace

TEST_F(EssJoin, NewRadiosJoinTheEssThatJoinsOnDiscoveryAndLeaveItAgain) {
    mgr->JoinAllEssIds(1, 6, 1, ATS_CONFIG_BG_MODE, false);
    mgr->JoinAllEssIds(1, 11, 2, ATS_CONFIG_BG_MODE, false);
    auto b = Bindings();
    ASSERT_EQ(b.size(), 2u);  // lab does not join on discovery
    EXPECT_EQ(std::get<0>(b[0]), 1);
    EXPECT_EQ(std::get<2>(b[0]), 6);
    EXPECT_EQ(std::get<2>(b[1]), 11);
    EXPECT_NE(std::get<3>(b[0]), std::get<3>(b[1]));
    EXPECT_TRUE(mgr->EssAtsExists(1, 1, 2));
    EXPECT_FALSE(mgr->EssAtsExists(2, 1, 2));

    // The same radio, mode and channel again: unchanged.  Another channel: moved there.
    mgr->JoinAllEssIds(1, 6, 1, ATS_CONFIG_BG_MODE, false);
    EXPECT_EQ(Bindings(), b);
    mgr->JoinAllEssIds(1, 1, 1, ATS_CONFIG_BG_MODE, false);
    EXPECT_EQ(std::get<2>(Bindings()[0]), 1);
    // An AP swap joins every ESS, whether it joins on discovery or not.
    mgr->JoinAllEssIds(1, 6, 1, ATS_CONFIG_BG_MODE, true);
    EXPECT_EQ(Bindings().size(), 3u);

    // The services of the AP's bindings that are up.
    WncAtsMgr::ServiceList list;
    EXPECT_EQ(mgr->MakeServices(1, 9, list), 0);
    EXPECT_EQ(list.size(), 3u);
    for (auto* s : list) {
        EXPECT_EQ(s->m_CommNodeId, 9);
        ASSERT_NE(s->m_SsId, nullptr);
    }
    WncAtsMgr::CleanupServices(list);
    EXPECT_EQ(mgr->MakeServices(2, 0, list), static_cast<int>(0xFFF50012));

    // Leaving every ESS on every radio; an allowed entry of a BSSID no binding uses goes.
    NmsMacAddress_t foreign = EssTest::Mac("00:aa:bb:00:00:09");
    {
        NosEssAtsAction a;
        a.SetSearchKeyByEssAtsIf(1, 1, 2);
        ASSERT_GT(a.FetchAtsNodeIfForUpdate(), 0);
        a.GetFirst()->SetBssId(foreign.data);
        a.UpdateCurrentRow();
        EXPECT_TRUE(Nos::instance().Commit());
    }
    // Without a mailbox the rogue-AP manager is not told, but the entry is stored.
    WncCmRogueApAclEntry::Instance()->Add(foreign.data);
    ASSERT_TRUE(WncCmRogueApAclEntry::Instance()->IfExists(foreign.data));
    // A BSSID a binding still uses stays.
    EXPECT_EQ(WncCmRogueApAclEntry::Instance()->Delete(foreign.data),
              NMS_OPERATION_STATUS_PARM_IN_USE);
    EXPECT_TRUE(WncCmRogueApAclEntry::Instance()->IfExists(foreign.data));
    EXPECT_EQ(mgr->LeaveEss(1), 0);
    EXPECT_TRUE(Bindings().empty());
    EXPECT_FALSE(WncCmRogueApAclEntry::Instance()->IfExists(foreign.data));
    EXPECT_EQ(mgr->LeaveEss(1), static_cast<int>(0xFFF50008));
}

TEST(EssSelectedAps, TokenizeKeepsTheNumbersOfThePieces) {
    WncAtsMgr* mgr = WncAtsMgr::Instance();
    mgr->tokenize("3, 17,,200", ", ");
    EXPECT_EQ(mgr->SelectedAps(), (std::vector<int32_t>{3, 17, 200}));
    mgr->tokenize("", ",");
    EXPECT_TRUE(mgr->SelectedAps().empty());
}
