// The ESS profile module in process over a real database file: the ESS part of service
// records, the service masks, the rate-set checks, the overflow order and the look-ups.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ess_rows.h"
#include "modules/wlan/WncCmEss.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;

namespace {

constexpr uint64_t Bit(int n) {
    return uint64_t{1} << n;
}

class EssUnit : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/essunitXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        {
            EssTest::Db db(dir_);
            db.Profile("sp1", "k");
            db.Ess(1, "corp", "CorpNet", "sp1");
            db.Ess(2, "lab", "LabNet", "sp1");
        }
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ASSERT_TRUE(Nos::instance().Init());
        // corp shares channel and BSSID and carries distinct AN sets.
        NosEssAction a;
        ASSERT_GT(a.FetchByKeyForUpdate("m_EssId", "corp"), 0);
        _mib_ess_t e{};
        e.m_APsShareChannelAndBssId = NMS_ON;
        e.m_ANSupportedTxRates = 0x3FF0;
        e.m_ANBaseTxRates = 0x10;
        e.m_ANSupportedHTTxRates = 0xFF;
        e.m_ANBaseHTTxRates = 0x1;
        e.m_FieldMask = M_ESS_APsShareChannelAndBssId | M_ESS_ANSupportedTxRates |
                        M_ESS_ANBaseTxRates | M_ESS_ANSupportedHTTxRates | M_ESS_ANBaseHTTxRates;
        a.GetFirst()->SetSomeFieldsUsing(e);
        a.UpdateCurrentRow();
        EXPECT_TRUE(Nos::instance().Commit());
    }
    void TearDown() override {
        Nos::instance().Close();
        std::string rm = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(rm.c_str()), 0);
    }
    // An AP row of that hardware type with one radio of that card type.
    void Ap(uint16_t node, NmsAtsHwType_t hw, NmsAtsRfType_t card, bool bzone) {
        _mib_ats_entry_t r{};
        r.m_NodeId = node;
        r.m_SerialNumber = "S";
        r.m_ApHwType = hw;
        r.m_FieldMask = ~0ULL;
        NosAtsAction a;
        ASSERT_TRUE(a.Insert(&r));
        _mib_if_802_11_entry_t i{};
        i.m_IfNodeId = node;
        i.m_IfIndex = 1;
        i.m_IfType = card;
        i.m_Rf6Rf7BzoneMode = bzone ? NMS_ON : NMS_OFF;
        i.m_FieldMask = ~0ULL;
        NosIf80211Action b;
        ASSERT_TRUE(b.Insert(&i));
        EXPECT_TRUE(Nos::instance().Commit());
    }
    std::string dir_;
    WncCmEss* ess = WncCmEss::Instance();
};

TEST_F(EssUnit, FillInServiceTable) {
    Ap(1, ATS_RN03, ATS_RF_UNKNOWN_MODEL, false);
    Ap(2, ATS_RN10, ATS_RF_UNKNOWN_MODEL, false);
    Ap(3, ATS_RN10, ATS_RF_6, false);
    Ap(4, ATS_RN10, ATS_RF_6, true);
    Ap(5, SK02_AP1, ATS_RF_UNKNOWN_MODEL, false);
    struct Case {
        uint16_t node;
        NmsAtsIfConfigModeType_t mode;
        NmsOnOff_t virtualBss;
        NmsBitmask_t supported, base, htSupported, htBase;
    } cases[] = {
        // An RN03 radio in A mode never carries a virtual BSS.
        {1, ATS_CONFIG_A_MODE, NMS_OFF, 0, 0, 0, 0},
        // Another type with an ordinary card takes the ESS's setting; AN mode carries the
        // AN and the AN HT sets.
        {2, ATS_CONFIG_AN_MODE, NMS_ON, 0x3FF0, 0x10, 0xFF, 0x1},
        {2, ATS_CONFIG_B_MODE, NMS_ON, 0xF, 0x3, 0, 0},
        // RF6 cards only with their Blanket Zone flag.
        {3, ATS_CONFIG_BG_MODE, NMS_OFF, 0xFFF, 0xF, 0, 0},
        {4, ATS_CONFIG_BG_MODE, NMS_ON, 0xFFF, 0xF, 0, 0},
        {5, ATS_CONFIG_BG_MODE, NMS_OFF, 0xFFF, 0xF, 0, 0},
    };
    for (const Case& c : cases) {
        _mib_service_t s{};
        ASSERT_EQ(ess->FillInService(1, c.mode, c.node, 1, s), 0) << c.node;
        EXPECT_EQ(s.m_VirtualBSS, c.virtualBss) << c.node << " mode " << c.mode;
        EXPECT_EQ(s.m_SupportedTxRates, c.supported) << c.node << " mode " << c.mode;
        EXPECT_EQ(s.m_BaseTxRates, c.base) << c.node << " mode " << c.mode;
        EXPECT_EQ(s.m_SupportedHTTxRates, c.htSupported) << c.node << " mode " << c.mode;
        EXPECT_EQ(s.m_BaseHTTxRates, c.htBase) << c.node << " mode " << c.mode;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.m_EssId.m_Buf)), "corp");
        EXPECT_EQ(s.m_EssId.m_Length, 4u);
        EXPECT_STREQ(s.m_SsId, "CorpNet");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.m_SecurityProfileName.m_Buf)), "sp1");
        EXPECT_NE(s.m_FieldMask & Bit(1), 0u);
        EXPECT_NE(s.m_FieldMask & Bit(33), 0u);
        // No overflow name: bit 50 stays clear.
        EXPECT_EQ(s.m_FieldMask & Bit(50), 0u);
        free(const_cast<char*>(s.m_SsId));
    }
    // An unknown AP or ESS number.
    _mib_service_t s{};
    EXPECT_EQ(ess->FillInService(1, ATS_CONFIG_BG_MODE, 9, 1, s), -131071);
    EXPECT_EQ(ess->FillInService(7, ATS_CONFIG_BG_MODE, 2, 1, s), -131071);
    EXPECT_EQ(s.m_SsId, nullptr);
}

TEST_F(EssUnit, ServiceMasks) {
    _mib_ess_t change{};
    change.m_FieldMask = M_ESS_EnableWMM;
    uint64_t mask = ~uint64_t{0};
    WncCmEss::MapEssToServiceFieldMask(change, mask);
    EXPECT_NE(mask & Bit(31), 0u);
    for (int b : {2, 4, 5, 8, 15, 16, 17, 18, 19, 33, 36, 37, 42, 43})
        EXPECT_EQ(mask & Bit(b), 0u) << b;
    for (int b : {0, 1, 3, 22, 23, 39, 50})
        EXPECT_NE(mask & Bit(b), 0u) << b;
    EXPECT_TRUE(WncCmEss::CheckEssToServiceFieldMask(change));
    change.m_FieldMask = M_ESS_ABaseTxRates;
    EXPECT_TRUE(WncCmEss::CheckEssToServiceFieldMask(change));
    change.m_FieldMask = M_ESS_Owner | M_ESS_EssId;
    EXPECT_FALSE(WncCmEss::CheckEssToServiceFieldMask(change));
    mask = ~uint64_t{0};
    WncCmEss::ResetServiceFieldMask(mask);
    for (int b : {2, 4, 5, 8, 15, 16, 17, 18, 19, 31, 36, 37, 41, 46, 47, 48, 49})
        EXPECT_EQ(mask & Bit(b), 0u) << b;
    for (int b : {33, 32, 39, 44, 45, 22, 50})
        EXPECT_NE(mask & Bit(b), 0u) << b;
}

// Records with all six non-HT pairs set to valid values.
_mib_ess_t WithRates() {
    _mib_ess_t e{};
    e.m_SupportedTxRates = 0xF;
    e.m_BaseTxRates = 0x3;
    e.m_ASupportedTxRates = e.m_GSupportedTxRates = e.m_ANSupportedTxRates = 0x3FF0;
    e.m_ABaseTxRates = e.m_GBaseTxRates = e.m_ANBaseTxRates = 0x10;
    e.m_BGSupportedTxRates = e.m_BGNSupportedTxRates = 0x3FFF;
    e.m_BGBaseTxRates = e.m_BGNBaseTxRates = 0x3;
    e.m_FieldMask = ~uint64_t{0};
    return e;
}

TEST(EssRates, ValidityCheck) {
    struct Case {
        size_t field;  // offset
        NmsBitmask_t value;
        const char* error;  // "" when it passes
    } cases[] = {
        {offsetof(_mib_ess_t, m_SupportedTxRates), 0x10, "Error: Invalid 802.11b supported rate."},
        {offsetof(_mib_ess_t, m_SupportedTxRates), 0x11, ""},
        {offsetof(_mib_ess_t, m_SupportedTxRates), 0, ""},
        {offsetof(_mib_ess_t, m_ASupportedTxRates), 0x1, "Error: Invalid 802.11a supported rate."},
        {offsetof(_mib_ess_t, m_ANSupportedHTTxRates), 0x10000,
         "Error: Invalid 802.11an-mcs supported rate."},
        {offsetof(_mib_ess_t, m_BGSupportedTxRates), 0x100,
         "Error: Invalid 802.11bg supported rate."},
        {offsetof(_mib_ess_t, m_BGNSupportedHTTxRates), 0x8000, ""},
    };
    for (const Case& c : cases) {
        _mib_ess_t e = WithRates();
        memcpy(reinterpret_cast<char*>(&e) + c.field, &c.value, sizeof c.value);
        std::string error;
        bool ok = WncCmEss::ValidateSupportedTxRate(e, error);
        EXPECT_EQ(ok, c.error[0] == '\0') << c.error << " " << c.value;
        EXPECT_EQ(error, c.error);
        // Unmarked sets are not looked at.
        e.m_FieldMask = 0;
        error.clear();
        EXPECT_TRUE(WncCmEss::ValidateSupportedTxRate(e, error));
    }
}

TEST(EssRates, SubsetAndNonEmptyCheck) {
    struct Case {
        size_t field;  // offset
        NmsBitmask_t value;
        const char* error;
    } cases[] = {
        // 6 Mbit/s is no 802.11b rate, and not among the band's supported rates.
        {offsetof(_mib_ess_t, m_BaseTxRates), 0x10,
         "Error: 802.11b base rates are not a subset of supported rates."},
        {offsetof(_mib_ess_t, m_BaseTxRates), 0x5, ""},
        {offsetof(_mib_ess_t, m_SupportedTxRates), 0x2,
         "Error: 802.11b base rates are not a subset of supported rates."},
        {offsetof(_mib_ess_t, m_ABaseTxRates), 0x30, ""},
        {offsetof(_mib_ess_t, m_ASupportedTxRates), 0x20,
         "Error: 802.11a base rates are not a subset of supported rates."},
        {offsetof(_mib_ess_t, m_BGBaseTxRates), 0x2003, ""},  // 54 Mbit/s: supported
        // A base rate past the mixed band's supported ones, CCK or not.
        {offsetof(_mib_ess_t, m_BGBaseTxRates), 0x4003,
         "Error: 802.11bg base rates are not a subset of supported rates."},
        {offsetof(_mib_ess_t, m_BGNBaseTxRates), 0x100, ""},  // 22 Mbit/s: no class
        {offsetof(_mib_ess_t, m_ANBaseHTTxRates), 0x1,
         "Error: 802.11an-mcs base rates are not a subset of supported rates."},
        {offsetof(_mib_ess_t, m_ASupportedTxRates), 0,
         "Error: 802.11a base rates are not a subset of supported rates."},
        {offsetof(_mib_ess_t, m_ABaseTxRates), 0,
         "Error: Cannot clear all speed setting for 802.11a."},
        {offsetof(_mib_ess_t, m_BGNBaseTxRates), 0,
         "Error: Cannot clear all speed setting for 802.11bgn."},
        {offsetof(_mib_ess_t, m_ANSupportedHTTxRates), 0, ""},  // MCS sets may be empty
    };
    for (const Case& c : cases) {
        _mib_ess_t e = WithRates();
        memcpy(reinterpret_cast<char*>(&e) + c.field, &c.value, sizeof c.value);
        std::string error;
        EXPECT_EQ(WncCmEss::ValidateSupportedAndBaseTxRate(e, error), c.error[0] == '\0')
            << c.error << " " << c.value;
        EXPECT_EQ(error, c.error);
    }
    _mib_ess_t none{};
    std::string error;
    EXPECT_FALSE(WncCmEss::ValidateSupportedAndBaseTxRate(none, error));
    EXPECT_EQ(error, "Error: Cannot clear all speed setting for 802.11b.");
}

TEST(EssOverflow, GetAllOrder) {
    _mib_ess_t a{}, b{}, c{}, d{};
    a.m_EssIdNumber = 4;
    b.m_EssIdNumber = 2;
    b.m_EssIDOverflowFrom = "zeta";
    c.m_EssIdNumber = 3;
    c.m_EssIDOverflowFrom = "alpha";
    d.m_EssIdNumber = 1;
    d.m_EssIDOverflowFrom = "";
    std::vector<_mib_ess_t*> v{&a, &b, &c, &d};
    std::sort(v.begin(), v.end(), comp_essid_overflow_rule());
    std::vector<int> order;
    for (auto* e : v)
        order.push_back(e->m_EssIdNumber);
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 2}));
}

TEST_F(EssUnit, LookUps) {
    EXPECT_EQ(ess->GetEssIdIndex("labx", 3), 2);
    EXPECT_EQ(ess->GetEssIdIndex("lab", 2), 0);
    EXPECT_EQ(ess->GetEssIdIndex(nullptr, 3), 0);
    char buf[8];
    EXPECT_STREQ(ess->GetEssId(1, buf, sizeof buf), "corp");
    EXPECT_EQ(ess->GetEssId(1, buf, 4), nullptr);  // the terminator must fit
    EXPECT_STREQ(ess->GetEssId(1, buf, 5), "corp");
    EXPECT_EQ(ess->GetEssId(9, buf, sizeof buf), nullptr);
    EXPECT_EQ(ess->GetEssState(9), NMS_ENABLE);
    EXPECT_EQ(ess->GetBeaconIntervalForEss(2), 100u);
    EXPECT_EQ(ess->GetBeaconIntervalForEss(9), 0u);
    EXPECT_EQ(ess->GetFirstBeaconInterval(), 100u);
    NmsBitmask_t base = 7, supported = 7;
    EXPECT_EQ(ess->GetBaseAndSupportTxRate("corp", 4, ATS_CONFIG_AN_MODE, &base, &supported), 0);
    EXPECT_EQ(base, 0x10u);
    EXPECT_EQ(supported, 0x3FF0u);
    base = supported = 7;
    EXPECT_EQ(ess->GetBaseAndSupportTxRate("corp", 4, ATS_CONFIG_MODE_UNKNOWN, &base, &supported),
              0);
    EXPECT_EQ(base, 7u);
    EXPECT_EQ(ess->GetBaseAndSupportTxRate("nosuch", 6, ATS_CONFIG_B_MODE, &base, &supported),
              static_cast<int>(0xFFF50008));
    EXPECT_EQ(ess->GetBaseAndSupportTxRate(nullptr, 6, ATS_CONFIG_B_MODE, &base, &supported),
              static_cast<int>(0xFFF50009));
    std::list<std::string> names;
    EXPECT_EQ(ess->GetAllUsedSecProfileName(names), 0);
    EXPECT_EQ(names, (std::list<std::string>{"sp1", "sp1"}));
    EXPECT_TRUE(ess->IsSecurityProfileUsed("sp1"));
    EXPECT_FALSE(ess->IsVlanUsed("v1"));
}

// The walk the system summary makes: every row through the module's own table action,
// each copied deep enough to outlive the commit.
TEST_F(EssUnit, TheTableIsWalkedThroughTheModule) {
    ASSERT_EQ(ess->FetchAll(), 2);
    EXPECT_EQ(ess->GetCurrent(), nullptr);
    std::list<_mib_ess_t*> copies;
    for (NosEss* row = ess->GetFirst(); row != nullptr; row = ess->GetNext()) {
        EXPECT_EQ(ess->GetCurrent(), row);
        // The list's copies are the module's to free (CleanupEssIdList): calloc'd.
        auto* copy = static_cast<_mib_ess_t*>(calloc(1, sizeof(_mib_ess_t)));
        row->CopyTo(*copy);
        ASSERT_EQ(WncCmEss::MakeCopy(*copy), 0);
        copies.push_back(copy);
    }
    EXPECT_EQ(ess->GetCurrent(), nullptr);
    EXPECT_TRUE(Nos::instance().Commit());
    ASSERT_EQ(copies.size(), 2u);
    std::vector<std::string> seen;
    for (const _mib_ess_t* e : copies)
        seen.push_back(std::string(e->m_EssId) + "/" + e->m_SsId + "/" + e->m_SecurityProfileName);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"corp/CorpNet/sp1", "lab/LabNet/sp1"}));
    ess->CleanupEssIdList(copies);
    EXPECT_TRUE(copies.empty());
    // A walk of an emptied table finds nothing.
    NosEssAction all;
    ASSERT_GT(all.FetchAllForUpdate(), 0);
    all.DeleteSelected();
    EXPECT_TRUE(Nos::instance().Commit());
    EXPECT_EQ(ess->FetchAll(), 0);
    EXPECT_EQ(ess->GetFirst(), nullptr);
    EXPECT_TRUE(Nos::instance().Commit());
}

}  // namespace
