// The sign-on passport: its plaintext, its PEM and transport forms through a browser's
// form encoding, and the slave's checks (signature, digest, key, time, node, user, level)
// with the key files of a temporary root.
#include <gtest/gtest.h>
#include <openssl/conf_api.h>
#include <openssl/rsa.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "form_encode.h"
#include "util/quor_root.h"
#include "ws_applsign.h"
#include "ws_server.h"

using namespace Quor::Ws;

namespace {

EVP_PKEY* NewKey(int bits) {
    return EVP_RSA_gen(static_cast<unsigned>(bits));
}

// The key and a self-signed certificate (SHA-256) of it, as PEM files.
void WriteKeyPair(EVP_PKEY* key, const std::string& keyPath, const std::string& certPath) {
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME* n = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("c"),
                               -1, -1, 0);
    X509_set_issuer_name(x, n);
    ASSERT_GT(X509_sign(x, key, EVP_sha256()), 0);
    FILE* k = fopen(keyPath.c_str(), "w");
    FILE* c = fopen(certPath.c_str(), "w");
    ASSERT_TRUE(k != nullptr && c != nullptr);
    EXPECT_EQ(PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
    EXPECT_EQ(PEM_write_X509(c, x), 1);
    fclose(k);
    fclose(c);
    X509_free(x);
}

using WsTest::FormEncode;

class Passport : public ::testing::Test {
  protected:
    static EVP_PKEY* key_;
    static EVP_PKEY* other_;
    static EVP_PKEY* small_;
    static void SetUpTestSuite() {
        key_ = NewKey(2048);
        other_ = NewKey(2048);
        small_ = NewKey(1024);
    }
    static void TearDownTestSuite() {
        EVP_PKEY_free(key_);
        EVP_PKEY_free(other_);
        EVP_PKEY_free(small_);
    }
    void SetUp() override {
        char tmpl[] = "/tmp/ws-passport-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        setenv("QUOR_ROOT", root_.c_str(), 1);
        quor_root_reload();
        WriteKeyPair(key_, root_ + "/ws.key", root_ + "/ws.pem");
        WriteKeyPair(small_, root_ + "/small.key", root_ + "/small.pem");
        UseKeys("/ws.key", "/ws.pem");
    }
    void TearDown() override {
        FreeTable(lh_def);
        ASSERT_EQ(system(("rm -rf " + root_).c_str()), 0);
        unsetenv("QUOR_ROOT");
        quor_root_reload();
    }
    void UseKeys(const std::string& key, const std::string& cert) {
        FreeTable(lh_def);
        lh_def = NewTable();
        lhInsert(lh_def, "cryptossl", "WS_KEY", key.c_str());
        lhInsert(lh_def, "cryptossl", "WS_CERTIFICATE", cert.c_str());
        lhInsert(lh_def, "network", "HOST", "10.1.0.2");
    }
    static std::string Text(BIO* b) {
        char* data = nullptr;
        long n = BIO_get_mem_data(b, &data);
        return std::string(data, static_cast<size_t>(n));
    }
    // The passport text of a slave's passport.
    static std::string Lines(long time, const std::string& node = "10.1.0.2",
                             const std::string& user = "oper", const std::string& level = "5") {
        std::string s =
            "time=" + std::to_string(time) + "\r\ntimeout=3600\r\nsessionid=sessionid\r\n";
        if (!user.empty())
            s += "user=" + user + "\r\n";
        s += "level=" + level + "\r\nnode=" + node + "\r\n";
        return s + std::string(5, '\0');
    }
    // The value a slave receives: the transport form, form-encoded by the browser.
    static std::string Received(const std::string& pem) {
        return FormEncode(PassportTransport(pem));
    }
    std::string root_;
};
EVP_PKEY* Passport::key_ = nullptr;
EVP_PKEY* Passport::other_ = nullptr;
EVP_PKEY* Passport::small_ = nullptr;

TEST_F(Passport, PlaintextIsTheLinesInTheirOrderThenFiveZeroBytes) {
    CONF* lh = NewTable();
    lhInsert(lh, "default", "time", "1767000000");
    lhInsert(lh, "default", "timeout", "3600");
    lhInsert(lh, "default", "sessionid", "sessionid");
    BIO* b = lh2bp(lh);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Text(b), std::string("time=1767000000\r\ntimeout=3600\r\nsessionid=sessionid\r\n") +
                           std::string(5, '\0'));
    BIO_free(b);
    FreeTable(lh);
    // A table without section "default" makes no passport.
    CONF* none = NewTable();
    EXPECT_EQ(getb64Applet(none), nullptr);
    FreeTable(none);
}

TEST_F(Passport, TransportFormComesBackThroughTheBrowsersEncodingByteForByte) {
    CONF* lh = NewTable();
    lhInsert(lh, "default", "time", std::to_string(time(nullptr)).c_str());
    lhInsert(lh, "default", "timeout", "3600");
    lhInsert(lh, "default", "sessionid", "sessionid");
    lhInsert(lh, "default", "user", "oper");
    lhInsert(lh, "default", "level", "5");
    lhInsert(lh, "default", "node", "10.1.0.2");
    BIO* b = getb64Applet(lh);
    FreeTable(lh);
    ASSERT_NE(b, nullptr);
    std::string pem = Text(b);
    BIO_free(b);
    EXPECT_EQ(pem.rfind("-----BEGIN PASSPORT-----\n", 0), 0u) << pem;
    EXPECT_NE(pem.find("\n-----END PASSPORT-----\n"), std::string::npos) << pem;
    std::string transport = PassportTransport(pem);
    EXPECT_EQ(transport.find_first_of("\n\r/"), std::string::npos) << transport;
    EXPECT_EQ(PassportFromTransport(FormEncode(transport).c_str()), pem);
    // Base64 '+' and '/' survive too: a text holding all of them.
    std::string all = "-----BEGIN PASSPORT-----\nab+/cd++//+e\n/+==\n-----END PASSPORT-----\n";
    EXPECT_EQ(PassportFromTransport(FormEncode(PassportTransport(all)).c_str()), all);
    // The DER: the encrypted block as long as the modulus, signed with SHA-256.
    BIO* in = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    S_PASSPORT* p = PEM_read_bio_S_PASSPORT(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ASN1_STRING_length(p->Applet), 256);
    EXPECT_EQ(OBJ_obj2nid(p->sig_alg->algorithm), NID_sha256WithRSAEncryption);
    EXPECT_EQ(S_PASSPORT_verify(p, key_), 1);
    EXPECT_EQ(S_PASSPORT_verify(p, other_), 0);
    S_PASSPORT_free(p);
    // And the slave reads its values.
    PassportValues v;
    ASSERT_EQ(CheckPassport(Received(pem).c_str(), &v), 0);
    EXPECT_EQ(v.user, "oper");
    EXPECT_EQ(v.level, 5);
    EXPECT_EQ(v.node, "10.1.0.2");
    EXPECT_EQ(v.timeout, 3600);
}

TEST_F(Passport, TheSlaveRefusesEveryPassportThatBreaksARule) {
    long now = time(nullptr);
    struct Case {
        const char* what;
        std::string text;
        EVP_PKEY* signer;
        const EVP_MD* md;
        int step;
    };
    // Times within a few seconds of the limit stay clear of the clock ticking during the run.
    const std::vector<Case> cases = {
        {"good", Lines(now - 3590), key_, EVP_sha256(), 0},
        {"3,601 s old", Lines(now - 3601), key_, EVP_sha256(), 10},
        {"for another member", Lines(now, "10.1.0.3"), key_, EVP_sha256(), 12},
        {"signed with SHA-1", Lines(now), key_, EVP_sha1(), 2},
        {"signed with another key", Lines(now), other_, EVP_sha256(), 2},
        {"without a user", Lines(now, "10.1.0.2", ""), key_, EVP_sha256(), 13},
        {"with a level out of range", Lines(now, "10.1.0.2", "oper", "16"), key_, EVP_sha256(), 14},
        {"with the time twice", "time=1\r\n" + Lines(now), key_, EVP_sha256(), 5},
        {"without a time", "timeout=3600\r\n" + std::string(5, '\0'), key_, EVP_sha256(), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pem = MakePassportPem(c.text, c.signer, key_, c.md);
        ASSERT_FALSE(pem.empty());
        EXPECT_EQ(CheckPassport(Received(pem).c_str(), nullptr), c.step);
    }
    // Encrypted for another key but signed with the right one: no values at all.
    std::string pem = MakePassportPem(Lines(now), key_, other_, EVP_sha256());
    EXPECT_NE(CheckPassport(Received(pem).c_str(), nullptr), 0);
    // One changed character of the Base64 body.
    pem = MakePassportPem(Lines(now), key_, key_, EVP_sha256());
    size_t at = pem.find('\n') + 10;
    pem[at] = pem[at] == 'A' ? 'B' : 'A';
    EXPECT_EQ(CheckPassport(Received(pem).c_str(), nullptr), 2);
    EXPECT_EQ(CheckPassport("", nullptr), 2);
    EXPECT_EQ(CheckPassport("not+a+passport%250A", nullptr), 2);
}

TEST_F(Passport, AKeyFileIsReadAgainOnceItChanges) {
    std::string pem = MakePassportPem(Lines(time(nullptr)), key_, key_, EVP_sha256());
    ASSERT_EQ(CheckPassport(Received(pem).c_str(), nullptr), 0);
    // The cluster's key replaced (a new file renamed over the old one).
    WriteKeyPair(other_, root_ + "/new.key", root_ + "/new.pem");
    ASSERT_EQ(rename((root_ + "/new.key").c_str(), (root_ + "/ws.key").c_str()), 0);
    EXPECT_EQ(CheckPassport(Received(pem).c_str(), nullptr), 2);
    pem = MakePassportPem(Lines(time(nullptr)), other_, other_, EVP_sha256());
    EXPECT_EQ(CheckPassport(Received(pem).c_str(), nullptr), 0);
}

TEST_F(Passport, A1024BitKeyNeitherMakesNorReadsOne) {
    const std::string text = Lines(time(nullptr));
    // The passport functions refuse the small key as signer and as recipient.
    int err = 0;
    EXPECT_EQ(MakePassportPem(text, small_, key_, EVP_sha256(), &err), "");
    EXPECT_EQ(err, 3);
    EXPECT_EQ(MakePassportPem(text, key_, small_, EVP_sha256(), &err), "");
    EXPECT_EQ(err, 6);
    UseKeys("/small.key", "/small.pem");
    EXPECT_EQ(txt2B64Applet(text.data(), static_cast<int>(text.size())), nullptr);
    // One made by hand with the small key is not read with it.
    S_PASSPORT* p = S_PASSPORT_new();
    ASSERT_NE(p, nullptr);
    std::vector<unsigned char> enc(128);
    size_t n = enc.size();
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(small_, nullptr);
    ASSERT_GT(EVP_PKEY_encrypt_init(c), 0);
    ASSERT_GT(EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING), 0);
    ASSERT_GT(
        EVP_PKEY_encrypt(c, enc.data(), &n, reinterpret_cast<const unsigned char*>(text.c_str()),
                         text.size() + 1),
        0);
    EVP_PKEY_CTX_free(c);
    ASSERT_EQ(ASN1_OCTET_STRING_set(p->Applet, enc.data(), static_cast<int>(n)), 1);
    ASSERT_GT(S_PASSPORT_sign(p, small_, EVP_sha256()), 0);
    BIO* out = BIO_new(BIO_s_mem());
    ASSERT_EQ(PEM_write_bio_S_PASSPORT(out, p, nullptr, nullptr, 0, nullptr, nullptr), 1);
    std::string pem = Text(out);
    BIO_free(out);
    S_PASSPORT_free(p);
    std::vector<char> clear(kPassportTextCap, 0);
    EXPECT_EQ(b64Applet2txt(pem.c_str(), clear.data()), 0);
    EXPECT_EQ(clear[0], '\0');
    EXPECT_EQ(CheckPassport(Received(pem).c_str(), nullptr), 2);
    EXPECT_EQ(testApplet(), 1);
}

}  // namespace
