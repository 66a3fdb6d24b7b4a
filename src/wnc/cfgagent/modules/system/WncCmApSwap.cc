#include "WncCmApSwap.h"

#include "agent_common.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

WncCmApSwap* WncCmApSwap::Instance() {
    static WncCmApSwap instance;
    return &instance;
}

int WncCmApSwap::GetOldApSwap(const char* newSerial, std::string& oldSerial) {
    if (newSerial == nullptr)
        return QRET_NOT_INIT;
    NosApSwapAction action;
    action.SetSearchKeyWithNewMac(newSerial);
    int found = action.FetchNewMac();
    if (found > 0 && action.GetFirst()->m_OldApMac != nullptr)
        oldSerial = action.GetFirst()->m_OldApMac;
    Nos::instance().Commit();
    return found > 0 ? 0 : QRET_NO_ENTRY;
}

int WncCmApSwap::DeleteSwapEntry(const char* oldSerial) {
    if (oldSerial == nullptr)
        return QRET_NOT_INIT;
    NosApSwapAction action;
    action.SetSearchKey(oldSerial);
    int found = action.FetchForUpdate();
    if (found > 0)
        action.DeleteSelected();
    Nos::instance().Commit();
    return found > 0 ? 0 : QRET_NO_ENTRY;
}

}  // namespace Quor
