// WncSnmpV3User: the module of class 51, the SNMPv3 users of the controller's SNMP agent
// (name, authentication protocol and key, privacy protocol and key, target address).  It
// checks the combinations of protocols and keys, stores the users and tells the SNMP
// agent of every accepted change.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCSNMPV3USER_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCSNMPV3USER_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

class WncSnmpV3User : public WncCmBase {
  public:
    static WncSnmpV3User* Instance();

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

    static void DumpSnmpV3User(const _mib_wnc_snmp_v3_user_t& rec);

  private:
    WncSnmpV3User() = default;
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                  const _mib_wnc_snmp_v3_user_t& rec);
    // Commits, traces the user and sends the reply.
    int Finish(NmsMailboxMsg& msg, _nms_message_header_t& hdr, const _mib_wnc_snmp_v3_user_t& rec);
    // Inserts a new user after the checks of a creation: the reply's status.
    _NmsOperationStatus_t CreateUser(_mib_wnc_snmp_v3_user_t& rec, _nms_message_header_t& hdr);
    // A change of the stored user act holds, checked under keyRule (present, or of 8 to 32
    // characters), with its audit line as auditOp.
    int Modify(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_wnc_snmp_v3_user_t& rec,
               NosWncSnmpV3UserAction& act, int keyRule, _NmsOperationType_t auditOp);
};

}  // namespace Quor

#endif
