// WncIf802Mgr: the module of class 30, the radio interfaces of the APs.  It keeps one row per
// AP radio (key: the AP's management node id and the radio index), creates the default rows
// when an AP is discovered, refreshes them from the AP's agent, and gives the node and WLAN
// managers the radio's mode, channel, state and backhaul addresses.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCIF802MGR_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCIF802MGR_H

#include <stdint.h>

#include <map>
#include <utility>

#include "nms/nms_all_mibs.h"
#include "nodes/WncIfBaseMgr.h"

namespace Quor {

class AtsSwap;

class WncIf802Mgr : public WncIfBaseMgr {
  public:
    static WncIf802Mgr* Instance();
    WncIf802Mgr();
    ~WncIf802Mgr() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // Every radio row (if802_rogue_rows.cc).
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    // One radio by its AP's node id and its index, and an operator's change of a radio
    // (if802_settings.cc).
    int ProcessGet(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int ProcessSet(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    int ProcessResponseFromRemoteNode(_nms_message_header_t& hdr, NmsMailboxMsg& msg,
                                      _nms_buffer_t& buf) override;
    // Inserts (create) or updates the radio row of a _mib_if_802_11_entry_t.
    int InsertIfEntryToDb(void* record, bool create) override;

    // Rows made and removed by the AP manager.
    int CreateDefaultIfEntry(uint16_t nodeId, const uint8_t* mac, const char* essName,
                             uint16_t commNodeId, NmsAtsRfType_t rfType, uint16_t ifIndex,
                             int numAntennas, AtsSwap* swap, NmsAtsHwType_t hwType);
    int UpdatePhysAddress(const uint8_t* mac, const char* essName, uint16_t nodeId,
                          uint16_t commNodeId, NmsAtsRfType_t rfType, uint16_t ifIndex,
                          int numAntennas, int numRadios, AtsSwap* swap, NmsAtsHwType_t hwType,
                          bool renewMode);
    int RemoveInterfaceFromDb(uint16_t nodeId);
    int RemoveInterfaceFromDb(uint16_t nodeId, int keep);
    int PopulateRemoteNodeInterfaces(uint16_t nodeId, uint16_t commNodeId, int16_t mailbox);
    // A radio card of the AP (m_IfNodeId) failed or came back: its radio table is asked
    // for again.
    void ReportRadioCardFailure(_mib_if_802_11_entry_t& record);

    // Lookups.
    uint16_t GetNumOfIfEntries(uint16_t nodeId);
    NmsAtsIfConfigModeType_t GetIfMode(uint16_t nodeId, uint16_t ifIndex);
    NmsApMode_t GetIfApMode(uint16_t nodeId, uint16_t ifIndex);
    uint8_t GetChannelNumber(uint16_t ifIndex, uint16_t nodeId);
    NmsEssAtsAdminMode_t GetEssAtsAdminMode(uint16_t nodeId, uint16_t ifIndex);
    // The radio's record; its texts are owned by the record (FreeEntryTexts releases them).
    int GetInterfaceEntry(uint16_t nodeId, uint16_t ifIndex, _mib_if_802_11_entry_t& out);
    static void FreeEntryTexts(_mib_if_802_11_entry_t& entry);
    bool IfInterfacesDisabled(uint16_t nodeId);
    int FillInAtsMacForServices(_mib_service_t& service);
    uint16_t FindNmsNodeId(const uint8_t* mac);
    uint8_t GetWbsChannel(uint16_t nodeId);
    int SetWbsChannel(uint8_t channel, uint16_t nodeId, char* text, size_t size, bool flag);
    int GetParentMac(uint16_t parentId, uint8_t* mac);
    int SetCommNodeId(uint16_t nodeId, uint16_t commNodeId);
    int SetMimoMode(uint16_t nodeId, NmsMimoMode_t mode);
    void UpdateIfOperStatus(NmsOperationalState_t state, uint16_t nodeId);
    // The AP's radio rows to the rogue-AP manager (if802_rogue_rows.cc).
    void NotifyRogueManager(uint16_t nodeId);
    NmsAtsRfType_t GetRfCardType(uint16_t apNodeId, uint16_t ifIndex);
    NmsOnOff_t GetIfRf6Rf7BzoneMode(uint16_t apNodeId, uint16_t ifIndex);
    NmsIfAdministrativeState_t GetIfAdminStatus(uint16_t apNodeId, uint16_t ifIndex);
    void UpdateScanLists();

    // The radio of that index of every AP that has one: its physical address and operating
    // channel, by node id (one table walk, for the AP tree file).
    struct RadioSummary {
        uint8_t mac[6];
        uint8_t operChannel;
    };
    void GetRadioSummaries(uint16_t ifIndex, std::map<uint16_t, RadioSummary>& out);

    // The administrative state and card type of every radio, by (AP node id, radio index)
    // (one table walk, for the statistics collector's round of the APs).
    struct RadioState {
        NmsIfAdministrativeState_t adminStatus;
        NmsAtsRfType_t rfType;
    };
    using RadioStates = std::map<std::pair<uint16_t, uint16_t>, RadioState>;
    void GetRadioStates(RadioStates& out);

    // A radio's backhaul BSSID: its physical address with the last byte increased by 3.
    static void BackhaulBssId(const uint8_t* phys, uint8_t* out);
    // The fields an operator may set, checked, stored, audited and passed to the AP; the
    // answer's status, its text in text.
    _NmsOperationStatus_t ApplyOperatorSettings(_mib_if_802_11_entry_t& req, const char*& text);
    // The AP manager's re-parenting of the APs below a radio whose address was stored.
    void ReparentBelow(const _mib_if_802_11_entry_t& rec);
};

}  // namespace Quor

#endif
