// The radio modules on a real database file: radio and antenna rows from discovery lists,
// BSSIDs, AP swaps and the lookups' answers for missing rows.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../db/nos_fixture.h"
#include "agent_common.h"
#include "modules/system/WncCmApSwap.h"
#include "nodes/ap_manager.h"
#include "nodes/ap_radios.h"
#include "radio/WncApReportMgr.h"
#include "radio/WncChannelMgr.h"
#include "radio/WncCmApConnectivity.h"
#include "radio/WncCmCountryProfile.h"
#include "radio/WncDfsMgr.h"
#include "radio/WncIf802Cap.h"
#include "radio/WncIf802Mgr.h"
#include "util/inet_utils.h"

using namespace Quor;

namespace {

const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x10};

struct Radio {
    int type, mode, channel, operChannel, antennas;
};
struct Antenna {
    int connector, set, location, bg, a;
};

class RadioDb : public NosTest {
  protected:
    void TearDown() override {
        for (kvm* l : m_Lists)
            kvm_free(l);
        NosTest::TearDown();
    }
    // A discovery list from "KEY=VALUE" words.
    kvm* List(std::initializer_list<const char*> pairs) {
        kvm* l = kvm_alloc();
        for (const char* p : pairs) {
            std::string s = p;
            size_t eq = s.find('=');
            kvm_add(l, s.substr(0, eq).c_str(), s.substr(eq + 1).c_str());
        }
        m_Lists.push_back(l);
        return l;
    }
    void AddAp(uint16_t id, const char* serial, NmsAtsHwType_t hw) {
        _mib_ats_entry_t rec{};
        rec.m_NodeId = id;
        rec.m_SerialNumber = serial;
        rec.m_ApHwType = hw;
        rec.m_FieldMask = ~uint64_t{0};
        NosAtsAction a;
        a.SetSearchKey(id);
        ASSERT_EQ(a.InsertUnique(&rec), 1);
        EXPECT_TRUE(Nos::instance().Commit());
    }
    std::vector<Radio> Radios(uint16_t id) {
        std::vector<Radio> out;
        for (uint16_t i = 1; i <= 4; ++i) {
            NosIf80211Action a;
            a.SetSearchKey(static_cast<short>(i), id);
            if (a.Fetch() > 0) {
                NosIf80211* r = a.GetFirst();
                out.push_back({r->m_IfType, r->m_IfRfMode, r->m_IfChannel, r->m_IfOperChannel,
                               r->m_IfNumOfAntennas});
            }
            EXPECT_TRUE(Nos::instance().Commit());
        }
        return out;
    }
    std::vector<Antenna> Antennas(uint16_t id, uint16_t radio) {
        std::vector<Antenna> out;
        for (uint16_t j = 1; j <= 8; ++j) {
            NosIf80211CapAction a;
            a.SetSearchKey(static_cast<short>(id), static_cast<short>(radio),
                           static_cast<short>(j));
            if (a.Fetch() > 0) {
                NosIf80211Cap* c = a.GetFirst();
                out.push_back({c->m_AntennaType, c->m_AntennaSet, c->m_AntennaSetLocation,
                               c->m_AntennaBgGain, c->m_AntennaAGain});
            }
            EXPECT_TRUE(Nos::instance().Commit());
        }
        return out;
    }
    void Bind(uint16_t ess, uint16_t id, uint16_t radio, const uint8_t* bssid) {
        _mib_ess_ats_t rec{};
        rec.m_AtsNodeId = id;
        rec.m_IfIndex = radio;
        memcpy(rec.m_BssId.data, bssid, 6);
        rec.m_FieldMask = ~uint64_t{0};
        NosEssAts row{};
        row.SetFrom(rec);
        row.m_EssidNum = static_cast<int16_t>(ess);
        ASSERT_TRUE(NosCursor::Insert(NosRowTraits<NosEssAts>::Table(), &row));
        EXPECT_TRUE(Nos::instance().Commit());
    }
    int Bindings(uint16_t id, uint16_t radio) {
        NosEssAtsAction a;
        a.SetSearchKeyByAtsIf(static_cast<short>(id), static_cast<short>(radio));
        int n = a.FetchAtsIfForUpdate();
        EXPECT_TRUE(Nos::instance().Commit());
        return n;
    }

    WncAtsMgr* ats = WncAtsMgr::Instance();
    WncIf802Mgr* radios = WncIf802Mgr::Instance();
    std::vector<kvm*> m_Lists;
};

bool operator==(const Radio& a, const Radio& b) {
    return a.type == b.type && a.mode == b.mode && a.channel == b.channel &&
           a.operChannel == b.operChannel && a.antennas == b.antennas;
}
bool operator==(const Antenna& a, const Antenna& b) {
    return a.connector == b.connector && a.set == b.set && a.location == b.location &&
           a.bg == b.bg && a.a == b.a;
}
std::ostream& operator<<(std::ostream& os, const Radio& r) {
    return os << "{type " << r.type << " mode " << r.mode << " ch " << r.channel << "/"
              << r.operChannel << " ant " << r.antennas << "}";
}
std::ostream& operator<<(std::ostream& os, const Antenna& a) {
    return os << "{conn " << a.connector << " set " << a.set << " loc " << a.location << " gain "
              << a.bg << "/" << a.a << "}";
}

}  // namespace

TEST_F(RadioDb, TwoRadioApGetsItsRadiosAndAntennasAndLosesARadioItNoLongerReports) {
    AddAp(7, "SER-7", ATS_RN10);
    kvm* list = List({"APHW=ATS2", "NUMIF=2", "IF1TYPE=RF2", "IF2TYPE=RF2", "IF1NUMANT=2",
                      "IF1ANT1TYPE=DUAL", "IF1ANT1LOCATION=LEFT", "IF1ANT1_2.4G_GAIN=9",
                      "IF1ANT2TYPE=EXT_5G", "IF2ANT1TYPE=SOMETHING", "IF2ANT1LOCATION=3",
                      "IF2ANT2LOCATION=RIGHT"});
    EXPECT_EQ(ats->PopulateInterfacePerRf(list, 2, 7, kMac, "corp", 70, false, false, nullptr), 0);
    // Radio 1 in BG on the first 2.4 GHz channel, radio 2 in A on the first 5 GHz one; the
    // antenna count is the number of distinct locations.
    EXPECT_EQ(Radios(7), (std::vector<Radio>{{ATS_RF_2, ATS_CONFIG_BG_MODE, 1, 1, 1},
                                             {ATS_RF_2, ATS_CONFIG_A_MODE, 36, 36, 2}}));
    // The second antenna of radio 1 keeps the first one's location; gains are fixed by the
    // hardware type; radio 2 takes radio 1's antenna count.
    EXPECT_EQ(Antennas(7, 1), (std::vector<Antenna>{{3, 1, 1, 2, 3}, {2, 2, 1, 2, 3}}));
    EXPECT_EQ(Antennas(7, 2), (std::vector<Antenna>{{4, 2, 16, 2, 3}, {4, 2, 2, 2, 3}}));
    _mib_if_802_11_entry_t e;
    ASSERT_EQ(radios->GetInterfaceEntry(7, 2, e), 0);
    EXPECT_EQ(std::string(e.m_IfDescr), "wlan1");
    EXPECT_EQ(e.m_AtsCommNodeId, 70);
    EXPECT_EQ(0, memcmp(e.m_IfPhysAddress.data, kMac, 6));
    WncIf802Mgr::FreeEntryTexts(e);

    // Reported again with one radio: radio 2 goes, with its ESS binding.
    uint8_t bss[6] = {0x02, 0x4B, 0x9D, 1, 2, 3};
    Bind(1, 7, 2, bss);
    ASSERT_EQ(Bindings(7, 2), 1);
    kvm* one = List({"APHW=ATS2", "NUMIF=1", "IF1TYPE=RF2", "IF1NUMANT=2"});
    ats->PopulateInterfacePerRf(one, 1, 7, kMac, "corp", 71, true, false, nullptr);
    ASSERT_EQ(Radios(7).size(), 1u);
    EXPECT_EQ(Bindings(7, 2), 0);
    EXPECT_EQ(radios->GetNumOfIfEntries(7), 1);
    // Radio and antenna rows stop with the AP.
    RemoveApRadioRows(7);
    EXPECT_EQ(radios->GetNumOfIfEntries(7), 0);
    EXPECT_EQ(WncIf802Cap::Instance()->GetNumOfCapEntries(7, 1), 0);
    EXPECT_EQ(radios->RemoveInterfaceFromDb(7), QRET_NO_ENTRY);
}

TEST_F(RadioDb, DiscoveryListsOfOtherShapes) {
    struct Case {
        const char* name;
        std::vector<const char*> list;  // empty: no list at all
        int numIf;
        std::vector<Radio> radios;
        std::vector<Antenna> radio1Antennas;
    };
    const std::vector<Case> cases = {
        {"no list",
         {},
         0,
         {{ATS_RF_1, ATS_CONFIG_B_MODE, 1, 1, 0}},
         {{1, 2, 0, 0, 0}, {1, 2, 0, 0, 0}}},
        {"NUMIF 0",
         {"APHW=ATS4", "NUMIF=0"},
         0,
         {{ATS_RF_1, ATS_CONFIG_B_MODE, 1, 1, 0}},
         {{4, 2, 0, 0, 0}, {4, 2, 0, 0, 0}}},
        {"RN31 antennas are internal",
         {"APMODEL=RN31", "NUMIF=1", "IF1TYPE=RF9", "IF1NUMANT=3", "IF1ANT1TYPE=EXT_DUAL",
          "IF1ANT1LOCATION=LEFT"},
         1,
         {{ATS_RF_9, ATS_CONFIG_BG_MODE, 1, 1, 2}},
         {{3, 1, 512, 4, 5}, {4, 1, 512, 4, 5}, {4, 1, 512, 4, 5}}},
        {"unknown radio type stops the walk",
         {"APHW=ATS4", "NUMIF=2", "IF1TYPE=RF3", "IF2TYPE=RF99", "IF1ANT1LOCATION=Integrated"},
         2,
         {{ATS_RF_3, ATS_CONFIG_BG_MODE, 1, 1, 1}},
         {{4, 2, 256, 2, 3}, {4, 2, 256, 2, 3}}},
        {"unknown hardware makes no radio", {"APHW=ATS9", "NUMIF=1", "IF1TYPE=RF2"}, 1, {}, {}},
    };
    uint16_t id = 20;
    for (const Case& c : cases) {
        ++id;
        kvm* list = nullptr;
        if (!c.list.empty()) {
            list = kvm_alloc();
            for (const char* p : c.list) {
                std::string s = p;
                kvm_add(list, s.substr(0, s.find('=')).c_str(), s.substr(s.find('=') + 1).c_str());
            }
            m_Lists.push_back(list);
        }
        ats->PopulateInterfacePerRf(list, c.numIf, id, kMac, nullptr, 5, false, false, nullptr);
        EXPECT_EQ(Radios(id), c.radios) << c.name;
        EXPECT_EQ(Antennas(id, 1), c.radio1Antennas) << c.name;
    }
}

TEST_F(RadioDb, BssIdsAreUniqueOverEssAndRadiosAndBeginWithTheOui) {
    WncChannelMgr* ch = WncChannelMgr::Instance();
    _mib_ess_t ess{};
    std::set<std::vector<uint8_t>> seen;
    for (uint16_t node = 1; node <= 30; ++node) {
        for (uint16_t radio = 1; radio <= 2; ++radio) {
            for (uint16_t e = 1; e <= 8; ++e) {
                ess.m_EssIdNumber = e;
                uint8_t b[6];
                ASSERT_EQ(ch->GenerateBssIds(b, node, radio, 6, ATS_CONFIG_BG_MODE, ess), b);
                EXPECT_EQ(0, memcmp(b, kQuorOui, 3));
                EXPECT_TRUE(seen.insert({b, b + 6}).second) << node << "/" << radio << "/" << e;
                Bind(e, node, radio, b);
            }
        }
    }
    // A binding keeps its BSSID.
    ess.m_EssIdNumber = 3;
    uint8_t again[6];
    ch->GenerateBssIds(again, 5, 1, 6, ATS_CONFIG_BG_MODE, ess);
    EXPECT_EQ(seen.count({again, again + 6}), 1u);
    // The address that numbers (AP 40, radio 1, ESS 3), taken by another binding, is not
    // given again; nor are ESS numbers beyond a byte left without one.
    uint8_t taken[6] = {0x02, 0x4B, 0x9D, 0x00, 0xA0, 0x03};
    Bind(9, 99, 1, taken);
    uint8_t b[6];
    ASSERT_NE(ch->GenerateBssIds(b, 40, 1, 6, ATS_CONFIG_BG_MODE, ess), nullptr);
    EXPECT_NE(0, memcmp(b, taken, 6));
    EXPECT_EQ(0, memcmp(b, kQuorOui, 3));
    EXPECT_EQ(seen.count({b, b + 6}), 0u);
    ess.m_EssIdNumber = 300;
    ASSERT_NE(ch->GenerateBssIds(b, 40, 1, 6, ATS_CONFIG_BG_MODE, ess), nullptr);
    EXPECT_EQ(0, memcmp(b, kQuorOui, 3));
    // Nothing to make a BSSID of.
    ess.m_EssIdNumber = 0;
    EXPECT_EQ(ch->GenerateBssIds(b, 40, 1, 6, ATS_CONFIG_BG_MODE, ess), nullptr);
    ess.m_EssIdNumber = 1;
    EXPECT_EQ(ch->GenerateBssIds(b, 0, 1, 6, ATS_CONFIG_BG_MODE, ess), nullptr);
    EXPECT_EQ(ch->GenerateBssIds(nullptr, 40, 1, 6, ATS_CONFIG_BG_MODE, ess), nullptr);
    EXPECT_EQ(ch->GenerateRandomBssId(nullptr, 5), nullptr);
    EXPECT_EQ(ch->GenerateRandomBssId(b, 0), nullptr);
    ASSERT_EQ(ch->GenerateRandomBssId(b, 0x1234), b);
    EXPECT_EQ(0, memcmp(b, kQuorOui, 3));
    EXPECT_EQ(b[3], 0x34);

    // APs of an ESS that shares channel and BSSID get the channel's one.
    ess.m_EssIdNumber = 12;
    ess.m_APsShareChannelAndBssId = NMS_ON;
    uint8_t s1[6], s2[6], s3[6];
    ASSERT_NE(ch->GenerateBssIds(s1, 1, 1, 6, ATS_CONFIG_BG_MODE, ess), nullptr);
    ASSERT_NE(ch->GenerateBssIds(s2, 2, 1, 6, ATS_CONFIG_BG_MODE, ess), nullptr);
    ASSERT_NE(ch->GenerateBssIds(s3, 3, 1, 11, ATS_CONFIG_BG_MODE, ess), nullptr);
    EXPECT_EQ(0, memcmp(s1, s2, 6));
    EXPECT_NE(0, memcmp(s1, s3, 6));
    EXPECT_EQ(s1[3], 12);
}

TEST_F(RadioDb, AnApSwapTakesOverTheNodeIdAndTheChannel) {
    // AP 4, a one-radio RN09 running its radio in A mode on channel 36, is replaced by a
    // two-radio AP.
    AddAp(4, "SER-OLD", ATS_RN09);
    radios->CreateDefaultIfEntry(4, kMac, nullptr, 40, ATS_RF_2, 1, 2, nullptr, ATS_RN09);
    _mib_if_802_11_entry_t mode{};
    mode.m_IfNodeId = 4;
    mode.m_IfIndex = 1;
    mode.m_IfMode = ATS_CONFIG_A_MODE;
    mode.m_IfChannel = 40;
    mode.m_FieldMask = M_IF_802_11_ENTRY_IF_MODE | M_IF_802_11_ENTRY_IF_CHANNEL;
    ASSERT_EQ(radios->InsertIfEntryToDb(&mode, false), 0);
    auto addSwap = [](const char* oldSerial, const char* newSerial) {
        _mib_ap_swap_t s{};
        s.m_CurrentApMac = oldSerial;
        s.m_NewApMac = newSerial;
        s.m_FieldMask = 3;
        NosApSwapAction a;
        a.SetSearchKey(oldSerial);
        ASSERT_EQ(a.InsertUnique(&s), 1);
        EXPECT_TRUE(Nos::instance().Commit());
    };
    addSwap("SER-OLD", "SER-NEW");
    addSwap("SER-GONE", "SER-NEW2");

    std::string oldSerial;
    uint16_t oldId = 0;
    EXPECT_EQ(ats->CheckAndFindApSwap("SER-OTHER", oldSerial, oldId), QRET_NO_ENTRY);
    EXPECT_EQ(ats->CheckAndFindApSwap(nullptr, oldSerial, oldId), QRET_NOT_INIT);
    // A swap whose replaced AP has no row is no swap, and its row stays.
    EXPECT_EQ(ats->CheckAndFindApSwap("SER-NEW2", oldSerial, oldId), QRET_NO_ENTRY);
    EXPECT_EQ(WncCmApSwap::Instance()->GetOldApSwap("SER-NEW2", oldSerial), 0);
    // The swap is consumed.
    ASSERT_EQ(ats->CheckAndFindApSwap("SER-NEW", oldSerial, oldId), 0);
    EXPECT_EQ(oldId, 4);
    EXPECT_EQ(oldSerial, "SER-OLD");
    EXPECT_EQ(ats->CheckAndFindApSwap("SER-NEW", oldSerial, oldId), QRET_NO_ENTRY);

    kvm* list = List({"APHW=ATS2", "NUMIF=2", "IF1TYPE=RF2", "IF2TYPE=RF2"});
    AtsSwap swap;
    swap.Init(ats, 4, list);
    EXPECT_EQ(swap.OldHwType(), ATS_RN09);
    EXPECT_EQ(swap.NewHwType(), ATS_RN10);
    EXPECT_EQ(swap.OldChannel(), 40);
    ats->PopulateInterfacePerRf(list, 2, 4, kMac, nullptr, 41, true, false, &swap);
    std::vector<Radio> r = Radios(4);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].mode, ATS_CONFIG_A_MODE);
    EXPECT_EQ(r[1].channel, 40);  // the A channel moved to the new AP's radio 2
    EXPECT_EQ(r[1].operChannel, 40);
}

TEST_F(RadioDb, LookupsAnswerTheirDefaultsForMissingRowsAndReadPresentOnes) {
    EXPECT_EQ(radios->GetIfMode(9, 1), ATS_CONFIG_MODE_UNKNOWN);
    EXPECT_EQ(radios->GetIfApMode(9, 1), AP_MODE_NORMAL);
    EXPECT_EQ(radios->GetChannelNumber(1, 9), 0);
    EXPECT_EQ(radios->GetEssAtsAdminMode(9, 1), ESS_ATS_ADMIN_MODE_DOWN);
    EXPECT_EQ(radios->GetIfAdminStatus(9, 1), ADMIN_STATE_UP);
    EXPECT_EQ(radios->GetRfCardType(9, 1), ATS_RF_UNKNOWN_MODEL);
    EXPECT_EQ(radios->GetIfRf6Rf7BzoneMode(9, 1), NMS_OFF);
    EXPECT_EQ(radios->GetNumOfIfEntries(9), 0);
    EXPECT_EQ(radios->GetWbsChannel(9), 0);
    _mib_if_802_11_entry_t e;
    EXPECT_EQ(radios->GetInterfaceEntry(9, 1, e), QRET_NO_ENTRY);
    uint8_t mac[6];
    EXPECT_EQ(radios->GetParentMac(9, mac), QRET_NO_ENTRY);
    EXPECT_EQ(radios->SetCommNodeId(9, 3), QRET_NO_ENTRY);
    EXPECT_EQ(WncIf802Cap::Instance()->GetNumExternalAntennas(9, 1), 0);
    EXPECT_EQ(WncCmApConnectivity::Instance()->GetApIpAddress(9), 0u);
    EXPECT_EQ(WncDfsMgr::Instance()->GetOperationalChannel(52), 52);
    _mib_service_t svc{};
    svc.m_NmsNodeId = 9;
    EXPECT_EQ(radios->FillInAtsMacForServices(svc), QRET_NO_ENTRY);
    WncApReportMgr* reports = WncApReportMgr::Instance();
    uint8_t buf[6];
    EXPECT_EQ(reports->GetAssignedStationRadioType(kMac, 9, kMac), ATS_MODE_UNKNOWN);
    EXPECT_EQ(reports->GetAssignedStationCurrentRssi(kMac, 9, kMac), 0);
    EXPECT_EQ(reports->GetAssignedStationAuthKeyType(kMac, 9, kMac), ENCRYPTION_UNKNOWN);
    EXPECT_EQ(reports->GetAssignedStationCapability(kMac, 9, kMac), 0u);
    EXPECT_EQ(reports->GetAssignedStationSoleLane(kMac, 9, kMac, buf), nullptr);

    // A radio 2 in A mode carries the backhaul: its BSSID is its address + 3 (wrapping).
    const uint8_t phys[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0xFE};
    // Radar moved channel 36 to 52 when radio 2 was made.
    WncDfsMgr::Instance()->SetOperationalChannel(36, 52);
    radios->CreateDefaultIfEntry(9, phys, nullptr, 90, ATS_RF_3, 2, 2, nullptr, ATS_RN03);
    WncDfsMgr::Instance()->SetOperationalChannel(36, 0);
    radios->CreateDefaultIfEntry(9, phys, nullptr, 90, ATS_RF_3, 1, 2, nullptr, ATS_RN03);
    ASSERT_EQ(radios->GetInterfaceEntry(9, 2, e), 0);
    EXPECT_EQ(e.m_IfChannel, 36);
    EXPECT_EQ(e.m_IfOperChannel, 52);
    WncIf802Mgr::FreeEntryTexts(e);
    const uint8_t backhaul[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x01};
    EXPECT_EQ(radios->FindNmsNodeId(backhaul), 9);
    EXPECT_EQ(radios->FindNmsNodeId(phys), 0);
    ASSERT_EQ(radios->GetParentMac(9, mac), 0);
    EXPECT_EQ(0, memcmp(mac, backhaul, 6));
    EXPECT_EQ(radios->GetWbsChannel(9), 36);
    EXPECT_EQ(radios->GetEssAtsAdminMode(9, 2), ESS_ATS_ADMIN_MODE_UP);
    char text[128] = "";
    EXPECT_EQ(radios->SetWbsChannel(7, 9, text, sizeof text, true), QRET_INVALID_PARAM);
    EXPECT_NE(std::string(text).find("Channel 7"), std::string::npos);
    EXPECT_EQ(radios->SetWbsChannel(149, 9, text, sizeof text, true), 0);
    EXPECT_EQ(radios->GetWbsChannel(9), 149);
    svc.m_IfIndex = 2;
    svc.m_FieldMask = M_SERVICE_IF_INDEX;
    ASSERT_EQ(radios->FillInAtsMacForServices(svc), 0);
    EXPECT_EQ(0, memcmp(svc.m_AtsMac.data, phys, 6));
    // The AP itself is not known to the AP table: its radios count as not disabled.
    EXPECT_FALSE(radios->IfInterfacesDisabled(9));
    AddAp(9, "SER-9", ATS_RN03);
    EXPECT_TRUE(radios->IfInterfacesDisabled(9));
    radios->UpdateIfOperStatus(OPERATIONAL_STATE_ENABLED, 9);
    EXPECT_FALSE(radios->IfInterfacesDisabled(9));
}

TEST_F(RadioDb, ApReportsAreKeptOnlyFromTheApBeingCollectedOverItsOwnTransportId) {
    WncApReportMgr* reports = WncApReportMgr::Instance();
    const uint8_t station[6] = {0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
    const uint8_t bss[6] = {0x02, 0x4B, 0x9D, 0x00, 0x04, 0x01};
    _mib_ap_assigned_t rec{};
    memcpy(rec.m_ApMac.data, station, 6);
    memcpy(rec.m_Bssid.data, bss, 6);
    memcpy(rec.m_SoleLane.data, bss, 6);
    rec.m_RadioType = ATS_G_MODE;
    rec.m_CurrentRssi = -52;
    rec.m_AuthKeyType = static_cast<NmsEncryptionAlgorithm_t>(2);
    rec.m_Capabilities = 0x31;
    rec.m_FieldMask = ~uint64_t{0};
    // A report of AP 4 as it arrives from (node type, instance).
    auto deliver = [&](int16_t nodeType, int16_t instance) {
        _nms_message_header_t h{};
        h.m_OperationType = NMS_OPERATION_TYPE_GET_RESPONSE;
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_Id.m_PlatformType = NMS_NODE_TYPE_AP;
        h.m_Id.m_PlatformNumber = 4;
        h.m_Id.m_ClassType = NMS_CLASS_TYPE_AP_ASSIGNED;
        h.m_NumOfRecords = 1;
        _nms_buffer_t out;
        NmsBufInitForWriting(&out);
        nms_msg_hdr_write(&out, &h);
        nms_msg_ap_assigned_write(&out, &rec);
        auto* payload = new UcommMailBoxMsg(NmsBufSize(&out));
        payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
        NmsMailboxMsg msg(98, nodeType, instance, 28, payload);
        _nms_buffer_t in;
        _nms_message_header_t hdr;
        EXPECT_TRUE(ReadMessageHeader(msg.GetPayload(), msg.GetPayloadLen(), in, hdr));
        return reports->ProcessMsg(msg, hdr, in);
    };
    EXPECT_EQ(deliver(NMS_NODE_TYPE_AP, 40), QRET_INVALID_PARAM);  // not being collected
    reports->InformNewAtsNode(4, 40);
    EXPECT_EQ(deliver(NMS_NODE_TYPE_AP, 41), QRET_INVALID_PARAM);  // another AP's transport id
    EXPECT_EQ(deliver(0, 40), QRET_INVALID_PARAM);                 // a daemon of this node
    EXPECT_EQ(reports->GetAssignedStationRadioType(station, 4, bss), ATS_MODE_UNKNOWN);
    EXPECT_EQ(deliver(NMS_NODE_TYPE_AP, 40), 0);
    EXPECT_EQ(reports->GetAssignedStationRadioType(station, 4, bss), ATS_G_MODE);
    EXPECT_EQ(reports->GetAssignedStationCurrentRssi(station, 4, bss), -52);
    EXPECT_EQ(reports->GetAssignedStationAuthKeyType(station, 4, bss), 2);
    EXPECT_EQ(reports->GetAssignedStationCapability(station, 4, bss), 0x31u);
    uint8_t lane[6];
    ASSERT_EQ(reports->GetAssignedStationSoleLane(station, 4, bss, lane), lane);
    EXPECT_EQ(0, memcmp(lane, bss, 6));
    reports->InformAtsNodeRemove(4);
    EXPECT_EQ(reports->GetAssignedStationCurrentRssi(station, 4, bss), 0);
    EXPECT_FALSE(reports->IsCollecting(4));
}

TEST_F(RadioDb, CountryProfileAnswersFromTheDefaultChannelPlan) {
    WncCmCountryProfile* cp = WncCmCountryProfile::Instance();
    unsigned char list[256];
    memset(list, 0xFF, sizeof list);
    ASSERT_EQ(cp->GetAllChannels(ATS_BG_MODE, list, 256), 0);
    EXPECT_EQ(std::vector<int>(list, list + 12),
              (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}));
    EXPECT_EQ(list[255], 0);
    ASSERT_EQ(cp->GetAllChannels(ATS_A_MODE, list, 256), 0);
    EXPECT_EQ(list[0], 36);
    EXPECT_EQ(cp->GetAllChannels(ATS_BG_MODE, list, 5), QRET_INVALID_PARAM);
    EXPECT_EQ(cp->GetAllChannels(ATS_BG_MODE, nullptr, 256), QRET_INVALID_PARAM);

    char text[128] = "";
    unsigned char good[] = {1, 6, 11, 36, 165};
    EXPECT_EQ(cp->ValidateAllChannelList(good, 5, text, sizeof text), 0);
    unsigned char bad[] = {1, 14, 36};
    EXPECT_EQ(cp->ValidateAllChannelList(bad, 3, text, sizeof text), QRET_INVALID_PARAM);
    EXPECT_STREQ(text, "Error: Channel 14 is not supported in all 802.11 channel list.");
    char small[16] = "";
    EXPECT_EQ(cp->ValidateAllChannelList(bad, 3, small, sizeof small), QRET_INVALID_PARAM);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(cp->ValidateAllChannelList(good, 0, text, sizeof text), QRET_INVALID_PARAM);
    EXPECT_EQ(cp->ValidateAllChannelList(good, 257, text, sizeof text), QRET_INVALID_PARAM);
}
