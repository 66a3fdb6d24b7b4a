// Certificate requests for the server key, the front end's certificate file, and the
// RSA helpers of the sign-on passport.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "util/quor_root.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

// Subject attributes in their order, with their keys.
const char* const kSubject[][2] = {{"CN", "P10_CN"},
                                   {"emailAddress", "P10_EMAIL"},
                                   {"O", "P10_O"},
                                   {"OU", "P10_OU"},
                                   {"postalCode", "P10_postalCode"},
                                   {"L", "P10_L"},
                                   {"ST", "P10_ST"},
                                   {"C", "P10_C"}};

}  // namespace

int fixData(int nid, int* type) {
    if (nid == NID_pkcs9_emailAddress)
        *type = V_ASN1_IA5STRING;
    if (nid == NID_commonName && *type == V_ASN1_IA5STRING)
        *type = V_ASN1_T61STRING;
    if (nid == NID_pkcs9_challengePassword && *type == V_ASN1_IA5STRING)
        *type = V_ASN1_T61STRING;
    if (nid == NID_pkcs9_unstructuredName) {
        if (*type == V_ASN1_T61STRING)
            return 0;
        *type = V_ASN1_IA5STRING;
    }
    return 1;
}

int PEM_write_bio_X509_NEW_REQ(BIO* bp, X509_REQ* x) {
    return PEM_write_bio_X509_REQ_NEW(bp, x);
}

int getRequest(CONF* lh) {
    int err = 0;
    BIO *in = nullptr, *out = nullptr;
    X509_REQ* req = nullptr;
    EVP_PKEY* key = nullptr;
    const char *keyFile = nullptr, *p10 = nullptr;
    if (lh == nullptr)
        err = 1;
    else if ((in = BIO_new(BIO_s_file())) == nullptr)
        err = 2;
    else if ((keyFile = ConfString(lh, "cryptossl", "SERVER_KEY")) == nullptr)
        err = 3;
    else if (BIO_read_filename(in, QuorPath(keyFile).c_str()) <= 0)
        err = 4;
    else if ((out = BIO_new(BIO_s_file())) == nullptr)
        err = 5;
    else if ((p10 = ConfString(lh, "cryptossl", "P10_FILE")) == nullptr)
        err = 6;
    else if (BIO_write_filename(out, const_cast<char*>(QuorPath(p10).c_str())) <= 0)
        err = 7;
    else if ((req = X509_REQ_new()) == nullptr)
        err = 8;
    X509_NAME* subject = req != nullptr ? X509_REQ_get_subject_name(req) : nullptr;
    for (int k = 0; err == 0 && k < 8; ++k) {
        int b = 9 + 5 * k;
        int nid = OBJ_txt2nid(kSubject[k][0]);
        const char* value = ConfString(lh_def, "cryptossl", kSubject[k][1]);
        if (nid == NID_undef) {
            err = b;
            break;
        }
        if (value == nullptr) {
            err = b + 1;
            break;
        }
        int type = ASN1_PRINTABLE_type(reinterpret_cast<const unsigned char*>(value),
                                       static_cast<int>(strlen(value)));
        if (!fixData(nid, &type)) {
            err = b + 2;
            break;
        }
        X509_NAME_ENTRY* e = X509_NAME_ENTRY_create_by_NID(
            nullptr, nid, type, reinterpret_cast<const unsigned char*>(value),
            static_cast<int>(strlen(value)));
        if (e == nullptr) {
            err = b + 3;
            break;
        }
        if (X509_NAME_add_entry(subject, e, -1, 0) != 1) {
            X509_NAME_ENTRY_free(e);
            err = b + 4;
            break;
        }
        X509_NAME_ENTRY_free(e);
    }
    if (err == 0) {
        key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        // Keys below the minimum size are refused.
        if (key == nullptr || EVP_PKEY_get_bits(key) < kMinKeyBits ||
            X509_REQ_set_pubkey(req, key) != 1)
            err = 49;
    }
    // Version field 0: PKCS #10 version 1, the only version there is.
    if (err == 0 && X509_REQ_set_version(req, 0) != 1)
        err = 50;
    if (err == 0 && X509_REQ_sign(req, key, EVP_sha256()) <= 0)
        err = 51;
    if (err == 0 && PEM_write_bio_X509_NEW_REQ(out, req) != 1)
        err = 52;
    BIO_free(out);
    out = nullptr;
    if (err == 0 && (out = BIO_new(BIO_s_file())) == nullptr)
        err = 53;
    const char* der = err == 0 ? ConfString(lh, "cryptossl", "P10_FILE_DER") : nullptr;
    if (der != nullptr) {
        if (BIO_write_filename(out, const_cast<char*>(QuorPath(der).c_str())) <= 0)
            err = 54;
        else if (i2d_X509_REQ_bio(out, req) != 1)
            err = 55;
    }
    if (err == 0 && (p10 = ConfString(lh, "cryptossl", "P10_FILE")) == nullptr)
        err = 56;
    BIO_free(out);
    BIO_free(in);
    X509_REQ_free(req);
    EVP_PKEY_free(key);
    if (err != 0) {
        WS_ERROR("GetRequest: error=%d.", err);
        return 0;
    }
    WS_TRACE(WS_CFG_TRFLAG, "PKCS10 File=%s has been successfully generated.", p10);
    WS_TRACE(WS_CFG_TRFLAG, "Use the file(%s) to generate the Server Certificate.", p10);
    return 1;
}

char* getCertFileName() {
    FILE* f = fopen(QuorPath("/etc/httpd/conf/httpd.conf").c_str(), "r");
    if (f == nullptr)
        return nullptr;
    char line[1024];
    bool inBlock = false;
    char* name = nullptr;
    while (name == nullptr && fgets(line, sizeof line, f) != nullptr) {
        if (isComment(line))
            continue;
        if (!inBlock) {
            inBlock = strstr(line, "<VirtualHost _default_:8081>") != nullptr ||
                      strstr(line, "<VirtualHost _default_:9090>") != nullptr;
            continue;
        }
        if (strstr(line, "</VirtualHost>") != nullptr)
            break;
        char* k = strstr(line, "SSLCertificateFile");
        if (k == nullptr)
            continue;
        k += 18;
        while (*k != '\0' && isspace(static_cast<unsigned char>(*k)))
            ++k;
        size_t n = 0;
        while (k[n] != '\0' && !isspace(static_cast<unsigned char>(k[n])))
            ++n;
        name = strndup(k, n);
        break;
    }
    fclose(f);
    return name;
}

int getSubjectNameCert(const char* certfile, char* subject, int len) {
    if (certfile == nullptr || subject == nullptr || len <= 0)
        return 0;
    FILE* f = fopen(QuorPath(certfile).c_str(), "r");
    if (f == nullptr)
        return 0;
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    if (x == nullptr)
        return 0;
    char one[512];
    int limit = len < 512 ? len : 512;
    if (X509_NAME_oneline(X509_get_subject_name(x), one, limit) == nullptr) {
        X509_free(x);
        return 0;
    }
    char* save = nullptr;
    for (char* c = strtok_r(one, "/", &save); c != nullptr; c = strtok_r(nullptr, "/", &save)) {
        if (strstr(c, "CN=") != nullptr) {
            snprintf(subject, static_cast<size_t>(len), "%s", c + 3);
            break;
        }
    }
    X509_free(x);
    return 1;
}

namespace {

// The keys of this thread's files, by kind and path.  Parsing a key file costs several
// times what the key's use costs, and the parser serialises threads; a file is parsed
// again once it changes (device, inode, size or modification time).
struct KeyFile {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    EVP_PKEY* key;
};
struct KeyFiles {
    std::map<std::string, KeyFile> files;
    ~KeyFiles() {
        for (auto& f : files)
            EVP_PKEY_free(f.second.key);
    }
};

EVP_PKEY* ParseCertificateKey(FILE* f) {
    X509* x = PEM_read_X509(f, nullptr, nullptr, nullptr);
    if (x == nullptr)
        return nullptr;
    EVP_PKEY* k = X509_get_pubkey(x);
    X509_free(x);
    return k;
}

EVP_PKEY* ParsePrivateKey(FILE* f) {
    return PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
}

// The key of the file as parse reads it, a reference the caller frees; null when the file
// is missing or holds none.
EVP_PKEY* KeyOf(const char* file, char kind, EVP_PKEY* (*parse)(FILE*)) {
    thread_local KeyFiles cache;
    std::string path = QuorPath(file);
    FILE* f = fopen(path.c_str(), "r");
    struct stat sb {};
    if (f == nullptr || fstat(fileno(f), &sb) != 0) {
        if (f != nullptr)
            fclose(f);
        return nullptr;
    }
    std::string name = std::string(1, kind) + path;
    auto it = cache.files.find(name);
    if (it != cache.files.end()) {
        const KeyFile& k = it->second;
        if (k.dev == sb.st_dev && k.ino == sb.st_ino && k.size == sb.st_size &&
            k.mtime.tv_sec == sb.st_mtim.tv_sec && k.mtime.tv_nsec == sb.st_mtim.tv_nsec) {
            fclose(f);
            EVP_PKEY_up_ref(k.key);
            return k.key;
        }
        EVP_PKEY_free(k.key);
        cache.files.erase(it);
    }
    EVP_PKEY* key = parse(f);
    fclose(f);
    if (key == nullptr)
        return nullptr;
    cache.files[name] = {sb.st_dev, sb.st_ino, sb.st_size, sb.st_mtim, key};
    EVP_PKEY_up_ref(key);
    return key;
}

}  // namespace

EVP_PKEY* readCertfificate(const char* certfile) {
    return KeyOf(certfile, 'c', ParseCertificateKey);
}

EVP_PKEY* readPrivateKey(const char* keyfile) {
    return KeyOf(keyfile, 'k', ParsePrivateKey);
}

int encryptCert(const char* cert, int len, const char* cleartext, unsigned char* encypt) {
    EVP_PKEY* k = readCertfificate(cert);
    if (k == nullptr)
        return 0;
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    size_t outlen = static_cast<size_t>(EVP_PKEY_get_size(k));
    int rc = -1;
    if (c != nullptr && EVP_PKEY_encrypt_init(c) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_encrypt(c, encypt, &outlen, reinterpret_cast<const unsigned char*>(cleartext),
                         static_cast<size_t>(len) + 1) > 0)
        rc = static_cast<int>(outlen);
    EVP_PKEY_CTX_free(c);
    EVP_PKEY_free(k);
    return rc;
}

int decryptPrKey(const char* prkey, int len, char* cleartext, const unsigned char* encrypt) {
    EVP_PKEY* k = readPrivateKey(prkey);
    if (k == nullptr)
        return 0;
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(k, nullptr);
    size_t outlen = static_cast<size_t>(EVP_PKEY_get_size(k));
    if (c != nullptr && EVP_PKEY_decrypt_init(c) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0)
        EVP_PKEY_decrypt(c, reinterpret_cast<unsigned char*>(cleartext), &outlen, encrypt,
                         static_cast<size_t>(len));
    EVP_PKEY_CTX_free(c);
    EVP_PKEY_free(k);
    return 1;
}

}  // namespace Quor::Ws
