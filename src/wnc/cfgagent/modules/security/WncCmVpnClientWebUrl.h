// WncCmVpnClientWebUrl: the one set of web pages VPN clients are shown (class 58, the row
// with id 1 of NosVpnClientWebUrl, made at the first start): the login form and the pages
// after a successful and a failed login, under a page-store name that never changes.  It
// is read and changed, never created or deleted; every change, and the set made at the
// first start, is told to the SNMP agent and the security management module.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMVPNCLIENTWEBURL_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMVPNCLIENTWEBURL_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmVpnClientWebUrl : public WncCmBase {
  public:
    static WncCmVpnClientWebUrl* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

  private:
    WncCmVpnClientWebUrl() = default;
    int DbOperation(_nms_message_header_t& hdr, _nms_buffer_t& buf, _mib_vpn_client_weburl_t& rec);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                  const _mib_vpn_client_weburl_t& rec);
    void InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                 const _mib_vpn_client_weburl_t& rec);
    static void ResetVpnClientWebUrlToDefault(_mib_vpn_client_weburl_t& rec);
};

}  // namespace Quor

#endif
