// The connection's byte-level helpers without a running server: the rendered-page writer
// with its chunked coding, the TLS read and write loops on a real in-memory TLS pair, the
// per-TLS-session records, memory buffers, session lookup by cookie and the diagnostics.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "html_tags.h"
#include "ws_server.h"

using namespace Quor::Ws;

namespace {

std::string Drain(int fd) {
    std::string out;
    char buf[4096];
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, 0) == 1) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

struct Pair {
    int fd[2] = {-1, -1};
    ServerThread st{};
    Pair() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
        st.sock = fd[0];
    }
    ~Pair() {
        close(fd[0]);
        close(fd[1]);
    }
};

TEST(WsRenderedOutput, PiecesGoOutAsChunksAfterOneHeaderBlock) {
    Pair p;
    snprintf(p.st.newsession, sizeof p.st.newsession, "%s", "0123abcd");
    CONTEXT_T c{0, nullptr, 0, &p.st};
    EXPECT_EQ(writeCallback(&c, "abc", 3), 3);
    EXPECT_EQ(writeCallback(&c, "", 0), 0);
    EXPECT_EQ(writeCallback(&c, "0123456789abcdefg", 17), 17);
    writeCallbackClose(&c);
    EXPECT_EQ(Drain(p.fd[1]),
              "HTTP/1.1 200 OK \r\nContent-Type:text/html\r\nTransfer-Encoding:chunked\r\n" +
                  SecurityHeaders(&p.st) +
                  "Set-Cookie: WSSESSION=0123abcd; Path=/ems; HttpOnly; SameSite=Strict\r\n\r\n"
                  "3\r\nabc\r\n11\r\n0123456789abcdefg\r\n0\r\n\r\n");
    EXPECT_EQ(p.st.answered, 1);

    // A page with no piece is still a whole answer.
    Pair empty;
    CONTEXT_T e{0, nullptr, 0, &empty.st};
    writeCallbackClose(&e);
    EXPECT_EQ(Drain(empty.fd[1]),
              "HTTP/1.1 200 OK \r\nContent-Type:text/html\r\nTransfer-Encoding:chunked\r\n" +
                  SecurityHeaders(&empty.st) + "\r\n0\r\n\r\n");
}

TEST(WsRenderedOutput, APageLeftForAfterTheLockGoesOutWholeAndEndsItsConnection) {
    // The same bytes as writePage's, written and the connection closed only by Run.
    Pair direct, deferred;
    snprintf(direct.st.newsession, sizeof direct.st.newsession, "%s", "0123abcd");
    snprintf(deferred.st.newsession, sizeof deferred.st.newsession, "%s", "0123abcd");
    CONTEXT_T c{0, nullptr, 0, &direct.st};
    writePage(&c, "<p>page</p>", 11);
    std::string expected = Drain(direct.fd[1]);
    EXPECT_EQ(expected,
              "HTTP/1.1 200 OK \r\nContent-Type:text/html\r\nTransfer-Encoding:chunked\r\n" +
                  SecurityHeaders(&direct.st) +
                  "Set-Cookie: WSSESSION=0123abcd; Path=/ems; HttpOnly; SameSite=Strict\r\n\r\n"
                  "b\r\n<p>page</p>\r\n0\r\n\r\n");
    {
        AfterRequestLock after;
        deferred.st.after = &after;
        CONTEXT_T d{0, nullptr, 0, &deferred.st};
        after.out = PageBytes(&d, "<p>page</p>", 11);
        after.sock = deferred.fd[0];
        deferred.fd[0] = -1;  // the deferred write's to close
        EXPECT_EQ(deferred.st.answered, 1);
        FreeDocAfterLock(&deferred.st, xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
        FreeDocAfterLock(&deferred.st, nullptr);
        EXPECT_EQ(after.docs.size(), 1u);
        EXPECT_EQ(Drain(deferred.fd[1]), "");
        after.Run();
        EXPECT_EQ(after.sock, -1);
        EXPECT_TRUE(after.docs.empty());
        after.Run();  // once only
    }
    char rest[4096];
    ssize_t n = read(deferred.fd[1], rest, sizeof rest);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(rest, static_cast<size_t>(n)), expected);
    EXPECT_EQ(read(deferred.fd[1], rest, sizeof rest), 0);  // closed after the page

    // Without a deferring request a document is freed at once (ASan checks it).
    ServerThread plain{};
    FreeDocAfterLock(&plain, xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    FreeDocAfterLock(nullptr, xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
}

TEST(WsRenderedOutput, AMemorySinkTakesEverythingAndTheSocketNothing) {
    Pair p;
    BIO* mem = BIO_new(BIO_s_mem());
    CONTEXT_T c{0, mem, 0, &p.st};
    EXPECT_EQ(writeCallback(&c, "<a/>", 4), 4);
    writeCallbackClose(&c);
    EXPECT_EQ(writeCallback(nullptr, "x", 1), 1);
    char* data = nullptr;
    long n = BIO_get_mem_data(mem, &data);
    EXPECT_EQ(std::string(data, static_cast<size_t>(n)), "<a/>");
    EXPECT_EQ(Drain(p.fd[1]), "");
    EXPECT_EQ(c.first, 0);
    BIO_free(mem);
}

TEST(WsRenderedOutput, TimeStampUsesATwelveHourClock) {
    char buf[128];
    timeStamp(buf, sizeof buf, "mark");
    EXPECT_TRUE(std::regex_match(
        buf, std::regex("mark [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d (0[1-9]|1[0-2]):\\d\\d:\\d\\d:"
                        "\\d{1,3} (AM|PM)\n")))
        << buf;
    FILE* f = Popen("cat >/dev/null");
    ASSERT_NE(f, nullptr);
    fputs("line\n", f);
    EXPECT_EQ(Pclose(f), 0);
}

// A server certificate made for the test, and a finished handshake over memory BIOs.
class WsTls : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterSessionHooks();
        EVP_PKEY* key = EVP_RSA_gen(2048);
        ASSERT_NE(key, nullptr);
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("ws"), -1, -1, 0);
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        X509_sign(cert, key, EVP_sha256());
        sctx_ = SSL_CTX_new(TLS_server_method());
        cctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_use_certificate(sctx_, cert);
        SSL_CTX_use_PrivateKey(sctx_, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        server_ = SSL_new(sctx_);
        client_ = SSL_new(cctx_);
        s2c_ = BIO_new(BIO_s_mem());
        c2s_ = BIO_new(BIO_s_mem());
        BIO_up_ref(s2c_);
        BIO_up_ref(c2s_);
        SSL_set_bio(server_, c2s_, s2c_);
        SSL_set_bio(client_, s2c_, c2s_);
        SSL_set_accept_state(server_);
        SSL_set_connect_state(client_);
        bool done = false;
        for (int i = 0; i < 20 && !done; ++i) {
            int a = SSL_do_handshake(client_);
            int b = SSL_do_handshake(server_);
            done = a == 1 && b == 1;
        }
        ASSERT_TRUE(done);
        SetTlsHandle(&st_.addr, server_);
        st_.sock = -1;
    }
    void TearDown() override {
        SetTlsHandle(&st_.addr, nullptr);
        SSL_free(server_);
        SSL_free(client_);
        SSL_CTX_free(sctx_);
        SSL_CTX_free(cctx_);
    }
    SSL_CTX *sctx_ = nullptr, *cctx_ = nullptr;
    SSL *server_ = nullptr, *client_ = nullptr;
    BIO *s2c_ = nullptr, *c2s_ = nullptr;
    ServerThread st_{};
};

TEST_F(WsTls, WritesGoOutInRecordsOf16383Bytes) {
    std::string data(40000, 'w');
    EXPECT_EQ(WriteSSL(-1, &st_.addr, data.data(), static_cast<int>(data.size())), 40000);
    std::vector<int> records;
    char buf[20000];
    int n;
    while ((n = SSL_read(client_, buf, sizeof buf)) > 0)
        records.push_back(n);
    EXPECT_EQ(records, (std::vector<int>{16383, 16383, 7234}));
    EXPECT_EQ(WriteSSL(-1, &st_.addr, data.data(), 0), 0);

    SSL_write(client_, "hello", 5);
    EXPECT_EQ(ReadSSL(-1, &st_.addr, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
}

TEST_F(WsTls, WithoutAHandleNothingIsReadOrWritten) {
    sockaddr_in none{};
    char buf[8];
    EXPECT_EQ(WriteSSL(-1, &none, "x", 1), 0);
    EXPECT_EQ(ReadSSL(-1, &none, buf, sizeof buf), 0);
    EXPECT_EQ(TlsHandle(nullptr), nullptr);
    ServerThread plain{};
    EXPECT_EQ(getExData(&plain), nullptr);
}

TEST_F(WsTls, EachTlsSessionCarriesANewUserRecord) {
    SESSION_T* rec = getExData(&st_);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->state, NEW);
    EXPECT_EQ(rec->username[0], '\0');
    // Freed with the session (ASan watches).
    snprintf(rec->username, sizeof rec->username, "%s", "op");
}

TEST(WsBuffers, AMemoryBufferOwnsItsCopy) {
    std::string text = "certificate bytes";
    BIO* bio = GetBuffMem(text.data(), static_cast<int>(text.size()));
    ASSERT_NE(bio, nullptr);
    text.assign(text.size(), 'x');
    char out[64] = {0};
    EXPECT_EQ(BIO_read(bio, out, sizeof out), 17);
    EXPECT_STREQ(out, "certificate bytes");
    BIO_free(bio);

    int fd[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
    ASSERT_EQ(write(fd[1], "ab", 2), 2);
    EXPECT_EQ(readData(fd[0], out, sizeof out, 0), 2);
    close(fd[1]);
    EXPECT_EQ(readData(fd[0], out, sizeof out, 0), 0);
    close(fd[0]);
}

TEST(WsSessions, TheCookieNamesTheSessionItFinds) {
    ServerThread st{};
    st.sock = -1;
    snprintf(st.key.username, sizeof st.key.username, "%s", "op");
    st.key.groupNum = 6;
    SessionAdmit(&st);
    std::string key = st.newsession;
    ASSERT_EQ(key.size(), 32u);
    st.lhc = NewTable();
    SESSION_T found{};
    EXPECT_FALSE(getSession(&st, &found));
    lhInsert(st.lhc, "default", "WSSESSION", key.c_str());
    ASSERT_TRUE(getSession(&st, &found));
    EXPECT_STREQ(found.username, "op");
    EXPECT_EQ(found.groupNum, 6);
    lhInsert(st.lhc, "default", "WSSESSION", (key + "0").c_str());
    EXPECT_FALSE(getSession(&st, &found));
    EXPECT_EQ(deleteSess(&st), 0);
    lhInsert(st.lhc, "default", "WSSESSION", key.c_str());
    EXPECT_EQ(deleteSess(&st), 1);
    EXPECT_FALSE(getSession(&st, &found));
    FreeTable(st.lhc);
}

TEST(WsDiagnostics, DottedAddressesAreParsedByteByByte) {
    struct Case {
        const char* text;
        int result;
        unsigned char bytes[4];
    } cases[] = {
        {"10.1.2.3", 1, {10, 1, 2, 3}}, {"255.255.255.0", 1, {255, 255, 255, 0}},
        {"10.1.2", 0, {0, 0, 0, 0}},    {"10.1.2.256", 0, {0, 0, 0, 0}},
        {"host", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        unsigned char out[4] = {0, 0, 0, 0};
        EXPECT_EQ(hostArrayIp(c.text, out), c.result) << c.text;
        EXPECT_EQ(memcmp(out, c.bytes, 4), 0) << c.text;
    }
    int fd[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0);
    printSockOptions(fd[0]);
    printSockOptions(-1);
    close(fd[0]);
    close(fd[1]);
}

// The message pages every refusal and result uses are whole HTML, with or without their
// script.
TEST(WsMessagePage, ResultAndMessagePagesAreWholeHtml) {
    for (const std::string& page : {ResultPage("Done", 3), MessagePage("Access Unauthorized!!!")}) {
        EXPECT_TRUE(WsTest::TagsWhole(page)) << page;
        EXPECT_EQ(page.rfind("</html>"), page.size() - 7) << page;
    }
    EXPECT_NE(ResultPage("Done", 3).find("onLoad=\"setTimeout('history.back();', 3*1000);\">"),
              std::string::npos);
}

}  // namespace
