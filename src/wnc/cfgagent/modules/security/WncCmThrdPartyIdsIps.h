// WncCmThrdPartyIdsIps: the external IDS/IPS server settings (class 95), one row.  A SET
// is stored, sent to every online AP (each told whether it is one of the selected APs) and
// notified to the SNMP agent; an AP asking for the settings learns its own selection.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMTHRDPARTYIDSIPS_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMTHRDPARTYIDSIPS_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmThrdPartyIdsIps : public WncCmBase {
  public:
    static WncCmThrdPartyIdsIps* Instance();

    // Takes the mailbox and makes the default row when there is none.
    int Init(UcommMailBox* localMailbox) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // The row is never made or removed by request.
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) override {
        return ReplyUnsupported(msg, hdr);
    }

  private:
    WncCmThrdPartyIdsIps() = default;
    int SendThrdPartyIdsIpsReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                 const _mib_thrd_party_ids_ips_t& rec);
};

}  // namespace Quor

#endif
