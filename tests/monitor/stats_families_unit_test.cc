// The statistics manager's station, QoS, authentication and call-admission families on a
// manager of the test's own (no mailbox, no threads): messages that get no answer are
// decoded as the message thread decodes them, and the tables read back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "WncCmBase.h"
#include "comm/NmsMailboxMsg.h"
#include "monitor/WncStatMgr.h"
#include "monitor/WncStationMain.h"
#include "monitor/stat_control.h"
#include "radio/WncCmTopo.h"
#include "stats_unit_fixture.h"
#include "util/quor_root.h"

using namespace Quor;
using namespace QuorTest;

namespace {

class Families : public StatsManagerTest {
  protected:
    void Qos(int16_t from, _NmsOperationType_t op, const _mib_qos_stats_t& rec,
             _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS) {
        Decode(Message(from, NMS_CLASS_TYPE_QOS_STATS, op, status, 1,
                       [&](_nms_buffer_t* b) { nms_msg_qos_stats_write(b, &rec); }));
    }
    void Cac(const std::vector<uint16_t>& aps, uint32_t calls,
             _NmsOperationStatus_t status = NMS_OPERATION_STATUS_SUCCESS) {
        Decode(Message(26, NMS_CLASS_TYPE_CAC_AP_STATS, NMS_OPERATION_TYPE_GET_RESPONSE, status,
                       static_cast<uint32_t>(aps.size()), [&](_nms_buffer_t* b) {
                           for (uint16_t ap : aps) {
                               _mib_cac_ap_stats_t r{};
                               r.m_FieldMask = 7;
                               r.m_NmsAtsNodeId = ap;
                               r.m_CurrentCalls = calls;
                               nms_msg_cac_ap_stats_write(b, &r);
                           }
                       }));
    }
};

TEST(StatsControlFlag, AddSubtractReplaceInThatOrder) {
    struct {
        uint32_t flag;
        uint64_t stored, received, want;
    } cases[] = {
        {1, 4, 10, 14}, {2, 4, 10, 0}, {2, 10, 4, 6}, {4, 4, 10, 10},        {3, 4, 10, 14},
        {6, 10, 4, 6},  {0, 4, 10, 4}, {8, 4, 10, 4}, {1, UINT64_MAX, 2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyControlFlag<uint64_t>(c.stored, c.received, c.flag), c.want)
            << "flag " << c.flag << " stored " << c.stored << " received " << c.received;
    EXPECT_EQ(ApplyControlFlag<uint32_t>(UINT32_MAX, 1u, 1), 0u);  // wraps at its width
}

TEST_F(Families, EachQosDaemonOwnsItsCountsAndTheTotalsFollow) {
    _mib_qos_stats_t sip{};
    sip.m_FieldMask = M_QOS_STATS_SIP_SESSION_COUNT | M_QOS_STATS_H323_SESSION_COUNT;
    sip.m_SipSessionCount = 5;
    sip.m_H323SessionCount = 9;  // not the SIP detector's count
    sip.m_ControlFlag = 4;
    Qos(17, NMS_OPERATION_TYPE_GET_RESPONSE, sip);
    _mib_qos_stats_t q = mgr_->QosStats();
    EXPECT_EQ(q.m_SipSessionCount, 5u);
    EXPECT_EQ(q.m_H323SessionCount, 0u);
    EXPECT_EQ(q.m_SessionCount, 5u);
    // From mailbox 41: nothing is applied.  A failed answer: nothing either.
    sip.m_SipSessionCount = 50;
    Qos(41, NMS_OPERATION_TYPE_GET_RESPONSE, sip);
    Qos(17, NMS_OPERATION_TYPE_GET_RESPONSE, sip, NMS_OPERATION_STATUS_INVALID_PARAMETER);
    EXPECT_EQ(mgr_->QosStats().m_SipSessionCount, 5u);
    // Notifications apply every daemon's counts whatever the sender.
    _mib_qos_stats_t n{};
    n.m_FieldMask = M_QOS_STATS_H323_PENDING_SESSION_COUNT |
                    M_QOS_STATS_REJECTED_SIP_SESSION_COUNT | M_QOS_STATS_QOS_ACTIVE_FLOW_COUNT;
    n.m_H323PendingSessionCount = 3;
    n.m_RejectedSipSessionCount = 4;
    n.m_QosActiveFlowCount = 2;
    n.m_ControlFlag = 1;
    Qos(44, NMS_OPERATION_TYPE_AVC_NOTIF, n);
    n.m_H323PendingSessionCount = 10;
    n.m_ControlFlag = 2;  // more than stored: 0; the rejected count takes no subtraction
    Qos(44, NMS_OPERATION_TYPE_AVC_NOTIF, n);
    q = mgr_->QosStats();
    EXPECT_EQ(q.m_H323PendingSessionCount, 0u);
    EXPECT_EQ(q.m_RejectedSipSessionCount, 4u);
    EXPECT_EQ(q.m_RejectedSessionCount, 4u);
    EXPECT_EQ(q.m_QosActiveFlowCount, 0u);
    EXPECT_EQ(q.m_PendingSessionCount, 0u);
}

TEST_F(Families, TheFirstCallAdmissionAnswerAfterAPollReplacesTheTable) {
    Cac({1, 2, 3}, 1);
    Cac({3, 4}, 9);  // a further message of the same answer adds rows; AP 3 keeps the first
    EXPECT_EQ(mgr_->CacApStatsCount(), 4u);
    Cac({5}, 1, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);  // a failed answer changes nothing
    EXPECT_EQ(mgr_->CacApStatsCount(), 4u);
    mgr_->PollCoordStats();  // re-arms the flags (its sends fail without a mailbox)
    Cac({5}, 1, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    EXPECT_EQ(mgr_->CacApStatsCount(), 4u);
    Cac({7}, 1);
    EXPECT_EQ(mgr_->CacApStatsCount(), 1u);
}

TEST_F(Families, ApStationSamplesSumCountersAndTakeTheLatestIdentity) {
    _mib_ap_station_stats_t a{}, b{};
    a.m_StationMacAddress = b.m_StationMacAddress = Mac(1);
    a.m_NmsApNodeId = 3;
    a.m_RxPacketCount = 10;
    a.m_TxDataRate = 54;
    a.m_StationQueueOverflow = 1;
    a.m_EssId = "corp";
    b.m_NmsApNodeId = 7;
    b.m_RxPacketCount = 5;
    b.m_TxDataRate = 11;
    b.m_StationQueueOverflow = 2;
    b.m_FieldMask = 0x9;
    b.m_EssId = "guest";
    mgr_->LockStats();
    EXPECT_EQ(mgr_->StoreApStationSample(a, 0), 0u);
    EXPECT_EQ(mgr_->StoreApStationSample(b, 0), 0u);
    mgr_->UnlockStats();
    EXPECT_EQ(mgr_->ApStationStatsCount(), 1u);
    _mib_ap_station_stats_t row = mgr_->ApStationRow(Mac(1));
    EXPECT_EQ(row.m_NmsApNodeId, 7);
    EXPECT_EQ(row.m_RxPacketCount, 15u);
    EXPECT_EQ(row.m_TxDataRate, 11u);
    EXPECT_EQ(row.m_StationQueueOverflow, 3u);
    EXPECT_EQ(row.m_FieldMask, 0x9u);
    EXPECT_EQ(row.m_TTL, 1u);
    EXPECT_STREQ(row.m_EssId, "guest");
    free(const_cast<char*>(row.m_EssId));
    // A reset keeps the identity and zeroes the rest, the mask and interface index too.
    row.m_IfIndex = 2;
    row.m_EssId = "x";
    WncStatMgr::ResetApStationStats(row);
    EXPECT_EQ(row.m_NmsApNodeId, 7);
    EXPECT_EQ(row.m_RxPacketCount, 0u);
    EXPECT_EQ(row.m_IfIndex, 0);
    EXPECT_EQ(row.m_FieldMask, 0u);
    EXPECT_STREQ(row.m_EssId, "x");
}

TEST_F(Families, StationNotificationsApplyTheirFlagAndTheTopologyImageIsRead) {
    auto notify = [&](uint64_t mask, uint32_t flag, uint64_t value) {
        _mib_station_stats_t r{};
        r.m_FieldMask = mask;
        r.m_MacAddress = Mac(4);
        r.m_ControlFlag = flag;
        r.m_SipAudioBandwidth = value;
        r.m_SccpVideoFlowCount = static_cast<uint32_t>(value);
        r.m_VoluntaryHandoffCount = 99;
        Decode(Message(17, NMS_CLASS_TYPE_STATION_STATS, NMS_OPERATION_TYPE_AVC_NOTIF,
                       NMS_OPERATION_STATUS_SUCCESS, 1,
                       [&](_nms_buffer_t* b) { nms_msg_station_stats_write(b, &r); }));
    };
    const uint64_t both =
        M_STATION_STATS_SIP_AUDIO_BANDWIDTH | M_STATION_STATS_SCCP_VIDEO_FLOW_COUNT;
    notify(both, 4, 4);
    notify(both, 2, 10);
    _mib_station_stats_t row = mgr_->StationStatsRowCopy(Mac(4));
    EXPECT_EQ(row.m_SipAudioBandwidth, 0u);
    EXPECT_EQ(row.m_SccpVideoFlowCount, 0u);
    EXPECT_EQ(row.m_FieldMask, 0xFFFFFFFFu);
    notify(both, 3, 6);
    notify(both, 0, 100);
    notify(M_STATION_STATS_SIP_AUDIO_BANDWIDTH, 1, 1);
    row = mgr_->StationStatsRowCopy(Mac(4));
    EXPECT_EQ(row.m_SipAudioBandwidth, 7u);
    EXPECT_EQ(row.m_SccpVideoFlowCount, 6u);

    // The topology's record is the packed image of 82 bytes: mask, MAC at 12, the hand-off
    // counts at 62 and 66; the voluntary count of a notification is zeroed.
    uint8_t image[82] = {};
    image[1] = 0x60;  // mask 0x6000: both counts
    image[12] = 2;
    image[17] = 4;
    image[62] = 3;
    image[66] = 5;
    Decode(Message(26, NMS_CLASS_TYPE_TOPO_STA, NMS_OPERATION_TYPE_AVC_NOTIF,
                   NMS_OPERATION_STATUS_SUCCESS, 1, [&](_nms_buffer_t* b) {
                       for (uint8_t byte : image)
                           NmsBufPushBackChar(b, byte);
                   }));
    row = mgr_->StationStatsRowCopy(Mac(4));
    EXPECT_EQ(row.m_VoluntaryHandoffCount, 3u);
    EXPECT_EQ(row.m_InvoluntaryHandoffCount, 5u);
    notify(M_STATION_STATS_VOLUNTARY_HANDOFF_COUNT, 0, 0);
    row = mgr_->StationStatsRowCopy(Mac(4));
    EXPECT_EQ(row.m_VoluntaryHandoffCount, 0u);
    EXPECT_EQ(row.m_InvoluntaryHandoffCount, 5u);
}

TEST_F(Families, TheCycleRebuildsStationRowsFromTheTopologyAndTheStationDatabase) {
    // The coordinator's topology record of station 4 under two BSSIDs: the last one's
    // counts are taken.
    auto topo = [&](uint8_t bss, uint32_t voluntary) {
        _mib_topo_sta_t r{};
        r.m_FieldMask = M_TOPO_STA_MAC_ADDRESS | M_TOPO_STA_BSS_ID;
        r.m_MacAddress = Mac(4);
        r.m_BssId = Mac(bss);
        r.m_VoluntaryHandoffCount = voluntary;
        r.m_InvoluntaryHandoffCount = 1;
        NmsMailboxMsg* m = Message(26, NMS_CLASS_TYPE_TOPO_STA, NMS_OPERATION_TYPE_CREATE_NOTIF,
                                   NMS_OPERATION_STATUS_SUCCESS, 1,
                                   [&](_nms_buffer_t* b) { nms_msg_topo_sta_write(b, &r); });
        _nms_buffer_t buf;
        _nms_message_header_t h{};
        ASSERT_TRUE(ReadMessageHeader(m->GetPayload(), m->GetPayloadLen(), buf, h));
        EXPECT_EQ(WncCmTopo::Instance()->ProcessMsg(*m, h, buf), 0);
        delete m;
    };
    topo(0x10, 2);
    topo(0x11, 3);
    WncStationMain* db = WncStationMain::Instance();
    auto* sta = static_cast<_mib_station_all_t*>(calloc(1, sizeof(_mib_station_all_t)));
    sta->m_MacAddress = Mac(4);
    {
        StationLock lock(db);
        db->CreateStationDB(sta);
        sta->m_IpDiscoveryCount = 6;
    }
    // A row made by a notification before the cycle is gone after it.
    _mib_station_stats_t n{};
    n.m_FieldMask = M_STATION_STATS_DHCP_REQUEST_COUNT;
    n.m_MacAddress = Mac(9);
    n.m_DhcpRequestCount = 5;
    Decode(Message(17, NMS_CLASS_TYPE_STATION_STATS, NMS_OPERATION_TYPE_AVC_NOTIF,
                   NMS_OPERATION_STATUS_SUCCESS, 1,
                   [&](_nms_buffer_t* b) { nms_msg_station_stats_write(b, &n); }));
    EXPECT_EQ(mgr_->StationStatsRowCopy(Mac(9)).m_DhcpRequestCount, 5u);
    mgr_->PollStationStats();
    EXPECT_EQ(mgr_->StationStatsRowCopy(Mac(9)).m_FieldMask, 0u);  // no row
    _mib_station_stats_t row = mgr_->StationStatsRowCopy(Mac(4));
    EXPECT_EQ(row.m_FieldMask, 0xFFFFFFFFu);
    EXPECT_EQ(row.m_VoluntaryHandoffCount, 3u);
    EXPECT_EQ(row.m_InvoluntaryHandoffCount, 1u);
    EXPECT_EQ(row.m_AddressChangeCount, 6u);
    {
        StationLock lock(db);
        WncStationMain::CleanupStaMap(db->GetStationContainer());
    }
    WncCmTopo::Instance()->CleanAll();
}

}  // namespace
