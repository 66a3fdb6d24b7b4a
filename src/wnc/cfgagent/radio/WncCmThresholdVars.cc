#include "WncCmThresholdVars.h"

#include <string.h>

#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

WncCmThresholdVars* WncCmThresholdVars::Instance() {
    static WncCmThresholdVars instance;
    return &instance;
}

WncCmThresholdVars::WncCmThresholdVars() {
    pthread_mutex_init(&m_Lock, nullptr);
    memset(&m_Vars, 0, sizeof m_Vars);
}

WncCmThresholdVars::~WncCmThresholdVars() {
    pthread_mutex_destroy(&m_Lock);
}

int WncCmThresholdVars::Init(UcommMailBox* localMailbox) {
    int r = WncCmBase::Init(localMailbox);
    if (r != 0)
        return r;
    GetThresholdVars();
    return 0;
}

_mib_threshold_vars_t WncCmThresholdVars::GetThresholdVars() {
    _mib_threshold_vars_t rec;
    memset(&rec, 0, sizeof rec);
    Nos::instance().Attach();
    NosThresholdVarsAction action;
    if (action.FetchAll() > 0)
        action.GetFirst()->CopyTo(rec);
    Nos::instance().EndRead();
    NmsMutexGuard guard(&m_Lock);
    m_Vars = rec;
    return m_Vars;
}

}  // namespace Quor
