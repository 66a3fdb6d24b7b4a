// The statistics tables as the system summary counts them.
#include "WncStatMgr.h"
#include "comm/NmsItSignal.h"

namespace Quor {

WncStatMgr::SummaryCounts WncStatMgr::CountForSummary(
    const std::vector<NmsMacAddress_t>& associated, const _mib_threshold_vars_t* thresholds) {
    SummaryCounts c;
    NmsMutexGuard guard(&m_Lock);
    // The associated set stands for the station database's state, read before this lock:
    // the station lock is never taken inside it.
    for (const NmsMacAddress_t& mac : associated) {
        if (m_apStationStats.find(ApStationKey(mac)) == m_apStationStats.end())
            continue;
        if (m_phoneStats.find(mac.data) != m_phoneStats.end())
            ++c.phones;
        else
            ++c.dataStations;
    }
    c.calls = static_cast<uint32_t>(m_phoneCallStats.size());
    if (thresholds != nullptr)
        for (const auto& [key, row] : m_if80211Stats) {
            if (row->m_NoiseLevel >= thresholds->m_If80211NoiseThreshold)
                ++c.noiseIfs;
            if (static_cast<int>(row->m_LossPercentage) >= thresholds->m_If80211LossThreshold)
                ++c.lossIfs;
            if (row->m_AssociatedStationCount >= thresholds->m_If80211StationThreshold)
                ++c.stationIfs;
        }
    c.authFailures = m_authStats.m_Auth8021xFailureCount;
    return c;
}

}  // namespace Quor
