// The system summary built in process from the agent's own owners (the alarm handler, the
// rogue-AP list, the station database and the statistics manager, filled here) and the
// rows of a database under a temporary root; and the feature-support module before it has
// a mailbox.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../ess/ess_rows.h"
#include "../monitor/stats_unit_fixture.h"
#include "agent_common.h"
#include "modules/security/WncCmRogueApMgr.h"
#include "modules/system/WncCmSupport.h"
#include "modules/system/WncCmSysSummary.h"
#include "monitor/WncAlarmHandler.h"
#include "monitor/WncStatMgr.h"
#include "monitor/WncStationMain.h"
#include "radio/WncCmCountryProfile.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

using namespace Quor;
using QuorTest::Mac;

namespace {

constexpr uint16_t kOther = 5;  // a node type whose alarm state goes nowhere

uint32_t Ip(uint8_t last) {
    return 0x0A000000u | last;
}

// The seeded stations: MAC (last byte), state, radio type, loss, RSSI.
struct Station {
    uint8_t mac;
    NmsStationState_t state;
    uint32_t radio;
    uint8_t loss;
    int8_t rssi;
};
const Station kStations[] = {
    {1, NMS_STATION_STATE_ASSOCIATED, ATS_B_MODE, 20, -70},
    {2, NMS_STATION_STATE_ASSOCIATED, ATS_A_MODE, 19, -69},
    {3, NMS_STATION_STATE_ASSOCIATED, ATS_G_MODE, 0, 0},
    {4, NMS_STATION_STATE_DISASSOCIATED, ATS_BGN_MODE, 0, 0},  // departed
    {5, NMS_STATION_STATE_ASSOCIATED, ATS_BG_MODE, 0, 0},
    {6, NMS_STATION_STATE_ASSOCIATED, 16, 0, 0},
};
// AP-station rows: three associated stations, the departed one and an unknown MAC.
const uint8_t kApStationRows[] = {1, 2, 3, 4, 99};

// The owners filled, the rows of a database under a temporary root open on this thread.
class SummaryOwners : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quor-summary.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        dir_ = root_ + "/db";
        std::filesystem::create_directories(dir_);
        {
            EssTest::Db db(dir_);
            Seed(db);
        }
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        ASSERT_TRUE(Nos::instance().Init());
        FillAlarms();
        FillRogues();
        FillStations();
        FillStatistics();
        SetStationStates();
    }
    void TearDown() override {
        WncAlarmHandler* alarms = WncAlarmHandler::Instance();
        for (uint16_t id = 1; id <= 3; ++id)
            alarms->RemoveAlarmsForNode(kOther, id);
        alarms->SetCorrelationTable(SystemCorrelationTable());
        WncCmRogueApMgr::Instance()->CleanAll();
        WncStatMgr* stats = WncStatMgr::Instance();
        for (uint8_t m : kApStationRows)
            stats->RemoveStationStats(Mac(m));
        stats->ProcessMessageQueue();
        stats->LockStats();
        stats->CleanupPhoneStatsTable(QosProtocolSip);
        stats->ClearActiveVoiceStatistics();
        stats->UnlockStats();
        Auth(0);
        stats->RemoveIf802StatsForNode(1);
        {
            WncStationMain* db = WncStationMain::Instance();
            StationLock lock(db);
            WncStationMain::CleanupStaMap(db->GetStationContainer());
        }
        Nos::instance().Close();
        std::filesystem::current_path(old_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }

    virtual bool WithThresholds() const { return true; }
    void Seed(EssTest::Db& db) {
        _mib_threshold_vars_t t{};
        t.m_StationLossThreshold = 20;
        t.m_StationRSSIThreshold = -70;
        t.m_If80211NoiseThreshold = -80;
        t.m_If80211LossThreshold = 30;
        t.m_If80211StationThreshold = 10;
        if (WithThresholds())
            db.Thresholds(t);
        // (operational state, availability, alarm state)
        db.ApStates(1, "S1", OPERATIONAL_STATE_ENABLED, AVAIL_STATUS_ONLINE, ALARM_STATE_CRITICAL);
        db.ApStates(2, "S2", OPERATIONAL_STATE_DISABLED, AVAIL_STATUS_ONLINE, ALARM_STATE_MAJOR);
        db.ApStates(3, "S3", OPERATIONAL_STATE_UNKNOWN, AVAIL_STATUS_ONLINE, ALARM_STATE_MINOR);
        db.ApStates(4, "S4", OPERATIONAL_STATE_ENABLED, AVAIL_STATUS_OFFLINE,
                    static_cast<NmsAlarmState_t>(1));
        // ESS 3's profile is missing, before the last one.
        db.ModesProfile("open", L2_SECURITY_MODE_OPEN);
        db.ModesProfile("mixed", L2_SECURITY_MODE_OPEN | L2_SECURITY_MODE_WPA2);
        db.ModesProfile("portal", L2_SECURITY_MODE_WPA2_PSK, CAPTIVE_PORTAL_MODE_WEBAUTH);
        db.Ess(1, "e1", "s1", "open");
        db.Ess(2, "e2", "s2", "mixed");
        db.Ess(3, "e3", "s3", "gone");
        db.Ess(4, "e4", "s4", "portal");
        NosVlanAction vlans;
        for (const char* name : {"v10", "v20"}) {
            _mib_vlan_t v{};
            v.m_Name = name;
            v.m_Tag = static_cast<uint32_t>(name[1] - '0') * 10;
            v.m_FieldMask = ~0ULL;
            vlans.Insert(&v);
        }
        EXPECT_TRUE(Nos::instance().Commit());
    }

    static void FillAlarms() {
        // A leaf that a root raised after it on its node masks (the row allows it).
        static const AlarmCorrelationRow rows[] = {
            {ALARM_AP_TEMPERATURE, ALARM_ATS_DOWN, kOther, 1},
        };
        WncAlarmHandler* h = WncAlarmHandler::Instance();
        h->SetCorrelationTable({rows, 1});
        struct Raised {
            uint32_t type, severity;
            uint16_t node;
        } const raised[] = {
            {ALARM_AP_TEMPERATURE, ALARM_SEV_MINOR, 1},  // masked by the root that follows
            {ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, 1},
            {ALARM_HARDWARE_DIAGNOSTIC, ALARM_SEV_MAJOR, 2},
            {ALARM_AP_TEMPERATURE, ALARM_SEV_MINOR, 3},
        };
        uint32_t stamp = 100;
        for (const Raised& r : raised) {
            _mib_alarm_entry_t a{};
            a.m_AlarmType = static_cast<QuorAlarmType_t>(r.type);
            a.m_Severity = static_cast<AlarmSeverityType_t>(r.severity);
            a.m_TimeStamp = stamp++;
            ASSERT_EQ(h->PostAlarm(kOther, r.node, NMS_CLASS_TYPE_ATS_ENTRY, 0, &a), 0);
        }
        ASSERT_EQ(h->GetNumOfStoredAlarms(), 4u);
        ASSERT_EQ(h->GetNumOfDisplayAlarmEntries(), 3u);  // the leaf is masked
    }

    static void FillRogues() {
        uint8_t n = 0;
        for (Nms_ApType_t type :
             {AP_ACCESS_POINT, AP_STATION, AP_UNKNOWN, static_cast<Nms_ApType_t>(7)}) {
            _mib_rogue_ap_list_t r{};
            r.m_Mac = Mac(++n);
            r.m_DeviceType = type;
            ASSERT_EQ(WncCmRogueApMgr::Instance()->StoreEntry(r), 0);
        }
    }

    static void FillStations() {
        WncStationMain* db = WncStationMain::Instance();
        for (const Station& s : kStations) {
            auto* r = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
            r->m_MacAddress = Mac(s.mac);
            r->m_IpAddress = Ip(s.mac);
            r->m_AtsId = 1;
            r->m_RadioType = static_cast<NmsAtsIfModeType_t>(s.radio);
            StationLock lock(db);
            db->CreateStationDB(r);
        }
    }
    // The states and signal figures, set last: making a station and storing its AP-station
    // sample set them too.
    static void SetStationStates() {
        WncStationMain* db = WncStationMain::Instance();
        StationLock lock(db);
        for (const Station& s : kStations) {
            auto it = db->GetStationContainer().find(MacKey(Mac(s.mac).data));
            ASSERT_NE(it, db->GetStationContainer().end());
            it->second->m_CurrentState = s.state;
            it->second->m_LossPercentage = s.loss;
            it->second->m_CurrentRssi = s.rssi;
        }
    }

    template <class Rec>
    static void Decode(int16_t from, NmsClassType_t cls, _NmsOperationType_t op,
                       const std::vector<Rec>& recs, int (*write)(_nms_buffer_t*, const Rec*)) {
        NmsMailboxMsg* m =
            QuorTest::Message(from, cls, op, NMS_OPERATION_STATUS_SUCCESS,
                              static_cast<uint32_t>(recs.size()), [&](_nms_buffer_t* b) {
                                  for (const Rec& r : recs)
                                      write(b, &r);
                              });
        WncStatMgr* stats = WncStatMgr::Instance();
        stats->LockStats();
        stats->DecodeNmsMsg(m);
        stats->UnlockStats();
        delete m;
    }
    static void Auth(uint32_t failures) {
        _mib_auth_stats_t a{};
        a.m_FieldMask = ~0ULL;
        a.m_Auth8021xFailureCount = failures;
        Decode<_mib_auth_stats_t>(41 /* the 802.1X authenticator */, NMS_CLASS_TYPE_AUTH_STATS,
                                  NMS_OPERATION_TYPE_GET_RESPONSE, {a}, nms_msg_auth_stats_write);
    }

    static void FillStatistics() {
        WncStatMgr* stats = WncStatMgr::Instance();
        stats->LockStats();
        for (uint8_t m : kApStationRows) {
            _mib_ap_station_stats_t s{};
            s.m_StationMacAddress = Mac(m);
            s.m_NmsApNodeId = 1;
            ASSERT_EQ(stats->StoreApStationSample(s, 0), 0u);
        }
        // Radio rows: one at each radio threshold, one just below all three.
        _mib_if_802_11_stats_t at{}, below{};
        at.m_NodeId = below.m_NodeId = 1;
        at.m_IfIndex = 1;
        below.m_IfIndex = 2;
        at.m_NoiseLevel = -80;
        below.m_NoiseLevel = -81;
        at.m_LossPercentage = 30;
        below.m_LossPercentage = 29;
        at.m_AssociatedStationCount = 10;
        below.m_AssociatedStationCount = 9;
        ASSERT_EQ(stats->StoreIf80211Reply(at), 0u);
        ASSERT_EQ(stats->StoreIf80211Reply(below), 0u);
        stats->UnlockStats();
        ASSERT_EQ(stats->ApStationStatsCount(), 5u);

        // Station 1 is a phone; two calls between the stations.
        _mib_phone_entry_t phone{};
        phone.m_FieldMask = M_PHONE_ENTRY_IP | M_PHONE_ENTRY_TYPE;
        phone.m_Ip = Ip(1);
        phone.m_Type = QosProtocolSip;
        Decode<_mib_phone_entry_t>(17 /* the SIP flow detector */, NMS_CLASS_TYPE_PHONE_ENTRY,
                                   NMS_OPERATION_TYPE_CREATE_NOTIF, {phone},
                                   nms_msg_phone_entry_write);
        ASSERT_EQ(stats->PhoneStatsCount(), 1u);
        std::vector<_mib_phone_call_entry_t> calls;
        for (auto [from, to] : {std::pair<uint8_t, uint8_t>{1, 2}, {2, 3}}) {
            _mib_phone_call_entry_t c{};
            c.m_FieldMask = M_PHONE_CALL_ENTRY_FROM_IP | M_PHONE_CALL_ENTRY_TO_IP |
                            M_PHONE_CALL_ENTRY_STATE | M_PHONE_CALL_ENTRY_TYPE;
            c.m_FromIp = Ip(from);
            c.m_ToIp = Ip(to);
            c.m_Type = QosProtocolSip;
            c.m_State = QosCallConnectedState;
            calls.push_back(c);
        }
        Decode<_mib_phone_call_entry_t>(
            17 /* the SIP flow detector */, NMS_CLASS_TYPE_PHONE_CALL_ENTRY,
            NMS_OPERATION_TYPE_CREATE_NOTIF, calls, nms_msg_phone_call_entry_write);
        ASSERT_EQ(stats->PhoneCallStatsCount(), 2u);
        Auth(9);
    }

    std::string root_, dir_;
    std::filesystem::path old_;
};

struct Expect {
    const char* field;
    uint32_t _mib_sys_summary_t::*member;
    uint32_t value;
};

void ExpectCounts(const _mib_sys_summary_t& s, const std::vector<Expect>& table) {
    for (const Expect& e : table)
        EXPECT_EQ(s.*(e.member), e.value) << e.field;
}

#define FIELD(f, v)                   \
    Expect {                          \
#f, &_mib_sys_summary_t::f, v \
    }

}  // namespace

TEST_F(SummaryOwners, EveryGroupCountsWhatItsOwnerHolds) {
    testing::internal::CaptureStderr();
    const _mib_sys_summary_t& s = WncCmSysSummary::Instance()->Collect();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.m_FieldMask, ~0ULL);
    ExpectCounts(s, {
                        // group 1: the masked leaf counts too
                        FIELD(m_gr1_f1, 1),
                        FIELD(m_gr1_f2, 1),
                        FIELD(m_gr1_f3, 2),
                        FIELD(m_TotalAlarms, 4),
                        // group 2: device type 7 is not counted
                        FIELD(m_gr2_f1, 1),
                        FIELD(m_gr2_f2, 1),
                        FIELD(m_gr2_f3, 1),
                        // group 3
                        FIELD(m_gr3_f1, 2),
                        FIELD(m_gr3_f2, 2),
                        FIELD(m_gr3_f3, 1),
                        FIELD(m_gr3_f4, 1),
                        FIELD(m_gr3_f5, 1),
                        // group 4, stations: 5 (b/g) and 16 are unknown, 13 (b/g/n) is n
                        FIELD(m_Total11bStations, 1),
                        FIELD(m_Total11aStations, 1),
                        FIELD(m_Total11gStations, 1),
                        FIELD(m_Total11nStations, 1),
                        FIELD(m_TotalUnknownStations, 2),
                        FIELD(m_LossThresholdStationCount, 1),
                        FIELD(m_RSSIThresholdStationCount, 1),
                        // group 4, statistics: the departed station and the unknown MAC
                        // are not counted
                        FIELD(m_gr4_f1, 2),
                        FIELD(m_gr4_f2, 1),
                        FIELD(m_PhoneCalls, 2),
                        FIELD(m_SecurityFailureCount, 9),
                        FIELD(m_NoiseThresholdIfCount, 1),
                        FIELD(m_LossThresholdIfCount, 1),
                        FIELD(m_StationThresholdIfCount, 1),
                        // group 5: the ESS after the one whose profile is missing counts
                        FIELD(m_clear, 1),
                        FIELD(m_secure, 2),
                        FIELD(m_cportal, 1),
                        FIELD(m_numberOfVlans, 2),
                        // no settings row: the copied fields stay 0
                        FIELD(m_statPollingPeriod, 0),
                    });
    EXPECT_EQ(s.m_snmpManagement, 0u);
    EXPECT_EQ(s.m_autoApUpgrade, 0u);
    EXPECT_EQ(s.m_managementFromWirelessClients, 0u);
    EXPECT_EQ(s.m_dhcpRelayPassThroughFlag, 0u);
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    EXPECT_LE(static_cast<long>(info.uptime) - static_cast<long>(s.m_upTime), 2);
    EXPECT_NE(err.find("Can't find the profile gone from database"), std::string::npos) << err;

    // Built from zero every time: the same counts again, nothing added up.
    _mib_sys_summary_t first = s;
    const _mib_sys_summary_t& again = WncCmSysSummary::Instance()->Collect();
    EXPECT_EQ(again.m_TotalAlarms, first.m_TotalAlarms);
    EXPECT_EQ(again.m_gr4_f1, first.m_gr4_f1);
    EXPECT_EQ(again.m_secure, first.m_secure);
    EXPECT_EQ(again.m_Total11nStations, first.m_Total11nStations);
}

// Without a threshold row nothing is counted against thresholds of 0; the other counts
// stay.
class SummaryWithoutThresholds : public SummaryOwners {
  protected:
    bool WithThresholds() const override { return false; }
};

TEST_F(SummaryWithoutThresholds, TheFiveThresholdCountsAreZero) {
    const _mib_sys_summary_t& s = WncCmSysSummary::Instance()->Collect();
    ExpectCounts(s, {
                        FIELD(m_NoiseThresholdIfCount, 0),
                        FIELD(m_LossThresholdIfCount, 0),
                        FIELD(m_StationThresholdIfCount, 0),
                        FIELD(m_LossThresholdStationCount, 0),
                        FIELD(m_RSSIThresholdStationCount, 0),
                        FIELD(m_TotalUnknownStations, 2),
                        FIELD(m_gr4_f1, 2),
                    });
}

// Before the configuration manager gives it a mailbox the support module answers nothing:
// 0xFFF50009 and its line; a SET whose record runs past the message changes nothing.
TEST(SupportModule, WithoutAMailboxAndWithACutRecord) {
    WncCmSupport* support = WncCmSupport::Instance();
    ASSERT_EQ(support->GetLocalMailBox(), nullptr);
    WncCmCountryProfile* country = WncCmCountryProfile::Instance();
    country->EnableChannelDomainCheck();
    auto request = [](_NmsOperationType_t op, bool cut) {
        _nms_message_header_t h{};
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_OperationType = op;
        h.m_Id.m_ClassType = NMS_CLASS_TYPE_SUPPORT;
        h.m_NumOfRecords = 1;
        _mib_support_t r{};
        r.m_FieldMask = M_SUPPORT_CHANNEL_DOMAIN_CHECK;
        r.m_ChannelDomainCheck = NMS_OFF;
        _nms_buffer_t b;
        NmsBufInitForWriting(&b);
        nms_msg_hdr_write(&b, &h);
        nms_msg_support_write(&b, &r);
        uint32_t size = NmsBufSize(&b) - (cut ? 3 : 0);
        auto* payload = new UcommMailBoxMsg(size);
        payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&b)), size);
        return new NmsMailboxMsg(29, 0, 0, 43, payload);
    };
    struct Case {
        _NmsOperationType_t op;
        bool cut;
        bool checkAfter;
        const char* line;
    } const cases[] = {
        {NMS_OPERATION_TYPE_GET_REQUEST, false, true, "no mailbox assigned"},
        {NMS_OPERATION_TYPE_SET_REQUEST, true, true, "runs past the message"},
        {NMS_OPERATION_TYPE_SET_REQUEST, false, false, "no mailbox assigned"},
    };
    for (const Case& c : cases) {
        NmsMailboxMsg* m = request(c.op, c.cut);
        _nms_buffer_t buf;
        NmsBufInitCopyForReading(&buf, reinterpret_cast<const uint8_t*>(m->GetPayload()),
                                 m->GetPayloadLen());
        _nms_message_header_t h{};
        nms_msg_hdr_read(&buf, &h);
        testing::internal::CaptureStderr();
        int r = c.op == NMS_OPERATION_TYPE_GET_REQUEST ? support->ProcessGet(h, *m, buf)
                                                       : support->ProcessSet(*m, h, buf);
        std::string err = testing::internal::GetCapturedStderr();
        delete m;
        EXPECT_EQ(r, QRET_NOT_INIT) << c.line;
        EXPECT_NE(err.find(c.line), std::string::npos) << err;
        if (!c.cut) {
            EXPECT_NE(err.find("WncCmSupport::SendReply -> WncCmSupport handler not "
                               "initialized, no mailbox assigned"),
                      std::string::npos)
                << err;
        }
        EXPECT_EQ(country->IsDomainCheckEnabled(), c.checkAfter) << c.line;
    }
    country->EnableChannelDomainCheck();
}
