// The codec never allocates: every operation runs under a counting allocator.
#include <gtest/gtest.h>

#include "../harness/counting_allocator.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"
#include "record_filler.h"

namespace {

TEST(AllocTest, CodecNeverAllocates) {
    // Records are prepared before counting starts.
    codectest::RecordFiller filler(5);
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::vector<uint8_t>> scratch;
    for (const Quor::Nms::ClassInfo& cls : Quor::Nms::Classes()) {
        records.push_back(filler.Fill(cls));
        scratch.emplace_back(cls.recordSize);
    }
    _nms_buffer_t buf;
    _nms_message_header_t hdr;
    quortest::g_allocations = 0;
    quortest::g_counting = true;
    size_t i = 0;
    for (const Quor::Nms::ClassInfo& cls : Quor::Nms::Classes()) {
        NmsBufInitForWriting(&buf);
        nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_RESPONSE, cls.classType, 0);
        hdr.pm_ErrorDescr = "error";
        nms_msg_hdr_write(&buf, &hdr);
        cls.write(&buf, records[i].data());
        nms_msg_hdr_rewrite(&buf, &hdr);
        _nms_buffer_t in;
        NmsBufInitCopyForReading(&in, NmsBufGetData(&buf), NmsBufSize(&buf));
        nms_msg_hdr_read(&in, &hdr);
        cls.read(&in, scratch[i].data());
        cls.match(scratch[i].data(), records[i].data());
        cls.update(records[i].data(), scratch[i].data());
        ToString(static_cast<NmsClassType_t>(cls.classType));
        Quor::Nms::FindClass(cls.recordName);
        ++i;
    }
    _nms_old_message_header_t old;
    nms_msg_old_hdr_set(&old, 0, 24, 0);
    NmsBufInitForWriting(&buf);
    nms_old_msg_hdr_write(&buf, &old);
    NmsBufChopOffBuffer(&buf, 10);
    NmsBufReadByteArray(&buf);
    ToString(NMS_OPERATION_TYPE_ACTION);
    ToString(NMS_OPERATION_STATUS_TIMEOUT);
    MbxToString(29);
    GetMaxRecordsInMsg(NMS_CLASS_TYPE_ESS);
    quortest::g_counting = false;
    EXPECT_EQ(quortest::g_allocations.load(), 0);
}

}  // namespace
