// Pieces of the web server without a running server: name/value tables, decoding,
// templates, the front end's configuration, the privilege table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "util/quor_root.h"
#include "ws_server.h"

using namespace Quor::Ws;

namespace {

TEST(WsChunked, BodiesAreDecodedAndFramingThatIsNotChunkedIsRefused) {
    using R = ChunkedResult;
    struct Case {
        std::string in;
        size_t limit;
        R result;
        const char* body;
    } cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", 100, R::Done, "hello"},
        {"3;name=v\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n", 100, R::Done,
         "abc0123456789"},
        {"0\r\n\r\n", 100, R::Done, ""},
        {"5\r\nhel", 100, R::More, ""},
        {"5\r\nhello\r\n0\r\n", 100, R::More, ""},
        {"5\r\nhello\r\n", 4, R::TooLarge, ""},
        {"ffffffffffffffffffff\r\n", 100, R::TooLarge, ""},
        {"zz\r\nhello\r\n", 100, R::Bad, ""},
        {"5\r\nhelloX\r\n0\r\n\r\n", 100, R::Bad, ""},
        {"5 x\r\nhello\r\n0\r\n\r\n", 100, R::Bad, ""},
        {std::string(2000, '1'), 100000, R::Bad, ""},  // a size line past 1 KB
    };
    for (const Case& c : cases) {
        std::string body;
        size_t end = 0;
        R r = DecodeChunked(c.in, 0, c.limit, &body, &end);
        EXPECT_EQ(static_cast<int>(r), static_cast<int>(c.result)) << c.in.substr(0, 40);
        if (r == R::Done) {
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(end, c.in.size());
        }
        // The same bytes as they come off a connection, one at a time: the same result.
        ChunkedDecoder d(c.limit, static_cast<size_t>(-1));
        std::string piecewise;
        R last = R::More;
        for (size_t i = 0; i < c.in.size() && last == R::More; ++i) {
            size_t used = 0;
            last = d.Feed(c.in.data() + i, 1, &piecewise, &used);
        }
        EXPECT_EQ(static_cast<int>(last), static_cast<int>(c.result)) << c.in.substr(0, 40);
        if (last == R::Done) {
            EXPECT_EQ(piecewise, c.body);
        }
    }
}

TEST(WsTables, RequestFieldsAreSplitAndDecodedByTheServerItself) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
    } cases[] = {
        {"a=b&c=d", "c", "d"},
        {"v=a%20b+c", "v", "a b c"},
        {"pw=se%23cr%24et%22%5C", "pw", "se#cr$et\"\\"},
        {"rowselection1=a%20b+c", "rowselection1", "a%20b c"},
        {"passtoken=a+b%2B", "passtoken", "a+b%2B"},
        {"x=1=2", "x", "1=2"},
        // A value with an escaped NUL would be kept cut at it: the request is refused.
        {"nul=a%00b", "nul", nullptr},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        CONF* t = request2hash(text.data(), nullptr, " ,\t\n&?");
        if (c.value == nullptr) {
            EXPECT_EQ(t, nullptr) << c.text;
            if (t != nullptr)
                FreeTable(t);
            continue;
        }
        ASSERT_NE(t, nullptr) << c.text;
        const char* v = ConfString(t, "default", c.name);
        ASSERT_NE(v, nullptr) << c.text;
        EXPECT_STREQ(v, c.value) << c.text;
        FreeTable(t);
    }
}

TEST(WsTables, InsertReplacesForLookupsAndKeepsOneListEntry) {
    CONF* t = NewTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lhInsert(t, "default", "k", "1"), 1);
    EXPECT_EQ(lhInsert(t, "default", "k", "2"), 1);
    EXPECT_EQ(lhInsert(t, "default", "k", nullptr), 0);
    EXPECT_STREQ(ConfString(t, "default", "k"), "2");
    EXPECT_STREQ(ConfString(t, "other", "k"), "2");  // falls back to "default"
    EXPECT_EQ(ConfString(t, "default", "none"), nullptr);
    FreeTable(t);
    EXPECT_EQ(isComment("   # word"), 1);
    EXPECT_EQ(isComment(""), 0);
    EXPECT_EQ(isComment("   "), 0);
}

TEST(WsTemplates, MarkersAreFilledAndNothingIsOverrun) {
    CONF* p = NewTable();
    lhInsert(p, "default", "x", "1");
    char out[64];
    ASSERT_EQ(htmlPage("a^x^b", out, sizeof out, p), 1);
    EXPECT_STREQ(out, "a1b");
    ASSERT_EQ(htmlPage("a^y^b", out, sizeof out, p), 1);
    EXPECT_STREQ(out, "ab");
    ASSERT_EQ(htmlPage("a^x^b", out, sizeof out, nullptr), 1);
    EXPECT_STREQ(out, "ab");
    ASSERT_EQ(htmlPage("a^open", out, sizeof out, p), 1);
    EXPECT_STREQ(out, "a^open");
    std::string longName = "a^" + std::string(51, 'n') + "^b";
    char big[128];
    ASSERT_EQ(htmlPage(longName.c_str(), big, sizeof big, p), 1);
    EXPECT_EQ(std::string(big), longName);
    EXPECT_EQ(htmlPage(std::string(100, 'z').c_str(), out, sizeof out, p), 0);
    FreeTable(p);
}

TEST(WsCredentials, Base64IsDecodedExactly) {
    char *name = nullptr, *header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    ASSERT_EQ(pem2der("YWRtaW46c2VjcmV0", &name, &header, &data, &len), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), len), "admin:secret");
    EXPECT_STREQ(name, "CERTIFICATE REQUEST");
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
    EXPECT_EQ(pem2der("!!!!", &name, &header, &data, &len), 0);
    char low[] = "Content-LENGTH: 5\xc3";
    tolow(low);
    EXPECT_STREQ(low, "content-length: 5\xc3");
}

class WsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ws-unit-XXXXXX";
        root_ = mkdtemp(tmpl);
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        ASSERT_EQ(system(("mkdir -p " + root_ + "/etc/httpd/conf").c_str()), 0);
    }
    void TearDown() override {
        EXPECT_EQ(system(("rm -rf " + root_).c_str()), 0);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    void Conf(const std::string& text) {
        std::ofstream(root_ + "/etc/httpd/conf/httpd.conf") << text;
    }
    std::string root_;
};

TEST_F(WsFiles, TheFrontEndsCertificateFileComesFromItsManagementHost) {
    Conf(
        "<VirtualHost _default_:8081>\n  #SSLCertificateFile /old.pem\n"
        "  SSLCertificateFile   /etc/certs/a.pem\n</VirtualHost>\n");
    char* name = getCertFileName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "/etc/certs/a.pem");
    free(name);
    Conf(
        "<VirtualHost _default_:8081>\n</VirtualHost>\n<VirtualHost _default_:9090>\n"
        "SSLCertificateFile /b.pem\n</VirtualHost>\n");
    EXPECT_EQ(getCertFileName(), nullptr);
}

TEST(WsPrivileges, LevelsAgainstTheTable) {
    ServerThread st{};
    SESSION_T s{};
    st.sesp = &s;
    st.sock = -1;
    struct Case {
        const char* name;
        short level;
        int result;
    } cases[] = {
        {"no_such_page.html", 0, 1}, {"cliwebui.html", 0, 1}, {"commitdb.sh", 6, 0},
        {"commitdb.sh", 15, 1},      {"vlan", 3, 1},          {"support.html", 0, 0},
        {"support.html", 1, 1},
    };
    for (const Case& c : cases) {
        s.groupNum = c.level;
        EXPECT_EQ(processLevels(&st, c.name, "read-write", nullptr, 0), c.result)
            << c.name << " at " << c.level;
    }
}

}  // namespace
