#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "util/MacAddr.h"
#include "util/NmsMultiNodesKey.h"

using Quor::MacAddress;
using Quor::MacBssEssKey;
using Quor::MacBssKey;
using Quor::NmsMultiNodesKey;

namespace {

std::string Text(const MacAddress& m) {
    std::ostringstream os;
    os << m << ' ' << 255;  // the number shows the stream is back in decimal
    return os.str();
}

}  // namespace

TEST(MacAddressTest, ConstructionAndTextForm) {
    const unsigned char a[6] = {0x0a, 0x00, 0x00, 0x0b, 0x0c, 0xff};
    const unsigned char b[6] = {0x02, 0x1a, 0x00, 0x7f, 0xff, 0x01};
    EXPECT_EQ(Text(MacAddress(a)), "0a:00:00:0b:0c:ff 255");
    EXPECT_EQ(Text(MacAddress(b)), "02:1a:00:7f:ff:01 255");
    EXPECT_EQ(Text(MacAddress()), "00:00:00:00:00:00 255");

    EXPECT_TRUE(MacAddress(static_cast<const unsigned char*>(nullptr)) == MacAddress());
    EXPECT_TRUE(MacAddress(static_cast<const signed char*>(nullptr)) == MacAddress());
    EXPECT_TRUE(MacAddress(reinterpret_cast<const signed char*>(a)) == MacAddress(a));
    EXPECT_FALSE(MacAddress(a) == MacAddress(b));

    MacAddress copy(MacAddress{a});
    EXPECT_TRUE(copy == MacAddress(a));
    EXPECT_EQ(memcmp(copy.GetMacStr(), a, 6), 0);

    uint16_t n = 0x1234;
    MacAddress fromNumber(n);
    EXPECT_EQ(memcmp(fromNumber.GetMacStr(), &n, 2), 0);
}

TEST(MacAddressTest, OrdersAsMapKeyByBytes) {
    const unsigned char lo[6] = {0x01, 0, 0, 0, 0, 0xff};
    const unsigned char hi[6] = {0x80, 0, 0, 0, 0, 0x00};  // high bit: unsigned comparison
    std::map<MacAddress, int> m{{MacAddress(hi), 2}, {MacAddress(lo), 1}};
    EXPECT_EQ(m.begin()->second, 1);
}

TEST(MacKeysTest, MacBssKeyOrdersStationThenBssid) {
    const unsigned char s1[6] = {1, 0, 0, 0, 0, 0}, s2[6] = {0x90, 0, 0, 0, 0, 0};
    const unsigned char b1[6] = {0, 0, 0, 0, 0, 1}, b2[6] = {0, 0, 0, 0, 0, 2};
    EXPECT_TRUE(MacBssKey(s1, b2) < MacBssKey(s2, b1));
    EXPECT_FALSE(MacBssKey(s2, b1) < MacBssKey(s1, b2));
    EXPECT_TRUE(MacBssKey(s1, b1) < MacBssKey(s1, b2));
    EXPECT_FALSE(MacBssKey(s1, b1) < MacBssKey(s1, b1));
    // A missing part is six zero bytes.
    const unsigned char zero[6] = {};
    MacBssKey k(nullptr, b1);
    EXPECT_EQ(memcmp(k.m_Mac, zero, 6), 0);
    MacBssKey c(k);
    EXPECT_EQ(memcmp(c.m_Bss, b1, 6), 0);
}

TEST(MacKeysTest, MacBssEssKeyOrdersByNameLast) {
    const unsigned char s[6] = {1, 2, 3, 4, 5, 6}, b[6] = {6, 5, 4, 3, 2, 1};
    MacBssEssKey a(s, b, "a"), z(s, b, "b");
    EXPECT_TRUE(a < z);
    EXPECT_FALSE(z < a);
    EXPECT_TRUE(z > a);
    EXPECT_FALSE(a > z);
    EXPECT_FALSE(a < MacBssEssKey(a));

    // An absent name is empty; a 40-character name keeps its first 34 characters.
    MacBssEssKey none(s, b, nullptr);
    EXPECT_EQ(none.m_Ess[0], '\0');
    std::string longName(40, 'x');
    MacBssEssKey cut(s, b, longName.c_str());
    EXPECT_EQ(std::string(cut.m_Ess, 34), std::string(34, 'x'));
    MacBssEssKey longer(s, b, (std::string(34, 'x') + "yy").c_str());
    EXPECT_FALSE(cut < longer);
    EXPECT_FALSE(longer < cut);
}

TEST(MacKeysTest, MultiNodesKeyOrdering) {
    struct Case {
        NmsMultiNodesKey a, b;
        bool less, greaterEqual;
    };
    const Case cases[] = {
        {{2, 1u, 3, 9u}, {2, 2u, 3, 1u}, true, false},
        {{2, 1u, 3, 1u}, {2, 1u, 3, 9u}, true, false},
        {{2, 1u, 3, 9u}, {2, 1u, 3, 1u}, false, true},
        {{2, 1u, 3, 9u}, {2, 1u, 3, 9u}, false, true},
        {{1, 5u, 3, 9u}, {2, 1u, 3, 9u}, false, false},
        {{2, 1u, 3, 9u}, {1, 5u, 3, 9u}, false, false},
        {{2, 1u, 3, 1u}, {2, 1u, 10, 9u}, false, false},  // second types differ
        {{2, 2u, 3, 1u}, {2, 1u, 10, 9u}, false, true},   // first ids decide
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.m_NodeId1 << "," << c.a.m_NodeId2;
        EXPECT_EQ(c.a >= c.b, c.greaterEqual) << c.a.m_NodeId1 << "," << c.a.m_NodeId2;
    }
    NmsMultiNodesKey narrow(2, uint16_t{7}, 3, uint16_t{65535});
    EXPECT_TRUE(narrow == NmsMultiNodesKey(2, 7u, 3, 65535u));
    EXPECT_EQ(narrow.GetNodeId1(), 7u);
    EXPECT_EQ(narrow.GetNodeId2(), 65535u);

    std::map<NmsMultiNodesKey, int> m;
    m[{2, 2u, 3, 1u}] = 3;
    m[{2, 1u, 3, 9u}] = 2;
    m[{2, 1u, 3, 1u}] = 1;
    int expect = 1;
    for (const auto& [k, v] : m)
        EXPECT_EQ(v, expect++);
}

TEST(MacKeyTest, NumbersOrderAsTheBytesAndKeepThemAll) {
    const unsigned char macs[][6] = {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
        {0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, {0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
        {0x00, 0xff, 0xff, 0xff, 0xff, 0xff}, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x7f, 0xff, 0x00, 0x80, 0x00, 0xff}, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
    };
    EXPECT_EQ(Quor::MacKey(macs[6]), 0x7fff008000ffULL);
    for (const auto& a : macs)
        for (const auto& b : macs)
            EXPECT_EQ(Quor::MacKey(a) < Quor::MacKey(b), memcmp(a, b, 6) < 0)
                << Text(MacAddress(a)) << " " << Text(MacAddress(b));
}
