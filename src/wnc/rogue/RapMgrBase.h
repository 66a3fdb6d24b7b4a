// RapMgrBase: the base of the rogue-AP manager's table managers.  It holds the daemon's
// mailbox, a default peer that requests are forwarded to, and the forwarded requests that
// wait for their replies; ProcessMsg turns the operation type of an agent message into one
// virtual handler per operation, whose defaults forward the request to the peer and relay
// the reply, or answer UNSUPPORTED.
#ifndef QUOR_WNC_ROGUE_RAPMGRBASE_H
#define QUOR_WNC_ROGUE_RAPMGRBASE_H

#include <stdint.h>

#include <map>
#include <mutex>

#include "comm/NmsMailboxMsg.h"
#include "comm/UcommMailBox.h"
#include "rap_common.h"

namespace Quor {

// Sends the bytes from the mailbox (options all zero, not encrypted): the mailbox's result,
// QRET_FAILED without a mailbox.
int RapSendBytes(UcommMailBox* mailbox, int16_t nodeType, int16_t nodeInstance, int16_t mbx,
                 const void* data, uint32_t length);

// The header alone, as the managers' own requests and the plain answers carry it.
void RapWriteHeader(_nms_buffer_t& out, _nms_message_header_t& hdr);

class RapMgrBase {
  public:
    RapMgrBase() = default;
    RapMgrBase(const RapMgrBase&) = delete;
    RapMgrBase& operator=(const RapMgrBase&) = delete;
    virtual ~RapMgrBase();

    virtual int Init(UcommMailBox* mailbox);
    virtual int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    // Ages the forwarded requests (the report and rogue managers do their own audits).
    virtual void Audit() { AgePending(); }
    virtual int SendMsg(int16_t nodeType, int16_t nodeInstance, int16_t mbx, const void* data,
                        uint32_t length);
    virtual int ProcessRequest(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ProcessResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf);
    virtual int ModifyRequest(_nms_message_header_t&, _nms_buffer_t&) { return 0; }
    virtual int ForwardRequest(uint8_t* data, uint32_t length, const NmsMailboxMsg* msg);
    virtual int ForwardReply(NmsMailboxMsg& msg, _nms_buffer_t& buf);

#define RAP_REQUEST_HANDLER(name)                                                          \
    virtual int name(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) { \
        return ProcessRequest(msg, hdr, buf);                                              \
    }
#define RAP_RESPONSE_HANDLER(name)                                                         \
    virtual int name(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) { \
        return ProcessResponse(msg, hdr, buf);                                             \
    }
#define RAP_UNSUPPORTED_HANDLER(name)                                                  \
    virtual int name(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t&) { \
        return ReplyUnsupported(msg, hdr);                                             \
    }
    RAP_REQUEST_HANDLER(ProcessCreate)
    RAP_RESPONSE_HANDLER(ProcessCreateResponse)
    RAP_REQUEST_HANDLER(ProcessSet)
    RAP_RESPONSE_HANDLER(ProcessSetResponse)
    RAP_REQUEST_HANDLER(ProcessDelete)
    RAP_RESPONSE_HANDLER(ProcessDeleteResponse)
    RAP_REQUEST_HANDLER(ProcessFlush)
    RAP_REQUEST_HANDLER(ProcessGet)
    RAP_RESPONSE_HANDLER(ProcessGetResponse)
    RAP_UNSUPPORTED_HANDLER(ProcessGetAll)
    RAP_UNSUPPORTED_HANDLER(ProcessAvcNotif)
    RAP_UNSUPPORTED_HANDLER(ProcessDeleteNotif)
    RAP_UNSUPPORTED_HANDLER(ProcessOtherEvent)
#undef RAP_REQUEST_HANDLER
#undef RAP_RESPONSE_HANDLER
#undef RAP_UNSUPPORTED_HANDLER

    virtual int ReplyUnsupported(NmsMailboxMsg& msg, _nms_message_header_t& hdr);

    // The base ageing of the forwarded requests: one tick off each, the run-out ones go.
    void AgePending();

    UcommMailBox* GetMailBox() const {
        return m_pMailBox;
    }

  protected:
    // The list managers' peer: the agent's configuration manager.
    void SetPeerToConfigManager();
    // Sends to the sender of msg.
    int SendToSender(const NmsMailboxMsg& msg, const void* data, uint32_t length) {
        return SendMsg(msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance(), msg.GetRemoteMbxId(),
                       data, length);
    }

    UcommMailBox* m_pMailBox = nullptr;
    uint16_t m_PeerNodeType = 0;
    uint16_t m_PeerNodeInstance = 0;
    uint16_t m_PeerMbx = 0;

  private:
    // The next transaction id that no pending request holds.
    uint16_t NextForwardId();

    std::map<uint16_t, NmsMailboxMsg*> m_Pending;
    uint32_t m_TxCounter = 0;
    std::mutex m_Lock;
};

}  // namespace Quor

#endif
