// Value texts and parsers.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "nms/nms_texts.h"

namespace {

std::string Rates(NmsTransmitRate_BG_t set) {
    char out[NMS_RATE_TEXT_SIZE] = "";
    return ToString(out, set);
}

TEST(ValueTextsTest, RateSets) {
    EXPECT_EQ(Rates(static_cast<NmsTransmitRate_BG_t>(0x12)), ",2M,6M");
    EXPECT_EQ(Rates(static_cast<NmsTransmitRate_BG_t>(0x2001)), "1M,54M");
    EXPECT_EQ(Rates(static_cast<NmsTransmitRate_BG_t>(0x3FFF)),
              "1M,2M,5.5M,11M,6M,9M,12M,18M,22M,24M,33M,36M,48M,54M");
    char out[NMS_RATE_TEXT_SIZE] = "";
    EXPECT_STREQ(ToString(out, static_cast<NmsTransmitRate_HT_t>(0x8001)), "MCS0,MCS15");
    char untouched[NMS_RATE_TEXT_SIZE] = "keep";
    EXPECT_STREQ(ToString(untouched, HTTRANSMIT_RATE_NOT_SUPPORTED), "NotSupported");
    EXPECT_STREQ(untouched, "keep");
    char ag[NMS_RATE_TEXT_SIZE] = "";
    EXPECT_STREQ(ToString(ag, static_cast<NmsTransmitRate_AG_t>(0x30)), "6M,9M");
    char b[NMS_RATE_TEXT_SIZE] = "";
    EXPECT_STREQ(ToString(b, static_cast<NmsTransmitRate_t>(0xC)), ",5.5M,11M");
    char full[NMS_RATE_TEXT_SIZE] = "";
    EXPECT_LT(strlen(ToString(full, static_cast<NmsTransmitRate_HT_t>(0xFFFF))),
              static_cast<size_t>(NMS_RATE_TEXT_SIZE));
}

TEST(ValueTextsTest, SingleValueTexts) {
    EXPECT_STREQ(TransmitRateToString(4), "5.5 Mbps");
    EXPECT_STREQ(TransmitRateToString(3), "UNKNOWN RATE");
    EXPECT_STREQ(SecurityModeToString(16), "WPA-PSK");
    EXPECT_STREQ(SecurityModeToString(4), "INVALID VALUE");
    EXPECT_STREQ(LogTypeToString(8), "SSL Certificate");
    EXPECT_STREQ(LogTypeToString(0), "Unknown");
    EXPECT_STREQ(LogSeverityToString(4), "warn");
    EXPECT_STREQ(LogSeverityToString(8), "unknown");
    EXPECT_STREQ(OnOffToString(true), "ON");
    EXPECT_STREQ(MonthToString(11), "dec");
    EXPECT_STREQ(MonthToString(12), "unk");
    EXPECT_STREQ(MonthToString(-1), "unk");
    EXPECT_STREQ(ConnStateToString(3), "Unknown");
    EXPECT_STREQ(ConnStateToString(5), "vpn webauth active");
    EXPECT_STREQ(SslAuthProtocolToString(0), "Unknown");
    EXPECT_STREQ(IpSecAuthenAlgoToString(2), "MD5-HMAC");
    EXPECT_STREQ(AscAtsRelationshipToString(NodeRelationshipBound), "Bound");
    EXPECT_STREQ(ControllerHwToString(WNC_CN01a), "CN01a");
    EXPECT_STREQ(L3SecurityModeToString(L3_SECURITY_MODE_ALL), "All");
}

TEST(ValueTextsTest, KeywordParsers) {
    NmsTransmitRate_t rate = TRANSMIT_RATE_11;
    EXPECT_EQ(StringToTransmitRate("5.5 MBPS", &rate), 0);
    EXPECT_EQ(rate, TRANSMIT_RATE_5_5);
    EXPECT_EQ(StringToTransmitRate("void", &rate), 0);
    EXPECT_EQ(rate, TRANSMIT_RATE_NOT_SUPPORTED);
    rate = TRANSMIT_RATE_2;
    EXPECT_EQ(StringToTransmitRate("5,5", &rate), NMS_QRET_FAILED);
    EXPECT_EQ(rate, TRANSMIT_RATE_2);
    EXPECT_EQ(StringToOnOff("ON"), 1);
    EXPECT_EQ(StringToOnOff("off"), 0);
    EXPECT_EQ(StringToOnOff("yes"), 3);
    EXPECT_EQ(StringToMonth("jan"), 1);
    EXPECT_EQ(StringToMonth("Jan"), 0);
    EXPECT_EQ(StringToMonth("june"), 0);
    EXPECT_EQ(StringToMonth(nullptr), 0);
    EXPECT_EQ(StringToAdministrativeState("LOCKED"), ADMIN_STATE_LOCKED);
    EXPECT_EQ(StringToAdministrativeState("unlock"), ADMIN_STATE_UNLOCKED);
    EXPECT_EQ(StringToAdministrativeState("shutdown"), ADMIN_STATE_SHUTTING_DOWN);
    EXPECT_EQ(StringToAdministrativeState("down"), ADMIN_STATE_UNKNOWN);
    EXPECT_EQ(StringToCoordAlgorithm("Default"), COORD_ALGO_DEFAULT);
    EXPECT_EQ(StringToAssignmentAlgorithm("RSSI_trending"), ASSIGNMENT_ALGO_RSSI_TRENDING);
    EXPECT_EQ(StringToAssignmentAlgorithm("x"), ASSIGNMENT_ALGO_UNKNOWN);
    EXPECT_EQ(StringToControllerHwType("cn01"), WNC_DEVEL_PC);
    EXPECT_EQ(StringToControllerHwType("CN01"), WNC_CN01);
    EXPECT_EQ(StringToControllerHwType("CN01a"), WNC_CN01a);
    EXPECT_EQ(StringToControllerHwType(nullptr), WNC_UNKNOWN_MODEL);
    EXPECT_EQ(StringToSslAuthProtocol("CHAP"), SSL_AUTH_PROTOCOL_CHAP);
    EXPECT_EQ(StringToIkeHashAlgo("sha1"), HASH_UNKNOWN);
    EXPECT_EQ(StringToIpSecAuthentAlgo("md5"), IPSEC_AUTH_MD5_HMAC);
}

TEST(ValueTextsTest, Dates) {
    setenv("TZ", "UTC", 1);
    tzset();
    NmsAbsTime_t t = 7;
    ASSERT_EQ(convertAbsTimeFromString("31-dec-2005", &t), 0);
    EXPECT_EQ(t, 1135987200);
    ASSERT_EQ(convertAbsTimeFromString("1/jan/70", &t), 0);  // years after 1900
    EXPECT_EQ(t, 0);
    t = 7;
    for (const char* bad :
         {"32-dec-2005", "1-Dec-2005", "0-jan-2005", "1-dec", "1234567890123456", "12-xyz-2005"}) {
        EXPECT_EQ(convertAbsTimeFromString(bad, &t), NMS_QRET_FAILED) << bad;
        EXPECT_EQ(t, 7) << bad;
    }
    EXPECT_EQ(convertAbsTimeFromString("5-mar-0", &t), 0);
    EXPECT_EQ(t, 0);
    // The count is a signed 32-bit number of seconds: dates beyond it are refused, not
    // wrapped; the first and last days it holds are kept.
    struct Edge {
        const char* text;
        int32_t result;
        NmsAbsTime_t time;
    } edges[] = {
        {"19-jan-2038", 0, 2147472000},      {"14-dec-1901", 0, -2147472000},
        {"20-jan-2038", NMS_QRET_FAILED, 7}, {"1-jan-2040", NMS_QRET_FAILED, 7},
        {"13-dec-1901", NMS_QRET_FAILED, 7}, {"1-jan-1900", NMS_QRET_FAILED, 7},  // the year 3800
    };
    for (const Edge& e : edges) {
        t = 7;
        EXPECT_EQ(convertAbsTimeFromString(e.text, &t), e.result) << e.text;
        EXPECT_EQ(t, e.time) << e.text;
    }
    char out[32];
    EXPECT_EQ(convertTimeStampToAscii(1135987200 + 3661, out), 14);
    EXPECT_STREQ(out, "12/31 01:01:01");
    EXPECT_EQ(convertTimeStampToAscii(0, nullptr), 0);
}

TEST(ValueTextsTest, EthernetAddresses) {
    struct sockaddr sa;
    const uint8_t expect[6] = {0x00, 0x0c, 0x29, 0x01, 0x02, 0x03};
    for (const char* good :
         {"00:0c:29:01:02:03", "000c29010203", "0:c:29:1:2:3", "00:0C:29:01:02:03"}) {
        memset(&sa, 0, sizeof sa);
        ASSERT_EQ(convertEthernetAddrToBinary(good, &sa), 0) << good;
        EXPECT_EQ(sa.sa_family, 1);
        EXPECT_EQ(memcmp(sa.sa_data, expect, 6), 0) << good;
    }
    for (const char* bad :
         {"00-0c-29-01-02-03", "00:0c:29:01:02:03:04", "00:0c:29:01:02", "", "0g:0c:29:01:02:03"}) {
        EXPECT_EQ(convertEthernetAddrToBinary(bad, &sa), NMS_QRET_FAILED) << bad;
    }
    EXPECT_EQ(convertEthernetAddrToBinary(nullptr, &sa), NMS_QRET_FAILED);
    char text[18];
    EXPECT_EQ(convertEthernetAddrToString(text, expect), 17);
    EXPECT_STREQ(text, "00:0c:29:01:02:03");
    EXPECT_EQ(MacToString(text, expect), 17);
    char copy[4];
    BufferToString(copy, reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_STREQ(copy, "abc");
}

TEST(ValueTextsTest, EssNamesAndWepKeys) {
    EXPECT_TRUE(EssIdHasSpecialChars("$guest"));
    EXPECT_TRUE(EssIdHasSpecialChars("a;b"));
    EXPECT_TRUE(EssIdHasSpecialChars("a|b"));
    EXPECT_FALSE(EssIdHasSpecialChars("corp-guest-2"));
    EXPECT_FALSE(EssIdHasSpecialChars(nullptr));

    uint8_t key[13];
    uint16_t keyLength = 99;
    ASSERT_EQ(ConvertAndSaveWepKey("0102a3B4ff", 10, key, &keyLength), 0);
    EXPECT_EQ(keyLength, 5);
    EXPECT_EQ(key[2], 0xa3);
    EXPECT_EQ(key[3], 0xb4);
    ASSERT_EQ(ConvertAndSaveWepKey("00112233445566778899aabbcc", 26, key, &keyLength), 0);
    EXPECT_EQ(keyLength, 13);

    memset(key, 0x77, sizeof key);
    keyLength = 99;
    EXPECT_EQ(ConvertAndSaveWepKey("010203040506", 12, key, &keyLength),
              NMS_QRET_INVALID_PARAMETER);
    EXPECT_EQ(ConvertAndSaveWepKey("01020304050", 11, key, &keyLength),
              NMS_QRET_INVALID_PARAMETER);  // odd digit count
    EXPECT_EQ(keyLength, 99);
    EXPECT_EQ(ConvertAndSaveWepKey("01020304x5", 10, key, &keyLength), NMS_QRET_INVALID_PARAMETER);
    EXPECT_EQ(keyLength, 8);
    for (uint8_t b : key) {
        EXPECT_EQ(b, 0x77);  // nothing written on a refusal
    }
    EXPECT_EQ(ConvertAndSaveWepKey(nullptr, 10, key, &keyLength), NMS_QRET_INVALID_PARAMETER);
}

TEST(ValueTextsTest, AuditLineHeader) {
    char line[512] = "x ";
    NmsSyslogPushBackHeader(line, NMS_OPERATION_TYPE_CREATE_UPDATE_REQ, "VLAN");
    EXPECT_STREQ(line, "x [CREATE:VLAN]");
    line[0] = 0;
    NmsSyslogPushBackHeader(line, NMS_OPERATION_TYPE_DELETE_NOTIF, "ESS");
    EXPECT_STREQ(line, "[DELETE:ESS]");
    line[0] = 0;
    NmsSyslogPushBackHeader(line, NMS_OPERATION_TYPE_FLUSH, "ESS");
    EXPECT_STREQ(line, "[MODIFY:ESS]");
    line[0] = 0;
    std::string longTitle(400, 't');
    NmsSyslogPushBackHeader(line, NMS_OPERATION_TYPE_SET_REQUEST, longTitle.c_str());
    EXPECT_EQ(strlen(line), 255u);
    NmsSyslogDummy();
}

}  // namespace
