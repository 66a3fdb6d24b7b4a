// Entry points of the stand-in modules that the agent core calls.
#include "stub_modules.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include <arpa/inet.h>
#include <strings.h>

#include "agent_common.h"
#include "nodes/quor_conf.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

int WncCmWncVars::Init(UcommMailBox* localMailbox) {
    int rc = WncCmBase::Init(localMailbox);
    if (rc != 0)
        return rc;
    return CreateNodeIdCounters();
}

// The effective role: a slave report with a standalone controller state reads as slave.
NmsControllerState_t WncCmWncVars::GetControllerState() const {
    int ha = m_HaStatus.load();
    int state = m_ControllerState.load();
    if (state == WNC_MASTER)
        return WNC_MASTER;
    if (ha == WNC_SLAVE && state == WNC_STANDALONE)
        return WNC_SLAVE;
    return WNC_STANDALONE;
}

void WncCmWncVars::SetControllerState(NmsControllerState_t state) {
    if (state == m_ControllerState.load())
        return;
    int ha = m_HaStatus.load();
    if (ha == WNC_MASTER || ha == WNC_SLAVE)
        m_ControllerState = state;
    else
        m_ControllerState = state == WNC_SLAVE ? WNC_STANDALONE : state;
}

void WncCmWncVars::HAStateChange(NmsControllerState_t state) {
    m_HaStatus = state;
}

void WncCmWncVars::StateChange(int16_t nodeId, NmsOperationalState_t state) {
    CFG_TRACE(NMS_TRFLG, "WncCmWncVars::%s -> node %d state %d", "StateChange", nodeId, state);
}

NmsControllerHwType_t WncCmWncVars::GetControllerHwType() const {
    NosWncVarsAction act;
    NmsControllerHwType_t v = WNC_UNKNOWN_MODEL;
    if (act.FetchAll() > 0)
        v = static_cast<NmsControllerHwType_t>(act.GetFirst()->m_HwType);
    Nos::instance().Commit();
    return v;
}

NmsBonding_t WncCmWncVars::GetControllerBondingState() const {
    NosWncVarsAction act;
    NmsBonding_t v = BONDING_SINGLE;
    if (act.FetchAll() > 0)
        v = static_cast<NmsBonding_t>(act.GetFirst()->m_Bonding);
    Nos::instance().Commit();
    return v;
}

namespace {
// The settings row's software version and automatic-upgrade setting; false when there is
// no row.
bool ReadVarsRow(std::string* version, int* autoUpgrade) {
    NosWncVarsAction action;
    bool found = action.FetchAll() > 0;
    if (found) {
        NosWncVars* row = action.GetFirst();
        if (version && row->m_SoftwareVersion)
            *version = row->m_SoftwareVersion;
        if (autoUpgrade)
            *autoUpgrade = row->m_AutoApUpgrade;
    }
    Nos::instance().Commit();
    return found;
}
}  // namespace

char* WncCmWncVars::GetSoftwareVersion(char* buffer, size_t size) {
    if (buffer == nullptr || size < 2)
        return nullptr;
    std::string version;
    if (!ReadVarsRow(&version, nullptr) || version.empty()) {
        const char* env = getenv("CFGAGENT_SW_VERSION");
        version = env ? env : "";
    }
    size_t n = version.size() < size - 1 ? version.size() : size - 1;
    memcpy(buffer, version.data(), n);
    buffer[n] = '\0';
    return buffer;
}

bool WncCmWncVars::IsAutoApUpgradeEnabled() {
    int setting = 0;
    if (ReadVarsRow(nullptr, &setting))
        return setting == 1;
    const char* env = getenv("CFGAGENT_AUTO_AP_UPGRADE");
    return env == nullptr || strcmp(env, "0") != 0;
}

void WncCmWncVars::OptimizeAp(uint16_t nodeId) {
    CFG_TRACE(NMS_TRFLG, "WncCmWncVars::%s -> AP %d", "OptimizeAp", nodeId);
}

uint32_t WncCmWncVars::GetStationAgingOutPeriod() const {
    NosWncVarsAction act;
    uint32_t v = 0;
    if (act.FetchAll() > 0)
        v = static_cast<uint32_t>(act.GetFirst()->m_StationAgingOutPeriod);
    Nos::instance().Commit();
    return v;
}

uint32_t WncCmWncVars::GetRadiusIp() {
    std::string v;
    in_addr a;
    if (!QuorConfValue("RADIUS_IP", v) || inet_pton(AF_INET, v.c_str(), &a) != 1)
        return 0;
    return ntohl(a.s_addr);
}

uint32_t WncCmWncVars::GetRadiusPort() {
    std::string v;
    return QuorConfValue("RADIUS_PORT", v) ? static_cast<uint32_t>(strtoul(v.c_str(), nullptr, 10))
                                           : 0;
}

const char* WncCmWncVars::GetRadiusSecret() {
    if (!QuorConfValue("RADIUS_SECRET", m_RadiusSecret))
        return nullptr;
    return m_RadiusSecret.c_str();
}

bool WncCmSslVars::IsRadiusProfileUsed(const char* name) {
    if (name == nullptr) {
        CFG_ERROR("WncCmSslVars::%s -> Input parameter pProfileName == NULL",
                  "IsRadiusProfileUsed");
        return false;
    }
    auto same = [&](const char* text) { return text != nullptr && strcasecmp(text, name) == 0; };
    NosSslVarsAction act;
    bool used = false;
    if (act.FetchAll() > 0)
        for (NosSslVars* r = act.GetFirst(); r != nullptr && !used; r = act.GetNext())
            used = same(r->m_RadiusProfileName) || same(r->m_SecondaryRadiusProfileName);
    Nos::instance().Commit();
    return used;
}

bool WncCmSslVars::IsExternalCPURLConfigured() {
    NosSslVarsAction act;
    bool set = false;
    if (act.FetchAll() > 0)
        for (NosSslVars* r = act.GetFirst(); r != nullptr && !set; r = act.GetNext())
            set = r->m_ExternalCPURL != nullptr && r->m_ExternalCPURL[0] != '\0';
    Nos::instance().Commit();
    return set;
}

}  // namespace Quor
