// RapRogueMgr: the rogue list.  Every AP or station heard by the controller's APs whose BSS
// is neither on the allowed-AP list nor one of the maker's own is a rogue; each carries an
// alarm (raised when it enters the list, cleared when it leaves, cleared and raised again
// when its BSSID, ESSID or, for an AP, its confirmed channel changes) and the APs that hear
// it.  At the end of each report cycle the audit classifies the reports, ages the hearing
// APs, runs mitigation and sends the whole list to the agent.
#ifndef QUOR_WNC_ROGUE_RAPROGUEMGR_H
#define QUOR_WNC_ROGUE_RAPROGUEMGR_H

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "RapMgrBase.h"
#include "RapReportMgr.h"

namespace Quor {

// One AP that hears a rogue and has a radio able to act on the rogue's channel.
struct MitigatingApEntry {
    uint16_t node = 0;
    int32_t rssi = 0;
    uint32_t lastActivity = 0;
    uint32_t updated = 0;  // RapNow() of the last refresh
    uint16_t ifIndex = 0;
};

// Mitigation orders of one audit: by mitigating AP (ascending node id), in the order added.
using MitigationList = std::map<uint16_t, std::vector<_mib_rogue_mitigate_t>>;

class RapRogueObj {
  public:
    RapRogueObj(const RapReportObj& report, UcommMailBox* mailbox, uint16_t uniqueId);
    // Clears the alarm.
    virtual ~RapRogueObj();
    RapRogueObj(const RapRogueObj&) = delete;
    RapRogueObj& operator=(const RapRogueObj&) = delete;

    void Update(const RapReportObj& report);
    // Drops the hearing APs not refreshed for more than the ageing time; true when none is
    // left.
    bool AgeMitigatingAps();
    // Strongest first; equal RSSIs keep their order.
    void FinalizeTopAssignMitigateAp();
    void RaiseAlarm();
    void ClearAlarm();
    // Orders for this station to the APs that hear it (or its rogue AP) best.
    int AddMitigateApForRogue(MitigationList& list, const RapRogueObj* rogueAp) const;

    const _mib_ap_discovered_t& Rec() const { return m_Report.rec; }
    const RapReportObj& Report() const { return m_Report; }
    uint16_t UniqueId() const { return m_UniqueId; }
    const std::vector<MitigatingApEntry>& MitigatingAps() const { return m_Aps; }

  private:
    void SendAlarm(AlarmSeverityType_t severity, const char* description, const char* content);
    std::string TypeText() const;

    RapReportObj m_Report;
    uint16_t m_UniqueId;
    UcommMailBox* m_pMailBox;
    std::vector<MitigatingApEntry> m_Aps;
};

class RapRogueMgr : public RapMgrBase {
  public:
    using Rogues = std::map<NmsMacAddress_t, std::unique_ptr<RapRogueObj>, MacLess>;

    int Init(UcommMailBox* mailbox) override;
    void Audit() override;
    int Add(const RapReportObj& report);
    void AuditAddedBss(const NmsMacAddress_t& bssid);
    void AuditDeletedBss(const NmsMacAddress_t& bssid);
    // Every rogue goes (its alarm cleared); the agent is not sent a new list.
    void Flush();
    int SendRogueListToWnc();
    int SendFlushRogueAlarmMessageToWnc();

    static bool IsRogueReport(const RapReportObj& report);
    static bool HasMakerOui(const NmsMacAddress_t& bssid);
    // The band rule: may a radio of this mode on this AP act on the channel?
    static bool IsValidIfModeToMitigate(uint32_t mode, uint16_t node, uint32_t channel);

    const Rogues& List() const { return m_Rogues; }

    // Mitigation (RapMitigate.cc).
    void Mitigate();
    int SendMitigateToAts(const MitigationList& list);
    int SendMitigateToAts(uint16_t commNode, const std::vector<_mib_rogue_mitigate_t>& records);

  private:
    // The next alarm id that no rogue holds.
    uint16_t NextUniqueId();
    void Remove(Rogues::iterator it);
    int AppendRogueRecord(uint16_t commNode, _nms_message_header_t& hdr, _nms_buffer_t& buf,
                          const _mib_rogue_mitigate_t& rec);
    int SendToAts(uint16_t commNode, _nms_message_header_t& hdr, _nms_buffer_t& buf);

    Rogues m_Rogues;
    std::set<uint16_t> m_LiveIds;
    uint16_t m_IdCounter = 0;
};

RapRogueMgr* GetRapRogueMgr();

}  // namespace Quor

#endif
