// The certificate files: show, list and delete.  The directory is read in code; nothing is
// written beside the certificates, and a removal reaches only regular files directly inside
// the certificate directory.
#include "WncCmCert.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"
#include "cert_dir.h"
#include "module_replies.h"
#include "modules/security/WncCmSslVars.h"
#include "util/quor_root.h"
#include "x509_text.h"

namespace Quor {

namespace {

constexpr int32_t kInUse = static_cast<int32_t>(0xFFF50013);
constexpr int32_t kNoPath = static_cast<int32_t>(0xFFF50012);
constexpr size_t kActivePathSize = 128;  // path buffers, their zero included
constexpr size_t kShowPathSize = 156;
constexpr size_t kDeletePathSize = 148;
constexpr size_t kPiece = NMS_MAX_TEXT_LENGTH;  // what the codec sends of one text

bool Named(const char* text) {
    return text != nullptr && text[0] != '\0';
}

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

WncCmCert* WncCmCert::Instance() {
    static WncCmCert instance;
    return &instance;
}

int WncCmCert::SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const void* rec) {
    static const char* kFn = "SendReply";
    if (m_pLocalMailBox == nullptr) {
        CFG_ERROR("WncCmCert::%s -> WncCmCert handler not initialized, no mailbox assigned", kFn);
        return QRET_NOT_INIT;
    }
    _nms_buffer_t out;
    NmsBufInitForWriting(&out);
    nms_msg_hdr_write(&out, &hdr);
    if (rec != nullptr) {
        switch (hdr.m_Id.m_ClassType) {
            case NMS_CLASS_TYPE_SSL_CERT:
                nms_msg_ssl_cert_write(&out, static_cast<const _mib_ssl_cert_t*>(rec));
                break;
            case NMS_CLASS_TYPE_SSL_CERT_LIST:
                nms_msg_ssl_cert_list_write(&out, static_cast<const _mib_ssl_cert_list_t*>(rec));
                break;
            default:
                CFG_ERROR("WncCmCert::%s -> Unrecognized msg of class %d to be encoded", kFn,
                          static_cast<int>(hdr.m_Id.m_ClassType));
                return QRET_NOT_INIT;
        }
    }
    int r = SendBytes(m_pLocalMailBox, msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(),
                      msg.GetRemoteMbxId(), out);
    if (r != 0)
        CFG_ERROR("WncCmCert::%s -> Failed to send response to originator. RetCode = %x", kFn,
                  static_cast<unsigned>(r));
    else
        sched_yield();
    return r;
}

bool WncCmCert::Answers(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                        _NmsOperationType_t operation, NmsClassType_t cls, int& sent) {
    BeginAnswer(hdr, operation);
    if (hdr.m_Id.m_ClassType == cls)
        return true;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_UNSUPPORTED;
    hdr.m_NumOfRecords = 0;
    sent = SendReply(msg, hdr, nullptr);
    return false;
}

int WncCmCert::ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) {
    int sent = 0;
    if (!Answers(msg, hdr, NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_SSL_CERT, sent))
        return sent;
    return ShowCertificate(msg, hdr, buf);
}

int WncCmCert::ShowCertificate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    static const char* kFn = "ProcessGet";
    _mib_ssl_cert_t rec{};
    if (hdr.m_NumOfRecords > 0) {
        nms_msg_ssl_cert_read(&buf, &rec);
        if (NmsBufOverrun(buf))
            rec = _mib_ssl_cert_t{};
    }
    hdr.m_NumOfRecords = 1;
    auto refuse = [&](int code) {
        hdr.m_OpStatus = MapqretToOpStatus(code);
        return SendReply(msg, hdr, &rec);
    };
    std::string path, shown;
    if ((rec.m_FieldMask & M_SSL_CERT_CERTIFICATE_NAME) && Named(rec.m_CertificateName)) {
        shown = rec.m_CertificateName;
        path = CertPathOf(shown);
        if (!HasExtension(shown, ".pem") || path.size() + 1 > kShowPathSize)
            return refuse(QRET_INVALID_PARAM);
    } else {
        char active[kActivePathSize];
        char* name = nullptr;
        int r = WncCmSslVars::Instance()->GetCertificatePathName(active, sizeof active, name);
        if (r != 0)
            return refuse(r);
        path = active;
        shown = name;
    }
    int r = kNoPath;
    std::string text;
    if (!path.empty()) {
        X509Ptr cert;
        r = ReadPemCertificate(path, kShowReadTexts, "FormatCertificateInText", cert);
        if (r == 0) {
            int printed = rec.m_CertFormType == NMS_LONG_FORM
                              ? CertificateLongText(cert.get(), text)
                              : CertificateShortText(cert.get(), text);
            if (printed != 0)
                CFG_ERROR("WncCmCert::%s -> Formatting certificate failed. Error = %d", kFn,
                          printed);
        }
    }
    if (text.empty())
        return refuse(r);
    rec.m_FieldMask |= M_SSL_CERT_CERTIFICATE_NAME | M_SSL_CERT_CERT_FORMATTED_TEXT;
    rec.m_CertificateName = shown.c_str();
    for (size_t at = 0; at < text.size(); at += kPiece) {
        size_t left = text.size() - at;
        rec.m_CertFormattedText = text.c_str() + at;
        rec.m_CertFormattedTextLength = static_cast<uint32_t>(left < kPiece ? left : kPiece - 1);
        hdr.m_MoreFlag = left > kPiece ? 1 : 0;
        int sent = SendReply(msg, hdr, &rec);
        if (sent != 0)
            return sent;
    }
    return 0;
}

int WncCmCert::ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t&) {
    int sent = 0;
    if (!Answers(msg, hdr, NMS_OPERATION_TYPE_GET_RESPONSE, NMS_CLASS_TYPE_SSL_CERT_LIST, sent))
        return sent;
    return ListCertificates(msg, hdr);
}

int WncCmCert::ListCertificates(NmsMailboxMsg& msg, _nms_message_header_t& hdr) {
    static const char* kFn = "ProcessGetAll";
    std::vector<std::string> all, names;
    if (!CertDirFiles(all)) {
        CFG_ERROR("WncCmCert::%s -> Can't open file for read: %s, Error = %s", kFn, kCertDir,
                  strerror(errno));
        hdr.m_OpStatus = MapqretToOpStatus(QRET_HOST_FAILED);
        hdr.m_NumOfRecords = 0;
        return SendReply(msg, hdr, nullptr);
    }
    for (auto& n : all)
        if (n.find('.') != std::string::npos)
            names.push_back(n);
    if (names.empty()) {
        hdr.m_OpStatus = NMS_OPERATION_STATUS_NO_SUCH_INSTANCE;
        hdr.m_NumOfRecords = 0;
        return SendReply(msg, hdr, nullptr);
    }
    int lastFailure = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        _mib_ssl_cert_list_t rec{};
        CertHeader h;
        rec.m_CertificateName = names[i].c_str();
        rec.m_FieldMask = M_SSL_CERT_LIST_CERTIFICATE_NAME;
        lastFailure = 0;
        if (HasExtension(names[i], ".pem")) {
            X509Ptr cert;
            lastFailure =
                ReadPemCertificate(kCertDir + names[i], kShowReadTexts, "FormatCertHeader", cert);
            if (lastFailure == 0)
                lastFailure = ReadCertHeader(cert.get(), h);
            if (lastFailure != 0)
                continue;
            rec.m_IssuerCn = h.issuerCn.c_str();
            rec.m_SubjectCn = h.subjectCn.c_str();
            rec.m_CertExpireBeforeDate = h.notBefore.c_str();
            rec.m_CertExpireAfterDate = h.notAfter.c_str();
            rec.m_FieldMask |= M_SSL_CERT_LIST_ISSUER_CN | M_SSL_CERT_LIST_SUBJECT_CN |
                               M_SSL_CERT_LIST_CERT_EXPIRE_BEFORE_DATE |
                               M_SSL_CERT_LIST_CERT_EXPIRE_AFTER_DATE;
        }
        hdr.m_NumOfRecords = 1;
        hdr.m_MoreFlag = i + 1 < names.size() ? 1 : 0;
        int r = SendReply(msg, hdr, &rec);
        if (r != 0)
            return r;
    }
    if (lastFailure == 0)
        return 0;
    hdr.m_NumOfRecords = 0;
    hdr.m_MoreFlag = 0;
    hdr.m_OpStatus = MapqretToOpStatus(lastFailure);
    return SendReply(msg, hdr, nullptr);
}

int WncCmCert::ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    int sent = 0;
    if (!Answers(msg, hdr, NMS_OPERATION_TYPE_DELETE_RESPONSE, NMS_CLASS_TYPE_SSL_CERT_LIST, sent))
        return sent;
    _mib_ssl_cert_list_t rec{};
    if (hdr.m_NumOfRecords > 0) {
        nms_msg_ssl_cert_list_read(&buf, &rec);
        if (NmsBufOverrun(buf))
            rec = _mib_ssl_cert_list_t{};
    }
    hdr.m_NumOfRecords = 1;
    char active[kActivePathSize];
    char* name = nullptr;
    int r = WncCmSslVars::Instance()->GetCertificatePathName(active, sizeof active, name);
    if (r == 0) {
        r = DeleteCertificates(rec, active);
        _mib_ssl_cert_list_t line = rec;
        nms_build_syslog(WncConfigMgr::Instance()->GetSyslogPtr(), NMS_CLASS_TYPE_SSL_CERT,
                         NMS_OPERATION_TYPE_DELETE_RESPONSE, &line, nullptr);
    }
    hdr.m_OpStatus = MapqretToOpStatus(r);
    return SendReply(msg, hdr, &rec);
}

int WncCmCert::DeleteCertificates(const _mib_ssl_cert_list_t& rec, const char* activePath) {
    static const char* kFn = "ProcessDelete";
    auto remove = [&](const std::string& path) {
        if (unlink(QuorPath(path).c_str()) == 0 || errno == ENOENT)
            return 0;
        CFG_ERROR("WncCmCert::%s -> Can't remove %s, Error = %s", kFn, path.c_str(),
                  strerror(errno));
        return QRET_HOST_FAILED;
    };
    if (rec.m_FieldMask & M_SSL_CERT_LIST_CERTIFICATE_NAME) {
        if (rec.m_CertificateName == nullptr) {
            CFG_ERROR("WncCmCert::%s -> Invalid input parameters", kFn);
            return QRET_NOT_INIT;
        }
        std::string path = CertPathOf(rec.m_CertificateName);
        if (path.size() + 1 > kDeletePathSize)
            return QRET_INVALID_PARAM;
        if (path == activePath || SameCertFile(path, activePath))
            return kInUse;
        switch (CheckCertDirFile(path)) {
            case CertFileCheck::kMissing:
                return 0;
            case CertFileCheck::kRefused:
                CFG_ERROR("WncCmCert::%s -> %s is no file of %s", kFn, path.c_str(), kCertDir);
                return QRET_INVALID_PARAM;
            case CertFileCheck::kFile:
                break;
        }
        return remove(path);
    }
    std::vector<std::string> names;
    if (!CertDirFiles(names)) {
        CFG_ERROR("WncCmCert::%s -> Can't open file for read: %s, Error = %s", kFn, kCertDir,
                  strerror(errno));
        return QRET_HOST_FAILED;
    }
    const char* tail = rec.m_CertFileType == CERT_PFX_TYPE   ? ".pfx"
                       : rec.m_CertFileType == CERT_PEM_TYPE ? ".pem"
                                                             : "";
    int r = 0;
    for (const std::string& n : names) {
        std::string path = kCertDir + n;
        if (!EndsWith(n, tail) || path == activePath || SameCertFile(path, activePath) ||
            CheckCertDirFile(path) != CertFileCheck::kFile)
            continue;
        int one = remove(path);
        if (r == 0)
            r = one;
    }
    return r;
}

}  // namespace Quor
