// The AP manager's calls into the radio, connectivity, topology and AP-report modules.
#include "ap_radio_calls.h"

#include <string.h>

#include "WncApReportMgr.h"
#include "WncCmApConnectivity.h"
#include "WncCmTopo.h"
#include "WncIf802Mgr.h"
#include "agent_common.h"

namespace Quor::ApRadio {

int PopulateRemoteNodeInterfaces(uint16_t nodeId, uint16_t commNodeId) {
    int r = WncIf802Mgr::Instance()->PopulateRemoteNodeInterfaces(nodeId, commNodeId, MBX_AP_AGENT);
    if (r != 0)
        CFG_ERROR("WncAtsMgr::%s -> Unable to populate ATS %d of 802.11. CommNodeId = %d",
                  "PopulateRemoteNodeInterfaces", nodeId, commNodeId);
    return r;
}

uint16_t FindNodeByBackhaulBssid(const uint8_t* mac) {
    static const uint8_t kZero[6] = {0, 0, 0, 0, 0, 0};
    if (mac == nullptr || memcmp(mac, kZero, 6) == 0)
        return 0;  // no parent
    return WncIf802Mgr::Instance()->FindNmsNodeId(mac);
}

uint16_t GetWbsChannel(uint16_t nodeId) {
    return WncIf802Mgr::Instance()->GetWbsChannel(nodeId);
}

void SetWbsChannel(uint16_t channel, uint16_t nodeId) {
    char text[128] = "";
    WncIf802Mgr::Instance()->SetWbsChannel(static_cast<uint8_t>(channel), nodeId, text, sizeof text,
                                           true);
}

void GetParentMac(uint16_t parentId, uint8_t mac[6]) {
    memset(mac, 0, 6);
    WncIf802Mgr::Instance()->GetParentMac(parentId, mac);
}

void SetCommNodeId(uint16_t nodeId, uint16_t commNodeId) {
    WncIf802Mgr::Instance()->SetCommNodeId(nodeId, commNodeId);
}

void SetMimoMode(uint16_t nodeId, NmsMimoMode_t mode) {
    WncIf802Mgr::Instance()->SetMimoMode(nodeId, mode);
}

bool IfInterfacesDisabled(uint16_t nodeId) {
    return WncIf802Mgr::Instance()->IfInterfacesDisabled(nodeId);
}

void InformNewAtsNode(uint16_t nodeId, uint16_t commNodeId) {
    WncApReportMgr::Instance()->InformNewAtsNode(nodeId, commNodeId);
}

void InformAtsNodeRemove(uint16_t nodeId) {
    WncApReportMgr::Instance()->InformAtsNodeRemove(nodeId);
}

uint32_t GetApIpAddress(uint16_t nodeId) {
    return WncCmApConnectivity::Instance()->GetApIpAddress(nodeId);
}

int PopulateRemoteNodeIp(uint16_t nodeId, uint16_t commNodeId) {
    return WncCmApConnectivity::Instance()->PopulateRemoteNodeIp(nodeId, commNodeId);
}

void RemoveOutStdRequests(uint16_t nodeId) {
    WncIf802Mgr::Instance()->RemoveOutStdRequests(NMS_NODE_TYPE_AP, nodeId);
    WncCmApConnectivity::Instance()->RemoveOutStdRequests(nodeId);
}

int SetDiscoveryOrder(uint16_t nodeId, NmsDiscoveryOrder_t order, bool fromAp) {
    return WncCmApConnectivity::Instance()->SetDiscoveryOrder(nodeId, order, fromAp);
}

void InformAscAtsTopoChange(_mib_topo_ascats_t& topo) {
    WncCmTopo::Instance()->InformAscAtsTopoChange(topo);
}

}  // namespace Quor::ApRadio
