// Query compilation of every table action, and the ESS lookups.
#include "wnc/db/nos_actions.h"

#include <string>
#include <unordered_set>

void NosCompileQueries() {
    NosAscAction::CompileQuery();
    NosAtsAction::CompileQuery();
    NosIfAction::CompileQuery();
    NosIf80211Action::CompileQuery();
    NosIpAction::CompileQuery();
    NosQosRuleAction::CompileQuery();
    NosQosCtrAction::CompileQuery();
    NosWncVarsAction::CompileQuery();
    NosStationAction::CompileQuery();
    NosStaticStationAction::CompileQuery();
    NosRogueApVarsAction::CompileQuery();
    NosRogueApAclEntryAction::CompileQuery();
    NosRogueApBlockEntryAction::CompileQuery();
    NosWncSnmpCommunityAction::CompileQuery();
    NosWncTrapCommunityAction::CompileQuery();
    NosWncSnmpV3UserAction::CompileQuery();
    NosChannelAction::CompileQuery();
    NosAuthAction::CompileQuery();
    NosAclAccessAllowAction::CompileQuery();
    NosAclAccessDenyAction::CompileQuery();
    NosUdpBcastUpstreamAction::CompileQuery();
    NosUdpBcastDownstreamAction::CompileQuery();
    NosIkePolicyAction::CompileQuery();
    NosIpSecProfileAction::CompileQuery();
    NosConnTemplateAction::CompileQuery();
    NosSslVarsAction::CompileQuery();
    NosVpnClientWebUrlAction::CompileQuery();
    NosSecurityRuleAction::CompileQuery();
    NosRadiusProfileAction::CompileQuery();
    NosSecurityProfileAction::CompileQuery();
    NosVlanAction::CompileQuery();
    NosGREAction::CompileQuery();
    NosEssAtsAction::CompileQuery();
    NosEditedBssIdAction::CompileQuery();
    NosApConnectivityAction::CompileQuery();
    NosAp2ControllerMapAction::CompileQuery();
    NosApIp2ControllerMapAction::CompileQuery();
    NosIf80211CapAction::CompileQuery();
    NosApSwapAction::CompileQuery();
    NosAuthModeAction::CompileQuery();
    NosPacketCaptureAction::CompileQuery();
    NosIcrAction::CompileQuery();
    NosLocalUserMgmtAction::CompileQuery();
}

int NosEssAction::ObtainEssidByNumber(const char*& name, short number) {
    if (FetchByKey("m_EssIdNumber", &number) > 0 && GetCurrent() != nullptr) {
        name = GetCurrent()->m_EssId;
        return 0;
    }
    return 1;
}

int NosEssAction::ObtainNumberByEssid(short* number, const char* name) {
    if (name != nullptr && FetchByKey("m_EssId", name) > 0 && GetCurrent() != nullptr) {
        *number = GetCurrent()->m_EssIdNumber;
        return 0;
    }
    return 1;
}

bool NosLookupEssNumber(const char* name, int16_t* number) {
    NosEssAction ess;
    short found = 0;
    if (ess.ObtainNumberByEssid(&found, name) != 0) {
        return false;
    }
    *number = found;
    return true;
}

// The name outlives the lookup's cursor: it is kept, once per distinct name, for the thread
// whose record points at it.
const char* NosLookupEssName(int16_t number) {
    NosEssAction ess;
    const char* name = nullptr;
    if (ess.ObtainEssidByNumber(name, number) != 0 || name == nullptr) {
        return nullptr;
    }
    thread_local std::unordered_set<std::string> names;
    return names.insert(name).first->c_str();
}
