// WncApReportMgr: the AP-report module of the state manager (classes 16, 17, 18, 118 and
// 119).  It collects the reports of the APs that are in service: the stations assigned to
// each AP, which the monitoring modules look up, and the foreign APs and stations each AP
// hears, which the rogue-AP manager (mailbox 69) asks for with GET-ALL of class 17 after
// each FLUSH the audit sends it.
#ifndef QUOR_WNC_CFGAGENT_RADIO_WNCAPREPORTMGR_H
#define QUOR_WNC_CFGAGENT_RADIO_WNCAPREPORTMGR_H

#include <pthread.h>
#include <stdint.h>

#include <map>
#include <string>
#include <utility>

#include "WncCmBase.h"
#include "nms/nms_all_mibs.h"
#include "report_store.h"
#include "util/MacAddr.h"

namespace Quor {

class WncApReportMgr : public WncCmBase {
  public:
    static WncApReportMgr* Instance();
    ~WncApReportMgr() override;

    int Init(UcommMailBox* localMailbox) override;
    int ProcessMsg(NmsMailboxMsg& msg, _nms_message_header_t& hdr, _nms_buffer_t& buf) override;
    // Every discovered-AP report of every AP (class 17), 17 records a message.
    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    void Audit();

    void InformNewAtsNode(uint16_t nodeId, uint16_t commNodeId);
    void InformAtsNodeRemove(uint16_t nodeId);
    bool IsCollecting(uint16_t nodeId);

    NmsAtsIfModeType_t GetAssignedStationRadioType(const uint8_t* station, uint16_t nodeId,
                                                   const uint8_t* bssid);
    int8_t GetAssignedStationCurrentRssi(const uint8_t* station, uint16_t nodeId,
                                         const uint8_t* bssid);
    NmsEncryptionAlgorithm_t GetAssignedStationAuthKeyType(const uint8_t* station, uint16_t nodeId,
                                                           const uint8_t* bssid);
    uint32_t GetAssignedStationCapability(const uint8_t* station, uint16_t nodeId,
                                          const uint8_t* bssid);
    const uint8_t* GetAssignedStationSoleLane(const uint8_t* station, uint16_t nodeId,
                                              const uint8_t* bssid, uint8_t* buffer);

    // What is kept of each kind of report: per AP, and of all APs together.
    static constexpr size_t kReportsPerAp = 256;
    static constexpr size_t kReportsInAll = 16384;

  private:
    WncApReportMgr();
    // A discovered-AP report with its own texts (the record's point at them when sent).
    struct Discovered {
        _mib_ap_discovered_t rec;
        std::string essid;  // at most an SSID's 32 bytes
    };
    struct PerAts {
        uint16_t commNodeId = 0;
    };
    int NoteDiscoveredAps(uint16_t nodeId, const _nms_message_header_t& hdr, _nms_buffer_t& buf);
    const _mib_ap_assigned_t* FindAssigned(const uint8_t* station, uint16_t nodeId,
                                           const uint8_t* bssid);
    // What field takes of the station's record (under m_Lock), none when there is none.
    template <class T, class F>
    T AssignedField(const uint8_t* station, uint16_t nodeId, const uint8_t* bssid, T none, F field);

    pthread_mutex_t m_Lock;
    std::map<uint16_t, PerAts> m_Ats;  // the APs whose reports are collected
    ReportStore<MacBssKey, _mib_ap_assigned_t> m_Assigned{kReportsPerAp, kReportsInAll};
    ReportStore<MacAddress, Discovered> m_Discovered{kReportsPerAp,
                                                     kReportsInAll};  // by the device's MAC
    bool m_DiscoveredChanged = false;  // since the last FLUSH to the rogue-AP manager
};

}  // namespace Quor

#endif
