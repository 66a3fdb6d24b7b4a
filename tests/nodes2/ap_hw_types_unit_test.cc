// Hardware types from discovery key-value lists, the upgrade test and the upgrade script.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "modules/system/WncCmUpgradeReq.h"
#include "nodes/ap_hw_types.h"
#include "nodes/ap_manager.h"
#include "util/inet_utils.h"

using namespace Quor;

namespace {

struct Kv {
    explicit Kv(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        list = kvm_alloc();
        for (auto& [k, v] : pairs)
            kvm_add(list, k, v);
    }
    ~Kv() { kvm_free(list); }
    kvm_t* list;
};

}  // namespace

TEST(ApHwTypes, DiscoveryListsChooseTheType) {
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> kv;
        uint32_t type;
    };
    const Case cases[] = {
        {{{"APMODEL", "RN31"}, {"APHW", "ATS1"}, {"NUMIF", "0"}}, RN_31},
        {{{"APMODEL", "RN30"}}, RN_20},
        {{{"APHW", "RN20"}}, RN_20},
        {{{"APHW", "RN20"}, {"NUMIF", "3"}}, RN_20},
        {{{"APHW", "RN20"}, {"NUMIF", "1"}}, RN_23},
        {{{"APHW", "RN20"}, {"NUMIF", "2"}, {"IF1TYPE", "RF5"}, {"IF2TYPE", "RF7"}}, RN_24},
        {{{"APHW", "RN20"}, {"NUMIF", "2"}, {"IF1TYPE", "RF7"}, {"IF2TYPE", "RF6"}}, RN_20},
        {{{"APHW", "RN20"}, {"NUMIF", "2"}, {"IF1TYPE", "RF8"}, {"IF2TYPE", "RF8"}}, RN_25},
        {{{"APHW", "ATS2"}, {"NUMIF", "3"}}, ATS_UNKNOWN_MODEL},
        {{{"APHW", "ATS2"}, {"NUMIF", "2"}}, ATS_RN10},
        {{{"APHW", "ATS1"}}, ATS_UNKNOWN_MODEL},
        {{{"APHW", "ATS5"}, {"NUMIF", "1"}}, ATS_RN06},
        {{{"APHW", "XYZ"}, {"NUMIF", "1"}}, ATS_UNKNOWN_MODEL},
        {{{"NUMIF", "1"}}, ATS_UNKNOWN_MODEL},
    };
    int i = 0;
    for (const Case& c : cases) {
        Kv kv(c.kv);
        EXPECT_EQ(WncAtsMgr::FindApHwType(kv.list), c.type) << "case " << i;
        ++i;
    }
    Kv rf({{"IF1TYPE", "RF10"}, {"IF2TYPE", "RF11"}});
    EXPECT_EQ(WncAtsMgr::FindApRfType(rf.list, 1), ATS_RF_10);
    EXPECT_EQ(WncAtsMgr::FindApRfType(rf.list, 2), ATS_RF_UNKNOWN_MODEL);
    EXPECT_EQ(WncAtsMgr::FindApRfType(rf.list, 3), ATS_RF_UNKNOWN_MODEL);
    EXPECT_EQ(AtsHwToNumIfs(RN_31), 1);
    EXPECT_EQ(AtsHwToRfType(RN_31, 2), 0u);
    EXPECT_EQ(AtsHwToRfType(SK01x, 2), static_cast<uint32_t>(ATS_RF_10));
    EXPECT_EQ(AtsHwToNumIfs(ATS_RN01), 0);
}

TEST(ApHwTypes, UpgradeIsNeededForOtherSoftwareAndOldTypesFpgas) {
    _mib_ats_entry_t r{};
    r.m_ApHwType = RN_25;
    r.m_RuntimeVersion = "4.1-61";
    r.m_Fpga1VersionString = "other";
    EXPECT_FALSE(WncAtsMgr::IsUpgradeNeeded("4.1-61", r));  // FPGAs not looked at
    // Whole texts: a version that only shares a long prefix differs.
    std::string longVersion(40, '7');
    r.m_RuntimeVersion = longVersion.c_str();
    EXPECT_TRUE(WncAtsMgr::IsUpgradeNeeded((longVersion + "x").c_str(), r));
    EXPECT_FALSE(WncAtsMgr::IsUpgradeNeeded(longVersion.c_str(), r));
    r.m_RuntimeVersion = nullptr;  // counts as UNKNOWN
    EXPECT_TRUE(WncAtsMgr::IsUpgradeNeeded("4.1-61", r));
    // ATS_RN09: both FPGA versions over their first 8 characters.
    r.m_ApHwType = ATS_RN09;
    r.m_RuntimeVersion = "4.1-61-abcdef";
    r.m_Fpga1VersionString = "4.1-61-aXXX";
    r.m_Fpga2VersionString = "4.1-61-aYYY";
    EXPECT_FALSE(WncAtsMgr::IsUpgradeNeeded("4.1-61-abcdef", r));
    r.m_Fpga2VersionString = "4.1-62-a";
    EXPECT_TRUE(WncAtsMgr::IsUpgradeNeeded("4.1-61-abcdef", r));
    // List form: a missing FPGA pair needs the upgrade.
    Kv same({{"SWVERSION", "4.1-61"}, {"FPGA1_VERSTRING", "4.1-61"}});
    r.m_ApHwType = ATS_RN02;
    EXPECT_FALSE(WncAtsMgr::IsUpgradeNeeded("4.1-61", r, same.list));
    r.m_ApHwType = ATS_RN10;
    EXPECT_TRUE(WncAtsMgr::IsUpgradeNeeded("4.1-61", r, same.list));
    Kv none({{"APHW", "ATS4"}});
    r.m_ApHwType = ATS_RN03;
    EXPECT_TRUE(WncAtsMgr::IsUpgradeNeeded("4.1-61", r, none.list));
    const uint8_t brand[] = {0x02, 0x4B, 0x9D, 0, 0, 1}, other[] = {0x02, 0x4B, 0x9E};
    EXPECT_TRUE(WncAtsMgr::IsOUIValid(brand));
    EXPECT_FALSE(WncAtsMgr::IsOUIValid(other));
}

TEST(ApHwTypes, UpgradeScriptFollowsTheLabel) {
    EXPECT_EQ(WncCmUpgradeReq::UpgradeScript("4.1-61", "ATS1"),
              "file source /opt/quor/images/quor-4.1-61/ppc/ats/atssetup.cli \n");
    EXPECT_EQ(WncCmUpgradeReq::UpgradeScript("4.1-61", "ATS2"),
              "file source /opt/quor/images/quor-4.1-61/ppc/ats/atssetup_ATS2.cli \n");
    EXPECT_EQ(WncCmUpgradeReq::UpgradeScript("5.0", "RN30"),
              "file source /opt/quor/images/quor-5.0/mips/rn30/atssetup.cli \n");
    EXPECT_EQ(WncCmUpgradeReq::UpgradeScript("5.0", nullptr),
              "file source /opt/quor/images/quor-5.0/ppc/ats/atssetup.cli \n");
}
