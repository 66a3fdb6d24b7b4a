// A statistics manager of the test's own (no mailbox, no threads) over a temporary root,
// and messages to it decoded as the message thread decodes them.
#ifndef QUOR_TESTS_MONITOR_STATS_UNIT_FIXTURE_H
#define QUOR_TESTS_MONITOR_STATS_UNIT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "comm/NmsMailboxMsg.h"
#include "monitor/WncStatMgr.h"
#include "util/quor_root.h"

namespace QuorTest {

// A locally administered MAC ending in last.
inline NmsMacAddress_t Mac(uint8_t last) {
    NmsMacAddress_t m{};
    m.data[0] = 2;
    m.data[5] = last;
    return m;
}

// A message from mailbox `from` of class cls and operation op with the records write puts.
template <class Write>
Quor::NmsMailboxMsg* Message(int16_t from, NmsClassType_t cls, _NmsOperationType_t op,
                             _NmsOperationStatus_t status, uint32_t records, Write write) {
    _nms_message_header_t h{};
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_OperationType = op;
    h.m_OpStatus = status;
    h.m_Id.m_ClassType = cls;
    h.m_NumOfRecords = records;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    write(&buf);
    auto* payload = new Quor::UcommMailBoxMsg(NmsBufSize(&buf));
    payload->SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
    return new Quor::NmsMailboxMsg(30, 0, 0, from, payload);
}

class StatsManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/stats-unit-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        mgr_ = new Quor::WncStatMgr();
    }
    void TearDown() override {
        delete mgr_;
        mgr_ = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    // Decodes m as the message thread does (the statistics lock held) and frees it.
    void Decode(Quor::NmsMailboxMsg* m) {
        mgr_->LockStats();
        mgr_->DecodeNmsMsg(m);
        mgr_->UnlockStats();
        delete m;
    }
    std::string root_;
    Quor::WncStatMgr* mgr_ = nullptr;
};

}  // namespace QuorTest

#endif
