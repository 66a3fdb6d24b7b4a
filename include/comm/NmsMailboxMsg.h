// A received mailbox datagram with its sender's address, as a manager queues it to a
// thread of its own or keeps it as the saved copy of a forwarded request.
#ifndef QUOR_COMM_NMSMAILBOXMSG_H
#define QUOR_COMM_NMSMAILBOXMSG_H

#include <stdint.h>

#include "comm/UcommMailBox.h"

namespace Quor {

class NmsMailboxMsg {
  public:
    // Takes the message the receive callback was given, without copying it.
    NmsMailboxMsg(int16_t local_mailbox, int16_t node_type, int16_t node_instance,
                  int16_t remote_mailbox, UcommMailBoxMsg* payload);
    // A deep copy of the payload; the copy's tick count is 1.
    NmsMailboxMsg(const NmsMailboxMsg& other);
    NmsMailboxMsg& operator=(const NmsMailboxMsg&) = delete;
    ~NmsMailboxMsg();

    int16_t GetLocalMbxId() const { return (int16_t)m_LocalMbxId; }
    int16_t GetRemoteNodeType() const { return (int16_t)m_RemoteNodeType; }
    int16_t GetRemoteNodeInstance() const { return (int16_t)m_RemoteNodeInstance; }
    int16_t GetRemoteMbxId() const { return (int16_t)m_RemoteMbxId; }
    void SetRemoteMbxId(int16_t id) { m_RemoteMbxId = (uint16_t)id; }
    char* GetPayload() const { return m_pPayload ? m_pPayload->GetMsgPtr() : nullptr; }
    uint32_t GetPayloadLen() const { return m_pPayload ? m_pPayload->GetDataLen() : 0; }
    void SetTic(uint32_t ticks) { m_Tic = ticks; }
    // Counts one tick off, stopping at 0.
    void Tic() {
        if (m_Tic > 0)
            --m_Tic;
    }
    bool IsTimeout() const { return m_Tic == 0; }

  private:
    uint16_t m_LocalMbxId;
    uint16_t m_RemoteNodeType;
    uint16_t m_RemoteNodeInstance;
    uint16_t m_RemoteMbxId;
    UcommMailBoxMsg* m_pPayload;
    uint32_t m_Tic;
};

}  // namespace Quor

#endif
