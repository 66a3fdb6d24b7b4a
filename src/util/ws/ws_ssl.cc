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
#include <mutex>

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

// The index of the TLS session's user record, once the hooks are registered.
int session_idx = -1;

// Writes of one TLS record at most: 16383 bytes.
constexpr int kTlsChunk = 16383;

}  // namespace

// A connection's TLS handle lives in the spare bytes of its peer address (a pointer takes
// all eight of them).
SSL* TlsHandle(const sockaddr_in* addr) {
    if (addr == nullptr)
        return nullptr;
    SSL* ssl = nullptr;
    static_assert(sizeof ssl <= sizeof addr->sin_zero, "the handle fits the spare bytes");
    memcpy(&ssl, addr->sin_zero, sizeof ssl);
    return ssl;
}

void SetTlsHandle(sockaddr_in* addr, SSL* ssl) {
    memset(addr->sin_zero, 0, sizeof addr->sin_zero);
    memcpy(addr->sin_zero, &ssl, sizeof ssl);
}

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
    if (SSL* ssl = TlsHandle(&st->addr)) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        SetTlsHandle(&st->addr, nullptr);
    }
    ERR_clear_error();
    if (st->sock >= 0) {
        CloseConnection(st->sock);
        st->sock = -1;
    }
    return 1;
}

void CloseConnection(int sock) {
    shutdown(sock, SHUT_RD);
    close(sock);
}

void tolow(char* text) {
    for (; text != nullptr && *text; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = static_cast<char>(*text - 'A' + 'a');
}

void newSession(void*, void*, CRYPTO_EX_DATA* ad, int idx, long, void*) {
    auto* sess = static_cast<SESSION_T*>(OPENSSL_zalloc(sizeof(SESSION_T)));
    if (sess == nullptr)
        return;
    sess->state = NEW;
    if (CRYPTO_set_ex_data(ad, idx, sess) != 1) {
        OPENSSL_free(sess);
        return;
    }
    WS_TRACE(WS_DEBUG_TRFLAG, "newSession. new_func seesion=%p.", CRYPTO_get_ex_data(ad, idx));
}

void freeSession(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    auto* sess = static_cast<SESSION_T*>(ptr);
    WS_TRACE(WS_DEBUG_TRFLAG, "freeSession. free_func username=%s.",
             sess != nullptr ? sess->username : "");
    if (sess != nullptr)
        OPENSSL_clear_free(sess, sizeof *sess);
}

namespace {

// A copied TLS session (a resumption ticket) gets a record of its own, so that each is
// freed once.
int dupSession(CRYPTO_EX_DATA* to, const CRYPTO_EX_DATA*, void** from_d, int idx, long, void*) {
    auto* made = static_cast<SESSION_T*>(CRYPTO_get_ex_data(to, idx));
    OPENSSL_clear_free(made, sizeof(SESSION_T));
    auto* from = static_cast<SESSION_T*>(*from_d);
    if (from == nullptr)
        return 1;
    auto* copy = static_cast<SESSION_T*>(OPENSSL_malloc(sizeof(SESSION_T)));
    if (copy != nullptr)
        *copy = *from;
    *from_d = copy;
    return 1;
}

}  // namespace

int RegisterSessionHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        session_idx = SSL_SESSION_get_ex_new_index(0, nullptr, newSession, dupSession, freeSession);
    });
    return session_idx;
}

SESSION_T* getExData(ServerThread* st) {
    SSL* ssl = st != nullptr ? TlsHandle(&st->addr) : nullptr;
    SSL_SESSION* sess = ssl != nullptr ? SSL_get_session(ssl) : nullptr;
    if (sess == nullptr || session_idx < 0)
        return nullptr;
    return static_cast<SESSION_T*>(SSL_SESSION_get_ex_data(sess, session_idx));
}

int ReadSSL(int, sockaddr_in* from, void* buf, int len) {
    SSL* ssl = TlsHandle(from);
    if (ssl == nullptr) {
        WS_ERROR("ReadSSL: error=%d.", 1);
        return 0;
    }
    int n = SSL_read(ssl, buf, len);
    if (n <= 0)
        WS_ERROR("ReadSSL: error=%d.", 2);
    return n;
}

int WriteSSL(int, sockaddr_in* to, const void* buf, int len) {
    SSL* ssl = TlsHandle(to);
    if (ssl == nullptr)
        return 0;
    if (len <= 0)
        return len;
    const char* p = static_cast<const char*>(buf);
    int chunk = len < kTlsChunk ? len : kTlsChunk;
    for (int done = 0; done < len;) {
        int n = len - done < chunk ? len - done : chunk;
        if (SSL_write(ssl, p + done, n) <= 0)
            return 0;
        done += n;
    }
    return len;
}

BIO* GetBuffMem(const void* buff, int len) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        WS_ERROR("GetBuffMem: error=%d.", 1);
        return nullptr;
    }
    BUF_MEM* bm = BUF_MEM_new();
    if (bm == nullptr) {
        WS_ERROR("GetBuffMem: error=%d.", 2);
        return bio;
    }
    size_t n = len > 0 ? static_cast<size_t>(len) : 0;
    if (BUF_MEM_grow(bm, n) != n) {
        BUF_MEM_free(bm);
        WS_ERROR("GetBuffMem: error=%d.", 3);
        return bio;
    }
    if (n > 0)
        memcpy(bm->data, buff, n);
    if (BIO_set_mem_buf(bio, bm, BIO_CLOSE) != 1) {
        BUF_MEM_free(bm);
        WS_ERROR("GetBuffMem: error=%d.", 4);
    }
    return bio;
}

int readData(int s, void* buf, int len, int) {
    ssize_t n = recv(s, buf, static_cast<size_t>(len), 0);
    if (n > 0)
        return static_cast<int>(n);
    WS_TRACE(WS_DEBUG_TRFLAG, "error readData.");
    return 0;
}

void SSL_print_error() {
    char text[1024];
    for (unsigned long e = ERR_get_error(); e != 0; e = ERR_get_error()) {
        ERR_error_string_n(e, text, sizeof text);
        fprintf(stderr, "Error %lx: %s\n", e, text);
    }
}

bool getSession(ServerThread* st, SESSION_T* out) {
    const char* ws = st != nullptr ? ConfString(st->lhc, "default", "WSSESSION") : nullptr;
    if (ws == nullptr)
        return false;
    char name[40] = {0};
    snprintf(name, sizeof name, "%.39s", ws);
    return SessionFind(name, out);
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
        RegisterSessionHooks();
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

void clean_ssl() {
    SSL_CTX_free(ctx_X);
    ctx_X = nullptr;
    ERR_clear_error();
    EVP_PKEY_free(sig_key);
    sig_key = nullptr;
}

void cleanupServer() {
    FreeTable(lh_def);
    cleanupThread();
    clean_ssl();
}

}  // namespace Quor::Ws
