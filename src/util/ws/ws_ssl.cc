// The byte path of a connection (TLS ends in the front end, so bytes travel plain, each
// connection on its own), the TLS configuration of the cryptossl section, and small
// helpers: Base64 decoding of credentials, lower-casing.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

SSL_CTX* ctx_X = nullptr;
EVP_PKEY* sig_key = nullptr;
const EVP_MD* sig_md = nullptr;

bool Exists(const char* sysPath) {
    return access(QuorPath(sysPath).c_str(), F_OK) == 0;
}

}  // namespace

int sslSend(int s, sockaddr_in*, const void* buf, int len, int) {
    // One connection's bytes: written whole, without a lock shared with other connections.
    const char* p = static_cast<const char*>(buf);
    int done = 0;
    while (done < len) {
        ssize_t n = send(s, p + done, static_cast<size_t>(len - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<int>(n);
    }
    return done;
}

int sslRecv(int s, sockaddr_in*, void* buf, int len, int) {
    for (;;) {
        ssize_t n = read(s, buf, static_cast<size_t>(len));
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<int>(n);
    }
}

int doSSL(int, sockaddr_in*) {
    return 1;
}

int server_ssl_close(ServerThread* st) {
    ERR_clear_error();
    if (st->sock >= 0) {
        shutdown(st->sock, SHUT_RD);
        close(st->sock);
        st->sock = -1;
    }
    return 1;
}

void tolow(char* text) {
    for (; text != nullptr && *text; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
}

SSL_CTX* BuildCTX(int server, int, long opt) {
    const char* ca = ConfString(lh_def, "cryptossl", "CAUTH_CERTIFICATE");
    const char* cert = ConfString(lh_def, "cryptossl", "WS_CERTIFICATE");
    const char* key = ConfString(lh_def, "cryptossl", "WS_KEY");
    int err = 0;
    if (ca == nullptr)
        err = 1;
    else if (cert == nullptr)
        err = 2;
    else if (!Exists(cert))
        err = 3;
    else if (key == nullptr)
        err = 4;
    else if (!Exists(key))
        err = 5;
    else if (!server && (cert = ConfString(lh_def, "cryptossl", "CLIENT_CERT")) == nullptr)
        err = 6;
    else if (!server && (key = ConfString(lh_def, "cryptossl", "CLIENT_KEY")) == nullptr)
        err = 7;
    if (err != 0) {
        WS_ERROR("BuildCTXFull: error=%d.", err);
        return nullptr;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr) {
        WS_ERROR("BuildCTXFull: error=%d.", 8);
        return nullptr;
    }
    SSL_CTX_set_options(ctx, static_cast<uint64_t>(opt));
    std::string caPath = QuorPath(ca), certPath = QuorPath(cert), keyPath = QuorPath(key);
    STACK_OF(X509_NAME)* names = nullptr;
    if (SSL_CTX_load_verify_locations(ctx, caPath.c_str(), "./") != 1) {
        err = 9;
    } else if ((names = SSL_load_client_CA_file(caPath.c_str())) == nullptr &&
               (names = SSL_load_client_CA_file(caPath.c_str())) == nullptr) {
        err = 10;
    } else {
        SSL_CTX_set_client_CA_list(ctx, names);
        if (SSL_CTX_use_certificate_file(ctx, certPath.c_str(), SSL_FILETYPE_PEM) != 1)
            err = 11;
        else if (SSL_CTX_use_PrivateKey_file(ctx, keyPath.c_str(), SSL_FILETYPE_PEM) != 1)
            err = 12;
        else if (SSL_CTX_check_private_key(ctx) != 1)
            err = 13;
        else if (EVP_PKEY_get_bits(SSL_CTX_get0_privatekey(ctx)) < kMinKeyBits)
            err = 12;
    }
    if (err != 0) {
        WS_ERROR("BuildCTXFull: error=%d.", err);
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

int GenKey(CONF* lh) {
    const char* key = ConfString(lh, "cryptossl", "WS_KEY");
    if (key == nullptr) {
        WS_ERROR("GenKey: error=%d.", 1);
        return 0;
    }
    if (Exists(key))
        return 0;
    long bits = ConfNumber(lh, "cryptossl", "WS_KEY_BITS");
    if (bits < kMinKeyBits || bits > 16384) {
        WS_ERROR("GenKey: error=%d.", 2);
        return 0;
    }
    int err = 0;
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    BIO* out = nullptr;
    if (kctx == nullptr) {
        err = 3;
    } else if (EVP_PKEY_keygen_init(kctx) <= 0 ||
               EVP_PKEY_CTX_set_rsa_keygen_bits(kctx, static_cast<int>(bits)) <= 0 ||
               EVP_PKEY_keygen(kctx, &pkey) <= 0) {
        err = 4;
    } else if ((out = BIO_new(BIO_s_file())) == nullptr) {
        err = 5;
    } else {
        // The key file is readable by its owner only.
        std::string path = QuorPath(key);
        mode_t old = umask(077);
        int opened = BIO_write_filename(out, const_cast<char*>(path.c_str()));
        umask(old);
        if (opened <= 0)
            err = 6;
        else if (PEM_write_bio_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
            err = 7;
    }
    BIO_free(out);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(kctx);
    if (err != 0) {
        WS_ERROR("GenKey: error=%d.", err);
        return 0;
    }
    return 1;
}

int SetCryptoParams(int server, long opt) {
    if (GenKey(lh_def) == 1) {
        getRequest(lh_def);
        WS_ERROR("SetCryptoParams: error=%d.", 1);
        // No context until a certificate for the new key is installed; the session
        // time-out applies all the same.
        long t = ConfNumber(lh_def, "cryptossl", "SESSIONTOUT");
        if (t != 0)
            sesTimeout = static_cast<int>(t);
        return 0;
    }
    int built = 0;
    if (server) {
        SSL_CTX_free(ctx_X);
        ctx_X = BuildCTX(server, 0, opt);
        if (ctx_X != nullptr) {
            SSL_CTX_sess_set_cache_size(ctx_X, 10);
            built = 1;
        }
    }
    long t = ConfNumber(lh_def, "cryptossl", "SESSIONTOUT");
    if (t != 0)
        sesTimeout = static_cast<int>(t);
    const char* sign = ConfString(lh_def, "cryptossl", "WS_SIGN_KEY");
    if (sign == nullptr) {
        WS_ERROR("SetCryptoParams: error=%d.", 2);
        return built;
    }
    BIO* in = BIO_new(BIO_s_file());
    if (in == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error WS_SIGN_KEY get failed.");
        return built;
    }
    std::string path = QuorPath(sign);
    if (BIO_read_filename(in, path.c_str()) <= 0) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error WS_SIGN_KEY read failed.");
        BIO_free(in);
        return built;
    }
    EVP_PKEY* k = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    if (k == nullptr || EVP_PKEY_get_bits(k) < kMinKeyBits) {
        EVP_PKEY_free(k);
        WS_ERROR("SetCryptoParams: error=%d.", 3);
    } else {
        EVP_PKEY_free(sig_key);
        sig_key = k;
        sig_md = EVP_sha256();
    }
    BIO_free(in);
    return built;
}

int pem2der(const char* b64, char** name, char** header, unsigned char** data, long* len) {
    if (b64 == nullptr) {
        WS_ERROR("pem2der: error=%d.", 1);
        return 0;
    }
    std::string text(b64);
    urlDecode(text.data(), 1);
    text.resize(strlen(text.c_str()));
    auto* out = static_cast<unsigned char*>(OPENSSL_malloc(text.size() / 4 * 3 + 4));
    if (out == nullptr) {
        WS_ERROR("pem2der: error=%d.", 2);
        return 0;
    }
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    int n = 0, m = 0;
    bool ok = ctx != nullptr && !text.empty();
    if (ok) {
        EVP_DecodeInit(ctx);
        ok = EVP_DecodeUpdate(ctx, out, &n, reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size())) >= 0 &&
             EVP_DecodeFinal(ctx, out + n, &m) == 1;
    }
    EVP_ENCODE_CTX_free(ctx);
    if (!ok) {
        OPENSSL_free(out);
        WS_ERROR("pem2der: error=%d.", 4);
        return 0;
    }
    *name = OPENSSL_strdup("CERTIFICATE REQUEST");
    *header = OPENSSL_strdup("");
    *data = out;
    *len = n + m;
    return 1;
}

void cleanupServer() {
    FreeTable(lh_def);
    cleanupThread();
    SSL_CTX_free(ctx_X);
    ctx_X = nullptr;
    EVP_PKEY_free(sig_key);
    sig_key = nullptr;
}

}  // namespace Quor::Ws
