// WncCmAuth: the module of class 21, the named authentication entries that each hold a
// RADIUS server address, port and shared secret.  It stores them, answers reads and tells
// the SNMP agent of every change, unless the SNMP agent asked for it.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMAUTH_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMAUTH_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmAuth : public WncCmBase {
  public:
    static WncCmAuth* Instance();

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

  private:
    WncCmAuth() = default;
    int CreateAuthInDb(_mib_auth_t& rec);
    int SetAuthEntry(_mib_auth_t& rec);
    int SendAuthReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_auth_t& rec);
    int SendAutomaticUpdate(int16_t requesterMbx, const _nms_message_header_t& hdr,
                            const _mib_auth_t& rec);
    static void DumpAuth(const _mib_auth_t& rec);
};

}  // namespace Quor

#endif
