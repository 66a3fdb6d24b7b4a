// Reading and printing X.509 certificates with libcrypto.
#include "x509_text.h"

#include <time.h>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include "agent_common.h"
#include "util/quor_root.h"

namespace Quor {

const CertReadTexts kShowReadTexts = {
    "WncCmSslVars::%s -> Can't create a BIO_s_file for %s",
    "WncCmSslVars::%s -> Can't read certificate %s from BIO_read_filename",
    "WncCmSslVars::%s -> PEM_read_bio_X509_REQ failed"};
const CertReadTexts kCheckReadTexts = {
    "WncCmSslVars::%s -> Can't create a BIO_s_file %s",
    "WncCmSslVars::%s -> Can't read certificate %s from BIO_read_filename",
    "WncCmSslVars::%s -> PEM_read_bio_X509_REQ failed"};

namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// What a memory BIO holds.
std::string Contents(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// Prints the header part of the certificate as the short form has it; false at the first
// failed write.
bool PrintShort(BIO* bp, X509* x) {
    long version = X509_get_version(x);
    if (BIO_write(bp, "\nCertificate:\n", 14) <= 0 || BIO_write(bp, "    Data:\n", 10) <= 0)
        return false;
    if (BIO_printf(bp, "%8sVersion: %lu (0x%lx)\n", "", static_cast<unsigned long>(version + 1),
                   static_cast<unsigned long>(version)) <= 0)
        return false;
    if (BIO_write(bp, "        Serial Number:", 22) <= 0)
        return false;
    const ASN1_INTEGER* serial = X509_get0_serialNumber(x);
    bool negative = ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER;
    int length = ASN1_STRING_length(serial);
    if (length <= 4) {
        long l = ASN1_INTEGER_get(serial);
        const char* sign = "";
        if (negative) {
            l = -l;
            sign = "-";
        }
        if (BIO_printf(bp, " %s%lu (%s0x%lx)\n", sign, static_cast<unsigned long>(l), sign,
                       static_cast<unsigned long>(l)) <= 0)
            return false;
    } else {
        if (BIO_printf(bp, "\n%12s%s", "", negative ? " (Negative)" : "") <= 0)
            return false;
        const unsigned char* data = ASN1_STRING_get0_data(serial);
        for (int i = 0; i < length; ++i)
            if (BIO_printf(bp, "%02x%c", data[i], i + 1 == length ? '\n' : ':') <= 0)
                return false;
    }
    const ASN1_OBJECT* sigAlg = nullptr;
    X509_ALGOR_get0(&sigAlg, nullptr, nullptr, X509_get0_tbs_sigalg(x));
    if (BIO_printf(bp, "%8sSignature Algorithm: ", "") <= 0 || i2a_ASN1_OBJECT(bp, sigAlg) <= 0 ||
        BIO_puts(bp, "\n") <= 0)
        return false;
    if (BIO_printf(bp, "        Issuer:%c", ' ') <= 0)
        return false;
    if (X509_NAME_print_ex(bp, X509_get_issuer_name(x), 0, XN_FLAG_COMPAT) < 0)
        CFG_ERROR("WncCmCert::%s -> Failed to format issuer", "X509_print_short");
    if (BIO_puts(bp, "\n") <= 0 || BIO_write(bp, "        Validity\n", 17) <= 0 ||
        BIO_write(bp, "            Not Before: ", 24) <= 0 ||
        !ASN1_TIME_print(bp, X509_get0_notBefore(x)) ||
        BIO_write(bp, "\n            Not After : ", 25) <= 0 ||
        !ASN1_TIME_print(bp, X509_get0_notAfter(x)) || BIO_write(bp, "\n", 1) <= 0)
        return false;
    if (BIO_printf(bp, "        Subject:%c", ' ') <= 0 ||
        X509_NAME_print_ex(bp, X509_get_subject_name(x), 0, XN_FLAG_COMPAT) < 0 ||
        BIO_write(bp, "\n", 1) <= 0)
        return false;
    ASN1_OBJECT* keyAlg = nullptr;
    X509_PUBKEY_get0_param(&keyAlg, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(x));
    if (BIO_write(bp, "        Subject Public Key Info:\n", 33) <= 0 ||
        BIO_printf(bp, "%12sPublic Key Algorithm: ", "") <= 0 || i2a_ASN1_OBJECT(bp, keyAlg) <= 0 ||
        BIO_puts(bp, "\n") <= 0)
        return false;
    EVP_PKEY* key = X509_get0_pubkey(x);
    if (key == nullptr)
        return BIO_printf(bp, "%12sUnable to load Public Key\n", "") > 0;
    switch (EVP_PKEY_get_base_id(key)) {
        case EVP_PKEY_RSA:
            return BIO_printf(bp, "%12sRSA Public Key: (%d bit)\n", "", EVP_PKEY_get_bits(key)) >
                       0 &&
                   EVP_PKEY_print_public(bp, key, 16, nullptr) > 0;
        case EVP_PKEY_DSA:
            return BIO_printf(bp, "%12sDSA Public Key:\n", "") > 0 &&
                   EVP_PKEY_print_public(bp, key, 16, nullptr) > 0;
        default:
            return BIO_printf(bp, "%12sUnknown Public Key:\n", "") > 0;
    }
}

// The common name of a certificate name: the value of its first CN entry.
bool CommonName(const X509_NAME* name, std::string& out) {
    int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
    if (at < 0)
        return false;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0)
        return false;
    out.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
    OPENSSL_free(utf8);
    return true;
}

// The name printed in the one-line form; false when it prints nothing.
bool PrintsSomething(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    return bio && X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_COMPAT) >= 0 &&
           !Contents(bio.get()).empty();
}

bool TimeText(const ASN1_TIME* t, std::string& out) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !ASN1_TIME_print(bio.get(), t))
        return false;
    out = Contents(bio.get());
    return true;
}

}  // namespace

int ReadPemCertificate(const std::string& path, const CertReadTexts& texts, const char* fn,
                       X509Ptr& out) {
    BioPtr bio(BIO_new(BIO_s_file()));
    if (!bio) {
        CFG_ERROR(texts.noBio, fn, path.c_str());
        return QRET_NO_MEMORY;
    }
    std::string real = QuorPath(path);
    if (BIO_read_filename(bio.get(), real.c_str()) <= 0) {
        CFG_ERROR(texts.noFile, fn, path.c_str());
        return QRET_NO_ENTRY;
    }
    out.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!out) {
        CFG_ERROR(texts.noCert, fn);
        return QRET_CORRUPTED;
    }
    return 0;
}

int ReadPemCertificate(std::string_view pem, X509Ptr& out) {
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return QRET_NO_MEMORY;
    out.reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    return out ? 0 : QRET_CORRUPTED;
}

int CertificateLongText(X509* cert, std::string& text) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return QRET_NO_MEMORY;
    bool ok = X509_print_ex(bio.get(), cert, XN_FLAG_COMPAT, X509_FLAG_COMPAT) > 0;
    text = Contents(bio.get());
    return ok ? 0 : QRET_CORRUPTED;
}

int CertificateShortText(X509* cert, std::string& text) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return QRET_NO_MEMORY;
    bool ok = PrintShort(bio.get(), cert);
    text = Contents(bio.get());
    return ok ? 0 : QRET_CORRUPTED;
}

int ReadCertHeader(X509* cert, CertHeader& out) {
    out = CertHeader{};
    const X509_NAME* issuer = X509_get_issuer_name(cert);
    const X509_NAME* subject = X509_get_subject_name(cert);
    if (!PrintsSomething(issuer) || !PrintsSomething(subject))
        return QRET_NO_MEMORY;
    if (!CommonName(issuer, out.issuerCn) || !CommonName(subject, out.subjectCn) ||
        !TimeText(X509_get0_notBefore(cert), out.notBefore) ||
        !TimeText(X509_get0_notAfter(cert), out.notAfter)) {
        out = CertHeader{};
        return QRET_CORRUPTED;
    }
    return 0;
}

int CheckCertificateTimes(X509* cert, int& window, int& notBefore) {
    if (X509_cmp_time(X509_get0_notAfter(cert), nullptr) < 0) {
        window = 0;
        return kCertExpired;
    }
    if (window > 0) {
        time_t limit = time(nullptr) + window;
        if (X509_cmp_time(X509_get0_notAfter(cert), &limit) < 0)
            return kCertExpired;
    }
    notBefore = X509_cmp_time(X509_get0_notBefore(cert), nullptr);
    return notBefore > 0 ? kCertExpired : 0;
}

}  // namespace Quor
