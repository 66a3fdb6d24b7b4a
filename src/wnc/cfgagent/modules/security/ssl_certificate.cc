// The server certificate of the SSL settings: activation of a new certificate (SET of
// class 10), the validity check of a certificate file, the audit of the active one with
// its alarm, and the active certificate's path.
//
// An activation runs no program: a PKCS#12 file is parsed here and its certificates and
// key are written as PEM, a PEM file is copied, each after its validity check and through
// a temporary file of mode 0600 renamed into place, so that a refused certificate leaves
// nothing behind and the key is never readable by others nor passed on a command line.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include "WncCmSslVars.h"
#include "agent_common.h"
#include "cert_dir.h"
#include "module_replies.h"
#include "monitor/WncAlarmHandler.h"
#include "util/atomic_file.h"
#include "util/quor_root.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"
#include "x509_text.h"

namespace Quor {

namespace {

constexpr unsigned kActivePathSize = 128;  // the active certificate's path, its zero included
constexpr size_t kNameSize = 129;          // a certificate name, its zero included
constexpr size_t kMaxPassword = 58;        // what a "pass:" argument of 64 bytes held
constexpr off_t kMaxCertFile = 4 << 20;    // no certificate file is larger
constexpr int kAuditWindow = 86400;        // an audit warns a day before the end

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

// The whole file at the system path, read only when it is a regular file of at most
// kMaxCertFile bytes.
bool ReadCertFile(const std::string& path, std::string& out) {
    int fd = open(QuorPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxCertFile;
    out.clear();
    char chunk[8192];
    ssize_t n;
    while (ok && (n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        out.append(chunk, static_cast<size_t>(n));
        ok = out.size() <= static_cast<size_t>(kMaxCertFile);
    }
    close(fd);
    return ok;
}

// The PEM text of a PKCS#12 file's certificate, its chain and its unencrypted key (what
// `openssl pkcs12 -nodes` writes); false when it can't be parsed with the password.
bool Pkcs12ToPem(const std::string& der, const char* password, std::string& pem) {
    std::unique_ptr<BIO, BioFree> in(BIO_new_mem_buf(der.data(), static_cast<int>(der.size())));
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!in || !out)
        return false;
    PKCS12* p12 = d2i_PKCS12_bio(in.get(), nullptr);
    if (p12 == nullptr)
        return false;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    bool ok = PKCS12_parse(p12, password, &key, &cert, &ca) == 1 && cert != nullptr;
    PKCS12_free(p12);
    if (ok)
        ok = PEM_write_bio_X509(out.get(), cert) == 1;
    for (int i = 0; ok && i < sk_X509_num(ca); ++i)
        ok = PEM_write_bio_X509(out.get(), sk_X509_value(ca, i)) == 1;
    if (ok && key != nullptr)
        ok = PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    EVP_PKEY_free(key);
    X509_free(cert);
    sk_X509_pop_free(ca, X509_free);
    if (ok) {
        char* data = nullptr;
        long n = BIO_get_mem_data(out.get(), &data);
        pem.assign(data, n > 0 ? static_cast<size_t>(n) : 0);
        OPENSSL_cleanse(data, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return ok;
}

}  // namespace

bool WncCmSslVars::FileExistInController(const char* path) {
    static const char* kFn = "FileExistInController";
    if (path == nullptr) {
        CFG_ERROR("WncCmSslVars::%s -> pCertFilePath == NULL", kFn);
        return false;
    }
    struct stat st;
    if (stat(QuorPath(path).c_str(), &st) != 0) {
        CFG_ERROR("WncCmSslVars::%s -> Can't locate the Certificate file %s", kFn, path);
        return false;
    }
    if (st.st_size == 0) {
        CFG_ERROR("WncCmSslVars::%s -> Certificate file %s is empty (%d)", kFn, path,
                  static_cast<int>(st.st_size));
        return false;
    }
    return true;
}

int WncCmSslVars::GetCertificatePathName(char* buffer, unsigned size, char*& name) {
    static const char* kFn = "GetCertificatePathName";
    std::string stored;
    bool found = false;
    {
        NosSslVarsAction a;
        a.SetSearchKey(1);
        if (a.Fetch() > 0 && a.GetFirst() != nullptr) {
            found = true;
            const char* n = a.GetFirst()->GetSslCertificateName();
            stored = n != nullptr ? n : "";
        }
    }
    Nos::instance().EndRead();
    if (!found) {
        CFG_ERROR("WncCmSslVars::%s -> Failed to retrieve ssl global data from database", kFn);
        return QRET_NO_ENTRY;
    }
    if (stored.empty())
        return QRET_NO_ENTRY;
    std::string path = kCertDir + stored;
    if (buffer == nullptr || path.size() + 1 > size) {
        CFG_ERROR("WncCmSslVars::%s -> Insufficient buffer to save the certificate %s", kFn,
                  stored.c_str());
        return QRET_NO_MEMORY;
    }
    memcpy(buffer, path.c_str(), path.size() + 1);
    name = buffer + strlen(kCertDir);
    return 0;
}

int WncCmSslVars::CheckCertificateIssueDate(const char* path, int& window, int& notBefore) {
    X509Ptr cert;
    int r = ReadPemCertificate(path != nullptr ? path : "", kCheckReadTexts,
                               "CheckCertificateIssueDate", cert);
    return r != 0 ? r : CheckCertificateTimes(cert.get(), window, notBefore);
}

void WncCmSslVars::Audit() {
    char path[kActivePathSize];
    char* name = nullptr;
    if (GetCertificatePathName(path, sizeof path, name) != 0)
        return;
    int window = kAuditWindow, notBefore = 0;
    if (CheckCertificateIssueDate(path, window, notBefore) == 0) {
        WncAlarmHandler::Instance()->ClearWncCertificateError(name);
        return;
    }
    CFG_ERROR("WncCmSslVars:%s -> Certificate %s is expired. NotAfter = %d, NotBefore = %d",
              "Audit", path, window, notBefore);
    char text[kActivePathSize + 40];
    if (notBefore > 0) {
        snprintf(text, sizeof text, "SSL Certificate %s is not yet valid", name);
        WncAlarmHandler::Instance()->RaiseWncCertificateError(ALARM_SEV_MINOR, text);
    } else if (window == 0) {
        snprintf(text, sizeof text, "SSL certificate %s has expired", name);
        WncAlarmHandler::Instance()->RaiseWncCertificateError(ALARM_SEV_MAJOR, text);
    }
}

int WncCmSslVars::ActivateCertificate(const _mib_ssl_cert_input_t& input, std::string& newName,
                                      std::string& pem) {
    static const char* kFn = "ActivateCertificate";
    newName.clear();
    pem.clear();
    std::string dir = QuorPath(kCertDir);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0755) != 0) {
        CFG_ERROR(
            "WncCmSslVars::%s -> Can't create a system directory to activate certificate = %s", kFn,
            input.m_CertificateName);
        return QRET_FAILED;
    }
    std::string source = CertPathOf(input.m_CertificateName);
    if (stat(QuorPath(source).c_str(), &st) != 0) {
        CFG_ERROR("WncCmSslVars::%s -> Can't locate the Certificate file %s", kFn, source.c_str());
        return QRET_NO_ENTRY;
    }
    if (st.st_size == 0) {
        CFG_ERROR("WncCmSslVars::%s -> Certificate file %s is empty (%d)", kFn, source.c_str(), 0);
        return QRET_CORRUPTED;
    }
    if (!S_ISREG(st.st_mode)) {
        CFG_ERROR("WncCmSslVars::%s -> Certificate file %s is not a regular file", kFn,
                  source.c_str());
        return QRET_INVALID_PARAM;
    }
    std::string base = BaseName(source);
    if (base.empty()) {
        CFG_ERROR("WncCmSslVars::%s -> Certificate file not specified", kFn);
        return QRET_INVALID_PARAM;
    }
    size_t dot = base.find('.');
    if (dot == std::string::npos) {
        CFG_ERROR("WncCmSslVars::%s -> Invalid certificate file %s, no file extension specified.",
                  kFn, base.c_str());
        return QRET_UNSUPPORTED;
    }
    bool pfx = HasExtension(base, ".pfx");
    if (!pfx && !HasExtension(base, ".pem")) {
        CFG_ERROR("WncCmSslVars::%s -> Invalid cetificate extension type, cert = %s", kFn,
                  base.c_str());
        return QRET_UNSUPPORTED;
    }
    if (pfx &&
        (!(input.m_FieldMask & M_SSL_CERT_INPUT_PFX_PASSWORD) || input.m_PfxPassword == nullptr)) {
        CFG_ERROR("WncCmSslVars::%s -> Password not specified for pfx certificate file %s", kFn,
                  base.c_str());
        return QRET_INVALID_PARAM;
    }
    if (pfx && strlen(input.m_PfxPassword) > kMaxPassword) {
        CFG_ERROR("WncCmSslVars::%s -> Password for pfx certificate file %s is longer than %d", kFn,
                  base.c_str(), static_cast<int>(kMaxPassword));
        return QRET_INVALID_PARAM;
    }
    std::string stem = base.substr(0, dot);
    if (base.size() >= kNameSize) {
        CFG_ERROR("WncCmSslVars::%s -> Insufficient buffer size for %s, required size = %d", kFn,
                  base.c_str(), static_cast<int>(stem.size()));
        return QRET_NO_MEMORY;
    }
    std::string name = pfx ? stem + ".pem" : base;
    if (strlen(kCertDir) + name.size() + 1 > kActivePathSize) {
        CFG_ERROR("WncCmSslVars::%s -> Certificate path %s%s is too long", kFn, kCertDir,
                  name.c_str());
        return QRET_INVALID_PARAM;
    }
    // A PEM file of the certificate directory is used where it lies.
    if (!pfx && source == kCertDir + base) {
        newName = name;
        return 0;
    }
    std::string content;
    if (!ReadCertFile(source, content)) {
        CFG_ERROR("WncCmSslVars::%s -> Can't read certificate file %s", kFn, source.c_str());
        return QRET_INVALID_PARAM;
    }
    if (pfx) {
        bool ok = Pkcs12ToPem(content, input.m_PfxPassword, pem);
        OPENSSL_cleanse(content.data(), content.size());
        if (!ok) {
            CFG_ERROR(
                "WncCmSslVars::%s -> Can't convert pfx certificate to pem format for cert = %s",
                kFn, source.c_str());
            return QRET_CORRUPTED;
        }
    } else {
        pem.swap(content);
    }
    newName = name;
    return 0;
}

int WncCmSslVars::ActivateNewCertificate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                         _nms_buffer_t& buf) {
    static const char* kFn = "ActivateNewCertificate";
    BeginAnswer(hdr, NMS_OPERATION_TYPE_SET_RESPONSE);
    _mib_ssl_cert_input_t input{};
    _mib_ssl_vars_t announced{};
    if (hdr.m_NumOfRecords > 0) {
        nms_msg_ssl_cert_input_read(&buf, &input);
        if (NmsBufOverrun(buf))
            input = _mib_ssl_cert_input_t{};
    }
    int r = 0;
    std::string newName, pem;
    char activeName[kNameSize] = "";
    bool haveRow = false;
    if (!(input.m_FieldMask & M_SSL_CERT_INPUT_CERTIFICATE_NAME) ||
        input.m_CertificateName == nullptr) {
        CFG_ERROR("WncCmSslVars::%s -> Certificate fieldmask not set %x", kFn,
                  static_cast<unsigned>(input.m_FieldMask));
        r = QRET_INVALID_PARAM;
    } else {
        NosSslVarsAction a;
        a.SetSearchKey(1);
        if (a.Fetch() > 0 && a.GetFirst() != nullptr) {
            haveRow = true;
            const char* n = a.GetFirst()->GetSslCertificateName();
            snprintf(activeName, sizeof activeName, "%s", n != nullptr ? n : "");
        }
        a.Reset();
        Nos::instance().EndRead();
        if (!haveRow) {
            CFG_ERROR("WncCmSslVars::%s -> Failed to retrieve ssl global data from database", kFn);
            r = QRET_NO_ENTRY;
        }
    }
    bool same = r == 0 && strcasecmp((kCertDir + std::string(activeName)).c_str(),
                                     CertPathOf(input.m_CertificateName).c_str()) == 0;
    if (r == 0 && !same) {
        r = ActivateCertificate(input, newName, pem);
        if (r == 0 && newName.empty()) {
            CFG_ERROR("WncCmSslVars::%s -> Failed to activate certificate %s", kFn,
                      input.m_CertificateName);
            r = QRET_NOT_INIT;
        }
    }
    if (r == 0 && !same) {
        std::string path = kCertDir + newName;
        int window = 0, notBefore = 0;
        if (pem.empty()) {
            r = CheckCertificateIssueDate(path.c_str(), window, notBefore);
        } else {
            X509Ptr cert;
            r = ReadPemCertificate(pem, cert);
            if (r == 0)
                r = CheckCertificateTimes(cert.get(), window, notBefore);
        }
        if (r != 0) {
            CFG_ERROR("WncCmSslVars::%s -> Certificate %s is expired, expiry = %d, before = %d",
                      kFn, path.c_str(), window, notBefore);
        } else if (!pem.empty() && !WriteFileAtomic(QuorPath(path), pem, 0600)) {
            CFG_ERROR("WncCmSslVars::%s -> Can't copy cert to wnc directory %s", kFn, path.c_str());
            r = QRET_FAILED;
        }
        OPENSSL_cleanse(pem.data(), pem.size());
    }
    if (r == 0 && !same) {
        NosSslVarsAction a;
        a.SetSearchKey(1);
        NosSslVars* row = a.FetchForUpdate() > 0 ? a.GetFirst() : nullptr;
        if (row != nullptr && row->SetCertificateName(newName.c_str())) {
            a.UpdateCurrentRow();
            announced.m_SslServerId = static_cast<uint32_t>(row->m_SslServerId);
            snprintf(announced.m_CertificateFileName, sizeof announced.m_CertificateFileName, "%s",
                     newName.c_str());
            announced.m_FieldMask = M_SSL_VARS_SSL_SERVER_ID | M_SSL_VARS_CERTIFICATE_FILE_NAME;
        } else {
            CFG_ERROR("WncCmSslVars::%s -> Failed to retrieve ssl global data from database", kFn);
            r = QRET_NO_ENTRY;
        }
        a.Reset();
        if (!Nos::instance().Commit() && r == 0)
            r = QRET_NOT_INIT;
    }
    if (r != 0)
        hdr.m_OpStatus = MapqretToOpStatus(r);
    return SendReply(msg, hdr, &announced);
}

}  // namespace Quor
