// The radio, connectivity, topology and AP-report operations the AP manager calls, in one
// place: each passes the call on to the module that owns it.
#ifndef QUOR_WNC_CFGAGENT_NODES_AP_RADIO_CALLS_H
#define QUOR_WNC_CFGAGENT_NODES_AP_RADIO_CALLS_H

#include <stdint.h>

#include "nms/nms_all_mibs.h"

namespace Quor::ApRadio {

// Asks the AP's agent (mailbox 28) for its radio interfaces.
int PopulateRemoteNodeInterfaces(uint16_t nodeId, uint16_t commNodeId);
// The AP one of whose radios has the backhaul BSSID mac (its physical address with the
// last byte increased by 3); 0 when none.
uint16_t FindNodeByBackhaulBssid(const uint8_t* mac);
// The configured channel of the AP's radio 2 when it is in A mode, else 0.
uint16_t GetWbsChannel(uint16_t nodeId);
void SetWbsChannel(uint16_t channel, uint16_t nodeId);
// The parent AP's backhaul BSSID (from its radio 2); zeros when it has none.
void GetParentMac(uint16_t parentId, uint8_t mac[6]);
void SetCommNodeId(uint16_t nodeId, uint16_t commNodeId);
void SetMimoMode(uint16_t nodeId, NmsMimoMode_t mode);
bool IfInterfacesDisabled(uint16_t nodeId);
void InformNewAtsNode(uint16_t nodeId, uint16_t commNodeId);
void InformAtsNodeRemove(uint16_t nodeId);
// The AP's address from its connectivity record, 0 when none.
uint32_t GetApIpAddress(uint16_t nodeId);
int PopulateRemoteNodeIp(uint16_t nodeId, uint16_t commNodeId);
// Forgets the requests the radio and connectivity modules made of the AP that went away.
void RemoveOutStdRequests(uint16_t nodeId);
int SetDiscoveryOrder(uint16_t nodeId, NmsDiscoveryOrder_t order, bool fromAp);
void InformAscAtsTopoChange(_mib_topo_ascats_t& topo);

}  // namespace Quor::ApRadio

#endif
