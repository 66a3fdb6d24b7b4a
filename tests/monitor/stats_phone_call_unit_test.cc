// The statistics manager's phone (86) and voice-call (87) tables on a manager of the
// test's own (no mailbox, no threads) with stations in the station database: the per-AP
// counters after each change of the rows, the records that are left out, and the GET and
// GET-ALL answers caught before they would be sent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/NmsMailboxMsg.h"
#include "monitor/WncStatMgr.h"
#include "monitor/WncStationMain.h"
#include "stats_unit_fixture.h"
#include "util/quor_root.h"

using namespace Quor;
using namespace QuorTest;

namespace {

uint32_t Ip(uint8_t last) {
    return 0x0A000000u | last;
}

// One answer as the manager would have sent it: its header and its records' bytes.
struct Answer {
    _nms_message_header_t h{};
    std::vector<uint8_t> bytes;
    _mib_phone_entry_t Phone() const {
        _nms_buffer_t b;
        NmsBufInitCopyForReading(&b, bytes.data(), static_cast<uint32_t>(bytes.size()));
        _nms_message_header_t skip;
        nms_msg_hdr_read(&b, &skip);
        _mib_phone_entry_t r{};
        nms_msg_phone_entry_read(&b, &r);
        r.m_ApName = r.m_Username = r.m_Server = nullptr;  // point into b
        return r;
    }
    _mib_phone_call_entry_t Call() const {
        _nms_buffer_t b;
        NmsBufInitCopyForReading(&b, bytes.data(), static_cast<uint32_t>(bytes.size()));
        _nms_message_header_t skip;
        nms_msg_hdr_read(&b, &skip);
        _mib_phone_call_entry_t r{};
        nms_msg_phone_call_entry_read(&b, &r);
        r.m_FromApName = r.m_ToApName = r.m_FromUsername = r.m_ToUsername = nullptr;
        return r;
    }
};

int32_t Catch(void* context, const NmsMailboxMsg&, _nms_buffer_t& buf) {
    Answer a;
    a.bytes.assign(NmsBufGetData(&buf), NmsBufGetData(&buf) + NmsBufSize(&buf));
    _nms_buffer_t b;
    NmsBufInitCopyForReading(&b, a.bytes.data(), static_cast<uint32_t>(a.bytes.size()));
    nms_msg_hdr_read(&b, &a.h);
    static_cast<std::vector<Answer>*>(context)->push_back(a);
    return 0;
}

_mib_phone_entry_t Phone(uint8_t ip, uint8_t mac = 0, MibQosProtocol_t type = QosProtocolSip) {
    _mib_phone_entry_t r{};
    r.m_FieldMask = M_PHONE_ENTRY_IP | M_PHONE_ENTRY_TYPE;
    r.m_Ip = Ip(ip);
    if (mac != 0)
        r.m_Mac = Mac(mac);
    r.m_Type = type;
    return r;
}

_mib_phone_call_entry_t Call(uint8_t from, uint8_t to, NmsOnOff_t fromPending, NmsOnOff_t toPending,
                             QosCallState_t state = QosCallConnectedState) {
    _mib_phone_call_entry_t r{};
    r.m_FieldMask = M_PHONE_CALL_ENTRY_FROM_IP | M_PHONE_CALL_ENTRY_TO_IP |
                    M_PHONE_CALL_ENTRY_FROM_PENDING | M_PHONE_CALL_ENTRY_TO_PENDING |
                    M_PHONE_CALL_ENTRY_STATE | M_PHONE_CALL_ENTRY_TYPE;
    r.m_FromIp = Ip(from);
    r.m_ToIp = Ip(to);
    r.m_FromPending = fromPending;
    r.m_ToPending = toPending;
    r.m_Type = QosProtocolSip;
    r.m_State = state;
    return r;
}

class PhonesAndCalls : public StatsManagerTest {
  protected:
    void SetUp() override {
        StatsManagerTest::SetUp();
        mgr_->SetAnswerSink(Catch, &answers_);
        // Stations 1 and 2 on AP 3, 3 on AP 7, 4 wired (no AP); phones and calls find
        // them by address.
        Station(1, 3);
        Station(2, 3);
        Station(3, 7);
        Station(4, 0);
    }
    void TearDown() override {
        StatsManagerTest::TearDown();
        StationLock lock(db_);
        WncStationMain::CleanupStaMap(db_->GetStationContainer());
    }
    void Station(uint8_t n, uint16_t ap) { StationAt(n, Ip(n), ap); }
    void StationAt(uint8_t n, uint32_t ip, uint16_t ap) {
        auto* r = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
        r->m_MacAddress = Mac(n);
        r->m_IpAddress = ip;
        r->m_AtsId = static_cast<CommNodeInstance_t>(ap);
        r->m_CurrentState = NMS_STATION_STATE_ASSOCIATED;
        StationLock lock(db_);
        db_->CreateStationDB(r);
    }
    void MoveStation(uint8_t n, uint16_t ap) {
        StationLock lock(db_);
        for (auto& [key, s] : db_->GetStationContainer())
            if (s->m_MacAddress.data[5] == n)
                s->m_AtsId = static_cast<CommNodeInstance_t>(ap);
    }
    // One message to mailbox 30 from mailbox `from`, decoded as the message thread does.
    template <class Rec>
    void Send(NmsClassType_t cls, _NmsOperationType_t op, const std::vector<Rec>& recs,
              int (*write)(_nms_buffer_t*, const Rec*), int16_t from = 17,
              const std::function<void(_nms_message_header_t&)>& edit = nullptr) {
        _nms_message_header_t h{};
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_OperationType = op;
        h.m_Id.m_ClassType = cls;
        h.m_NumOfRecords = static_cast<uint32_t>(recs.size());
        if (edit)
            edit(h);
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        for (const Rec& r : recs)
            write(&buf, &r);
        auto* payload = new UcommMailBoxMsg(NmsBufSize(&buf));
        payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
        NmsMailboxMsg m(30, 0, 0, from, payload);
        mgr_->LockStats();
        mgr_->DecodeNmsMsg(&m);
        mgr_->UnlockStats();
    }
    void Phones(_NmsOperationType_t op, const std::vector<_mib_phone_entry_t>& recs) {
        Send(NMS_CLASS_TYPE_PHONE_ENTRY, op, recs, nms_msg_phone_entry_write);
    }
    void Calls(_NmsOperationType_t op, const std::vector<_mib_phone_call_entry_t>& recs) {
        Send(NMS_CLASS_TYPE_PHONE_CALL_ENTRY, op, recs, nms_msg_phone_call_entry_write);
    }
    std::vector<Answer> Ask(NmsClassType_t cls, _NmsOperationType_t op, uint64_t mask, uint16_t ap,
                            uint32_t start = 0, uint32_t end = 0) {
        answers_.clear();
        auto window = [&](_nms_message_header_t& h) {
            h.m_StartRecord = start;
            h.m_EndRecord = end;
        };
        if (cls == NMS_CLASS_TYPE_PHONE_ENTRY) {
            _mib_phone_entry_t r{};
            r.m_FieldMask = mask;
            r.m_Ap = ap;
            Send<_mib_phone_entry_t>(cls, op, {r}, nms_msg_phone_entry_write, 43, window);
        } else {
            _mib_phone_call_entry_t r{};
            r.m_FieldMask = mask;
            r.m_FromAp = ap;
            Send<_mib_phone_call_entry_t>(cls, op, {r}, nms_msg_phone_call_entry_write, 43, window);
        }
        return answers_;
    }
    std::string Counts(uint16_t ap, bool period = false) {
        _mib_voice_status_entry_t c = mgr_->VoiceCounters(ap, period);
        return std::to_string(c.m_PhoneCount) + "/" + std::to_string(c.m_PendingCallCount) + "/" +
               std::to_string(c.m_ActiveCallCount);
    }

    WncStationMain* db_ = WncStationMain::Instance();
    std::vector<Answer> answers_;
};

TEST_F(PhonesAndCalls, EveryApCountsThePhonesAndCallPartiesOfTheRowsThatNameIt) {
    // Rows stored before the counter maps exist are counted when the maps are made.
    Phones(NMS_OPERATION_TYPE_CREATE_NOTIF, {Phone(1)});
    EXPECT_EQ(Counts(3), "0/0/0");
    mgr_->CreateVoiceCounterMaps();
    EXPECT_EQ(Counts(3), "1/0/0");

    struct Step {
        const char* what;
        std::function<void()> change;
        const char *ap3, *ap7;  // phones/pending/active
    };
    const Step steps[] = {
        {"a phone on AP 7 and a wired phone",
         [&] {
             Phones(NMS_OPERATION_TYPE_AVC_NOTIF, {Phone(3), Phone(4)});
         },
         "1/0/0", "1/0/0"},
        {"a phone no station has is left out, the records after it are kept",
         [&] {
             Phones(NMS_OPERATION_TYPE_AVC_NOTIF, {Phone(99), Phone(2)});
         },
         "2/0/0", "1/0/0"},
        {"a pending call between two parties of AP 3 counts 2 on it",
         [&] { Calls(NMS_OPERATION_TYPE_CREATE_NOTIF, {Call(1, 2, NMS_ON, NMS_ON)}); }, "2/2/0",
         "1/0/0"},
        {"reported from the callee's side, now active: both parties move to active",
         [&] { Calls(NMS_OPERATION_TYPE_AVC_NOTIF, {Call(2, 1, NMS_OFF, NMS_OFF)}); }, "2/0/2",
         "1/0/0"},
        {"an unknown held call is left out, the call after it is kept; the wired party counts "
         "nowhere",
         [&] {
             Calls(NMS_OPERATION_TYPE_CREATE_NOTIF,
                   {Call(5, 6, NMS_OFF, NMS_OFF, QosCallHoldState), Call(3, 4, NMS_OFF, NMS_OFF)});
         },
         "2/0/2", "1/0/1"},
        {"station 3 moves to AP 3: the answers' refresh moves its phone and its call party",
         [&] {
             MoveStation(3, 3);
             Ask(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0, 0);
             Ask(NMS_CLASS_TYPE_PHONE_CALL_ENTRY, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0, 0);
         },
         "3/0/3", "0/0/0"},
        {"a delete notification of the call 1 -> 2",
         [&] { Calls(NMS_OPERATION_TYPE_DELETE_NOTIF, {Call(1, 2, NMS_OFF, NMS_OFF)}); }, "3/0/1",
         "0/0/0"},
        {"station 2 moves to AP 7 and its phone is reported again there",
         [&] {
             MoveStation(2, 7);
             Phones(NMS_OPERATION_TYPE_AVC_NOTIF, {Phone(2)});
         },
         "2/0/1", "1/0/0"},
        {"the station database deletes station 1: its phone goes through the queue",
         [&] {
             mgr_->UpdatePhoneStats(Mac(1), 3);
             mgr_->ProcessMessageQueue();
         },
         "1/0/1", "1/0/0"},
        {"a phone delete notification by address",
         [&] { Phones(NMS_OPERATION_TYPE_DELETE_NOTIF, {Phone(2)}); }, "1/0/1", "0/0/0"},
        {"a flush of the calls clears them", [&] { Calls(NMS_OPERATION_TYPE_FLUSH, {}); }, "1/0/0",
         "0/0/0"},
        {"a failed answer changes nothing",
         [&] {
             Send<_mib_phone_entry_t>(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_RESPONSE,
                                      {Phone(1)}, nms_msg_phone_entry_write, 17,
                                      [](_nms_message_header_t& h) {
                                          h.m_OpStatus = NMS_OPERATION_STATUS_INVALID_PARAMETER;
                                      });
         },
         "1/0/0", "0/0/0"},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(Counts(3), s.ap3) << s.what;
        EXPECT_EQ(Counts(7), s.ap7) << s.what;
    }
    EXPECT_EQ(mgr_->PhoneStatsCount(), 2u);  // stations 3 and 4
    EXPECT_EQ(mgr_->PhoneCallStatsCount(), 0u);
    // The period keeps the highest counts reached.
    EXPECT_EQ(Counts(3, true), "3/2/3");
    EXPECT_EQ(Counts(7, true), "1/0/1");
    EXPECT_EQ(Counts(0), "0/0/0");
}

// Address 0 is no address: a phone reported with it is the station of its MAC, or no station
// at all; it is never pinned on a station that has no address yet.
TEST_F(PhonesAndCalls, AddressZeroNamesNoStation) {
    StationAt(9, 0, 5);  // associated on AP 5, no address yet
    auto phoneOf = [&](uint8_t mac) {
        _mib_phone_entry_t get{};
        get.m_FieldMask = M_PHONE_ENTRY_MAC;
        get.m_Mac = Mac(mac);
        answers_.clear();
        Send<_mib_phone_entry_t>(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_REQUEST, {get},
                                 nms_msg_phone_entry_write, 43);
        return answers_.size() == 1 && answers_[0].h.m_OpStatus == NMS_OPERATION_STATUS_SUCCESS;
    };
    auto clientType = [&](uint8_t mac) {
        StationLock lock(db_);
        for (auto& [key, s] : db_->GetStationContainer())
            if (s->m_MacAddress.data[5] == mac)
                return s->m_ClientType;
        return NmsStaClientType_t{};
    };
    const NmsStaClientType_t before = clientType(9);
    _mib_phone_entry_t anon = Phone(0);
    anon.m_Ip = 0;
    Phones(NMS_OPERATION_TYPE_CREATE_NOTIF, {anon});
    EXPECT_FALSE(phoneOf(9));
    EXPECT_EQ(clientType(9), before);
    EXPECT_EQ(Counts(5), "0/0/0");

    // With its MAC: that station's phone, on that station's AP.
    _mib_phone_entry_t known = Phone(0, 3);
    known.m_Ip = 0;
    known.m_FieldMask |= M_PHONE_ENTRY_MAC;
    Phones(NMS_OPERATION_TYPE_CREATE_NOTIF, {known});
    ASSERT_TRUE(phoneOf(3));
    EXPECT_EQ(answers_[0].Phone().m_Ap, 7);

    // A removal with address 0 and no MAC removes nobody's phone.
    Phones(NMS_OPERATION_TYPE_CREATE_NOTIF, {Phone(1)});
    ASSERT_TRUE(phoneOf(1));
    Phones(NMS_OPERATION_TYPE_DELETE_NOTIF, {anon});
    EXPECT_TRUE(phoneOf(1));
    EXPECT_TRUE(phoneOf(3));
}

TEST_F(PhonesAndCalls, AKnownPhoneTakesTheReportedValuesAndKeepsUnmarkedTexts) {
    _mib_phone_entry_t p = Phone(1);
    p.m_FieldMask |= M_PHONE_ENTRY_USERNAME | M_PHONE_ENTRY_SERVER;
    p.m_Username = "alice";
    p.m_Server = "pbx";
    Phones(NMS_OPERATION_TYPE_CREATE_NOTIF, {p});
    p.m_FieldMask = M_PHONE_ENTRY_IP | M_PHONE_ENTRY_TYPE | M_PHONE_ENTRY_SERVER;
    p.m_Type = QosProtocolH323;
    p.m_Username = "mallory";  // not marked: the stored name stays
    p.m_Server = "pbx2";
    Phones(NMS_OPERATION_TYPE_AVC_NOTIF, {p});
    _mib_phone_entry_t get{};
    get.m_FieldMask = M_PHONE_ENTRY_MAC;
    get.m_Mac = Mac(1);
    answers_.clear();
    Send<_mib_phone_entry_t>(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_REQUEST, {get},
                             nms_msg_phone_entry_write, 43);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].h.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    _nms_buffer_t b;
    NmsBufInitCopyForReading(&b, answers_[0].bytes.data(),
                             static_cast<uint32_t>(answers_[0].bytes.size()));
    _nms_message_header_t skip;
    nms_msg_hdr_read(&b, &skip);
    _mib_phone_entry_t r{};
    nms_msg_phone_entry_read(&b, &r);
    EXPECT_STREQ(r.m_Username, "alice");
    EXPECT_STREQ(r.m_Server, "pbx2");
    EXPECT_EQ(r.m_Type, QosProtocolH323);
    EXPECT_EQ(r.m_Ap, 3);
    // The station is marked as a phone.
    EXPECT_EQ(db_->GetStationContainer().begin()->second->m_ClientType, NMS_CLIENT_SIP_PHONE);
    // Without the MAC bit: INVALID_PARAMETER; an unknown MAC: NO_SUCH_INSTANCE.
    get.m_FieldMask = 0;
    auto bad = Ask(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_REQUEST, 0, 0);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].h.m_OpStatus, NMS_OPERATION_STATUS_INVALID_PARAMETER);
    auto none =
        Ask(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_REQUEST, M_PHONE_ENTRY_MAC, 0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
}

TEST_F(PhonesAndCalls, GetAllAnswersTheChosenRowsInWindowsAndOneEmptyAnswerForNone) {
    for (const NmsClassType_t cls : {NMS_CLASS_TYPE_PHONE_ENTRY, NMS_CLASS_TYPE_PHONE_CALL_ENTRY}) {
        auto empty = Ask(cls, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0, 0);
        ASSERT_EQ(empty.size(), 1u) << cls;
        EXPECT_EQ(empty[0].h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
        EXPECT_EQ(empty[0].h.m_NumOfRecords, 0u);
        EXPECT_EQ(empty[0].h.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
    }
    Phones(NMS_OPERATION_TYPE_CREATE_NOTIF, {Phone(3), Phone(1), Phone(2)});
    Calls(NMS_OPERATION_TYPE_CREATE_NOTIF,
          {Call(3, 1, NMS_OFF, NMS_OFF), Call(1, 2, NMS_OFF, NMS_OFF), Call(2, 3, NMS_ON, NMS_ON)});

    // All phones, by MAC; the AP filter: the rows sent are the total.
    auto all = Ask(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0, 0);
    ASSERT_EQ(all.size(), 3u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Phone().m_Mac.data[5], i + 1);
        EXPECT_EQ(all[i].h.m_TotalRecords, 3u);
        EXPECT_EQ(all[i].h.m_MoreFlag, i + 1 < all.size() ? 1 : 0);
        EXPECT_EQ(all[i].h.m_NumOfRecords, 1u);
    }
    auto on3 =
        Ask(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_ALL_REQUEST, M_PHONE_ENTRY_AP, 3);
    ASSERT_EQ(on3.size(), 2u);
    EXPECT_EQ(on3[0].h.m_TotalRecords, 2u);
    EXPECT_EQ(on3[1].h.m_MoreFlag, 0);
    // Calls by caller MAC, the filter on the caller's AP.
    auto calls = Ask(NMS_CLASS_TYPE_PHONE_CALL_ENTRY, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0, 0);
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].Call().m_FromMac.data[5], i + 1);
    EXPECT_EQ(calls[2].Call().m_ToAp, 3);
    auto from7 = Ask(NMS_CLASS_TYPE_PHONE_CALL_ENTRY, NMS_OPERATION_TYPE_GET_ALL_REQUEST,
                     M_PHONE_CALL_ENTRY_FROM_AP, 7);
    ASSERT_EQ(from7.size(), 1u);
    EXPECT_EQ(from7[0].h.m_TotalRecords, 1u);
    EXPECT_EQ(from7[0].Call().m_FromMac.data[5], 3);
    // A window of the second row only; windows outside the rows and a filter that matches
    // nothing: the one empty answer.
    auto second = Ask(NMS_CLASS_TYPE_PHONE_ENTRY, NMS_OPERATION_TYPE_GET_ALL_REQUEST, 0, 0, 2, 2);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].Phone().m_Mac.data[5], 2);
    EXPECT_EQ(second[0].h.m_MoreFlag, 0);
    struct {
        NmsClassType_t cls;
        uint64_t mask;
        uint16_t ap;
        uint32_t start, end;
    } nothing[] = {
        {NMS_CLASS_TYPE_PHONE_ENTRY, M_PHONE_ENTRY_AP, 9, 0, 0},
        {NMS_CLASS_TYPE_PHONE_ENTRY, 0, 0, 4, 0},
        {NMS_CLASS_TYPE_PHONE_ENTRY, 0, 0, 3, 2},
        {NMS_CLASS_TYPE_PHONE_CALL_ENTRY, M_PHONE_CALL_ENTRY_FROM_AP, 9, 0, 0},
        {NMS_CLASS_TYPE_PHONE_CALL_ENTRY, 0, 0, 5, 6},
    };
    for (const auto& n : nothing) {
        auto r = Ask(n.cls, NMS_OPERATION_TYPE_GET_ALL_REQUEST, n.mask, n.ap, n.start, n.end);
        ASSERT_EQ(r.size(), 1u) << n.cls << " " << n.ap << " " << n.start;
        EXPECT_EQ(r[0].h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
        EXPECT_EQ(r[0].h.m_NumOfRecords, 0u);
    }
}

TEST_F(PhonesAndCalls, CallsAreFoundByTheirFirstKeyAndHeldCallsSweptByAddress) {
    Calls(NMS_OPERATION_TYPE_CREATE_NOTIF, {Call(2, 1, NMS_ON, NMS_OFF)});
    // A later report from the other side updates the stored row, sides kept: the caller of
    // the row is still station 2.
    _mib_phone_call_entry_t other = Call(1, 2, NMS_OFF, NMS_OFF, QosCallHoldState);
    other.m_FieldMask |= M_PHONE_CALL_ENTRY_FROM_USERNAME;
    other.m_FromUsername = "one";
    Calls(NMS_OPERATION_TYPE_AVC_NOTIF, {other});
    auto get = [&](uint8_t from, uint8_t to, uint64_t mask) {
        _mib_phone_call_entry_t r{};
        r.m_FieldMask = mask;
        r.m_FromIp = Ip(from);
        r.m_ToIp = Ip(to);
        answers_.clear();
        Send<_mib_phone_call_entry_t>(NMS_CLASS_TYPE_PHONE_CALL_ENTRY,
                                      NMS_OPERATION_TYPE_GET_REQUEST, {r},
                                      nms_msg_phone_call_entry_write, 43);
        return answers_;
    };
    const uint64_t both = M_PHONE_CALL_ENTRY_FROM_IP | M_PHONE_CALL_ENTRY_TO_IP;
    auto row = get(2, 1, both);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].h.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    _nms_buffer_t b;
    NmsBufInitCopyForReading(&b, row[0].bytes.data(), static_cast<uint32_t>(row[0].bytes.size()));
    _nms_message_header_t skip;
    nms_msg_hdr_read(&b, &skip);
    _mib_phone_call_entry_t r{};
    nms_msg_phone_call_entry_read(&b, &r);
    EXPECT_EQ(r.m_FromMac.data[5], 2);
    EXPECT_EQ(r.m_ToMac.data[5], 1);
    EXPECT_STREQ(r.m_ToUsername, "one");
    EXPECT_EQ(r.m_State, QosCallHoldState);
    EXPECT_EQ(r.m_FromPending, NMS_OFF);
    // The reversed pair and a request without both address bits.
    auto reversed = get(1, 2, both);
    ASSERT_EQ(reversed.size(), 1u);
    EXPECT_EQ(reversed[0].h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    auto half = get(2, 1, M_PHONE_CALL_ENTRY_FROM_IP);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0].h.m_OpStatus, NMS_OPERATION_STATUS_INVALID_PARAMETER);

    // A sweep record for address 1 removes held calls with 1 on either side, nothing else.
    Calls(NMS_OPERATION_TYPE_CREATE_NOTIF, {Call(3, 4, NMS_OFF, NMS_OFF, QosCallConnectedState),
                                            Call(1, 3, NMS_OFF, NMS_OFF, QosCallConnectedState)});
    mgr_->CreateVoiceCounterMaps();
    EXPECT_EQ(mgr_->PhoneCallStatsCount(), 3u);
    _mib_phone_call_entry_t sweep{};
    sweep.m_FromIp = Ip(1);
    sweep.m_FromAp = 1729;
    Calls(NMS_OPERATION_TYPE_DELETE_NOTIF, {sweep});
    EXPECT_EQ(mgr_->PhoneCallStatsCount(), 2u);
    EXPECT_EQ(get(2, 1, both)[0].h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    EXPECT_EQ(Counts(3), "0/0/1");
    EXPECT_EQ(Counts(7), "0/0/2");
}

}  // namespace
