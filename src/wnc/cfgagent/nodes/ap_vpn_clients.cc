// The VPN clients of an ESS: the station database asks the coordinator to withdraw the
// VPN-active stations on each BSSID the ESS is served on.
#include <vector>

#include "ap_manager.h"
#include "comm/NmsItSignal.h"
#include "monitor/WncStationMain.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

int WncAtsMgr::InformCoordToRemoveVpnClient(const _mib_ess_t& ess) {
    std::vector<NmsMacAddress_t> bssids;
    {
        NmsMutexGuard guard(&m_Lock);
        NosEssAtsAction act;
        act.SetSearchKeyByEssIndex(static_cast<short>(ess.m_EssIdNumber));
        if (act.FetchEssIndex() > 0) {
            for (NosEssAts* row = act.GetFirst(); row != nullptr; row = act.GetNext()) {
                _mib_ess_ats_t binding{};
                row->CopyTo(binding);
                bssids.push_back(binding.m_BssId);
            }
        }
        Nos::instance().CommitOrReport();
    }
    // The station lock comes before the AP manager's: the station database is called with
    // this manager's lock released.
    for (const NmsMacAddress_t& bssid : bssids)
        WncStationMain::Instance()->InformCoordToRemoveVpnClient(bssid);
    return 0;
}

}  // namespace Quor
