// RapIf80211Mgr: the 802.11 radios of the controller's APs (class 30) as the agent's
// configuration manager reports them: which radios are up, their channel, scanned channels,
// band mode and the AP's transport node number.  From it come the radio that may watch and
// mitigate a channel, the radio counts per band, and an AP's transport node number.
#ifndef QUOR_WNC_ROGUE_RAPIF80211MGR_H
#define QUOR_WNC_ROGUE_RAPIF80211MGR_H

#include <map>
#include <utility>

#include "RapMgrBase.h"

namespace Quor {

class RapIf80211Mgr : public RapMgrBase {
  public:
    // (node id, interface index), ascending.
    using AtsIfKey = std::pair<uint16_t, uint16_t>;

    int Init(UcommMailBox* mailbox) override;
    // Empties the table and asks for every radio again.
    int SendGetAllRequest();

    int ProcessGetResponse(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _nms_buffer_t& buf) override;
    int ProcessAvcNotif(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                        _nms_buffer_t& buf) override;
    int ProcessDeleteNotif(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                           _nms_buffer_t& buf) override;

    // The node's radios that are up: in A, in B/G, and all of them (counting stops at 2).
    void GetActiveIfModesInNode(uint16_t node, int& inA, int& inBG, int& active) const;
    // The first radio of the node (interface order) that is up, operates on or scans the
    // channel and passes the band rule; false (out unchanged) when none does.
    bool GetScanningInterfaceAndMode(uint16_t node, uint32_t channel, uint16_t* ifIndex) const;
    uint32_t GetOpStatus(uint16_t node, uint16_t ifIndex) const;
    uint16_t GetCommNodeId(uint16_t node) const;
    uint32_t GetApHwType(uint16_t node) const;
    size_t Size() const { return m_Radios.size(); }

  private:
    void Apply(const _mib_if_802_11_entry_t& rec);

    std::map<AtsIfKey, _mib_if_802_11_entry_t> m_Radios;
};

RapIf80211Mgr* GetRapIf80211Mgr();

}  // namespace Quor

#endif
