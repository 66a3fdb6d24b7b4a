// Helpers of the ESS-AP files: options, MAC texts, audit lines and answers.
#include "ap_ess_common.h"

#include <sched.h>
#include <stdio.h>

#include "WncCmBase.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "audit/audit_line.h"

namespace Quor::EssAts {

const Options_t* ApReliableOptions() {
    static const Options_t options = {UCOMM_RELIABLE, 20, false};
    return &options;
}

std::string MacText(const uint8_t* m) {
    char t[24];
    snprintf(t, sizeof t, "%x:%x:%x:%x:%x:%x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return t;
}

void AuditLine(NmsClassType_t cls, _NmsOperationType_t op, void* rec, const void* old) {
    char* line = WncConfigMgr::Instance()->GetSyslogPtr();
    if (line != nullptr)
        nms_build_syslog(line, cls, op, rec, old);
}

bool ManagerReady(const UcommMailBox* mbx, const char* fn) {
    if (mbx != nullptr)
        return true;
    CFG_ERROR("WncAtsMgr::%s -> WncAtsMgr has not been initialized.", fn);
    return false;
}

int32_t SendToRequester(UcommMailBox* mbx, const NmsMailboxMsg& requester, _nms_buffer_t& buf,
                        bool secure) {
    if (mbx == nullptr)
        mbx = WncConfigMgr::Instance()->GetMailbox();
    if (mbx == nullptr)
        return static_cast<int32_t>(0xFFF50009);
    uint32_t size = NmsBufSize(&buf);
    UcommMailBoxMsg m(size);
    m.SetMsgData(reinterpret_cast<char*>(NmsBufGetData(&buf)), size);
    bool toAp = requester.GetRemoteNodeType() == NMS_NODE_TYPE_AP;
    int32_t r = mbx->SendMsg(requester.GetRemoteNodeType(), requester.GetRemoteNodeInstance(),
                             requester.GetRemoteMbxId(), &m,
                             toAp ? ApReliableOptions() : UnreliableOptions(), secure);
    if (r == 0)
        sched_yield();
    return r;
}

}  // namespace Quor::EssAts
