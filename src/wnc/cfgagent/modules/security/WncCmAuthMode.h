// WncCmAuthMode: the module of class 101, the one record that says how management logins
// are authenticated (locally, by RADIUS or by TACACS+, with a primary and a secondary
// server of each kind).  The security management module (mailbox 73), and the SNMP agent
// while it is registered, get the stored record at start and every accepted change.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMAUTHMODE_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMAUTHMODE_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmAuthMode : public WncCmBase {
  public:
    static WncCmAuthMode* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // Record copies that own their four secrets, and their release.
    static int MakeCopy(_mib_auth_mode_t& rec);
    static void DeallocateEntry(_mib_auth_mode_t& rec);
    static void ResetAuthModeToDefault(_mib_auth_mode_t& rec);

  private:
    WncCmAuthMode() = default;
    // The stored row as an owned copy: 0, QRET_NO_ENTRY or the copy's failure.
    int ReadStored(_mib_auth_mode_t& out);
    int ValidateInput(_mib_auth_mode_t& rec, const char*& text);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_auth_mode_t& rec);
    void InformAuthModeChangesToAppln(const _mib_auth_mode_t& rec);
    static void Dump(const char* title, const _mib_auth_mode_t& rec);
};

}  // namespace Quor

#endif
