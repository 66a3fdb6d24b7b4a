// The AP radio table.
#include "RapIf80211Mgr.h"

#include "RapRogueMgr.h"

namespace Quor {

namespace {

RapIf80211Mgr::AtsIfKey KeyOf(const _mib_if_802_11_entry_t& r) {
    return {static_cast<uint16_t>(r.m_IfNodeId & 0xffff), r.m_IfIndex};
}

bool IsUp(const _mib_if_802_11_entry_t& r) {
    return r.m_IfOperStatus == OPERATIONAL_STATE_ENABLED;
}

constexpr uint32_t kModeB = 1, kModeA = 2, kModeG = 4;

}  // namespace

RapIf80211Mgr* GetRapIf80211Mgr() {
    static RapIf80211Mgr mgr;
    return &mgr;
}

int RapIf80211Mgr::Init(UcommMailBox* mailbox) {
    if (mailbox == nullptr) {
        RAP_ERROR("Invalid Parameter localMailBox = NULL RapIf80211Mgr::%s", "Init");
        return QRET_FAILED;
    }
    m_pMailBox = mailbox;
    SetPeerToConfigManager();
    SendGetAllRequest();
    return 0;
}

int RapIf80211Mgr::SendGetAllRequest() {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapIf80211Mgr::%s ENTER", "SendGetAllRequest");
    m_Radios.clear();
    _nms_message_header_t hdr;
    nms_msg_hdr_set(&hdr, NMS_OPERATION_TYPE_GET_ALL_REQUEST, NMS_CLASS_TYPE_IF_802_11_ENTRY, 0);
    _nms_buffer_t out;
    RapWriteHeader(out, hdr);
    return SendMsg(m_PeerNodeType, m_PeerNodeInstance, m_PeerMbx, NmsBufGetData(&out),
                   NmsBufSize(&out));
}

void RapIf80211Mgr::Apply(const _mib_if_802_11_entry_t& in) {
    _mib_if_802_11_entry_t rec = in;
    // The texts point into the message: not kept.
    rec.m_IfNodeName = nullptr;
    rec.m_IfDescr = nullptr;
    auto it = m_Radios.find(KeyOf(rec));
    if (it == m_Radios.end()) {
        m_Radios.emplace(KeyOf(rec), rec);
        return;
    }
    // A held radio takes over only these fields; its band mode keeps its first value.
    _mib_if_802_11_entry_t& held = it->second;
    const uint64_t mask = rec.m_FieldMask;
    if (mask & M_IF_802_11_ENTRY_IF_OPER_STATUS)
        held.m_IfOperStatus = rec.m_IfOperStatus;
    if (mask & M_IF_802_11_ENTRY_IF_CHANNEL_MASK)
        memcpy(held.m_IfChannelMask, rec.m_IfChannelMask, sizeof held.m_IfChannelMask);
    if (mask & M_IF_802_11_ENTRY_ATS_COMM_NODE_ID)
        held.m_AtsCommNodeId = rec.m_AtsCommNodeId;
    if (mask & M_IF_802_11_ENTRY_IF_CHANNEL)
        held.m_IfChannel = rec.m_IfChannel;
    if (mask & M_IF_802_11_ENTRY_IF_SCANNING)
        held.m_IfScanning = rec.m_IfScanning;
}

int RapIf80211Mgr::ProcessGetResponse(NmsMailboxMsg&, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    // Every radio the message holds (the agent packs several into one message).
    _mib_if_802_11_entry_t rec;
    for (uint32_t i = 0;
         i < hdr.m_NumOfRecords && RapReadHeld(buf, nms_msg_if_802_11_entry_read, rec); ++i)
        Apply(rec);
    return 0;
}

int RapIf80211Mgr::ProcessAvcNotif(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                                   _nms_buffer_t& buf) {
    RAP_TRACE(RAP_TR_ENTER_EXIT, "RapIf80211Mgr::%s BEGIN", "ProcessAvcNotif");
    return ProcessGetResponse(msg, hdr, buf);
}

int RapIf80211Mgr::ProcessDeleteNotif(NmsMailboxMsg&, _nms_message_header_t& hdr,
                                      _nms_buffer_t& buf) {
    _mib_if_802_11_entry_t rec;
    for (uint32_t i = 0;
         i < hdr.m_NumOfRecords && RapReadHeld(buf, nms_msg_if_802_11_entry_read, rec); ++i)
        m_Radios.erase(KeyOf(rec));
    return 0;
}

void RapIf80211Mgr::GetActiveIfModesInNode(uint16_t node, int& inA, int& inBG, int& active) const {
    inA = inBG = active = 0;
    for (auto it = m_Radios.lower_bound({node, 0}); it != m_Radios.end() && it->first.first == node;
         ++it) {
        const _mib_if_802_11_entry_t& r = it->second;
        if (!IsUp(r))
            continue;
        ++active;
        if (r.m_IfMode & kModeA)
            ++inA;
        else if (r.m_IfMode & (kModeB | kModeG))
            ++inBG;
        if (active >= 2)
            break;
    }
    RAP_TRACE(RAP_TR_MITIGATION,
              "RapIf80211Mgr::%s -> node %d: numIf = %d, numIf in A mode = %d, numIf in BG mode = "
              "%d",
              "GetActiveIfModesInNode", node, active, inA, inBG);
}

bool RapIf80211Mgr::GetScanningInterfaceAndMode(uint16_t node, uint32_t channel,
                                                uint16_t* ifIndex) const {
    if (ifIndex == nullptr)
        return false;
    for (auto it = m_Radios.lower_bound({node, 0}); it != m_Radios.end() && it->first.first == node;
         ++it) {
        const _mib_if_802_11_entry_t& r = it->second;
        if (!IsUp(r))
            continue;
        bool watches = r.m_IfChannel == channel;
        if (!watches && r.m_IfScanning == NMS_ON)
            for (uint8_t c : r.m_IfChannelMask)
                if (c != 0 && c == channel) {
                    watches = true;
                    break;
                }
        if (!watches || !RapRogueMgr::IsValidIfModeToMitigate(r.m_IfMode, node, channel))
            continue;
        *ifIndex = r.m_IfIndex;
        RAP_TRACE(RAP_TR_MITIGATION, "RapIf80211Mgr::%s:channel %d node %d interface index %d",
                  "GetScanningInterfaceAndMode", channel, node, *ifIndex);
        return true;
    }
    return false;
}

uint32_t RapIf80211Mgr::GetOpStatus(uint16_t node, uint16_t ifIndex) const {
    auto it = m_Radios.find({node, ifIndex});
    return it == m_Radios.end() ? 0 : it->second.m_IfOperStatus;
}

uint16_t RapIf80211Mgr::GetCommNodeId(uint16_t node) const {
    auto it = m_Radios.lower_bound({node, 0});
    return it != m_Radios.end() && it->first.first == node ? it->second.m_AtsCommNodeId : 0;
}

uint32_t RapIf80211Mgr::GetApHwType(uint16_t node) const {
    auto it = m_Radios.lower_bound({node, 0});
    return it != m_Radios.end() && it->first.first == node ? it->second.m_ApHwType : 0;
}

}  // namespace Quor
