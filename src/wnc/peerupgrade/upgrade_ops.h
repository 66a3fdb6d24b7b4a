// The upgrades of this controller and its APs: the controller from a stored image, the
// APs through the agent's "upgrade_req" form with their progress followed in
// "upgrade_status", the list and removal of stored images, and the automatic AP upgrade
// turned off.  Each takes a command's
// words and returns 0 on success, else nonzero (a script's exit code where one decides).
#ifndef QUOR_WNC_PEERUPGRADE_UPGRADE_OPS_H
#define QUOR_WNC_PEERUPGRADE_UPGRADE_OPS_H

#include <cstdint>
#include <map>

#include "upgrade_common.h"

namespace Quor::PeerUpgrade {

// The exit code of the last is_downgrade.pl run: nonzero an upgrade, 0 a downgrade.
extern int g_upgDng;

int UpgradeController(const Words& w);
int UpgradeAp(const Words& w, bool systemUpgrade);
int UpgradeSystem(const Words& w);
int UpgradeImages(const Words& w);
int UpgradeStatus(const Words& w);
// Turns the controller's automatic AP upgrade off through the CLI; 0.
int TurnOffAutoApUpgrade(const Words& w);
// Polls "upgrade_status" (every seconds while repeat and some AP is still under way);
// 0 when the table display showed APs and the last poll was answered, else 1.
int ShowStatus(bool line, bool repeat, long seconds);

// Idle accounting of the APs being followed.
struct ApStatusInfo {
    uint16_t m_NodeId = 0;
    uint16_t m_ActivityCount = 0;
    uint16_t m_IdlePolls = 0;
};
using ApStatusMap = std::map<uint16_t, ApStatusInfo>;
constexpr uint16_t kApIdlePollLimit = 180;
void SetApStatus(ApStatusMap& map, uint16_t nodeId, uint16_t activityCount);
// True when the map is not empty and every AP has kApIdlePollLimit idle polls or more.
bool ApUpgradeTimeout(const ApStatusMap& map);

}  // namespace Quor::PeerUpgrade

#endif
