#include "WncCmUpgradeStatus.h"

#include <string.h>

namespace Quor {

WncCmUpgradeStatus* WncCmUpgradeStatus::Instance() {
    static WncCmUpgradeStatus instance;
    return &instance;
}

bool WncCmUpgradeStatus::IsApUpgradeInProgress(uint16_t nodeId) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Status.find(nodeId);
    return it != m_Status.end() && it->second.inProgress;
}

void WncCmUpgradeStatus::SetApUpgradeDone(uint16_t nodeId, bool done) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Status.find(nodeId);
    if (it != m_Status.end()) {
        it->second.done = done;
        if (done)
            it->second.inProgress = false;
    }
}

void WncCmUpgradeStatus::NoteApUpgradeStarted(uint16_t nodeId) {
    std::lock_guard<std::mutex> guard(m_Lock);
    Status& s = m_Status[nodeId];
    s.inProgress = true;
    s.done = false;
}

void WncCmUpgradeStatus::InformAtsRebooting(uint16_t nodeId, const char* text) {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Status.find(nodeId);
    if (it == m_Status.end())
        return;
    it->second.text = text ? text : "";
    if (text != nullptr && strcmp(text, "Success: Rebooted") == 0)
        it->second.inProgress = false;
}

}  // namespace Quor
