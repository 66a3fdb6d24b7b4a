// Records as XML: escaping, lines cut whole at their buffer's end, and the Entry form.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "nms/nms_enumerator_texts.h"
#include "nms/nms_mib.h"
#include "nms/nms_registry.h"
#include "nms/nms_texts.h"

namespace {

using namespace Quor::Nms;

TEST(RecordXml, EscapesTextsAndCutsOnlyBetweenWholeCharacters) {
    EXPECT_EQ(XmlEscape("a<b&c>\"d'"), "a&lt;b&amp;c&gt;&quot;d&apos;");
    struct Case {
        std::string text;
        size_t limit;
        std::string expect;
        bool whole;
    } cases[] = {
        {"ab&cd", 3, "ab", false},        // "&amp;" does not fit: cut before it
        {"ab&cd", 7, "ab&amp;", false},   // the entity whole, then no room for c
        {"ab\xc3\xa9z", 3, "ab", false},  // é (two bytes) is not split
        {"ab\xc3\xa9z", 4, "ab\xc3\xa9", false},
        {"\xe2\x82\xac<", 4, "\xe2\x82\xac", false},
        {"plain", 5, "plain", true},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(AppendXmlEscaped(out, c.text, c.limit), c.whole) << c.text;
        EXPECT_EQ(out, c.expect) << c.text << " limit " << c.limit;
    }
}

TEST(RecordXml, EachByteOutsideAValidUtf8SequenceBecomesTheReplacementCharacter) {
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        std::string text;
        std::string expect;
    } cases[] = {
        {"bad\xff\xfe", "bad" + r + r},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a\xc3", "a" + r},                   // a sequence cut short at the end
        {"\xc3z", r + "z"},                   // a lead byte without its continuation
        {"\xc0\xaf", r + r},                  // an overlong '/'
        {"\xe0\x80\xaf", r + r + r},          // another overlong form
        {"\xed\xa0\x80", r + r + r},          // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xef\xbf\xbe", r + r + r},          // U+FFFE, which XML excludes
        {"\x80<", r + "&lt;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscape(c.text), c.expect) << c.text;
        EXPECT_EQ(IsUtf8(c.text), c.text == c.expect) << c.text;
    }
    // The limit counts the replacement's three bytes.
    std::string out;
    EXPECT_FALSE(AppendXmlEscaped(out, "ab\xff", 4));
    EXPECT_EQ(out, "ab");
}

TEST(RecordXml, ATextWithANulOrLongerThanTheWireCarriesIsRefused) {
    const ClassInfo* cls = FindClass(NMS_CLASS_TYPE_VLAN);
    ASSERT_NE(cls, nullptr);
    const FieldInfo* name = FindField(*cls, "Name");
    ASSERT_NE(name, nullptr);
    _mib_vlan_t rec{};
    std::deque<std::string> texts;
    EXPECT_EQ(ParseField(*name, &rec, std::string("w\0z", 3), texts), "text holds a NUL byte");
    EXPECT_EQ(ParseField(*name, &rec, std::string(1025, 'n'), texts),
              "text longer than 1024 bytes");
    EXPECT_EQ(rec.m_Name, nullptr);
    EXPECT_EQ(ParseField(*name, &rec, std::string(1024, 'n'), texts), "");
    EXPECT_EQ(strlen(rec.m_Name), 1024u);
}

int Collect(void* context, const char* text, int length) {
    static_cast<std::string*>(context)->append(text, static_cast<size_t>(length));
    return length;
}

TEST(RecordXml, WritesEveryFieldOfTheRecordEscapedOnLinesOfAtMost1023Bytes) {
    const ClassInfo* cls = FindClass(NMS_CLASS_TYPE_ATS_ENTRY);
    ASSERT_NE(cls, nullptr);
    _mib_ats_entry_t rec{};
    rec.m_SerialNumber = "SER<1>";
    std::string big(2000, '&');
    rec.m_Location = big.c_str();
    std::string out;
    WriteRecordXml(*cls, &rec, Collect, &out);
    EXPECT_TRUE(out.starts_with("<Entry>\n<Field name=\"NodeId\">0</Field>\n")) << out;
    EXPECT_TRUE(out.ends_with("</Field>\n</Entry>\n"));
    EXPECT_NE(out.find("<Field name=\"SerialNumber\">SER&lt;1&gt;</Field>\n"), std::string::npos);
    size_t at = out.find("<Field name=\"Location\">");
    ASSERT_NE(at, std::string::npos);
    std::string line = out.substr(at, out.find('\n', at) + 1 - at);
    EXPECT_LE(line.size(), 1023u);
    EXPECT_TRUE(line.ends_with("&amp;</Field>\n")) << line;
    size_t fields = 0;
    for (size_t p = out.find("<Field "); p != std::string::npos; p = out.find("<Field ", p + 1))
        ++fields;
    EXPECT_EQ(fields, cls->fieldCount);
}

TEST(RecordXml, ParsesFieldTextsThroughTheRegistry) {
    const ClassInfo* cls = FindClass(NMS_CLASS_TYPE_ATS_ENTRY);
    ASSERT_NE(cls, nullptr);
    _mib_ats_entry_t rec{};
    std::deque<std::string> store;
    EXPECT_EQ(ParseField(*FindField(*cls, "ApHwType"), &rec, "8", store), "");
    EXPECT_EQ(static_cast<int>(rec.m_ApHwType), 8);
    EXPECT_EQ(ParseField(*FindField(*cls, "Location"), &rec, "a<b", store), "");
    EXPECT_STREQ(rec.m_Location, "a<b");
    EXPECT_NE(ParseField(*FindField(*cls, "NodeId"), &rec, "x1", store), "");
    EXPECT_TRUE(IsFormClass(NMS_CLASS_TYPE_WNC_VARS));
    EXPECT_FALSE(IsFormClass(NMS_CLASS_TYPE_IF_ENTRY));
}

// An Ethernet address reads the same through the field parser (the XML CLI, the web,
// nmsmsg) as through the address parser the CLI daemon uses: six groups of one or two hex
// digits between colons, or twelve digits; no group of three digits is split in two.
TEST(RecordXml, MacTextsReadAlikeThroughEveryParser) {
    const ClassInfo* cls = FindClass(NMS_CLASS_TYPE_ATS_ENTRY);
    ASSERT_NE(cls, nullptr);
    const FieldInfo* mac = FindField(*cls, "OneQuorMac");
    ASSERT_NE(mac, nullptr);
    struct Case {
        const char* text;
        const char* bytes;  // null: refused
    } cases[] = {
        {"00:0c:29:01:02:03", "\x00\x0c\x29\x01\x02\x03"},
        {"0:c:29:1:2:3", "\x00\x0c\x29\x01\x02\x03"},
        {"000C29010203", "\x00\x0c\x29\x01\x02\x03"},
        {"aab:bc:dd:ee:ff:00", nullptr},
        {"aa:bb:cc:dd:ee:fff", nullptr},
        {"000c:29:01:02:03", nullptr},
        {"00:0c:29:01:02:03:04", nullptr},
        {"00:0c:29:01:02:", nullptr},
        {"00-0c-29-01-02-03", nullptr},
        {"00 0c 29 01 02 03", nullptr},
        {"000c2901020", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        _mib_ats_entry_t rec{};
        std::deque<std::string> store;
        std::string err = ParseField(*mac, &rec, c.text, store);
        struct sockaddr sa;
        int32_t direct = convertEthernetAddrToBinary(c.text, &sa);
        if (c.bytes == nullptr) {
            EXPECT_NE(err, "") << c.text;
            EXPECT_NE(direct, 0) << c.text;
            continue;
        }
        EXPECT_EQ(err, "") << c.text;
        EXPECT_EQ(std::memcmp(&rec.m_OneQuorMac, c.bytes, 6), 0) << c.text;
        ASSERT_EQ(direct, 0) << c.text;
        EXPECT_EQ(std::memcmp(sa.sa_data, c.bytes, 6), 0) << c.text;
    }
}

// Numbers are read as decimal digits only, a leading zero included, so that no text reads as
// another number; an enumeration takes a number only when it is one of its values (or 0, a
// field never set).
TEST(RecordXml, NumbersAreDecimalAndEnumerationsTakeOnlyTheirValues) {
    const ClassInfo* vlan = FindClass(NMS_CLASS_TYPE_VLAN);
    const ClassInfo* ats = FindClass(NMS_CLASS_TYPE_ATS_ENTRY);
    const ClassInfo* assigned = FindClass("ap_assigned");
    ASSERT_NE(vlan, nullptr);
    ASSERT_NE(ats, nullptr);
    ASSERT_NE(assigned, nullptr);
    const ClassInfo* sp = FindClass(NMS_CLASS_TYPE_SECURITY_PROFILE);
    ASSERT_NE(sp, nullptr);
    struct Case {
        const ClassInfo* cls;
        const char* field;
        const char* text;
        int64_t value;        // what the field holds after it
        const char* refusal;  // null: taken
    } cases[] = {
        {vlan, "Tag", "010", 10, nullptr},
        {vlan, "Tag", "0100", 100, nullptr},
        {vlan, "Tag", "000", 0, nullptr},
        {vlan, "Tag", "0x10", 0, "expected an integer of 0 to 4294967295"},
        {vlan, "Tag", "0X10", 0, "expected an integer of 0 to 4294967295"},
        {vlan, "Tag", "+5", 0, "expected an integer of 0 to 4294967295"},
        {vlan, "Tag", " 5", 0, "expected an integer of 0 to 4294967295"},
        {vlan, "Tag", "5 ", 0, "expected an integer of 0 to 4294967295"},
        {vlan, "Tag", "-5", 0, "expected an integer of 0 to 4294967295"},
        {vlan, "Tag", "1e3", 0, "expected an integer of 0 to 4294967295"},
        {assigned, "CurrentRssi", "-010", -10, nullptr},
        {assigned, "CurrentRssi", "-0x10", 0, "expected an integer of -128 to 127"},
        {assigned, "CurrentRssi", "--1", 0, "expected an integer of -128 to 127"},
        {ats, "LedMode", "2", 2, nullptr},
        {ats, "LedMode", "02", 2, nullptr},
        {ats, "LedMode", "blink", 2, nullptr},
        {ats, "LedMode", "0", 0, nullptr},
        {ats, "LedMode", "99", 0,
         "expected one of its values: normal (0), node ID (1), blink (2), dark (3)"},
        {ats, "LedMode", "-1", 0,
         "expected one of its values: normal (0), node ID (1), blink (2), dark (3)"},
        {ats, "LedMode", "0x2", 0,
         "expected one of its values: normal (0), node ID (1), blink (2), dark (3)"},
        // A bit set also as its 32 bits, bit 31 first (the web pages' tick boxes).
        {sp, "L2ModesAllowed", "32", 32, nullptr},
        {sp, "L2ModesAllowed", "00000000000000000000000000100000", 32, nullptr},
        {sp, "L2ModesAllowed", "10000000000000000000000000000001", 2147483649, nullptr},
        {sp, "L2ModesAllowed", "00000000000000000000000000000000", 0, nullptr},
        {sp, "L2ModesAllowed", "00000000000000000000000000000002", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + "=" + c.text);
        const FieldInfo* f = FindField(*c.cls, c.field);
        ASSERT_NE(f, nullptr);
        std::vector<uint8_t> rec(c.cls->recordSize, 0);
        std::deque<std::string> store;
        EXPECT_EQ(ParseField(*f, rec.data(), c.text, store), c.refusal ? c.refusal : "");
        EXPECT_EQ(GetInteger(*f, rec.data()), c.value);
    }
}

// An enumerator is named by its name, its text, or either written without separators;
// a name that fits two enumerators that way names none.
TEST(RecordXml, EnumeratorsAreNamedWithOrWithoutSeparators) {
    const ClassInfo* cls = FindClass(NMS_CLASS_TYPE_ATS_ENTRY);
    ASSERT_NE(cls, nullptr);
    const FieldInfo* f = FindField(*cls, "AdministrativeState");
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* text;
        int value;  // -1: refused
    } cases[] = {{"ShuttingDown", 3},
                 {"SHUTTING DOWN", 3},
                 {"ADMIN_STATE_SHUTTING_DOWN", 3},
                 {"shutting-down", 3},
                 {"AdminStateForceShuttingDown", 5},
                 {"Locked", 2},
                 {"Shutting", -1},
                 {"", -1}};
    for (const Case& c : cases) {
        _mib_ats_entry_t rec{};
        rec.m_AdministrativeState = static_cast<decltype(rec.m_AdministrativeState)>(0);
        std::deque<std::string> store;
        std::string why = ParseField(*f, &rec, c.text, store);
        if (c.value < 0) {
            EXPECT_NE(why, "") << c.text;
        } else {
            EXPECT_EQ(why, "") << c.text;
            EXPECT_EQ(static_cast<int>(rec.m_AdministrativeState), c.value) << c.text;
        }
    }
}

// Enumerations are written by their enumerators' names less the words all of them begin
// with, in mixed case; every text reads back to its value, and a value without an
// enumerator stays a number.
TEST(RecordXml, EnumerationsAreWrittenByTheirEnumeratorTexts) {
    struct Case {
        const char* type;
        int32_t value;
        const char* text;  // null: none
    } cases[] = {{"NmsOnOff_t", 1, "On"},
                 {"NmsOnOff_t", 0, "Off"},
                 {"NmsOperationalState_t", 1, "Enabled"},
                 {"NmsAvailabilityStatus_t", 3, "Online"},
                 {"NmsAdministrativeState_t", 3, "ShuttingDown"},
                 {"NmsAdministrativeState", 5, "ForceShuttingDown"},
                 {"QuorAlarmType_t", 21, "ApSoftwareVersionMismatch"},
                 {"AlarmSeverityType_t", 3, "Critical"},
                 {"NmsDropPolicy_t", 1, "DropTail"},
                 {"NmsOnOff_t", 7, nullptr},
                 {"NoSuchEnum_t", 1, nullptr}};
    for (const Case& c : cases) {
        const char* text = EnumeratorText(c.type, c.value);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << c.type << " " << c.value;
        } else {
            ASSERT_NE(text, nullptr) << c.type << " " << c.value;
            EXPECT_STREQ(text, c.text) << c.type << " " << c.value;
        }
    }
    size_t named = 0;
    for (const EnumInfo& e : Enums())
        for (const EnumValue& v : e.Values()) {
            const char* text = EnumeratorText(e.name, v.value);
            if (v.name == nullptr || text == nullptr)
                continue;
            ++named;
            int32_t back = -1;
            EXPECT_TRUE(FindEnumValue(e, text, back)) << e.name << " " << text;
            EXPECT_EQ(back, v.value) << e.name << " " << text;
        }
    EXPECT_GT(named, 500u);

    const ClassInfo* cls = FindClass(NMS_CLASS_TYPE_ATS_ENTRY);
    ASSERT_NE(cls, nullptr);
    _mib_ats_entry_t rec{};
    rec.m_OperationalState = OPERATIONAL_STATE_ENABLED;
    rec.m_HighDensity = static_cast<decltype(rec.m_HighDensity)>(7);
    rec.m_WncIpAddr = 172818433;
    std::string out = RecordFieldsXml(*cls, &rec);
    EXPECT_NE(out.find("<Field name=\"OperationalState\">Enabled</Field>"), std::string::npos);
    EXPECT_NE(out.find("<Field name=\"HighDensity\">7</Field>"), std::string::npos);
    // What the schema holds as a number stays one.
    EXPECT_NE(out.find("<Field name=\"WncIpAddr\">172818433</Field>"), std::string::npos);
}

// Addresses read back as dotted quads, each octet without leading zeros, whatever its
// width.
TEST(RecordXml, AddressesAreDottedQuadsOfEveryOctetWidth) {
    const ClassInfo* cls = FindClass("vlan");
    ASSERT_NE(cls, nullptr);
    const FieldInfo* f = FindField(*cls, "IpAddress");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->kind, FieldKind::IpAddress);
    for (const char* text :
         {"0.0.0.0", "10.1.2.3", "255.255.255.255", "9.10.99.100", "100.200.1.250", "1.0.10.0"}) {
        std::vector<uint8_t> rec(cls->recordSize, 0);
        std::deque<std::string> texts;
        ASSERT_EQ(ParseField(*f, rec.data(), text, texts), "") << text;
        EXPECT_EQ(FieldValueText(*f, rec.data()), text);
    }
}

}  // namespace
