// Sending the security modules' replies and notifications, and their audit lines.
#include "module_replies.h"

#include "WncConfigMgr.h"
#include "audit/audit_line.h"

namespace Quor {

int SendBytes(UcommMailBox* mailbox, int16_t nodeType, int16_t instance, int16_t mbx,
              _nms_buffer_t& out) {
    if (mailbox == nullptr)
        return QRET_NOT_INIT;
    UcommMailBoxMsg msg(NmsBufSize(&out));
    msg.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&out)), NmsBufSize(&out));
    return mailbox->SendMsg(nodeType, instance, mbx, &msg, UnreliableOptions(), false);
}

void AuditRecord(NmsClassType_t cls, _NmsOperationType_t op, void* rec, const void* old) {
    nms_build_syslog(WncConfigMgr::Instance()->GetSyslogPtr(), cls, op, rec, old);
}

const char* Hidden(const char* secret) {
    return secret != nullptr ? "****" : "(null)";
}

}  // namespace Quor
