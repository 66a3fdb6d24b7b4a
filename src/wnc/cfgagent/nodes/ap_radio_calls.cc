// The AP manager's calls into the radio, connectivity, topology and AP-report modules.
// While those modules are not built, the radio facts are read from the AP's radio rows
// and the calls that would ask the AP or another module for more do nothing.
#include "ap_radio_calls.h"

#include <string.h>

#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor::ApRadio {

namespace {

constexpr uint16_t kBackhaulRadio = 2;

// The physical address of a radio with its last byte increased by 3: its backhaul BSSID.
void BackhaulBssid(int64_t phys, uint8_t out[6]) {
    Int8Mac2Mac(phys, out);
    out[5] = static_cast<uint8_t>(out[5] + 3);
}

}  // namespace

int PopulateRemoteNodeInterfaces(uint16_t nodeId, uint16_t commNodeId) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> radio interfaces of AP %d (%d)",
              "PopulateRemoteNodeInterfaces", nodeId, commNodeId);
    return 0;
}

uint16_t FindNodeByBackhaulBssid(const uint8_t* mac) {
    static const uint8_t kZero[6] = {0, 0, 0, 0, 0, 0};
    if (mac == nullptr || memcmp(mac, kZero, 6) == 0)
        return 0;
    NosIf80211Action a;
    uint16_t id = 0;
    if (a.FetchAll() > 0)
        for (NosIf80211* r = a.GetFirst(); r != nullptr && id == 0; r = a.GetNext()) {
            uint8_t bssid[6];
            BackhaulBssid(r->m_IfPhysAddress, bssid);
            if (memcmp(bssid, mac, 6) == 0)
                id = static_cast<uint16_t>(r->m_IfNodeId);
        }
    Nos::instance().Commit();
    return id;
}

uint16_t GetWbsChannel(uint16_t nodeId) {
    NosIf80211Action a;
    a.SetSearchKey(static_cast<short>(kBackhaulRadio), nodeId);
    uint16_t channel = 0;
    if (a.Fetch() > 0 && a.GetFirst()->m_IfRfMode == ATS_CONFIG_A_MODE)
        channel = static_cast<uint16_t>(a.GetFirst()->m_IfChannel);
    Nos::instance().Commit();
    return channel;
}

void SetWbsChannel(uint16_t channel, uint16_t nodeId) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> channel %d for AP %d", "SetWbsChannel", channel, nodeId);
}

void GetParentMac(uint16_t parentId, uint8_t mac[6]) {
    memset(mac, 0, 6);
    NosIf80211Action a;
    a.SetSearchKey(static_cast<short>(kBackhaulRadio), parentId);
    if (a.Fetch() > 0)
        BackhaulBssid(a.GetFirst()->m_IfPhysAddress, mac);
    Nos::instance().Commit();
}

void SetCommNodeId(uint16_t nodeId, uint16_t commNodeId) {
    NosIf80211Action a;
    int32_t key = nodeId;
    if (a.FetchByKeyForUpdate("m_IfNodeId", &key) > 0)
        for (NosIf80211* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
            r->m_AtsCommNodeId = static_cast<int16_t>(commNodeId);
            a.UpdateCurrentRow();
        }
    Nos::instance().Commit();
}

void SetMimoMode(uint16_t nodeId, NmsMimoMode_t mode) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> MIMO mode %d for AP %d", "SetMimoMode", mode, nodeId);
}

bool IfInterfacesDisabled(uint16_t nodeId) {
    NosIf80211Action a;
    int32_t key = nodeId;
    bool disabled = false;
    if (a.FetchByKey("m_IfNodeId", &key) > 0)
        for (NosIf80211* r = a.GetFirst(); r != nullptr; r = a.GetNext())
            if (r->m_IfOperStatus != OPERATIONAL_STATE_ENABLED)
                disabled = true;
    Nos::instance().Commit();
    return disabled;
}

void InformNewAtsNode(uint16_t nodeId, uint16_t commNodeId) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP %d (%d)", "InformNewAtsNode", nodeId, commNodeId);
}

void InformAtsNodeRemove(uint16_t nodeId) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP %d", "InformAtsNodeRemove", nodeId);
}

uint32_t GetApIpAddress(uint16_t nodeId) {
    NosAtsAction a;
    a.SetSearchKey(nodeId);
    uint32_t ip = a.Fetch() > 0 ? static_cast<uint32_t>(a.GetFirst()->apIpAddress) : 0;
    Nos::instance().Commit();
    return ip;
}

int PopulateRemoteNodeIp(uint16_t nodeId, uint16_t commNodeId) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP %d (%d)", "PopulateRemoteNodeIp", nodeId, commNodeId);
    return 0;
}

int SetDiscoveryOrder(uint16_t nodeId, NmsDiscoveryOrder_t order, bool fromAp) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> AP %d order %d (%d)", "SetDiscoveryOrder", nodeId, order,
              fromAp);
    return 0;
}

void InformAscAtsTopoChange(_mib_topo_ascats_t& topo) {
    CFG_TRACE(NMS_TRFLG, "WncAtsMgr::%s -> controller %u AP %u relationship %d",
              "InformAscAtsTopoChange", topo.m_AscId, topo.m_AtsId, topo.m_Relationship);
}

}  // namespace Quor::ApRadio
