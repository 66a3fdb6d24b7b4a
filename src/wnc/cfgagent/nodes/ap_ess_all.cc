// One ESS on all APs: the ESS profile module binds a new profile to every AP radio,
// unbinds a deleted one, and has a changed one re-addressed and its services sent again.
#include <string.h>

#include <list>
#include <set>
#include <utility>
#include <vector>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "modules/wlan/WncCmEss.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// The node ids of the AP rows.
std::vector<uint16_t> ApNodeIds() {
    std::vector<uint16_t> out;
    NosAtsAction a;
    if (a.FetchAll() > 0)
        for (NosAts* r = a.GetFirst(); r != nullptr; r = a.GetNext())
            out.push_back(static_cast<uint16_t>(r->id));
    Nos::instance().EndRead();
    return out;
}

}  // namespace

int WncAtsMgr::JoinAllAts(const _mib_ess_t& ess) {
    if (ess.m_JoinOnDiscovery != NMS_ON || WncConfigMgr::Instance()->GetKivCliExecutionMode() != 0)
        return 0;
    uint16_t number = static_cast<uint16_t>(ess.m_EssIdNumber);
    bool changedAny = false;
    for (uint16_t node : ApNodeIds()) {
        uint16_t radios = EssRadio::NumOfIfEntries(node);
        for (uint16_t radio = 1; radio <= radios; ++radio)
            BindEssToRadio(ess, node, radio, EssRadio::ChannelNumber(radio, node),
                           EssRadio::IfMode(node, radio), EssRadio::EssAtsAdminMode(node, radio),
                           false, changedAny);
    }
    ServiceList list;
    int r = CreateAtsServices(number, 0, list);
    for (_mib_service_t* s : list) {
        SendAtsChangeService(*s, NMS_OPERATION_TYPE_CREATE_NOTIF);
        SendServiceCreateNotification(*s);
    }
    CleanupServices(list);
    // An ESS that no AP radio could take has no binding: nothing more to send.
    return r == QRET_NO_ENTRY ? 0 : r;
}

int WncAtsMgr::DisjoinAllAts(const _mib_ess_t& ess) {
    uint16_t number = static_cast<uint16_t>(ess.m_EssIdNumber);
    if (number == 0)
        return QRET_INVALID_PARAM;
    int r = LeaveBindings(number, 0, 0);
    // An ESS without bindings is unbound already.
    return r == QRET_NO_ENTRY ? 0 : r;
}

int WncAtsMgr::SetBssidForEssProfile(const _mib_ess_t& ess, bool regenerate) {
    uint16_t number = static_cast<uint16_t>(ess.m_EssIdNumber);
    if (number == 0)
        return QRET_INVALID_PARAM;
    std::vector<ReplacedBssid> replaced;
    if (regenerate)
        RegenerateBssIds(false, number, true, &replaced);
    ServiceList list;
    int r = CreateAtsServices(number, 0, list);
    if (r != 0) {
        CleanupServices(list);
        return r == QRET_NO_ENTRY ? 0 : r;
    }
    const bool changes = WncCmEss::CheckEssToServiceFieldMask(ess);
    for (_mib_service_t* s : list) {
        const ReplacedBssid* moved = nullptr;
        for (const ReplacedBssid& b : replaced)
            if (b.node == s->m_NmsNodeId && b.radio == s->m_IfIndex)
                moved = &b;
        if (moved != nullptr) {
            // A new BSSID: the AP withdraws the service of the former one and takes the new.
            _mib_service_t gone = *s;
            gone.m_BssId = moved->old;
            SendAtsChangeService(gone, NMS_OPERATION_TYPE_DELETE_NOTIF);
            SendServiceDeleteNotification(gone);
            SendAtsChangeService(*s, NMS_OPERATION_TYPE_CREATE_NOTIF);
            SendServiceCreateNotification(*s);
        } else if (changes) {
            uint64_t mask = s->m_FieldMask;
            WncCmEss::MapEssToServiceFieldMask(ess, mask);
            s->m_FieldMask = mask;
            int sent = SendAtsChangeService(*s, NMS_OPERATION_TYPE_AVC_NOTIF);
            if (sent != 0 && r == 0)
                r = sent;
        }
    }
    CleanupServices(list);
    return r;
}

}  // namespace Quor
