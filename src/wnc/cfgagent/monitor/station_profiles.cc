#include "station_profiles.h"

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

bool LookupStationServing(const NmsMacAddress_t& bssid, StationServing& out, bool withProfile) {
    NosEssAtsAction binding;
    binding.SetSearchKeyByBssId(reinterpret_cast<const char*>(bssid.data));
    if (binding.FetchBssKey() <= 0 || binding.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        return false;
    }
    int16_t number = binding.GetFirst()->m_EssidNum;
    Nos::instance().EndRead();
    NosEssAction ess;
    if (ess.FetchByKey("m_EssIdNumber", &number) <= 0 || ess.GetFirst() == nullptr) {
        Nos::instance().EndRead();
        return false;
    }
    const NosEss* row = ess.GetFirst();
    out.ess = row->m_EssId ? row->m_EssId : "";
    out.profile = row->m_SecurityProfileName ? row->m_SecurityProfileName : "";
    Nos::instance().EndRead();
    if (!withProfile)
        return true;
    NosSecurityProfileAction profile;
    if (profile.FetchByKey("m_Name", out.profile.c_str()) > 0 && profile.GetFirst() != nullptr) {
        const NosSecurityProfile* p = profile.GetFirst();
        out.hasProfile = true;
        out.l2 = static_cast<NmsL2SecurityMode_t>(p->m_L2ModesAllowed);
        out.captivePortal = static_cast<NmsCaptivePortalMode_t>(p->m_CaptivePortalEnabled);
        out.logging = p->GetLogging();
    }
    Nos::instance().EndRead();
    return true;
}

}  // namespace Quor
