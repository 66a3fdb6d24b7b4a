// The argument parsers of the CLI daemon: what they accept and store (their messages are
// part of the golden transcripts).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "CliCommonUtils.h"
#include "nms/nms_registry.h"

namespace {

_cli_context_t* const kQuiet = CLI_NULL_CONTEXT;

// Numbers are decimal: a leading zero is one more digit, and a text that would read as
// another number in some other base is none.
TEST(CmddParsers, NumbersAreDecimalAndMustBeWhole) {
    struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {{"0x1F", false, 0},       {"0X10", false, 0}, {"010", true, 10},
                 {"0100", true, 100},      {"00", true, 0},    {"4294967295", true, 4294967295u},
                 {"4294967296", false, 0}, {"-1", false, 0},   {"12a", false, 0},
                 {"abc", false, 0},        {"", false, 0},     {"1-2", false, 0},
                 {"+5", false, 0},         {" 5", false, 0},   {"5 ", false, 0}};
    for (const auto& c : cases) {
        uint32_t v = 7;
        EXPECT_EQ(ClidParseUInt32(kQuiet, &v, c.text, 0, 0xffffffffu, false) == 0, c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
    }
    int32_t s;
    EXPECT_EQ(ClidParseInt(kQuiet, &s, "-5", -10, 10, false), 0);
    EXPECT_EQ(s, -5);
    EXPECT_EQ(ClidParseInt(kQuiet, &s, "-010", -10, 10, false), 0);
    EXPECT_EQ(s, -10);
    EXPECT_NE(ClidParseInt(kQuiet, &s, "11", -10, 10, false), 0);
    for (const char* text : {"-0x5", "--1", "-", "+1"})
        EXPECT_NE(ClidParseInt(kQuiet, &s, text, -10, 10, false), 0) << text;
    uint16_t u16;
    EXPECT_NE(ClidParseUInt16(kQuiet, &u16, "65536", 0, 65535, false), 0);
    uint8_t u8;
    EXPECT_NE(ClidParseUInt8(kQuiet, &u8, "256", 0, 255, false), 0);
    EXPECT_NE(ClidParseUInt8(kQuiet, &u8, "0xff", 0, 255, false), 0);
    EXPECT_EQ(ClidParseUInt8(kQuiet, &u8, "0255", 0, 255, false), 0);
    EXPECT_EQ(u8, 255);
}

TEST(CmddParsers, MacAddressesNeedSixBytesWithOrWithoutColons) {
    uint8_t mac[6];
    const uint8_t want[6] = {0x00, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
    for (const char* ok :
         {"00:0a:0b:0c:0d:0e", "0:a:b:c:d:e", "000a0b0c0d0e", "00:0A:0B:0C:0D:0E"}) {
        ASSERT_EQ(ClidParseMac(kQuiet, mac, ok, false), 0) << ok;
        EXPECT_EQ(memcmp(mac, want, 6), 0) << ok;
    }
    for (const char* bad :
         {"00:0a:0b:0c:0d", "00:0a:0b:0c:0d:0e:0f", "zz:0a:0b:0c:0d:0e", "000a0b0c0d0e0f",
          "00-0a-0b-0c-0d-0e", "", "00a:b:0c:0d:0e:0", "000a:0b:0c:0d:0e"})
        EXPECT_NE(ClidParseMac(kQuiet, mac, bad, false), 0) << bad;
}

// An address typed to the CLI daemon reads as the same address, or is refused, as the same
// text given to the XML CLI or the web (the field parser of a record's address field).
TEST(CmddParsers, AddressesReadAsTheOtherInterfacesReadThem) {
    using namespace Quor::Nms;
    const ClassInfo* vlan = FindClass("vlan");
    const ClassInfo* ap = FindClass("ats_entry");
    ASSERT_TRUE(vlan != nullptr && ap != nullptr);
    const FieldInfo* ip = FindField(*vlan, "IpAddress");
    const FieldInfo* mac = FindField(*ap, "OneQuorMac");
    ASSERT_TRUE(ip != nullptr && mac != nullptr);
    struct Case {
        bool isMac;
        const char* text;
        const char* bytes;  // the address in network order; null: refused
    } cases[] = {
        {false, "10.0.0.1", "\x0a\x00\x00\x01"},
        {false, "255.255.255.255", "\xff\xff\xff\xff"},
        {false, "0.0.0.0", "\x00\x00\x00\x00"},
        {false, "167772161", nullptr},
        {false, "010.0.0.1", nullptr},
        {false, "10.0.1", nullptr},
        {false, "10.0.0.1.5", nullptr},
        {false, "10.0.0.256", nullptr},
        {false, "10.0.0.1 ", nullptr},
        {false, "0x0a.0.0.1", nullptr},
        {false, "", nullptr},
        {true, "00:0c:29:01:02:03", "\x00\x0c\x29\x01\x02\x03"},
        {true, "0:c:29:1:2:3", "\x00\x0c\x29\x01\x02\x03"},
        {true, "000c29010203", "\x00\x0c\x29\x01\x02\x03"},
        {true, "aab:bc:dd:ee:ff:00", nullptr},
        {true, "00-0c-29-01-02-03", nullptr},
    };
    for (const Case& c : cases) {
        const ClassInfo& cls = c.isMac ? *ap : *vlan;
        const FieldInfo& f = c.isMac ? *mac : *ip;
        std::vector<uint8_t> rec(cls.recordSize, 0);
        std::deque<std::string> texts;
        bool web = ParseField(f, rec.data(), c.text, texts).empty();
        uint8_t cli[6] = {};
        uint32_t host = 0;
        bool typed = c.isMac ? ClidParseMac(kQuiet, cli, c.text, false) == 0
                             : ClidParseIpHost(kQuiet, &host, c.text, false) == 0;
        EXPECT_EQ(web, c.bytes != nullptr) << c.text;
        EXPECT_EQ(typed, c.bytes != nullptr) << c.text;
        if (c.bytes == nullptr || !web || !typed)
            continue;
        if (c.isMac) {
            EXPECT_EQ(memcmp(FieldBytes(f, rec.data()), c.bytes, 6), 0) << c.text;
            EXPECT_EQ(memcmp(cli, c.bytes, 6), 0) << c.text;
        } else {
            uint32_t net = htonl(host);
            EXPECT_EQ(FieldValueText(f, rec.data()), c.text);
            EXPECT_EQ(memcmp(&net, c.bytes, 4), 0) << c.text;
        }
    }
}

TEST(CmddParsers, NetmasksAreContiguousOnes) {
    uint32_t m;
    EXPECT_EQ(ClidParseNetmaskHost(kQuiet, &m, "255.255.255.0", false), 0);
    EXPECT_EQ(m, 0xffffff00u);
    EXPECT_EQ(ClidParseNetmaskNet(kQuiet, &m, "255.255.0.0", false), 0);
    EXPECT_EQ(m, htonl(0xffff0000u));
    for (const char* ok : {"0.0.0.0", "255.255.255.255", "128.0.0.0"})
        EXPECT_EQ(ClidParseNetmaskHost(kQuiet, &m, ok, false), 0) << ok;
    for (const char* bad : {"255.0.255.0", "0.0.0.1", "255.255.255", "1.2.3.4.5"})
        EXPECT_NE(ClidParseNetmaskHost(kQuiet, &m, bad, false), 0) << bad;
}

TEST(CmddParsers, OnOffTextsAndLengths) {
    uint8_t v = 9;
    EXPECT_EQ(ClidParseOnOff(kQuiet, &v, "On", false), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(ClidParseOnOff(kQuiet, &v, "oFF", false), 0);
    EXPECT_EQ(v, 0);
    EXPECT_NE(ClidParseOnOff(kQuiet, &v, "yes", false), 0);
    const char* text = nullptr;
    EXPECT_EQ(ClidCheckStringLength(kQuiet, &text, "abc", "Name", 0, 3, false, false), 0);
    EXPECT_STREQ(text, "abc");
    EXPECT_NE(ClidCheckStringLength(kQuiet, &text, "abcd", "Name", 0, 3, false, false), 0);
    char copy[8];
    EXPECT_EQ(ClidCheckStringLength(kQuiet, copy, "ab", "Name", 2, 2, true, false), 0);
    EXPECT_STREQ(copy, "ab");
    EXPECT_NE(ClidCheckArgCount(kQuiet, 0, 0, 2), 0);
    EXPECT_EQ(ClidCheckArgCount(kQuiet, 1, 2, 3), 0);
    char blanks[] = "  a b  ";
    ClidTrimBlanks(blanks);
    EXPECT_STREQ(blanks, "a b");
    EXPECT_STREQ(ClidIpToString(0x0a000001u), "10.0.0.1");
}

}  // namespace
