// WncCmSecurityRule: the security rules (class 25, table NosSecurityRule) that attach a
// layer-2 and a layer-3 mode, an action and a VLAN to a security profile at a priority.
// Rules are read and deleted by name and updated by their profile and priority; changes
// go to the client registrar (6) and the other observers before the reply.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYRULE_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_WNCCMSECURITYRULE_H

#include <string>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmSecurityRule : public WncCmBase {
  public:
    static WncCmSecurityRule* Instance();

    int Init(UcommMailBox* localMailbox) override;
    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

    // ---- queries of the other modules ----
    // True when any rule's VLAN name equals name (rules without a VLAN are passed over).
    bool IsVlanUsed(const char* name);
    // True when any rule belongs to the security profile.
    bool IsSecurityProfileUsed(const char* name);
    // True when a rule of a security profile that an ESS names has the VPN layer-3 mode;
    // false when no ESS is stored.
    bool IsVpnOn();
    // Deletes the rule of that name and notifies the observers: 0, 0xFFF50009 for a null
    // name, 0xFFF50008 when there is none, 0xFFF5000E when it could not be removed.
    int DeleteRule(const char* name);

    int SendCreateNotification(const _mib_security_rule_t& rec);
    int SendDeleteNotification(const _mib_security_rule_t& rec);
    int SendAvcNotification(const _mib_security_rule_t& rec);

  private:
    WncCmSecurityRule() = default;

    int SendNotification(const _mib_security_rule_t& rec, _NmsOperationType_t op);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_security_rule_t& rec);
    int Refuse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_security_rule_t& rec,
               _NmsOperationStatus_t status, const char* text);
    bool ReadRequest(_nms_buffer_t& buf, _mib_security_rule_t& rec);
    // The references of a rule to be stored: 0, or the refusal's status (the QError
    // logged).  vlanAlways: a named VLAN must exist whatever the action.
    _NmsOperationStatus_t CheckReferences(const _mib_security_rule_t& rec, bool vlanAlways,
                                          const char* fn);
    // Inserts the rule: 0, 0xFFF50014 when its name or its profile and priority are taken,
    // 0xFFF5000A when the insert failed.
    int CreateInDb(_mib_security_rule_t& rec);
    // Updates the rule of the request's profile and priority with the request's masked
    // fields after the checks of a new rule on the result, the stored rule read back into
    // rec: 0, or the refusal's status (NO_SUCH_INSTANCE when there is no such rule).
    _NmsOperationStatus_t UpdateInDb(_mib_security_rule_t& rec, const char* fn);
    void Dump(const _mib_security_rule_t& rec);

    // The stored rule's texts while rec points at them.
    struct Texts {
        std::string profile, name, vlan;
    };
    Texts m_Row;
};

}  // namespace Quor

#endif
