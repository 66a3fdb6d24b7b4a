// WncCmSslVars: the SSL server and captive-portal settings (class 57, the single row of
// NosSslVars with id 1) and the activation of a new server certificate (SET of class 10).
// The RADIUS server fields of a record are never stored: every read and announcement
// fills them from the RADIUS profiles the row names, and the controller's south-bound
// address with them.  An accepted change is announced to the security management module
// (73, a raw 520-byte message), the SNMP agent (27), the client registrar (6, port
// changes), the web server (123, external captive-portal URL changes) and the APs
// (port and address changes).  The audit checks the active certificate's validity and
// raises or clears the certificate alarm.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMSSLVARS_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMSSLVARS_H

#include <stdint.h>

#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmSslVars : public WncCmBase {
  public:
    static WncCmSslVars* Instance();

    // Takes the mailbox, repairs or makes the row and announces it.
    int Init(UcommMailBox* localMailbox) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    // The controller's south-bound address: 0, or QRET_NO_ENTRY without the row.
    int GetSslServIpInfo(uint32_t& address);
    // A RADIUS profile changed: the first role that names it is announced with its new
    // server fields.
    void NotifySslRadiusInfoChanges(const _mib_radius_profile_t& changed);
    // The row's primary or secondary authentication profile is name (ignoring case).
    bool IsRadiusProfileUsed(const char* name);
    // The row has a non-empty external captive-portal URL.
    bool IsExternalCPURLConfigured();
    // The controller's address changed: announced to 73, the SNMP agent and the APs.
    int NotifySslWncIpChanges(uint32_t address);

    // Certificate operations (ssl_certificate.cc).
    // One audit pass: the active certificate's validity raises or clears the alarm.
    void Audit();
    // "/opt/quor/cert/" and the active certificate's name into buffer, name pointing at
    // the name: 0; QRET_NO_ENTRY without the row or a named certificate; QRET_NO_MEMORY
    // when the path does not fit.
    int GetCertificatePathName(char* buffer, unsigned size, char*& name);
    // The file (a system path) exists and is not empty.
    bool FileExistInController(const char* path);
    // The validity of the certificate file at path now (window and notBefore as
    // CheckCertificateTimes gives them): 0, kCertExpired, or the read's failure.
    static int CheckCertificateIssueDate(const char* path, int& window, int& notBefore);

  private:
    WncCmSslVars() = default;

    int SetSettings(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    int GetSettings(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t* buf);
    // 0, or the refusal's code with its operator text in text.
    int ValidateRadiusServer(const _mib_ssl_vars_t& req, const char*& text);
    // The request's header-only and record answers; after an accepted SET the
    // announcements follow.
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ssl_vars_t* rec);
    void InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                 const _mib_ssl_vars_t& rec);
    void InformExternalURLChangesToAppln(const _nms_message_header_t& hdr,
                                         const _mib_ssl_vars_t& rec);

    int ActivateNewCertificate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    // Prepares the input's certificate for the certificate directory: 0 with its file
    // name there in newName and the PEM text to write in pem (empty for a PEM file that
    // already lies there), or the refusal's code.
    int ActivateCertificate(const _mib_ssl_cert_input_t& input, std::string& newName,
                            std::string& pem);

    char m_Text[96] = "";
};

}  // namespace Quor

#endif
