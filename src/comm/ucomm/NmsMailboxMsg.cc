// Queued mailbox messages.
#include "comm/NmsMailboxMsg.h"

#include <string.h>

namespace Quor {

NmsMailboxMsg::NmsMailboxMsg(int16_t local_mailbox, int16_t node_type, int16_t node_instance,
                             int16_t remote_mailbox, UcommMailBoxMsg* payload)
    : m_LocalMbxId((uint16_t)local_mailbox),
      m_RemoteNodeType((uint16_t)node_type),
      m_RemoteNodeInstance((uint16_t)node_instance),
      m_RemoteMbxId((uint16_t)remote_mailbox),
      m_pPayload(payload),
      m_Tic(1) {}

NmsMailboxMsg::NmsMailboxMsg(const NmsMailboxMsg& other)
    : m_LocalMbxId(other.m_LocalMbxId),
      m_RemoteNodeType(other.m_RemoteNodeType),
      m_RemoteNodeInstance(other.m_RemoteNodeInstance),
      m_RemoteMbxId(other.m_RemoteMbxId),
      m_pPayload(nullptr),
      m_Tic(1) {
    if (other.m_pPayload != nullptr) {
        m_pPayload = new UcommMailBoxMsg(other.m_pPayload->GetBufSize());
        m_pPayload->SetMsgData(other.m_pPayload->GetMsgPtr(), other.m_pPayload->GetDataLen());
    }
}

NmsMailboxMsg::~NmsMailboxMsg() {
    delete m_pPayload;
}

}  // namespace Quor
