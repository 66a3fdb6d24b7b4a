// WncCmIkePolicy: the one global IKE policy of the client VPN (class 2, the row with id 1
// of NosIkePolicy, made as "default" at the first start).  It can be read and changed,
// never created or deleted; an accepted change is told to the SNMP agent and, through the
// combined VPN view, to the security management module once per connection template.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMIKEPOLICY_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMIKEPOLICY_H

#include <stdint.h>

#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmIkePolicy : public WncCmBase {
  public:
    static constexpr uint32_t kMaxIkeLifeTime = 28000;

    static WncCmIkePolicy* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // The lifetime of the policy with id 1; 0 without that row.
    uint32_t GetIkeLifeTime();
    // The policy with id 1, every mask bit set, its name a heap copy the caller frees with
    // DeallocateEntry: 0, QRET_NO_ENTRY, or QRET_NO_MEMORY.
    int GetOneEntry(_mib_ike_policy_t& rec);
    static void DeallocateEntry(_mib_ike_policy_t& rec);

  private:
    WncCmIkePolicy() = default;
    // The row the request names (id, else name, else id 1): SET changes it, GET reads it
    // into rec with its name in name.
    int DbOperation(_nms_message_header_t& hdr, _mib_ike_policy_t& rec, std::string& name);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_ike_policy_t& rec);
    void InformVpnChangesToAppln(const _nms_message_header_t& hdr, int16_t requesterMbx,
                                 const _mib_ike_policy_t& rec);
    static void ResetIkePolicyToDefault(_mib_ike_policy_t& rec);
};

}  // namespace Quor

#endif
