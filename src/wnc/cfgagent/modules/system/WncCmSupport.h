// WncCmSupport: the module of class 79, the feature-support record: whether the regulatory
// channel-domain check is on (readable and settable) and the QoS proxy type.  It keeps
// nothing itself: the check lives in the country profile module, the proxy type in the
// QoS settings.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMSUPPORT_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMSUPPORT_H

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmSupport : public WncCmBase {
  public:
    static WncCmSupport* Instance();

    // GET and GET-ALL: one record, mask all ones.
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // SET: the channel-domain check when the mask marks it (1 on, any other value off);
    // the request's record comes back.  A record that runs past the message changes
    // nothing and is answered CORRUPTED_DATA.
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // The record as GET answers it.
    _mib_support_t Current();
    // Header and record (none when record is null) from the module's mailbox straight to
    // the requester, unreliable: the send's code, 0xFFF50009 without a mailbox.
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_support_t* record);

  private:
    WncCmSupport() = default;
};

}  // namespace Quor

#endif
