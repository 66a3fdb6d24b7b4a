// Entry points of the stand-in modules that the agent core calls.
#include "stub_modules.h"

#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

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

void WncStationMain::SendRegister(uint32_t sequence) {
    CFG_TRACE(NMS_TRFLG, "WncStationMain::%s -> from %u", "SendRegister", sequence);
}

}  // namespace Quor
