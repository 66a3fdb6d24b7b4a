// The message buffer: encodings, readers at the end of the data, capacity.
#include <gtest/gtest.h>

#include <string>

#include "codec_test_util.h"
#include "nms/nms_buffer.h"

using codectest::Bytes;
using codectest::Hex;

namespace {

class BufferTest : public ::testing::Test {
  protected:
    void SetUp() override { NmsBufInitForWriting(&buf); }
    // Loads bytes for reading.
    void Load(const std::vector<uint8_t>& bytes) {
        NmsBufInitCopyForReading(&buf, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    _nms_buffer_t buf;
};

TEST_F(BufferTest, TextEncodings) {
    NmsBufPushBackString(&buf, "ab");
    EXPECT_EQ(Bytes(buf), Hex("03000000 616200"));
    EXPECT_EQ(NmsBufSize(&buf), 7u);
    NmsBufPushBackString(&buf, nullptr);
    NmsBufPushBackString(&buf, "");
    EXPECT_EQ(Bytes(buf), Hex("03000000 616200 00000000 00000000"));

    NmsBufInitForWriting(&buf);
    std::string longText(2000, 'x');
    NmsBufPushBackString(&buf, longText.c_str());
    ASSERT_EQ(NmsBufSize(&buf), 4u + 1024 + 1);
    EXPECT_EQ(Bytes(buf)[0], 0x01);
    EXPECT_EQ(Bytes(buf)[1], 0x04);
    EXPECT_EQ(buf.m_Data[4 + 1023], 'x');
    EXPECT_EQ(buf.m_Data[4 + 1024], 0);

    NmsBufInitForWriting(&buf);
    NmsBufPushBackStringWithLength(&buf, "abcdef", 3);
    NmsBufPushBackStringWithLength(&buf, nullptr, 3);
    EXPECT_EQ(Bytes(buf), Hex("04000000 61626300 00000000"));
}

TEST_F(BufferTest, IntegersInBothByteOrders) {
    NmsBufPushBackShort(&buf, 0x0A0B);
    NmsBufPushBackLong(&buf, 0x01020304);
    NmsBufPushBackLongLong(&buf, 0x0102030405060708ull);
    NmsBufPushBackChar(&buf, 0xEE);
    EXPECT_EQ(Bytes(buf), Hex("0B0A 04030201 0807060504030201 EE"));

    NmsBufInitForWriting(&buf);
    NmsBufSetBigEndian(&buf);
    NmsBufPushBackShort(&buf, 0x0A0B);
    NmsBufPushBackString(&buf, "ab");
    EXPECT_EQ(Bytes(buf), Hex("0A0B 00000003 616200"));
    NmsBufSetPos(&buf, 0);
    EXPECT_EQ(NmsBufReadShort(&buf), 0x0A0B);
    EXPECT_STREQ(NmsBufReadString(&buf), "ab");
}

TEST_F(BufferTest, ReadersAtTheEndOfTheData) {
    Load(Hex("AA"));
    EXPECT_EQ(NmsBufReadChar(&buf), 0xAA);
    EXPECT_EQ(NmsBufReadChar(&buf), 0);
    EXPECT_EQ(NmsBufPos(&buf), 1u);  // a missing byte leaves the position
    EXPECT_EQ(NmsBufReadLong(&buf), 0u);
    EXPECT_EQ(NmsBufPos(&buf), 5u);  // a missing long still moves it
    EXPECT_EQ(NmsBufRemains(&buf), 0u);
    NmsMacAddress_t mac = NmsBufReadMac(&buf);
    NmsIpv6Address_t ip6 = NmsBufReadIpv6(&buf);
    EXPECT_EQ(mac.data[0] | mac.data[5], 0);
    for (uint8_t b : ip6.data) {
        EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(NmsBufReadString(&buf), nullptr);
    NmsByteArray_t array = NmsBufReadByteArray(&buf);
    EXPECT_EQ(array.m_Length, 0u);
}

TEST_F(BufferTest, TextReads) {
    Load(Hex("00000000"));
    EXPECT_EQ(NmsBufReadString(&buf), pEmptyString);
    Load(Hex(""));
    EXPECT_EQ(NmsBufReadString(&buf), nullptr);
    EXPECT_EQ(NmsBufPos(&buf), 1u);
    Load(Hex("030000"));
    EXPECT_EQ(NmsBufReadString(&buf), pEmptyString);
    EXPECT_EQ(NmsBufPos(&buf), 4u);
    Load(Hex("03000000 616200 FF"));
    uint16_t length = 99;
    const char* text = NmsBufReadStringWithLength(&buf, &length);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(text, reinterpret_cast<const char*>(buf.m_Data) + 4);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(NmsBufReadChar(&buf), 0xFF);
}

TEST_F(BufferTest, HostileLengthsReadNothingBeyondTheData) {
    // A length running past the data, and a text without its terminating zero.
    Load(Hex("FFFFFF7F 6162"));
    EXPECT_EQ(NmsBufReadString(&buf), pEmptyString);
    EXPECT_EQ(NmsBufRemains(&buf), 0u);
    EXPECT_EQ(NmsBufReadLong(&buf), 0u);
    Load(Hex("03000000 616263 05000000"));
    EXPECT_EQ(NmsBufReadString(&buf), pEmptyString);
    EXPECT_EQ(NmsBufReadLong(&buf), 5u);
    // Byte arrays longer than 256 bytes or than the data read as empty.
    Load(Hex("01010000 00"));
    EXPECT_EQ(NmsBufReadByteArray(&buf).m_Length, 0u);
    Load(Hex("05000000 0102"));
    EXPECT_EQ(NmsBufReadByteArray(&buf).m_Length, 0u);
    // A position wrapped by huge lengths never comes back into the data.
    Load(Hex("FFFFFFFF"));
    NmsBufAdvance(&buf, 0xFFFFFFF0u);
    NmsBufAdvance(&buf, 0xFFFFFFF0u);
    EXPECT_EQ(NmsBufReadLong(&buf), 0u);
    EXPECT_EQ(NmsBufRemains(&buf), 0u);
}

TEST_F(BufferTest, ByteArraysZeroTheirUnusedBytes) {
    NmsByteArray_t in{};
    in.m_Length = 3;
    in.m_Buf[0] = 1;
    in.m_Buf[1] = 2;
    in.m_Buf[2] = 3;
    in.m_Buf[3] = 0x55;  // not sent
    NmsBufPushBackByteArray(&buf, in);
    EXPECT_EQ(Bytes(buf), Hex("03000000 010203"));
    NmsBufSetPos(&buf, 0);
    NmsByteArray_t out;
    memset(&out, 0xCC, sizeof out);
    out = NmsBufReadByteArray(&buf);
    EXPECT_EQ(out.m_Length, 3u);
    EXPECT_EQ(out.m_Buf[2], 3);
    EXPECT_EQ(out.m_Buf[3], 0);
    EXPECT_EQ(out.m_Buf[255], 0);
}

TEST_F(BufferTest, InitCopyAndChop) {
    std::vector<uint8_t> big(2000, 0x42);
    NmsBufInitCopyForReading(&buf, big.data(), 2000);
    EXPECT_EQ(NmsBufSize(&buf), 1400u);

    std::vector<uint8_t> hundred(100);
    for (int i = 0; i < 100; ++i) {
        hundred[i] = static_cast<uint8_t>(i);
    }
    NmsBufInitCopyForReading(&buf, hundred.data(), 100);
    NmsBufSetPos(&buf, 30);
    NmsBufChopOffBuffer(&buf, 56);
    EXPECT_EQ(NmsBufSize(&buf), 44u);
    EXPECT_EQ(NmsBufPos(&buf), 0u);
    EXPECT_EQ(buf.m_Data[0], 56);
    EXPECT_EQ(buf.m_Data[43], 99);
    NmsBufChopOffBuffer(&buf, 500);
    EXPECT_EQ(NmsBufSize(&buf), 0u);
}

TEST_F(BufferTest, AppendsNeverPassTheCapacity) {
    for (int i = 0; i < 1399; ++i) {
        ASSERT_EQ(NmsBufPushBackChar(&buf, 1), 1);
    }
    EXPECT_EQ(NmsBufPushBackShort(&buf, 7), 0);
    EXPECT_EQ(NmsBufPushBackString(&buf, "x"), 0);
    EXPECT_EQ(NmsBufPushBackLongLong(&buf, 7), 0);
    EXPECT_EQ(NmsBufSize(&buf), 1399u);
    EXPECT_EQ(NmsBufPushBackChar(&buf, 2), 1);
    EXPECT_EQ(NmsBufPushBackChar(&buf, 3), 0);
    EXPECT_EQ(NmsBufSize(&buf), 1400u);
    EXPECT_EQ(NmsBufPos(&buf), 1400u);
    // A position set beyond the data does not let writers pass the end either.
    NmsBufSetPos(&buf, 5000);
    NmsBufSetSize(&buf, 5000);
    EXPECT_EQ(NmsBufSize(&buf), 1400u);
    EXPECT_EQ(NmsBufPushBackLong(&buf, 1), 0);
}

}  // namespace

namespace {

TEST(BufferDumpTest, RowsOfSixteen) {
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    for (int i = 0; i < 18; ++i) {
        NmsBufPushBackChar(&buf, static_cast<uint8_t>(i < 16 ? 'A' + i : 0x05));
    }
    testing::internal::CaptureStdout();
    NmsBufDump(&buf);
    std::string out = testing::internal::GetCapturedStdout();
    std::string row0 = "   0   41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  ABCDEFGHIJKLMNOP\n";
    std::string row1 =
        "  10    5  5" + std::string(14 * 3, ' ') + "  .." + std::string(14, ' ') + "\n";
    EXPECT_EQ(out, row0 + row1);
}

}  // namespace
