// The message header in both forms.
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_msg_io.h"

using codectest::Bytes;
using codectest::Hex;

namespace {

const char* kGetAllVlan =
    "0100 0100 02000000 00000000 0000 0000 0510 0100 0100 18000000 0000"
    "00000000 00000000 00000000 38000000 00000000 00000000 00000000";

TEST(HeaderTest, CurrentFormByteForByte) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_VLAN, 0);
    ASSERT_EQ(nms_msg_hdr_write(&buf, &hdr), 1);
    EXPECT_EQ(Bytes(buf), Hex(kGetAllVlan));

    NmsBufInitCopyForReading(&buf, buf.m_Data, buf.m_Size);
    _nms_message_header_t back;
    nms_msg_hdr_read(&buf, &back);
    EXPECT_EQ(back.m_OperationType, NMS_OPERATION_TYPE_GET_ALL_REQUEST);
    EXPECT_EQ(back.m_Id.m_ClassType, NMS_CLASS_TYPE_VLAN);
    EXPECT_EQ(back.m_Id.m_PlatformType, 1);
    EXPECT_EQ(back.m_HeaderSize, 56u);
    EXPECT_EQ(back.pm_ErrorDescr, nullptr);
    EXPECT_EQ(NmsBufPos(&buf), 56u);
}

TEST(HeaderTest, ErrorTextSizes) {
    struct Case {
        const char* text;
        uint32_t wire;
    } cases[] = {{nullptr, 56}, {"", 56}, {"12345678", 65}};
    for (const Case& c : cases) {
        _nms_buffer_t buf;
        NmsBufInitForWriting(&buf);
        _nms_message_header_t hdr;
        nms_msg_hdr_set(&hdr, 4, 8, 0);
        hdr.pm_ErrorDescr = c.text;
        ASSERT_EQ(nms_msg_hdr_write(&buf, &hdr), 1);
        EXPECT_EQ(NmsBufSize(&buf), c.wire);
        // The size field always carries the bytes really written.
        NmsBufSetPos(&buf, 0);
        _nms_message_header_t back;
        nms_msg_hdr_read(&buf, &back);
        EXPECT_EQ(back.m_HeaderSize, c.wire);
        if (c.text != nullptr && c.text[0] != 0) {
            EXPECT_STREQ(back.pm_ErrorDescr, c.text);
        } else {
            EXPECT_EQ(back.pm_ErrorDescr, nullptr);
        }
    }
}

TEST(HeaderTest, OldFormWrittenAndRead) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_old_message_header_t old;
    nms_msg_old_hdr_set(&old, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_VLAN, 0);
    EXPECT_EQ(old.m_Version, NMS_MSG_HDR_VERSION);
    ASSERT_EQ(nms_old_msg_hdr_write(&buf, &old), 1);
    EXPECT_EQ(old.m_Version, 19);
    std::vector<uint8_t> expect = Hex(kGetAllVlan);
    expect.resize(40);
    expect[16] = 19;
    expect[17] = 0;
    EXPECT_EQ(Bytes(buf), expect);

    // A version-19 header read by the general reader: old form, records follow at 40.
    NmsBufPushBackLong(&buf, 0xCAFE);
    NmsBufSetPos(&buf, 0);
    EXPECT_EQ(nms_msg_hdr_peek_version(buf.m_Data, buf.m_Size), 19);
    _nms_message_header_t hdr;
    memset(&hdr, 0x5A, sizeof hdr);
    nms_msg_hdr_read(&buf, &hdr);
    EXPECT_EQ(hdr.m_HeaderSize, 40u);
    EXPECT_EQ(hdr.m_StartRecord, 0u);
    EXPECT_EQ(hdr.m_EndRecord, 0u);
    EXPECT_EQ(hdr.m_TotalRecords, 0u);
    EXPECT_EQ(NmsBufPos(&buf), 40u);
    EXPECT_EQ(NmsBufReadLong(&buf), 0xCAFEu);

    // With a text of 5 characters the old form is 46 bytes.
    NmsBufInitForWriting(&buf);
    old.pm_ErrorDescr = "fails";
    nms_old_msg_hdr_write(&buf, &old);
    EXPECT_EQ(NmsBufSize(&buf), 46u);
    NmsBufSetPos(&buf, 0);
    nms_msg_hdr_read(&buf, &hdr);
    EXPECT_EQ(hdr.m_HeaderSize, 46u);
    EXPECT_STREQ(hdr.pm_ErrorDescr, "fails");
    NmsBufSetPos(&buf, 0);
    _nms_old_message_header_t oldBack;
    nms_old_msg_hdr_read(&buf, &oldBack);
    EXPECT_EQ(oldBack.m_Version, 19);
    EXPECT_EQ(NmsBufPos(&buf), 46u);

    // A peer's text longer than this side would send still gives its real size.
    std::vector<uint8_t> bytes = Bytes(buf);
    bytes.resize(36);
    std::string text(1100, 'e');
    uint32_t field = 1101;
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&field),
                 reinterpret_cast<uint8_t*>(&field) + 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
    nms_msg_hdr_read(&buf, &hdr);
    EXPECT_EQ(hdr.m_HeaderSize, 40u + 1101);
}

TEST(HeaderTest, RewriteKeepsTheRecords) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, 3, 24, 0);
    nms_msg_hdr_write(&buf, &hdr);
    NmsBufPushBackLong(&buf, 0x11223344);
    hdr.m_NumOfRecords = 7;
    hdr.m_MoreFlag = 1;
    ASSERT_EQ(nms_msg_hdr_rewrite(&buf, &hdr), 1);
    EXPECT_EQ(NmsBufSize(&buf), 60u);
    EXPECT_EQ(NmsBufPos(&buf), 60u);
    NmsBufSetPos(&buf, 0);
    _nms_message_header_t back;
    nms_msg_hdr_read(&buf, &back);
    EXPECT_EQ(back.m_NumOfRecords, 7u);
    EXPECT_EQ(back.m_MoreFlag, 1);
    EXPECT_EQ(NmsBufReadLong(&buf), 0x11223344u);
}

TEST(HeaderTest, TruncatedHeaderReadsZeros) {
    std::vector<uint8_t> bytes = Hex(kGetAllVlan);
    _nms_buffer_t buf;
    NmsBufInitCopyForReading(&buf, bytes.data(), 20);
    _nms_message_header_t hdr;
    nms_msg_hdr_read(&buf, &hdr);
    EXPECT_EQ(hdr.m_Version, 4101);
    EXPECT_EQ(hdr.m_Id.m_ClassType, 0);
    EXPECT_EQ(hdr.m_NumOfRecords, 0u);
    EXPECT_EQ(hdr.pm_ErrorDescr, nullptr);
    EXPECT_EQ(hdr.m_HeaderSize, 0u);
}

TEST(HeaderTest, HeaderThatDoesNotFitIsNotWritten) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    NmsBufSetSize(&buf, 1380);
    NmsBufSetPos(&buf, 1380);
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, 3, 24, 0);
    EXPECT_EQ(nms_msg_hdr_write(&buf, &hdr), 0);
    EXPECT_EQ(NmsBufSize(&buf), 1380u);
}

TEST(HeaderTest, DisplayTexts) {
    EXPECT_STREQ(NodeTypeToString(-1), "GLOBAL");
    EXPECT_STREQ(NodeTypeToString(3), "AP");
    EXPECT_STREQ(NodeTypeToString(4), "UNKNOWN NODE TYPE");
    EXPECT_STREQ(TransactionToString(1), "TRANSACTION COMMIT");
    EXPECT_STREQ(TransactionToString(3), "UNKNOWN TRANSACTION STATE");
    EXPECT_STREQ(MbxToString(29), "NmsConfigurationManager");
    EXPECT_STREQ(MbxToString(0), "null");
}

TEST(MailboxNamesTest, Table) {
    EXPECT_STREQ(comm_get_mbx_name(34), "WNC discovery keepalives");
    EXPECT_STREQ(comm_get_mbx_name(36), "ASC discovery keepalives");
    EXPECT_STREQ(comm_get_mbx_name(125), "WEBMGR-WncSSIDReq");
    EXPECT_STREQ(comm_get_mbx_name(126),
                 "INVALID gpCommMbxNames array: ******* MISSING MBOX NAME *********");
    EXPECT_EQ(comm_get_mbx_name(127), nullptr);
    EXPECT_EQ(comm_get_mbx_name(-1), nullptr);
    EXPECT_EQ(COMM_MBXID_WNC_DISCOVERY_UPDATES, 33);
    EXPECT_EQ(COMM_MBXID_CSDS_UPDATES, 33);
    EXPECT_EQ(COMM_MBXID_ASC_DISCOVERY_KEEPALIVES, 34);
    for (int id = 1; id < 127; ++id) {
        EXPECT_NE(comm_get_mbx_name(static_cast<int16_t>(id)), nullptr) << id;
    }
}

}  // namespace
