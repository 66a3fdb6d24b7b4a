// WncCmApConnectivity: the module of class 62, the connectivity of each AP: the addresses,
// names and discovery order the AP is to use (one row per AP, kept also in memory) and the
// runtime addresses the AP reports when it is asked.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCCMAPCONNECTIVITY_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCCMAPCONNECTIVITY_H

#include <pthread.h>
#include <stdint.h>

#include <map>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"

namespace Quor {

class WncCmApConnectivity : public WncCmBase {
  public:
    static WncCmApConnectivity* Instance();
    ~WncCmApConnectivity() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;

    int CreateDefaultConnectivity(uint16_t nodeId, uint16_t commNodeId);
    int SetDiscoveryOrder(uint16_t nodeId, NmsDiscoveryOrder_t order, bool flag);
    int GetDiscoveryOrder(uint16_t nodeId, NmsDiscoveryOrder_t& order,
                          NmsApDiscoveryState_t& state);
    uint32_t GetApIpAddress(uint16_t nodeId);
    int PopulateRemoteNodeIp(uint16_t nodeId, uint16_t commNodeId);
    int RemoveConnectivityFromDb(uint16_t nodeId);
    // Forgets this module's requests to the AP that went away.
    void RemoveOutStdRequests(uint16_t nodeId) { ForgetOwnRequestsTo(NMS_NODE_TYPE_AP, nodeId); }
    bool HasConnectivity(uint16_t nodeId);

  private:
    WncCmApConnectivity();
    // The AP's answer to its GET: the runtime addresses go into the in-memory record.
    int ProcessGetResponse(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                           _nms_buffer_t& buf) override;
    int SendToAp(uint16_t nodeId, uint16_t commNodeId, const _mib_ap_connectivity_t& rec,
                 _NmsOperationType_t op, bool keepPending);

    pthread_mutex_t m_Lock;
    std::map<uint16_t, _mib_ap_connectivity_t> m_Records;  // texts are the arrays of the record
};

}  // namespace Quor

#endif
