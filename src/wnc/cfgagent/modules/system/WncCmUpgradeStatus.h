// WncCmUpgradeStatus: the upgrade status module (class 47).  It keeps in memory one
// status entry per node being upgraded, answers GET-ALL with them, and holds the two
// flags of the last operator request (reboot after upgrade, system upgrade under way).
//
// The upgrade modules share one lock (Lock()): the status table, its two flags, the set
// of APs whose automatic upgrade was sent and the APs' message-version map are reached
// from the configuration manager's thread and from the audit thread (automatic upgrades).
// It is never held across a database access: the database serialises whole transactions,
// and a thread inside one may come here.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADESTATUS_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADESTATUS_H

#include <stdint.h>

#include <map>
#include <mutex>
#include <set>

#include "WncCmBase.h"
#include "nms/nms_mib.h"

namespace Quor {

class WncCmUpgradeStatus : public WncCmBase {
  public:
    static WncCmUpgradeStatus* Instance();

    std::recursive_mutex& Lock() { return m_UpgradeLock; }

    int ProcessGetAll(_nms_message_header_t& hdr, NmsMailboxMsg& msg, _nms_buffer_t& buf) override;
    int SendUpgradeStatusReply(NmsMailboxMsg& msg, _nms_message_header_t& hdr,
                               const _mib_upgrade_status_t& rec);

    // The entry of a node (looked up by id only), or null; the caller holds Lock() while
    // it uses the pointer.
    _mib_upgrade_status_t* FindNode(uint16_t nodeId, uint16_t nodeType);
    // Stores a copy of the whole record under its node id.
    void UpdateNode(const _mib_upgrade_status_t& rec);
    // Erases finished, failed, idle and off-line entries; clears the system-upgrade flag.
    void Reset();

    bool IsApUpgradeInProgress(uint16_t nodeId);
    void SetActionInProgress(uint16_t nodeId);
    bool IsApUpgradeDone(uint16_t nodeId);
    void SetApUpgradeDone(uint16_t nodeId, bool done);
    // The AP reboots ("Rebooting", "Success: Rebooted", "Reboot Requested"): its entry
    // shows the text with progress 1000.
    void InformAtsRebooting(uint16_t nodeId, const char* text);

    bool RebootRequired();
    void RebootFlag(bool on);
    void SetSystemUpgradeFlag(bool on);
    bool IsSystemUpgradeInProgress();

    // APs whose automatic upgrade was sent (they get no entry): true, and the AP noted,
    // when it has neither an entry nor an automatic upgrade under way.
    bool BeginAutomaticUpgrade(uint16_t nodeId);
    // The automatic upgrade of the AP is over (done, rebooted, or never sent).
    void EndAutomaticUpgrade(uint16_t nodeId);

    // The state text fitted into the 31-byte field: at most 30 characters and the NUL.
    static void SetStateDesc(_mib_upgrade_status_t& rec, const char* text);

  private:
    std::recursive_mutex m_UpgradeLock;
    std::map<uint16_t, _mib_upgrade_status_t> m_Table;
    std::set<uint16_t> m_Automatic;
    bool m_RebootRequired = false;
    bool m_SystemUpgrade = false;
};

}  // namespace Quor

#endif
