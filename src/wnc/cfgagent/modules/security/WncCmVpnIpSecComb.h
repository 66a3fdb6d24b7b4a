// WncCmVpnIpSecComb: the combined VPN view (class 60, read-only, no state of its own): one
// record per connection template with the template's subnet and rekeying values, the
// attributes of the IPsec profile it binds and those of the IKE policy.  The security
// management module (73) reads it and is pushed the changes of the other VPN modules, in
// messages of 205 bytes: the management header and the record as the codec writes them,
// the header's error-text reference 0.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMVPNIPSECCOMB_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMVPNIPSECCOMB_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmVpnIpSecComb : public WncCmBase {
  public:
    static constexpr uint64_t kAllBits = 0xFFFFF;
    static constexpr size_t kSmmMessageSize = 205;

    static WncCmVpnIpSecComb* Instance();

    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // Fills the combined record of a template but its id and name: 0 or the failure of
    // reading the bound profile or the policy.
    int GetVpnRelatedData(const _mib_connection_template_t& tmpl, _mib_vpn_ipsec_profile_t& rec);
    // A changed IPsec profile: its marked attributes for every template that binds it.
    int NotifyToSmm(const _mib_ipsec_profile_t& profile, const _nms_message_header_t& hdr);
    // A created, changed or deleted template: its marked fields, the bound profile's
    // attributes and, for a creation, the IKE policy's.
    int NotifyToSmm(const _mib_connection_template_t& tmpl, const _nms_message_header_t& hdr);
    // A changed IKE policy: its marked attributes for every template.
    int NotifyToSmm(const _mib_ike_policy_t& policy, const _nms_message_header_t& hdr);

    static void FillIpSecAttributes(const _mib_ipsec_profile_t& profile,
                                    _mib_vpn_ipsec_profile_t& rec);
    static void FillIkeAttributes(const _mib_ike_policy_t& policy, _mib_vpn_ipsec_profile_t& rec);
    static void DisplayContent(const _mib_vpn_ipsec_profile_t& rec);

  private:
    WncCmVpnIpSecComb() = default;
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                  const _mib_vpn_ipsec_profile_t& rec);
    int SendVpnCombMsgToSMM(const _nms_message_header_t& hdr, bool more,
                            const _mib_vpn_ipsec_profile_t& rec);
};

}  // namespace Quor

#endif
