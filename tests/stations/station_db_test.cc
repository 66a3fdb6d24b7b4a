// The station database's rules on records in memory: aging out, the merge of registrar
// records, the reset of a departed station and the plain security states.
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>

#include "WncCmBase.h"
#include "monitor/WncStationAll.h"
#include "monitor/WncStationMain.h"
#include "monitor/WncStationSecurity.h"
#include "nms/nms_msg_io.h"
#include "nms/nms_qtraces.h"

using namespace Quor;

namespace {

NmsMacAddress_t Mac(uint8_t last) {
    NmsMacAddress_t m{};
    m.data[0] = 2;
    m.data[5] = last;
    return m;
}

class StationDb : public ::testing::Test {
  protected:
    void TearDown() override {
        db->MutexLock();
        WncStationMain::CleanupStaMap(db->GetStationContainer());
        db->MutexUnlock();
    }
    // A stored station (the diagnostics notice goes nowhere: no mailbox).
    _mib_station_all_t* Add(uint8_t last) {
        auto* r = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
        r->m_MacAddress = Mac(last);
        db->CreateStationDB(r);
        return r;
    }
    bool Has(uint8_t last) { return db->GetStationContainer().count(MacKey(Mac(last).data)) == 1; }
    WncStationMain* db = WncStationMain::Instance();
};

TEST_F(StationDb, DisassociatedStationsAgeOutOnlyPastThePeriod) {
    const uint32_t minutes = 2;
    db->MutexLock();
    _mib_station_all_t* exact = Add(1);
    _mib_station_all_t* older = Add(2);
    _mib_station_all_t* older2 = Add(3);
    _mib_station_all_t* associated = Add(4);
    time_t t0 = time(nullptr);
    for (auto* r : {exact, older, older2, associated})
        r->m_CurrentState = NMS_STATION_STATE_DISASSOCIATED;
    associated->m_CurrentState = NMS_STATION_STATE_ASSOCIATED;
    exact->m_LastUpdateTime = static_cast<NmsAbsTime_t>(t0 - minutes * 60);
    older->m_LastUpdateTime = older2->m_LastUpdateTime =
        static_cast<NmsAbsTime_t>(t0 - minutes * 60 - 1);
    associated->m_LastUpdateTime = static_cast<NmsAbsTime_t>(t0 - 10000);
    db->FlushStations(minutes);
    time_t t1 = time(nullptr);
    // Two adjacent aged-out stations both go; an associated one stays whatever its age.
    EXPECT_FALSE(Has(2));
    EXPECT_FALSE(Has(3));
    EXPECT_TRUE(Has(4));
    if (t0 == t1) {  // the clock did not move on during the flush
        EXPECT_TRUE(Has(1));
    }
    // Every station left is marked unconfirmed.
    for (auto& [mac, rec] : db->GetStationContainer())
        EXPECT_EQ(rec->m_InValidFlag, 1);
    db->CleanupInvalidStations();
    EXPECT_TRUE(db->GetStationContainer().empty());
    db->MutexUnlock();
}

TEST_F(StationDb, RegistrarRecordsCountAssociationsHandoffsAndAddresses) {
    WncStationAll* all = WncStationAll::Instance();
    _mib_station_all_t rec{};
    rec.m_BssId = Mac(0x10);
    _mib_station_t sta{};
    sta.m_FieldMask = M_STATION_MAC_ADDRESS | M_STATION_ATS;
    sta.m_MacAddress = Mac(1);
    sta.m_BssId = Mac(0x10);
    sta.m_Ats = 5;
    all->UpdateStationDbFromStation(&sta, &rec);  // first association
    EXPECT_EQ(rec.m_AssociationCount, 1u);
    EXPECT_EQ(rec.m_SoftHandoffCount, 0u);
    EXPECT_EQ(rec.m_CurrentState, NMS_STATION_STATE_ASSOCIATED);
    EXPECT_EQ(rec.m_AtsId, 5);
    sta.m_Ats = 7;  // same BSSID: a soft handoff
    all->UpdateStationDbFromStation(&sta, &rec);
    EXPECT_EQ(rec.m_SoftHandoffCount, 1u);
    EXPECT_EQ(rec.m_AssociationCount, 1u);
    EXPECT_NE(rec.m_LastHandoffTime, 0);
    sta.m_Ats = 5;  // another BSSID: an association
    sta.m_BssId = Mac(0x11);
    all->UpdateStationDbFromStation(&sta, &rec);
    EXPECT_EQ(rec.m_AssociationCount, 2u);
    EXPECT_EQ(rec.m_SoftHandoffCount, 1u);
    sta.m_Ats = 0;  // AP 0: nothing counted, state unchanged
    all->UpdateStationDbFromStation(&sta, &rec);
    EXPECT_EQ(rec.m_AtsId, 0);
    EXPECT_EQ(rec.m_AssociationCount, 2u);
    EXPECT_EQ(rec.m_CurrentState, NMS_STATION_STATE_ASSOCIATED);

    sta.m_FieldMask = M_STATION_IP_ADDRESS | M_STATION_AUTH_USER;
    sta.m_IpAddress = 0x0a000001;
    sta.m_AuthUser = "alice";
    all->UpdateStationDbFromStation(&sta, &rec);
    all->UpdateStationDbFromStation(&sta, &rec);  // the same address again
    EXPECT_EQ(rec.m_IpDiscoveryCount, 1u);
    ASSERT_NE(rec.m_AuthUser, nullptr);
    EXPECT_STREQ(rec.m_AuthUser, "alice");
    std::string tooLong(65, 'u');
    sta.m_AuthUser = tooLong.c_str();
    all->UpdateStationDbFromStation(&sta, &rec);
    EXPECT_STREQ(rec.m_AuthUser, "alice");

    // A departure keeps the address and the counters, frees the texts.
    rec.m_AtsId = 5;
    rec.m_FilterId = strdup("f1");
    all->ResetStationDBState(&rec);
    EXPECT_EQ(rec.m_CurrentState, NMS_STATION_STATE_DISASSOCIATED);
    EXPECT_EQ(rec.m_ClientType, NMS_CLIENT_DATA);
    EXPECT_EQ(rec.m_AddrAssignmentType, IP_ASSIGNMENT_UNKNOWN);
    EXPECT_EQ(rec.m_EncryptionProtocol, ENCRYPTION_UNKNOWN);
    EXPECT_EQ(rec.m_AtsId, 0);
    EXPECT_EQ(rec.m_IpAddress, 0x0a000001u);
    EXPECT_EQ(rec.m_AssociationCount, 2u);
    EXPECT_EQ(rec.m_AuthUser, nullptr);
    EXPECT_EQ(rec.m_FilterId, nullptr);
}

TEST_F(StationDb, ReadTimeNormalisationAndPlainSecurityStates) {
    _mib_station_all_t rec{};
    rec.m_IpAddress = 0xc0a8010a;  // 192.168.1.10
    rec.m_AddrAssignmentType = static_cast<NmsIpAssignmentType_t>(7);
    WncStationAll::Instance()->UpdateStationDB(&rec);
    const uint8_t v4[4] = {192, 168, 1, 10};
    EXPECT_EQ(memcmp(rec.m_Ipv6Address.data + 12, v4, 4), 0);
    EXPECT_EQ(rec.m_AddrAssignmentType, IP_ASSIGNMENT_UNKNOWN);
    EXPECT_TRUE(WncStationGen::IsStationStateValid(static_cast<NmsStationState_t>(12)));
    EXPECT_FALSE(WncStationGen::IsStationStateValid(NMS_STATION_STATE_DISASSOCIATED));

    struct Case {
        uint32_t detail, plain;
    };
    for (Case c : {Case{0, 0},
                   {1, 1},
                   {512, 2},
                   {4, 4},
                   {1024, 8},
                   {4096, 32},
                   {8192, 64},
                   {16384, 128},
                   {32768, 256},
                   {256, 256}}) {
        _mib_station_t sta{};
        rec.m_L2ModeState = static_cast<NmsL2SecurityDetailMode_t>(c.detail);
        WncStationSecurity::GetStationCurrentL2State(&rec, &sta);
        EXPECT_EQ(static_cast<uint32_t>(sta.m_L2ModeState), c.plain) << c.detail;
    }
    for (Case c : {Case{0, 0}, {1, 1}, {5, 5}, {8, 0}, {16, 0}, {32, 0}}) {
        _mib_station_t sta{};
        sta.m_L3State = static_cast<NmsVpnStatus_t>(9);
        rec.m_L3State = static_cast<NmsVpnDetailStatus_t>(c.detail);
        WncStationSecurity::GetStationCurrentL3State(&rec, &sta);
        EXPECT_EQ(static_cast<uint32_t>(sta.m_L3State), c.plain) << c.detail;
    }
    // A web login in progress survives a clear report; other reports replace it.
    _mib_station_t sta{};
    rec.m_L3State = STATION_WEBAUTH_IN_PROGRESS;
    sta.m_L3State = CLEAR_ACTIVE;
    WncStationSecurity::UpdateStationL3SecurityState(&sta, &rec);
    EXPECT_EQ(rec.m_L3State, STATION_WEBAUTH_IN_PROGRESS);
    sta.m_L3State = WEB_AUTH_ACTIVE;
    WncStationSecurity::UpdateStationL3SecurityState(&sta, &rec);
    EXPECT_EQ(rec.m_L3State, STATION_WEB_AUTH_ACTIVE);
    sta.m_L3State = CLEAR_ACTIVE;
    WncStationSecurity::UpdateStationL3SecurityState(&sta, &rec);
    EXPECT_EQ(rec.m_L3State, STATION_CLEAR_ACTIVE);
}

// A registrar's notice of one record, handed to a station module as the configuration
// manager hands it over.
template <class Record>
void Notify(WncCmBase* module, uint32_t cls, const Record& rec,
            int (*write)(_nms_buffer_t*, const Record*)) {
    _nms_message_header_t h{};
    nms_msg_hdr_set(&h, NMS_OPERATION_TYPE_AVC_NOTIF, static_cast<NmsClassType_t>(cls), 0);
    h.m_NumOfRecords = 1;
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &h);
    write(&out, &rec);
    auto* payload = new UcommMailBoxMsg(NmsBufSize(&out));
    payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    NmsMailboxMsg msg(115, 1, 1, 6, payload);
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    ASSERT_TRUE(ReadMessageHeader(msg.GetPayload(), msg.GetPayloadLen(), buf, hdr));
    module->ProcessMsg(msg, hdr, buf);
}

// A station is filed under the address it was looked up by, also when the record's mask
// leaves the address out: two such reports used to land on one other key, the second
// replacing (and losing) the first.
TEST_F(StationDb, NewStationsAreFiledUnderTheirAddressWhateverTheMask) {
    for (uint8_t last : {1, 2}) {
        _mib_station_t sta{};
        sta.m_MacAddress = Mac(last);
        sta.m_IpAddress = 0x0a000000u + last;
        sta.m_FieldMask = M_STATION_IP_ADDRESS;
        Notify<_mib_station_t>(db, 38, sta, nms_msg_station_write);
    }
    _mib_station_all_t all{};
    all.m_MacAddress = Mac(3);
    all.m_FieldMask = M_STATION_ALL_IP_ADDRESS;
    Notify<_mib_station_all_t>(WncStationAll::Instance(), 109, all, nms_msg_station_all_write);
    db->MutexLock();
    size_t stored = db->GetStationContainer().size();
    std::string found;
    for (uint8_t last : {1, 2, 3}) {
        auto it = db->GetStationContainer().find(MacKey(Mac(last).data));
        if (it != db->GetStationContainer().end() &&
            memcmp(it->second->m_MacAddress.data, Mac(last).data, 6) == 0)
            found += std::to_string(last);
    }
    db->MutexUnlock();
    EXPECT_EQ(stored, 3u);
    EXPECT_EQ(found, "123");
}

TEST(StationModules, DumpsWriteTheLinesOfTheFieldsTheMaskNames) {
    _mib_station_all_t rec{};
    rec.m_MacAddress = Mac(7);
    rec.m_CurrentState = NMS_STATION_STATE_ASSOCIATED;
    rec.m_IpAddress = 0xc0a8010a;
    rec.m_VlanTag = 12;
    rec.m_TxByteCount = 5000000000ULL;
    rec.m_FieldMask = M_STATION_ALL_IP_ADDRESS | M_STATION_ALL_VLAN_NAME | M_STATION_ALL_VLAN_TAG |
                      M_STATION_ALL_TX_BYTE_COUNT;
    _mib_station_network_t net{};
    net.m_IpAddress = 0xc0a8010a;
    net.m_FieldMask = 0x00000000FFFFFFFFULL;
    // Without a log queue the trace lines go to the standard error.
    uint32_t before = NmsMask.mask[0];
    NmsMask.mask[0] |= NMS_STAMGR_TRFLG.bitValue;
    testing::internal::CaptureStderr();
    WncStationAll::Instance()->DumpStaDB(&rec);
    WncStationNetwork::Instance()->DumpStaDB(&net);
    std::string traced = testing::internal::GetCapturedStderr();
    NmsMask.mask[0] = before;
    for (const char* t :
         {"Station All Table[0x8000000c80000]", "MacAddress            : 02:00:00:00:00:07",
          "Current State         : ", "IP Address         : c0a8010a", "VLAN Tag              : 12",
          "Tx Byte Count : 5000000000", "Station Network Table", "IpAddress      : 192.168.1.10",
          "VLAN Name         : \n"})
        EXPECT_NE(traced.find(t), std::string::npos) << t << "\n" << traced;
    // Lines whose bit is not set, and the all-stations VLAN name while it is absent.
    for (const char* t : {"ApID", "VLAN Name           :", "Association Count"})
        EXPECT_EQ(traced.find(t), std::string::npos) << t << "\n" << traced;
}

TEST(StationModules, RefuseToStartWithoutAMailbox) {
    constexpr int kNotInit = static_cast<int>(0xFFF50009);
    EXPECT_EQ(WncStationMain::Instance()->Init(nullptr), kNotInit);
    WncCmBase* views[] = {WncStationAll::Instance(),      WncStationGen::Instance(),
                          WncStation80211::Instance(),    WncStationNetwork::Instance(),
                          WncStationSecurity::Instance(), WncStationCounter::Instance()};
    for (WncCmBase* v : views) {
        EXPECT_EQ(v->Init(nullptr), kNotInit);
        EXPECT_EQ(v->GetLocalMailBox(), nullptr);
    }
}

}  // namespace

namespace {

// The map walks in MAC order and its look-ups see every insertion and erasure.
TEST(StationDbMap, WalksInMacOrderAndFindsOnlyWhatItHolds) {
    StationDBMap map;
    _mib_station_all_t recs[4] = {};
    const uint8_t lasts[4] = {9, 1, 200, 5};
    for (int i = 0; i < 4; ++i) {
        recs[i].m_MacAddress = Mac(lasts[i]);
        map[MacKey(recs[i].m_MacAddress.data)] = &recs[i];
    }
    map[MacKey(Mac(9).data)] = &recs[0];  // again: the same slot
    ASSERT_EQ(map.size(), 4u);
    const uint8_t order[4] = {1, 5, 9, 200};
    int at = 0;
    for (auto& [key, rec] : map)
        EXPECT_EQ(rec->m_MacAddress.data[5], order[at++]);
    EXPECT_EQ(map.find(MacKey(Mac(200).data))->second, &recs[2]);
    EXPECT_TRUE(map.find(MacKey(Mac(7).data)) == map.end());
    auto next = map.erase(map.find(MacKey(Mac(5).data)));
    EXPECT_EQ(next->second, &recs[0]);
    EXPECT_TRUE(map.find(MacKey(Mac(5).data)) == map.end());
    EXPECT_EQ(map.count(MacKey(Mac(5).data)), 0u);
    EXPECT_EQ(map.count(MacKey(Mac(1).data)), 1u);
    map[MacKey(Mac(5).data)] = &recs[3];
    EXPECT_EQ(map.find(MacKey(Mac(5).data))->second, &recs[3]);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.find(MacKey(Mac(1).data)) == map.end());
}

}  // namespace
