// WncCmAclAccessAllow and WncCmAclAccessDeny: the client MAC addresses the MAC filter
// admits (the permit list, class 52) and refuses (the deny list, class 53), at most 1000
// each and no address in both.  Every accepted change goes to the security management
// module (73).  The two lists differ only as their table below says.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_ACL_ACCESS_LISTS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_ACL_ACCESS_LISTS_H

#include <stddef.h>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

// One list's module over Kind: its record and codec, its table's action and the other
// list's, its class, its name and the list's word in the limit text.
template <class Kind>
class AclAccessList : public WncCmBase {
  public:
    using Rec = typename Kind::Rec;
    static constexpr int kMaxEntries = 1000;

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;

  protected:
    AclAccessList() = default;

  private:
    // Stores the address after the limit, cross-list and duplicate checks: the status,
    // the refusal's text in m_Text.
    _NmsOperationStatus_t CreateInDb(const Rec& rec);
    // A CREATE, or a DELETE of the address (of every address when the record's address
    // bit is clear): stored, notified, audited and answered.
    int ProcessChange(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                      bool create);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const Rec& rec);
    // The request's header as its notification and the record, to the security
    // management module; nothing for a request of the SNMP agent.
    void SendAutomaticUpdate(int requester, const _nms_message_header_t& request, const Rec& rec);

    char m_Text[128] = "";
};

// The two lists: module, record, codec stem, its table's action, the other list's action,
// class, list word of the limit text.
#define QUOR_ACL_ACCESS_LISTS(X)                                                               \
    X(WncCmAclAccessAllow, _mib_acl_access_allow_t, acl_access_allow, NosAclAccessAllowAction, \
      NosAclAccessDenyAction, NMS_CLASS_TYPE_ACL_ACCESS_ALLOW, "Permit")                       \
    X(WncCmAclAccessDeny, _mib_acl_access_deny_t, acl_access_deny, NosAclAccessDenyAction,     \
      NosAclAccessAllowAction, NMS_CLASS_TYPE_ACL_ACCESS_DENY, "Deny")

#define QUOR_ACL_ACCESS_LIST_CLASS(M, REC, CODEC, ACTION, OTHER, CLS, LIST)                        \
    struct M##Kind {                                                                               \
        using Rec = REC;                                                                           \
        using Action = ACTION;                                                                     \
        using OtherAction = OTHER;                                                                 \
        static constexpr NmsClassType_t kClass = CLS;                                              \
        static constexpr const char* kWho = #M;                                                    \
        static constexpr const char* kList = LIST;                                                 \
        static void Read(_nms_buffer_t* b, Rec* r) { nms_msg_##CODEC##_read(b, r); }               \
        static int Write(_nms_buffer_t* b, const Rec* r) { return nms_msg_##CODEC##_write(b, r); } \
    };                                                                                             \
    class M : public AclAccessList<M##Kind> {                                                      \
      public:                                                                                      \
        static M* Instance();                                                                      \
                                                                                                   \
      private:                                                                                     \
        M() = default;                                                                             \
    };
QUOR_ACL_ACCESS_LISTS(QUOR_ACL_ACCESS_LIST_CLASS)
#undef QUOR_ACL_ACCESS_LIST_CLASS

}  // namespace Quor

#endif
