// X.509 certificates as the certificate modules read and show them, with OpenSSL's
// libcrypto: the first PEM certificate of a file, the long text (OpenSSL's full print with
// the compatible one-line names), the short text (the header fields and the public key),
// the list header (issuer and subject common names, validity times) and the validity
// check against the current time.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_X509_TEXT_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_X509_TEXT_H

#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>

#include <openssl/x509.h>

namespace Quor {

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// The error lines of a failed read, each with one %s for the function and one for the
// path (the file-object line may name the path with or without "for").
struct CertReadTexts {
    const char* noBio;
    const char* noFile;
    const char* noCert;
};
extern const CertReadTexts kShowReadTexts;   // "Can't create a BIO_s_file for %s", ...
extern const CertReadTexts kCheckReadTexts;  // "Can't create a BIO_s_file %s", ...

// The first PEM certificate of the file at path (a system path, found through the root
// prefix); fn names the caller in the error lines.  0; QRET_NO_MEMORY when no file object
// can be made, QRET_NO_ENTRY when the file can't be opened, QRET_CORRUPTED when it holds
// no PEM certificate.
int ReadPemCertificate(const std::string& path, const CertReadTexts& texts, const char* fn,
                       X509Ptr& out);
// The same from PEM text in memory: 0, QRET_NO_MEMORY or QRET_CORRUPTED.
int ReadPemCertificate(std::string_view pem, X509Ptr& out);

// OpenSSL's full text of the certificate, names in the compatible one-line form (what
// `openssl x509 -text -nameopt compat` prints).  0, or QRET_CORRUPTED with what was
// printed before the failure in text.
int CertificateLongText(X509* cert, std::string& text);
// The header fields and the public key only; 0 or QRET_CORRUPTED (text printed so far
// kept).
int CertificateShortText(X509* cert, std::string& text);

// The list fields: common names of issuer and subject, the validity times as OpenSSL
// prints them.  0; QRET_CORRUPTED when a name has no common name or a time can't be
// printed; QRET_NO_MEMORY when a name prints empty.
struct CertHeader {
    std::string issuerCn, subjectCn, notBefore, notAfter;
};
int ReadCertHeader(X509* cert, CertHeader& out);

// The validity of the certificate now: 0 when valid; kCertExpired when its not-after
// time has passed (window then set to 0), when window is above 0 and it ends within
// window seconds, or when its not-before time lies ahead (notBefore then positive).
constexpr int32_t kCertExpired = static_cast<int32_t>(0xFFF50019);
int CheckCertificateTimes(X509* cert, int& window, int& notBefore);

}  // namespace Quor

#endif
