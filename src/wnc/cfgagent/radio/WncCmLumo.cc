#include "WncCmLumo.h"

#include <string.h>

#include "agent_common.h"

namespace Quor {

WncCmLumo* WncCmLumo::Instance() {
    static WncCmLumo instance;
    return &instance;
}

int WncCmLumo::Init(UcommMailBox* localMailbox) {
    m_ConnectivityStatus = NMS_DISCONNECTED;
    return WncCmBase::Init(localMailbox);
}

int WncCmLumo::ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    // The RF-management agent reports its link in AVC notifications of the profile.
    if (hdr.m_OperationType == NMS_OPERATION_TYPE_AVC_NOTIF) {
        _mib_lumo_t rec;
        memset(&rec, 0, sizeof rec);
        nms_msg_lumo_read(&buf, &rec);
        if (NmsBufOverrun(buf))
            return QRET_CORRUPTED;
        if (rec.m_FieldMask & M_LUMO_CONNECTIVITY_STATUS)
            m_ConnectivityStatus = rec.m_ConnectivityStatus;
        return 0;
    }
    return WncCmBase::ProcessMsg(msg, hdr, buf);
}

}  // namespace Quor
