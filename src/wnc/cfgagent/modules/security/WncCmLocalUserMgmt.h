// WncCmLocalUserMgmt: the module of class 124, the controller's additional local
// administrator accounts (at most 10, each a name, a password and a privilege level).
// Every change goes to the security management module (mailbox 73), which enforces them;
// reads answer the accounts without their passwords.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMLOCALUSERMGMT_H
#define QUOR_WNC_CFGAGENT_MODULES_SECURITY_WNCCMLOCALUSERMGMT_H

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmLocalUserMgmt : public WncCmBase {
  public:
    static WncCmLocalUserMgmt* Instance();
    static constexpr int kMaxUsers = 10;

    int ProcessCreate(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessDelete(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessCreateUpdate(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                            _nms_buffer_t& buf) override;

  private:
    WncCmLocalUserMgmt() = default;
    // CREATE and the creating CREATE-UPDATE: all three bits are needed when complete3.
    int Create(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_local_user_mgmt_t& rec,
               bool complete3, _NmsOperationType_t auditOp);
    int Modify(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _mib_local_user_mgmt_t& rec,
               _NmsOperationType_t auditOp);
    int SendReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                  const _mib_local_user_mgmt_t& rec);
    int SendNotification(const _mib_local_user_mgmt_t& rec, _NmsOperationType_t op);
    static void DumpLocalMgmtUser(const _mib_local_user_mgmt_t& rec);
};

}  // namespace Quor

#endif
