// Mitigation: the rogue stations to act against, the APs that are to act, and the
// ROGUE_MITIGATE orders to them.
#include <stdio.h>

#include "RapBssListMgr.h"
#include "RapIf80211Mgr.h"
#include "RapRogueMgr.h"
#include "RapVarsMgr.h"
#include "comm/comm_mailbox_ids.h"

namespace Quor {

namespace {

constexpr uint32_t kModeB = 1, kModeA = 2, kModeG = 4;
// Record bytes a mitigation message may carry after its header, and one record's size.
constexpr uint32_t kMitigateRoom = 1344;
constexpr uint32_t kMitigateRecordSize = 30;
constexpr uint32_t kMitigateResends = 20;

// An empty message with room for its header, which is written once the records are in.
void StartMitigateBuffer(_nms_buffer_t& buf) {
    NmsBufInitForWriting(&buf);
    NmsBufAdvance(&buf, NMS_MSG_HDR_SIZE);
    NmsBufSetSize(&buf, NMS_MSG_HDR_SIZE);
}

}  // namespace

bool RapRogueMgr::IsValidIfModeToMitigate(uint32_t mode, uint16_t node, uint32_t channel) {
    int inA = 0, inBG = 0, active = 0;
    GetRapIf80211Mgr()->GetActiveIfModesInNode(node, inA, inBG, active);
    const bool bg = (mode & (kModeB | kModeG)) != 0;
    const bool a = (mode & kModeA) != 0;
    const bool low = channel < 15;
    bool allowed;
    if (inA >= 1 && inBG >= 1)
        allowed = bg ? low : (a && !low);
    else if (inA >= 1 && inBG == 0 && active >= 2)
        allowed = a && !low;  // an A radio acts on 5 GHz channels only
    else if (inBG >= 1 && inA == 0 && active >= 2)
        allowed = bg && low;  // a B/G radio acts on 2.4 GHz channels only
    else
        allowed = active == 1;
    RAP_TRACE(RAP_TR_MITIGATION,
              "RapRogueObj::%s -> IfMode %d on Node %d %s to mitigate channel %d",
              "IsValidIfModeToMitigate", mode, node, allowed ? "allowed" : "NOT allowed", channel);
    return allowed;
}

int RapRogueObj::AddMitigateApForRogue(MitigationList& list, const RapRogueObj* rogueAp) const {
    const _mib_ap_discovered_t& st = m_Report.rec;
    RAP_TRACE(RAP_TR_MITIGATION,
              "RapRogueObj::%s -> Add mitigating node for MAC %2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x",
              "AddMitigateApForRogue", st.m_ApMac.data[0], st.m_ApMac.data[1], st.m_ApMac.data[2],
              st.m_ApMac.data[3], st.m_ApMac.data[4], st.m_ApMac.data[5]);
    const uint32_t most = GetRapVarsMgr()->GetMitigateAps();
    const std::vector<MitigatingApEntry>& candidates = rogueAp ? rogueAp->m_Aps : m_Aps;
    uint32_t channel;
    uint8_t rate;
    if (rogueAp) {
        channel = rogueAp->Rec().m_ConfirmedChannel;
        rate = rogueAp->Rec().m_MaxDataRate;
    } else {
        channel = st.m_Channel;
        rate = channel <= 14 ? 2 : 12;
    }
    uint32_t count = 0;
    for (const MitigatingApEntry& e : candidates) {
        if (GetRapIf80211Mgr()->GetOpStatus(e.node, e.ifIndex) != OPERATIONAL_STATE_ENABLED)
            continue;
        RAP_TRACE(RAP_TR_MITIGATION, "RapRogueObj::%s -> Adding mitigate node %d",
                  "AddMitigateApForRogue", e.node);
        _mib_rogue_mitigate_t rec;
        memset(&rec, 0, sizeof rec);
        rec.m_RogueMac = st.m_ApMac;
        rec.m_RogueBssid = st.m_Bssid;
        rec.m_RogueDeviceType = st.m_ApDeviceType;
        rec.m_NmsAtsNodeId = e.node;
        rec.m_Channel = static_cast<uint8_t>(channel);
        rec.m_MaxDataRate = rate;
        uint16_t ifIndex = 0;
        if (!GetRapIf80211Mgr()->GetScanningInterfaceAndMode(e.node, channel, &ifIndex)) {
            RAP_ERROR("RapRogueMgr::%s -> Interface assignment failed", "AddMitigateApForRogue");
            continue;
        }
        rec.m_Interface = ifIndex;
        if (!GetRapVarsMgr()->IsChannelInMitigateList(channel)) {
            RAP_TRACE(RAP_TR_MITIGATION,
                      "RapRogueMgr::%s -> Channel[%d] is not in MitigatingList for ApID=%d.%d\n",
                      "AddMitigateApForRogue", channel, e.node, ifIndex);
            continue;
        }
        RAP_TRACE(RAP_TR_MITIGATION,
                  "RapRogueMgr::%s -> Add mitigate for ApID=%d.%d "
                  "MAC=%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x\n",
                  "AddMitigateApForRogue", e.node, ifIndex, st.m_ApMac.data[0], st.m_ApMac.data[1],
                  st.m_ApMac.data[2], st.m_ApMac.data[3], st.m_ApMac.data[4], st.m_ApMac.data[5]);
        rec.m_FieldMask = 63;
        list[e.node].push_back(rec);
        if (++count == most)
            return 0;
    }
    return 0;
}

void RapRogueMgr::Mitigate() {
    RapVarsMgr* vars = GetRapVarsMgr();
    const int8_t minRssi = vars->GetMinRssi();
    RAP_TRACE(RAP_TR_IDS_IPS, "mitigateWiredRogueSelected = %d", vars->IsBlockWiredRogue());
    MitigationList list;
    for (auto& entry : m_Rogues) {
        const RapRogueObj& st = *entry.second;
        const _mib_ap_discovered_t& r = st.Rec();
        const bool blocked = GetRapBlockMgr()->IsListed(r.m_Bssid);
        RAP_TRACE(RAP_TR_IDS_IPS, "wired rogue bssid present = %d", blocked);
        if (r.m_ApDeviceType != AP_STATION)
            continue;
        if (!(vars->IsBlockAll() || (vars->IsBlockSelected() && blocked) ||
              (vars->IsBlockWiredRogue() && r.m_WiredRogue == NMS_ON)))
            continue;
        auto ap = m_Rogues.find(r.m_Bssid);
        const bool strong = r.m_CurrentRssi >= minRssi;
        if (strong)
            RAP_TRACE(RAP_TR_IDS_IPS,
                      "client mac %s mitigation rssi value=%d >= rogueApRssiFromNms=%d",
                      RapMac(r.m_ApMac).c_str(), r.m_CurrentRssi, minRssi);
        if (HasMakerOui(r.m_Bssid)) {
            RAP_TRACE(RAP_TR_IDS_IPS, "Quor OUI");
            continue;
        }
        if (!strong)
            continue;
        if (ap != m_Rogues.end()) {
            RAP_TRACE(RAP_TR_AUDIT, "Adding Vendor  OUI %s for Mitigation",
                      RapMac(r.m_ApMac).c_str());
            st.AddMitigateApForRogue(list, ap->second.get());
        } else {
            st.AddMitigateApForRogue(list, nullptr);
        }
    }
    SendMitigateToAts(list);
}

int RapRogueMgr::SendMitigateToAts(const MitigationList& list) {
    if (list.empty()) {
        RAP_TRACE(RAP_TR_MITIGATION, "RapRogueMgr::%s -> mitigateList is empty",
                  "SendMitigateToAts");
        return 0;
    }
    int rc = 0;
    for (auto& node : list) {
        uint16_t comm = GetRapIf80211Mgr()->GetCommNodeId(node.first);
        if (comm == 0)
            continue;
        int one = SendMitigateToAts(comm, node.second);
        if (one != 0)
            rc = one;
    }
    return rc;
}

int RapRogueMgr::SendMitigateToAts(uint16_t commNode,
                                   const std::vector<_mib_rogue_mitigate_t>& records) {
    if (records.empty()) {
        RAP_TRACE(RAP_TR_MITIGATION, "RapRogueMgr::%s -> listOfRogues is empty",
                  "SendMitigateToAts");
        return 0;
    }
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = NMS_OPERATION_TYPE_ACTION;
    hdr.m_Version = NMS_MSG_HDR_VERSION;
    hdr.m_Id.m_PlatformType = 3;
    hdr.m_Id.m_PlatformNumber = commNode;
    hdr.m_Id.m_ClassType = NMS_CLASS_TYPE_ROGUE_MITIGATE;
    _nms_buffer_t buf;
    StartMitigateBuffer(buf);
    for (const _mib_rogue_mitigate_t& rec : records) {
        int rc = AppendRogueRecord(commNode, hdr, buf, rec);
        if (rc != 0)
            return rc;
    }
    if (hdr.m_NumOfRecords == 0)
        return 0;
    return SendToAts(commNode, hdr, buf);
}

int RapRogueMgr::AppendRogueRecord(uint16_t commNode, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf, const _mib_rogue_mitigate_t& rec) {
    const uint32_t used = NmsBufSize(&buf) - NMS_MSG_HDR_SIZE;
    if (kMitigateRoom - used >= kMitigateRecordSize) {
        nms_msg_rogue_mitigate_write(&buf, &rec);
        ++hdr.m_NumOfRecords;
        RAP_TRACE(RAP_TR_DEBUG,
                  "RapRogueMgr::%s -> Rogue MAC = %2x:%2x:%2x:%2x:%2x:%2x, DeviceType = %d, AP "
                  "Node = %d",
                  "AppendRogueRecord", rec.m_RogueMac.data[0], rec.m_RogueMac.data[1],
                  rec.m_RogueMac.data[2], rec.m_RogueMac.data[3], rec.m_RogueMac.data[4],
                  rec.m_RogueMac.data[5], rec.m_RogueDeviceType, rec.m_NmsAtsNodeId);
        return 0;
    }
    RAP_TRACE(RAP_TR_MITIGATION, "RapRogueMgr::%s ->  Send the Records (%d) and more to come",
              "AppendRogueRecord", hdr.m_NumOfRecords);
    // The more flag stays 1 on every later message to this AP, the last one included: the
    // AP reads it so.
    hdr.m_MoreFlag = 1;
    hdr.m_OpStatus = NMS_OPERATION_STATUS_SUCCESS;
    int rc = SendToAts(commNode, hdr, buf);
    if (rc != 0) {
        RAP_TRACE(RAP_TR_MITIGATION,
                  "RapRogueMgr::%s ->  Failed to send reply to ATS CommNode = %d",
                  "AppendRogueRecord", commNode);
        return rc;
    }
    hdr.m_NumOfRecords = 1;
    StartMitigateBuffer(buf);
    nms_msg_rogue_mitigate_write(&buf, &rec);
    return 0;
}

int RapRogueMgr::SendToAts(uint16_t commNode, _nms_message_header_t& hdr, _nms_buffer_t& buf) {
    const uint32_t size = NmsBufSize(&buf);
    nms_msg_hdr_rewrite(&buf, &hdr);
    if (m_pMailBox == nullptr)
        return QRET_FAILED;
    UcommMailBoxMsg msg(size);
    msg.SetMsgData(reinterpret_cast<const char*>(NmsBufGetData(&buf)), size);
    Options_t options = {UCOMM_RELIABLE, kMitigateResends, false};
    uint32_t sent = 0;
    return m_pMailBox->SendReliableMsg(3, static_cast<int16_t>(commNode), COMM_MBXID_NMS_AGENT,
                                       &msg, &options, &sent);
}

}  // namespace Quor
