// WncCmCert: the certificate files of the certificate directory.  GET of class 9 shows
// one certificate as text (short or long form) in pieces of at most 1,024 characters;
// GET-ALL of class 59 lists the files with the issuer and subject common names and the
// validity times of each PEM certificate; DELETE of class 59 removes one file, or all
// files of a kind, never the active server certificate.  The module keeps no state and
// sends no notifications.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMCERT_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMCERT_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmCert : public WncCmBase {
  public:
    static WncCmCert* Instance();

    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

  private:
    WncCmCert() = default;

    // Makes hdr the answer of the operation; a request of a class other than cls is
    // answered UNSUPPORTED here (false, the send's result in sent).
    bool Answers(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _NmsOperationType_t operation,
                 NmsClassType_t cls, int& sent);
    // The header and, when given, the record of the header's class (9 or 59).
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const void* rec);
    int ShowCertificate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int ListCertificates(NmsMailboxMsg& msg, _nms_message_header_t& hdr);
    int DeleteCertificates(const _mib_ssl_cert_list_t& request, const char* activePath);
};

}  // namespace Quor

#endif
