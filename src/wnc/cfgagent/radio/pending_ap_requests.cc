// The requests a radio module waits on from its APs.
#include "pending_ap_requests.h"

#include "WncCmBase.h"
#include "agent_common.h"
#include "comm/NmsItSignal.h"
#include "nodes/ap_manager.h"

namespace Quor::PendingAp {

bool RequestedAp(Requests& requests, pthread_mutex_t& lock, uint16_t txid, uint16_t& nodeId) {
    nodeId = 0;
    NmsMutexGuard guard(&lock);
    auto it = requests.find(txid);
    if (it == requests.end() || it->second == nullptr)
        return false;
    _nms_buffer_t sb;
    _nms_message_header_t sh;
    if (ReadMessageHeader(it->second->GetPayload(), it->second->GetPayloadLen(), sb, sh))
        nodeId = sh.m_Id.m_PlatformNumber;
    return true;
}

bool FromRequestedAp(const NmsMailboxMsg& msg, uint16_t nodeId, const char* module,
                     const char* fn) {
    uint16_t comm = WncAtsMgr::Instance()->FindCommNodeId(nodeId);
    if (nodeId == 0 || comm == 0 || msg.GetRemoteNodeType() != NMS_NODE_TYPE_AP ||
        static_cast<uint16_t>(msg.GetRemoteNodeInstance()) != comm) {
        CFG_ERROR("%s::%s -> answer for AP %d from node %d:%d refused", module, fn, nodeId,
                  msg.GetRemoteNodeType(), msg.GetRemoteNodeInstance());
        return false;
    }
    return true;
}

}  // namespace Quor::PendingAp
