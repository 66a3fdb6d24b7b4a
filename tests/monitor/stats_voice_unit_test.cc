// The per-AP voice statistics of class 88 on a manager of the test's own: the collector's
// maps, rejected calls, the rotation of accumulation periods (which nothing in the agent
// runs) and the GET and paged GET-ALL answers, caught where the mailbox would send them.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <algorithm>

#include <string>
#include <vector>

#include "WncCmBase.h"
#include "comm/NmsMailboxMsg.h"
#include "monitor/WncStatMgr.h"
#include "stats_unit_fixture.h"
#include "util/quor_root.h"

using namespace Quor;
using namespace QuorTest;

namespace {

// One answer: its header and its voice records.
struct Answer {
    _nms_message_header_t h;
    std::vector<_mib_voice_status_entry_t> rows;
};

int32_t Catch(void* context, const NmsMailboxMsg&, _nms_buffer_t& answer) {
    Answer a{};
    _nms_buffer_t in;
    EXPECT_TRUE(ReadMessageHeader(reinterpret_cast<const char*>(NmsBufGetData(&answer)),
                                  NmsBufSize(&answer), in, a.h, nullptr));
    for (uint32_t i = 0; i < a.h.m_NumOfRecords; ++i) {
        _mib_voice_status_entry_t r{};
        nms_msg_voice_status_entry_read(&in, &r);
        r.m_ApName = nullptr;  // points into the answer's buffer
        a.rows.push_back(r);
    }
    EXPECT_FALSE(NmsBufOverrun(in));
    static_cast<std::vector<Answer>*>(context)->push_back(a);
    return 0;
}

class Voice : public StatsManagerTest {
  protected:
    void SetUp() override {
        StatsManagerTest::SetUp();
        mgr_->SetAnswerSink(Catch, &answers_);
    }
    // A class-88 message of operation op with one record, decoded as the message thread
    // does; the answers it got.
    std::vector<Answer> Send(_NmsOperationType_t op, const _mib_voice_status_entry_t& rec,
                             uint32_t start = 0, uint32_t end = 0) {
        _nms_message_header_t h{};
        h.m_Version = NMS_MSG_HDR_VERSION;
        h.m_OperationType = op;
        h.m_Id.m_ClassType = NMS_CLASS_TYPE_VOICE_STATUS_ENTRY;
        h.m_TransactionId = 77;
        h.m_NumOfRecords = 1;
        h.m_StartRecord = start;
        h.m_EndRecord = end;
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_write(&buf, &h);
        nms_msg_voice_status_entry_write(&buf, &rec);
        auto* payload = new UcommMailBoxMsg(NmsBufSize(&buf));
        payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
        NmsMailboxMsg msg(30, 0, 0, 44, payload);
        answers_.clear();
        mgr_->LockStats();
        mgr_->DecodeNmsMsg(&msg);
        mgr_->UnlockStats();
        return answers_;
    }
    void Reject(uint16_t ap, uint64_t count) {
        _mib_voice_status_entry_t r{};
        r.m_FieldMask = M_VOICE_STATUS_ENTRY_AP | M_VOICE_STATUS_ENTRY_REJECT_COUNT;
        r.m_Ap = ap;
        r.m_RejectCount = count;
        EXPECT_TRUE(Send(NMS_OPERATION_TYPE_AVC_NOTIF, r).empty());
    }
    // The answer to a GET for the AP over history periods.
    Answer Get(uint16_t ap, uint32_t history,
               uint64_t mask = M_VOICE_STATUS_ENTRY_HISTORY | M_VOICE_STATUS_ENTRY_AP) {
        _mib_voice_status_entry_t r{};
        r.m_FieldMask = mask;
        r.m_Ap = ap;
        r.m_History = history;
        auto got = Send(NMS_OPERATION_TYPE_GET_REQUEST, r);
        EXPECT_EQ(got.size(), 1u);
        return got.empty() ? Answer{} : got[0];
    }
    std::vector<Answer> GetAll(uint32_t start = 0, uint32_t end = 0) {
        return Send(NMS_OPERATION_TYPE_GET_ALL_REQUEST, _mib_voice_status_entry_t{}, start, end);
    }
    void Tick(int times) {
        mgr_->LockStats();
        for (int i = 0; i < times; ++i)
            mgr_->TickVoiceAccumulativeStats();
        mgr_->UnlockStats();
    }
    static void ExpectNull(const std::vector<Answer>& got) {
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
        EXPECT_EQ(got[0].h.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
        EXPECT_EQ(got[0].h.m_NumOfRecords, 0u);
        EXPECT_EQ(got[0].h.m_MoreFlag, 0);
        EXPECT_EQ(got[0].h.m_TransactionId, 77u);
    }
    std::vector<Answer> answers_;
};

TEST_F(Voice, RejectedCallsAddUpOnTheLiveCountersOnceTheCollectorMadeThem) {
    // Before the collector's first round nothing is counted and nothing is found.
    Reject(5, 3);
    EXPECT_EQ(Get(5, 0).h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    ExpectNull(GetAll());
    mgr_->PollVoiceAccumulativeStats();
    mgr_->PollVoiceAccumulativeStats();  // a later round keeps the maps
    Reject(5, 3);
    Reject(5, 4);
    Reject(6, 1);
    // Without the AP or the count in the mask the notification is dropped.
    _mib_voice_status_entry_t bad{};
    bad.m_FieldMask = M_VOICE_STATUS_ENTRY_REJECT_COUNT;
    bad.m_Ap = 5;
    bad.m_RejectCount = 100;
    EXPECT_TRUE(Send(NMS_OPERATION_TYPE_AVC_NOTIF, bad).empty());
    Answer a = Get(5, 0);
    EXPECT_EQ(a.h.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
    EXPECT_EQ(a.h.m_OperationType, NMS_OPERATION_TYPE_GET_RESPONSE);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.rows[0].m_Ap, 5u);
    EXPECT_EQ(a.rows[0].m_RejectCount, 7u);
    EXPECT_EQ(a.rows[0].m_PhoneCount, 0u);
    EXPECT_EQ(a.rows[0].m_FieldMask, 0u);
    // With no closed period every depth answers the live counters.
    Answer deep = Get(5, 5);
    ASSERT_EQ(deep.rows.size(), 1u);
    EXPECT_EQ(deep.rows[0].m_RejectCount, 7u);
    EXPECT_EQ(deep.rows[0].m_History, 0u);
    // An AP known from rejected calls only is not listed: GET-ALL lists the running
    // period's APs.
    ExpectNull(GetAll());
    // A GET must mark the depth and the AP; an AP without counters is not found.
    for (uint64_t mask :
         {uint64_t{M_VOICE_STATUS_ENTRY_AP}, uint64_t{M_VOICE_STATUS_ENTRY_HISTORY}}) {
        Answer bad = Get(5, 0, mask);
        EXPECT_EQ(bad.h.m_OpStatus, NMS_OPERATION_STATUS_INVALID_PARAMETER) << mask;
        ASSERT_EQ(bad.rows.size(), 1u);
        EXPECT_EQ(bad.rows[0].m_RejectCount, 0u);  // the request's record back
    }
    EXPECT_EQ(Get(9, 0).h.m_OpStatus, NMS_OPERATION_STATUS_NO_SUCH_INSTANCE);
    // Operations other than GET, GET-ALL and the notification get no answer.
    EXPECT_TRUE(Send(NMS_OPERATION_TYPE_SET_REQUEST, _mib_voice_status_entry_t{}).empty());
}

// Each answer carries as many rows as the class admits in one message (peers and the
// agent's own record-count gate refuse more).
TEST_F(Voice, GetAllPagesAtTheClassLimitWithinTheWindow) {
    const size_t per = static_cast<size_t>(GetMaxRecordsInMsg(NMS_CLASS_TYPE_VOICE_STATUS_ENTRY));
    ASSERT_GE(per, 1u);
    mgr_->PollVoiceAccumulativeStats();
    // 27 APs with live counters; one rotation lists them all in the running period.
    for (uint16_t ap = 1; ap <= 27; ++ap)
        Reject(ap, ap);
    Tick(1);
    auto all = GetAll();
    ASSERT_EQ(all.size(), (27 + per - 1) / per);
    uint16_t next = 1;
    for (size_t i = 0; i < all.size(); ++i) {
        size_t size = std::min(per, size_t{27} - i * per);
        EXPECT_EQ(all[i].h.m_OpStatus, NMS_OPERATION_STATUS_SUCCESS);
        EXPECT_EQ(all[i].h.m_MoreFlag, i + 1 < all.size() ? 1 : 0) << i;
        EXPECT_EQ(all[i].h.m_NumOfRecords, size) << i;
        EXPECT_EQ(all[i].h.m_TotalRecords, 27u) << i;
        ASSERT_EQ(all[i].rows.size(), size);
        for (const auto& r : all[i].rows) {
            EXPECT_EQ(r.m_Ap, next);
            EXPECT_EQ(r.m_RejectCount, next);  // the live counters at depth 0
            ++next;
        }
    }
    EXPECT_EQ(next, 28);
    // A window of 14 rows from the 14th.
    auto window = GetAll(14, 27);
    ASSERT_EQ(window.size(), (14 + per - 1) / per);
    EXPECT_EQ(window[0].rows.at(0).m_Ap, 14u);
    EXPECT_EQ(window.back().rows.back().m_Ap, 27u);
    EXPECT_EQ(window.back().h.m_MoreFlag, 0);
    // Windows past the rows or turned round: the empty answer.
    ExpectNull(GetAll(28, 0));
    ExpectNull(GetAll(5, 4));
    // Over the one closed period (which held no AP) no AP is found.
    _mib_voice_status_entry_t deep{};
    deep.m_FieldMask = M_VOICE_STATUS_ENTRY_HISTORY;
    deep.m_History = 1;
    ExpectNull(Send(NMS_OPERATION_TYPE_GET_ALL_REQUEST, deep));
}

TEST_F(Voice, RotationKeepsThreeHundredPeriodsAndCombinesThem) {
    mgr_->PollVoiceAccumulativeStats();
    Reject(5, 3);
    // Every period after the first starts from the live row: 3 rejected calls each.
    Tick(10);
    EXPECT_EQ(mgr_->VoiceHistoryCount(), 10u);
    // The running period and the 9 closed periods that hold the AP: 3 + 9 * 3.
    Answer a = Get(5, 1000);
    ASSERT_EQ(a.rows.size(), 1u);
    EXPECT_EQ(a.rows[0].m_RejectCount, 30u);
    // Depth 2: the running period and the two newest closed ones.
    EXPECT_EQ(Get(5, 2).rows.at(0).m_RejectCount, 9u);
    // Depth 0 is the live row alone.
    EXPECT_EQ(Get(5, 0).rows.at(0).m_RejectCount, 3u);
    Tick(295);
    EXPECT_EQ(mgr_->VoiceHistoryCount(), 300u);
    // The oldest periods went first: all 300 left hold the AP.
    EXPECT_EQ(Get(5, 1000).rows.at(0).m_RejectCount, 3u + 300u * 3u);
}

TEST(VoiceStatusMax, RaisesTheThreeCountsOnly) {
    _mib_voice_status_entry_t dst{}, src{};
    dst.m_ActiveCallCount = 4;
    dst.m_PhoneCount = 1;
    dst.m_PendingCallCount = 2;
    dst.m_RejectCount = 9;
    src.m_ActiveCallCount = 3;
    src.m_PhoneCount = 6;
    src.m_PendingCallCount = 2;
    src.m_RejectCount = 50;
    src.m_Ap = 8;
    WncStatMgr::VoiceStatusMax(&dst, &src);
    EXPECT_EQ(dst.m_ActiveCallCount, 4u);
    EXPECT_EQ(dst.m_PhoneCount, 6u);
    EXPECT_EQ(dst.m_PendingCallCount, 2u);
    EXPECT_EQ(dst.m_RejectCount, 9u);
    EXPECT_EQ(dst.m_Ap, 0u);
}

}  // namespace
