// The sign-on passport: its ASN.1 structure and PEM form, the parameter text it carries,
// and the checks a slave makes before it trusts one.  Every call reads the key files
// afresh and keeps nothing: the operations run in several worker threads at once.  Only
// RSA keys of at least kMinKeyBits bits are used, and signatures are SHA-256 only.
#include "ws_applsign.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "ws_server.h"

namespace Quor::Ws {

ASN1_SEQUENCE(S_PASSPORT) =
    {
        ASN1_SIMPLE(S_PASSPORT, Applet, ASN1_OCTET_STRING),
        ASN1_SIMPLE(S_PASSPORT, sig_alg, X509_ALGOR),
        ASN1_SIMPLE(S_PASSPORT, signature, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(S_PASSPORT)

        IMPLEMENT_ASN1_FUNCTIONS(S_PASSPORT) S_PASSPORT
    * PEM_read_bio_S_PASSPORT(BIO * bp, S_PASSPORT** x, pem_password_cb* cb, void* u) {
    return static_cast<S_PASSPORT*>(
        PEM_ASN1_read_bio(reinterpret_cast<d2i_of_void*>(d2i_S_PASSPORT), "PASSPORT", bp,
                          reinterpret_cast<void**>(x), cb, u));
}

int PEM_write_bio_S_PASSPORT(BIO* bp, const S_PASSPORT* x, const EVP_CIPHER* enc,
                             const unsigned char* kstr, int klen, pem_password_cb* cb, void* u) {
    return PEM_ASN1_write_bio(reinterpret_cast<i2d_of_void*>(i2d_S_PASSPORT), "PASSPORT", bp, x,
                              enc, kstr, klen, cb, u);
}

namespace {
// Largest key the fixed text buffers hold a block of.
constexpr int kMaxKeyBits = kPassportTextCap * 8;
constexpr size_t kLineCap = 5119;

bool UsableKey(EVP_PKEY* k) {
    if (k == nullptr || EVP_PKEY_get_base_id(k) != EVP_PKEY_RSA)
        return false;
    int bits = EVP_PKEY_get_bits(k);
    return bits >= kMinKeyBits && bits <= kMaxKeyBits;
}

// The private key of the file, when it is one the passport may use.
EVP_PKEY* UsablePrivateKey(const char* path) {
    EVP_PKEY* k = readPrivateKey(path);
    if (k != nullptr && !UsableKey(k)) {
        EVP_PKEY_free(k);
        k = nullptr;
    }
    return k;
}

std::string BioText(BIO* b) {
    char* data = nullptr;
    long n = b != nullptr ? BIO_get_mem_data(b, &data) : 0;
    return n > 0 && data != nullptr ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// The PEM text of a passport over the encrypted bytes, signed with priv and md; "" with
// *err the failed step.
std::string PassportOf(const unsigned char* applet, int len, EVP_PKEY* priv, const EVP_MD* md,
                       int* err) {
    S_PASSPORT* p = S_PASSPORT_new();
    BIO* out = nullptr;
    std::string pem;
    if (p == nullptr)
        *err = 8;
    else if (len <= 0 || ASN1_OCTET_STRING_set(p->Applet, applet, len) != 1)
        *err = 9;
    else if (S_PASSPORT_sign(p, priv, md) <= 0)
        *err = 10;
    else if ((out = BIO_new(BIO_s_mem())) == nullptr)
        *err = 11;
    else if (PEM_write_bio_S_PASSPORT(out, p, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        *err = 12;
    else
        pem = BioText(out);
    BIO_free(out);
    S_PASSPORT_free(p);
    return pem;
}

bool Number(const std::string& s, long* v) {
    if (s.empty() || s.size() > 20)
        return false;
    errno = 0;
    char* end = nullptr;
    long n = strtol(s.c_str(), &end, 10);
    if (errno != 0 || end == s.c_str() || *end != '\0')
        return false;
    *v = n;
    return true;
}

}  // namespace

void S_PASSPORT_set(S_PASSPORT* sa, ASN1_OCTET_STRING* Applet, X509_ALGOR* sig_alg) {
    if (sa == nullptr)
        return;
    if (Applet != sa->Applet) {
        ASN1_OCTET_STRING_free(sa->Applet);
        sa->Applet = Applet;
    }
    if (sig_alg != sa->sig_alg) {
        X509_ALGOR_free(sa->sig_alg);
        sa->sig_alg = sig_alg;
    }
}

int S_PASSPORT_sign(S_PASSPORT* x, EVP_PKEY* pkey, const EVP_MD* md) {
    if (x == nullptr || pkey == nullptr || md == nullptr)
        return 0;
    int n = ASN1_item_sign(ASN1_ITEM_rptr(ASN1_OCTET_STRING), x->sig_alg, nullptr, x->signature,
                           x->Applet, pkey, md);
    return n > 0 ? n : 0;
}

int S_PASSPORT_verify(S_PASSPORT* a, EVP_PKEY* r) {
    if (a == nullptr || r == nullptr || a->sig_alg == nullptr || a->signature == nullptr)
        return -1;
    if (OBJ_obj2nid(a->sig_alg->algorithm) != NID_sha256WithRSAEncryption)
        return 0;
    int v =
        ASN1_item_verify(ASN1_ITEM_rptr(ASN1_OCTET_STRING), a->sig_alg, a->signature, a->Applet, r);
    return v == 1 ? 1 : v == 0 ? 0 : -1;
}

BIO* lh2bp(CONF* lh) {
    BIO* b = BIO_new(BIO_s_mem());
    if (b == nullptr) {
        WS_ERROR("lh2bp: error=%d.", 1);
        return nullptr;
    }
    STACK_OF(CONF_VALUE)* sect = lh != nullptr ? NCONF_get_section(lh, "default") : nullptr;
    if (sect == nullptr) {
        ERR_clear_error();
        WS_ERROR("lh2bp: error=%d.", 2);
        return b;
    }
    for (int i = 0; i < sk_CONF_VALUE_num(sect); ++i) {
        const CONF_VALUE* v = sk_CONF_VALUE_value(sect, i);
        std::string line = std::string(v->name) + "=" + v->value + "\r\n";
        if (line.size() > kLineCap) {
            WS_ERROR("lh2bp: error=%d.", 3);
            BIO_free(b);
            return nullptr;
        }
        BIO_write(b, line.data(), static_cast<int>(line.size()));
    }
    static const char kZeros[5] = {0, 0, 0, 0, 0};
    BIO_write(b, kZeros, sizeof kZeros);
    return b;
}

std::string MakePassportPem(const std::string& text, EVP_PKEY* priv, EVP_PKEY* pub,
                            const EVP_MD* md, int* err) {
    int e = 0;
    std::string pem;
    std::vector<unsigned char> enc(kPassportTextCap);
    size_t outlen = enc.size();
    EVP_PKEY_CTX* c = nullptr;
    if (!UsableKey(priv)) {
        e = 3;
    } else if (!UsableKey(pub)) {
        e = 6;
    } else if ((c = EVP_PKEY_CTX_new(pub, nullptr)) == nullptr || EVP_PKEY_encrypt_init(c) <= 0 ||
               EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) <= 0 ||
               EVP_PKEY_encrypt(c, enc.data(), &outlen,
                                reinterpret_cast<const unsigned char*>(text.c_str()),
                                text.size() + 1) <= 0) {
        e = 9;
    } else {
        pem = PassportOf(enc.data(), static_cast<int>(outlen), priv, md, &e);
    }
    EVP_PKEY_CTX_free(c);
    ERR_clear_error();
    if (err != nullptr)
        *err = e;
    return pem;
}

BIO* txt2B64Applet(const char* cleartext, int cleartextlen) {
    const char* keyPath = ConfString(lh_def, "cryptossl", "WS_KEY");
    const char* certPath = ConfString(lh_def, "cryptossl", "WS_CERTIFICATE");
    EVP_PKEY* priv = nullptr;
    EVP_PKEY* pub = nullptr;
    BIO* out = nullptr;
    int err = 0;
    std::vector<unsigned char> enc(kPassportTextCap, 0);
    if (keyPath == nullptr)
        err = 1;
    else if ((priv = UsablePrivateKey(keyPath)) == nullptr)
        err = 3;
    else if (certPath == nullptr)
        err = 4;
    else if ((pub = readCertfificate(certPath)) == nullptr || !UsableKey(pub))
        err = 6;
    else if (cleartext == nullptr || cleartextlen <= 0)
        err = 9;
    if (err == 0) {
        // The text and its terminating zero (the lines already end in zero bytes).
        std::string text(cleartext, static_cast<size_t>(cleartextlen));
        text.push_back('\0');
        int n = encryptCert(certPath, cleartextlen, text.data(), enc.data());
        std::string pem;
        if (n <= 0)
            err = 9;
        else
            pem = PassportOf(enc.data(), n, priv, EVP_sha256(), &err);
        if (err == 0 && ((out = BIO_new(BIO_s_mem())) == nullptr ||
                         BIO_write(out, pem.data(), static_cast<int>(pem.size())) !=
                             static_cast<int>(pem.size()))) {
            err = 11;
            BIO_free(out);
            out = nullptr;
        }
    }
    EVP_PKEY_free(priv);
    EVP_PKEY_free(pub);
    ERR_clear_error();
    if (err != 0)
        WS_ERROR("txt2B64Applet: error=%d.", err);
    return out;
}

BIO* getb64Applet(CONF* lh) {
    int err = 0;
    BIO* text = lh2bp(lh);
    BIO* pem = nullptr;
    BIO* out = nullptr;
    S_PASSPORT* p = nullptr;
    char* data = nullptr;
    long n = 0;
    if (text == nullptr)
        err = 1;
    else if ((n = BIO_get_mem_data(text, &data)) <= 5 || data == nullptr)
        err = 2;
    else if ((pem = txt2B64Applet(data, static_cast<int>(n))) == nullptr)
        err = 3;
    else if ((p = PEM_read_bio_S_PASSPORT(pem, nullptr, nullptr, nullptr)) == nullptr)
        err = 4;
    else if ((out = BIO_new(BIO_s_mem())) == nullptr)
        err = 5;
    else if (PEM_write_bio_S_PASSPORT(out, p, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        err = 6;
    if (err != 0) {
        BIO_free(out);
        out = nullptr;
        WS_ERROR("getb64Applet: error=%d.", err);
    }
    S_PASSPORT_free(p);
    BIO_free(pem);
    BIO_free(text);
    ERR_clear_error();
    return out;
}

int b64Applet2txt(const char* b64, char* cleartext) {
    const char* keyPath = ConfString(lh_def, "cryptossl", "WS_KEY");
    EVP_PKEY* priv = nullptr;
    BIO* in = nullptr;
    S_PASSPORT* p = nullptr;
    int err = 0;
    if (keyPath == nullptr)
        err = 1;
    else if ((priv = UsablePrivateKey(keyPath)) == nullptr)
        err = 3;
    else if (b64 == nullptr || cleartext == nullptr || (in = BIO_new(BIO_s_mem())) == nullptr)
        err = 4;
    else if (BIO_write(in, b64, static_cast<int>(strlen(b64))) <= 0)
        err = 5;
    else if ((p = PEM_read_bio_S_PASSPORT(in, nullptr, nullptr, nullptr)) == nullptr)
        err = 6;
    else if (S_PASSPORT_verify(p, priv) != 1)
        err = 7;
    else if (ASN1_STRING_length(p->Applet) != EVP_PKEY_get_size(priv))
        err = 8;
    else
        decryptPrKey(keyPath, ASN1_STRING_length(p->Applet), cleartext,
                     ASN1_STRING_get0_data(p->Applet));
    if (err == 0)
        cleartext[kPassportTextCap - 1] = '\0';
    S_PASSPORT_free(p);
    BIO_free(in);
    EVP_PKEY_free(priv);
    ERR_clear_error();
    if (err != 0) {
        WS_ERROR("b64Applet2txt: error=%d.", err);
        return 0;
    }
    return 1;
}

int testApplet() {
    char az[] = "AZ";
    CONF* lh = request2hash(az, nullptr, "&");
    if (lh == nullptr)
        return 1;
    lhInsert(lh, "default", "a", "b");
    lhInsert(lh, "default", "c", "d");
    BIO* pem = getb64Applet(lh);
    if (pem != nullptr) {
        std::string text = BioText(pem);
        std::vector<char> clear(kPassportTextCap, 0);
        b64Applet2txt(text.c_str(), clear.data());
    }
    BIO_free(pem);
    FreeTable(lh);
    return 1;
}

std::string PassportTransport(const std::string& pem) {
    std::string out;
    out.reserve(pem.size() + pem.size() / 8);
    for (char c : pem) {
        if (c == '\n' || c == '\r' || c == '/') {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string PassportFromTransport(const char* raw) {
    if (raw == nullptr)
        return "";
    std::string s = raw;
    urlDecode(s.data(), 1);
    s.resize(strlen(s.c_str()));
    urlDecode(s.data(), 1);
    s.resize(strlen(s.c_str()));
    size_t at = 0;
    for (int i = 0; i < 2 && (at = s.find("+PASSPORT", at)) != std::string::npos; ++i)
        s[at] = ' ';
    return s;
}

int CheckPassport(const char* raw, PassportValues* out) {
    std::string pem = PassportFromTransport(raw);
    std::vector<char> clear(kPassportTextCap, 0);
    if (pem.empty() || !b64Applet2txt(pem.c_str(), clear.data()))
        return 2;
    // The lines up to the zero bytes: name=value each, every name once.
    std::string text(clear.data());
    std::map<std::string, std::string> v;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            return 5;
        std::string line = text.substr(at, end - at);
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0 ||
            !v.emplace(line.substr(0, eq), line.substr(eq + 1)).second)
            return 5;
        at = end + 2;
    }
    long t = 0, timeout = 0, lvl = 0;
    if (v.count("time") == 0)
        return 6;
    if (!Number(v["time"], &t))
        return 7;
    if (v.count("timeout") == 0)
        return 8;
    if (!Number(v["timeout"], &timeout) || timeout < 0 || timeout > 86400)
        return 9;
    if (static_cast<long>(time(nullptr)) > t + timeout)
        return 10;
    const char* host = ConfString(lh_def, "network", "HOST");
    if (host == nullptr || v.count("node") == 0 || v["node"] != host)
        return 12;
    if (v.count("user") == 0 || v["user"].empty() || v["user"].size() > 39)
        return 13;
    if (v.count("level") == 0 || !Number(v["level"], &lvl) || lvl < 0 || lvl > 15)
        return 14;
    if (out != nullptr) {
        out->time = t;
        out->timeout = static_cast<int>(timeout);
        out->user = v["user"];
        out->level = static_cast<int>(lvl);
        out->node = v["node"];
    }
    return 0;
}

}  // namespace Quor::Ws
