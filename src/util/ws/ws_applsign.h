// The sign-on passport: a table of name=value lines, RSA-encrypted for the cluster's
// certificate and signed with its key, carried by the browser from the master to a slave.
// DER: SEQUENCE { OCTET STRING (the encrypted lines), AlgorithmIdentifier, BIT STRING (the
// signature over the DER of the OCTET STRING) }; text form: PEM with the label "PASSPORT".
#ifndef QUOR_WS_APPLSIGN_H
#define QUOR_WS_APPLSIGN_H

#include <openssl/asn1t.h>
#include <openssl/bio.h>
#include <openssl/conf.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>

namespace Quor::Ws {

struct ServerThread;

typedef struct S_applet_st {
    ASN1_OCTET_STRING* Applet;
    X509_ALGOR* sig_alg;
    ASN1_BIT_STRING* signature;
} S_PASSPORT;

DECLARE_ASN1_FUNCTIONS(S_PASSPORT)
S_PASSPORT* PEM_read_bio_S_PASSPORT(BIO* bp, S_PASSPORT** x, pem_password_cb* cb, void* u);
int PEM_write_bio_S_PASSPORT(BIO* bp, const S_PASSPORT* x, const EVP_CIPHER* enc,
                             const unsigned char* kstr, int klen, pem_password_cb* cb, void* u);

// Stores Applet and sig_alg in sa (which takes them over and frees the ones they replace).
void S_PASSPORT_set(S_PASSPORT* sa, ASN1_OCTET_STRING* Applet, X509_ALGOR* sig_alg);
// Signs the DER of Applet with pkey and md into sig_alg and signature: the signature's
// length, or 0.
int S_PASSPORT_sign(S_PASSPORT* x, EVP_PKEY* pkey, const EVP_MD* md);
// 1 when the signature over Applet verifies with r and sig_alg is sha256WithRSAEncryption,
// 0 when it does not, -1 when the check cannot be made.
int S_PASSPORT_verify(S_PASSPORT* a, EVP_PKEY* r);

// The lines of section "default" in the order they were added ("name=value\r\n" each),
// then five zero bytes; a memory BIO the caller frees, or null.
BIO* lh2bp(CONF* lh);
// A new passport over cleartextlen bytes of cleartext and a terminating zero, as PEM in a
// memory BIO (the caller frees it), made with the cryptossl WS_KEY and WS_CERTIFICATE
// files; null on failure.
BIO* txt2B64Applet(const char* cleartext, int cleartextlen);
// The passport of lh's section "default" as PEM in a memory BIO, or null.
BIO* getb64Applet(CONF* lh);
// Reads, verifies and decrypts the PEM text b64 with the WS_KEY file into cleartext (a
// zeroed buffer of kPassportTextCap bytes); 1 on success, else 0.
constexpr int kPassportTextCap = 2048;
int b64Applet2txt(const char* b64, char* cleartext);
int testApplet();

// A passport's PEM text over text (a terminating zero is encrypted with it) for the
// public key pub, signed with priv and md; "" on failure (*err the failed step of
// txt2B64Applet when given).  Keys must be RSA of at least kMinKeyBits bits.
std::string MakePassportPem(const std::string& text, EVP_PKEY* priv, EVP_PKEY* pub,
                            const EVP_MD* md, int* err = nullptr);

// The transport form of a PEM text: every line feed, carriage return and '/' as "%XX".
std::string PassportTransport(const std::string& pem);
// The PEM text back from a value as the request holds it (the browser's form encoding
// of the transport form): decoded twice, the armour lines' blanks restored.
std::string PassportFromTransport(const char* raw);

// The values a passport carries, as the slave checks them.
struct PassportValues {
    long time = 0;
    int timeout = 0;
    std::string user;
    int level = -1;
    std::string node;
};
// The passport of a raw passtoken or CLUSTERSESSION value, verified, decrypted and checked
// against every rule: not expired, made for this controller (network/HOST), naming a user
// and a privilege level.  0 when it passes, else the failed step (as emsAuthenticateSlave
// numbers them).
int CheckPassport(const char* raw, PassportValues* out);

// Key files (ws_cert.cc).
EVP_PKEY* readCertfificate(const char* certfile);
EVP_PKEY* readPrivateKey(const char* keyfile);
int encryptCert(const char* cert, int len, const char* cleartext, unsigned char* encypt);
int decryptPrKey(const char* prkey, int len, char* cleartext, const unsigned char* encrypt);

}  // namespace Quor::Ws

#endif
