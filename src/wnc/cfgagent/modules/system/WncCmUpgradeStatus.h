// WncCmUpgradeStatus: the upgrade status module (class 47).  Built so far: what node
// management asks of it, over the status records of APs (made when an automatic upgrade
// is sent; the APs' own status reports are not handled yet), and the system-upgrade flag.
#ifndef QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADESTATUS_H
#define QUOR_WNC_CFGAGENT_MODULES_SYSTEM_WNCCMUPGRADESTATUS_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "WncCmBase.h"

namespace Quor {

class WncCmUpgradeStatus : public WncCmBase {
  public:
    static WncCmUpgradeStatus* Instance();

    bool IsSystemUpgradeInProgress() const { return m_SystemUpgrade; }
    void SetSystemUpgradeInProgress(bool on) { m_SystemUpgrade = on; }
    // True when an AP's status record shows an upgrade in progress.
    bool IsApUpgradeInProgress(uint16_t nodeId);
    // The done flag and the rebooting text of the AP's status record, when it has one.
    void SetApUpgradeDone(uint16_t nodeId, bool done);
    void InformAtsRebooting(uint16_t nodeId, const char* text);
    // An automatic upgrade was sent to the AP: in progress until the AP reports the
    // controller's version (SetApUpgradeDone) or announces itself rebooted.
    void NoteApUpgradeStarted(uint16_t nodeId);

  private:
    struct Status {
        bool inProgress = false;
        bool done = false;
        std::string text;
    };
    std::mutex m_Lock;
    std::map<uint16_t, Status> m_Status;
    std::atomic<bool> m_SystemUpgrade{false};
};

}  // namespace Quor

#endif
