// Address parsers and key-value lists (the runtime library's build).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/inet_utils.h"

namespace {

struct ParseCase {
    const char* text;
    int length;  // -1: strlen + 1
    int result;
    std::vector<unsigned char> bytes;
};

TEST(InetParse, DottedIpv4) {
    const ParseCase cases[] = {
        {"10.1.2.3", -1, 0, {10, 1, 2, 3}},
        {"255.255.255.255", -1, 0, {255, 255, 255, 255}},
        {"10.1.2.3 tail", 16, 0, {10, 1, 2, 3}},  // the fourth part ends the scan
        {"1.2.3.4.5", -1, 0, {1, 2, 3, 4}},       // whatever follows is ignored
        {"010.001.2.3", -1, 0, {10, 1, 2, 3}},
        {"10.1.2", -1, -55, {}},
        {"10.1.2.3", 6, -55, {}},  // only "10.1.2" lies within the length
        {"10.1.2.3x", -1, 0, {10, 1, 2, 3}},
        {"300.1.2.3", -1, -22, {}},  // a part above 255 is refused
        {"10.1.2.256", -1, -22, {}},
        {"10..2.3", -1, -22, {}},  // empty parts are refused
        {".1.2.3", -1, -22, {}},
        {"10.1.2.", -1, -22, {}},
        {"", -1, -22, {}},
        {"a.b.c.d", -1, -22, {}},
        {"100.100.100.100.1", 17, -75, {}},
    };
    for (const auto& c : cases) {
        unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        unsigned len = c.length < 0 ? (unsigned)strlen(c.text) + 1 : (unsigned)c.length;
        EXPECT_EQ(inet_utils_parse_inet(c.text, len, out), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(std::vector<unsigned char>(out, out + 4), c.bytes) << c.text;
        }
    }
}

TEST(InetParse, MacAndIpv6Groups) {
    const ParseCase cases[] = {
        {"00:0c:1f:20:ab:FF", -1, 0, {0x00, 0x0C, 0x1F, 0x20, 0xAB, 0xFF}},
        {"0:c:1f:20:ab:ff", -1, 0, {0x00, 0x0C, 0x1F, 0x20, 0xAB, 0xFF}},
        {"00-0c-1f-20-ab-ff", -1, 0, {0x00, 0x0C, 0x1F, 0x20, 0xAB, 0xFF}},
        {"000:0c:1f:20:ab:ff", -1, -75, {}},
        {"00:0c:1f:20:ab", -1, -55, {}},
        {"00:0c:1f:20:ab:ff:01", -1, -75, {}},  // more groups than the output holds
        {"00:0c:1f:20:ab:fg", -1, -22, {}},
        {"00:0c:1f:20:ab:ff", 17, -55, {}},  // no terminator within the length
    };
    for (const auto& c : cases) {
        unsigned char out[6];
        unsigned len = c.length < 0 ? (unsigned)strlen(c.text) + 1 : (unsigned)c.length;
        EXPECT_EQ(inet_utils_parse_eth(c.text, len, out), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(std::vector<unsigned char>(out, out + 6), c.bytes) << c.text;
        }
    }
    unsigned char v6[16];
    const char* full = "fe:80:0:0:0:0:0:0:2:c:29:ff:fe:aa:bb:cc";
    ASSERT_EQ(inet_utils_parse_ipv6(full, (unsigned)strlen(full) + 1, v6), 0);
    EXPECT_EQ(v6[0], 0xFE);
    EXPECT_EQ(v6[15], 0xCC);
    std::string seventeen = std::string(full) + ":01";
    EXPECT_EQ(inet_utils_parse_ipv6(seventeen.c_str(), (unsigned)seventeen.size() + 1, v6), -75);
}

TEST(Timestamp, Format) {
    char buf[32];
    memset(buf, 'x', sizeof buf);
    ASSERT_EQ(timestamp_get_now(buf), 18);
    ASSERT_EQ(strlen(buf), 18u);
    EXPECT_EQ(buf[2], '/');
    EXPECT_EQ(buf[5], ' ');
    EXPECT_EQ(buf[8], ':');
    EXPECT_EQ(buf[14], '.');
}

struct KvmDeleter {
    void operator()(kvm_t* l) const { kvm_free(l); }
};

TEST(KeyValue, TextFormRoundTrip) {
    char text[] = "a=1\nb=2\n";
    std::unique_ptr<kvm_t, KvmDeleter> l(ntohkv(text));
    ASSERT_TRUE(l);
    EXPECT_STREQ(htonkv(l.get()), "b=2\na=1\n");  // parsing reverses the order
    EXPECT_EQ(kvn_size(l.get()), 9);
    EXPECT_STREQ(printkv(l.get()), "b=2 a=1");

    char dup[] = "a=1\na=2";
    std::unique_ptr<kvm_t, KvmDeleter> d(ntohkv(dup));
    ASSERT_TRUE(d);
    EXPECT_STREQ(htonkv(d.get()), "a=2\n");

    char eq_in_value[] = "k=v=w\n=empty\n";
    std::unique_ptr<kvm_t, KvmDeleter> e(ntohkv(eq_in_value));
    ASSERT_TRUE(e);
    EXPECT_STREQ(kvm_find(e.get(), "k")->value, "v=w");
    EXPECT_STREQ(kvm_find(e.get(), "")->value, "empty");

    char bad[] = "a=1\nnoequals\nb=2\n";
    EXPECT_EQ(ntohkv(bad), nullptr);

    char empty[] = "";
    std::unique_ptr<kvm_t, KvmDeleter> z(ntohkv(empty));
    ASSERT_TRUE(z);
    EXPECT_EQ(kvn_size(z.get()), 0);
    EXPECT_STREQ(htonkv(z.get()), "");
}

TEST(KeyValue, ListOperations) {
    std::unique_ptr<kvm_t, KvmDeleter> l(kvm_alloc());
    ASSERT_TRUE(kvm_add(l.get(), "a", "1"));
    EXPECT_EQ(kvn_size(l.get()), 5);
    EXPECT_EQ(kvm_next(l.get()), l->head);  // from no cursor: the head
    ASSERT_TRUE(kvm_add(l.get(), "b", "2"));
    ASSERT_TRUE(kvm_add(l.get(), "a", "3"));  // replaces a, now at the head
    EXPECT_STREQ(htonkv(l.get()), "a=3\nb=2\n");
    EXPECT_STREQ(kvm_first(l.get())->key, "a");
    EXPECT_STREQ(kvm_next(l.get())->key, "b");
    EXPECT_EQ(kvm_next(l.get()), nullptr);

    // Entries the text form cannot carry are refused and leave the list as it was.
    EXPECT_EQ(kvm_add(l.get(), "x=y", "1"), nullptr);
    EXPECT_EQ(kvm_add(l.get(), "x\ny", "1"), nullptr);
    EXPECT_EQ(kvm_add(l.get(), "a", "1\n2"), nullptr);
    EXPECT_STREQ(htonkv(l.get()), "a=3\nb=2\n");

    kvm_first(l.get());
    kvm_del(l.get(), "a");  // the cursor's entry goes
    EXPECT_EQ(kvm_find(l.get(), "a"), nullptr);
    EXPECT_STREQ(kvm_next(l.get())->key, "b");
    kvm_del(l.get(), "missing");
    EXPECT_EQ(kvn_size(nullptr), 0);
}

}  // namespace
