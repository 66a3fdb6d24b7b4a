// WncIfBaseMgr: the base of the interface managers.  Beside the module base it keeps the
// manager's own lock (held around uploads, audits and changes; recursive, so that a
// change that forwards a request can file it while the lock is held) and gives the
// managers their answers, their requests to remote nodes and the handling of those
// nodes' answers.
#ifndef QUOR_WNC_CFGAGENT_NODES_WNCIFBASEMGR_H
#define QUOR_WNC_CFGAGENT_NODES_WNCIFBASEMGR_H

#include <functional>
#include <list>

#include "WncCmBase.h"
#include "nms/nms_if_entry_mib.h"

namespace Quor {

// A record of class 28 or 30 with its class.
typedef struct _mib_generic_if_entry_t {
    uint32_t m_ClassType;
    _mib_if_entry_t m_IfEntry;
} _mib_generic_if_entry_t;

// Reliable sends to remote nodes: 20 resends.
const Options_t* ReliableOptions();
// Sends the bytes of buf from box; the send's code.
int32_t SendNmsBuffer(UcommMailBox* box, int16_t node, int16_t instance, int16_t mailbox,
                      _nms_buffer_t& buf, bool reliable);
// The mailbox of the agent that serves a node of the platform type: an AP's agent or a
// controller node's configuration agent; false for any other node type.
bool RemoteAgentMailbox(int platformType, int16_t& mailbox);
// Relays a remote node's answer to the sender of the saved request: the answer's header
// under the requester's transaction id, then what writeRecord adds; an unreliable send
// from box, and its code.
int32_t RelayAnswer(UcommMailBox* box, const NmsMailboxMsg& saved,
                    const _nms_message_header_t& answer, uint16_t requesterTx,
                    const std::function<void(_nms_buffer_t*)>& writeRecord);

class WncIfBaseMgr : public WncCmBase {
  public:
    WncIfBaseMgr();
    ~WncIfBaseMgr() override;

    int Init(UcommMailBox* localMailbox) override;
    // Forgets the requests of the agent's own to the node (type, id) that went away.
    virtual void RemoveOutStdRequests(int16_t nodeType, uint16_t nodeId);
    virtual int ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                              _nms_buffer_t& buf);
    virtual int InsertIfEntryToDb(void* record, bool create) = 0;

    int SendGetResponse(NmsMailboxMsg& request, _nms_message_header_t& hdr,
                        _mib_generic_if_entry_t* record, _NmsOperationStatus_t status,
                        uint8_t more);
    int PopulateRemoteNodeInterfaces(uint16_t nodeNumber, uint16_t commNodeId, int16_t nodeType,
                                     int16_t mailbox, NmsClassType_t classType);
    int ForwardReqToRemoteNode(const NmsMailboxMsg& request, const _mib_generic_if_entry_t& record,
                               const _nms_naming_type_t& name);

    static int MakeCopy(_mib_if_entry_t& entry);
    static void DeallocateEntry(_mib_generic_if_entry_t& entry);
    static void CleanupIfEntryList(std::list<_mib_generic_if_entry_t*>& list);

  protected:
    bool Initialised() const { return m_pLocalMailBox != nullptr; }

    pthread_mutex_t m_Lock;

  private:
    int DecodeReplyAndPopulateDb(const _nms_message_header_t& hdr, _nms_buffer_t& buf);
};

}  // namespace Quor

#endif
