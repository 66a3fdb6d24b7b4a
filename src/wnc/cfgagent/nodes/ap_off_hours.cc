// The daily out-of-service window of the air firewall: every ESS service withdrawn from
// the APs at its start, given back at its end.
#include <stdint.h>

#include <map>
#include <utility>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "ap_ess_radio.h"
#include "ap_manager.h"
#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

namespace {

// Sends the APs the services of the bindings that are up, as op.
void SendAllServices(WncAtsMgr& mgr, _NmsOperationType_t op) {
    WncAtsMgr::ServiceList list;
    if (mgr.CreateAtsServices(0, 0, list) == 0)
        for (_mib_service_t* s : list)
            mgr.SendAtsChangeService(*s, op);
    WncAtsMgr::CleanupServices(list);
}

}  // namespace

void WncAtsMgr::StopAllServicesByOffHoursStart() {
    SendAllServices(*this, NMS_OPERATION_TYPE_DELETE_NOTIF);
    NosEssAtsAction a;
    a.FetchAllForUpdate();
    for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
        if (r->m_AdminMode != ESS_ATS_ADMIN_MODE_UP && r->m_AdminMode != ESS_ADMIN_MODE_DISABLED)
            continue;
        r->m_AdminMode = ESS_ADMIN_MODE_NOSERVICE;
        a.UpdateCurrentRow();
    }
    Nos::instance().CommitOrReport();
}

void WncAtsMgr::StartAllServicesByOffHoursEnd() {
    {
        // The bindings the window took out of service get the mode their radio gives them
        // (the no-service mode again while a window is in force).
        std::map<std::pair<uint16_t, uint16_t>, int32_t> modes;
        {
            NosEssAtsAction a;
            a.FetchAll();
            for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext())
                if (r->m_AdminMode == ESS_ADMIN_MODE_NOSERVICE)
                    modes[{static_cast<uint16_t>(r->m_AtsNodeId),
                           static_cast<uint16_t>(r->m_IfIndex)}] = 0;
            Nos::instance().EndRead();
        }
        for (auto& [radio, mode] : modes)
            mode = EssRadio::EssAtsAdminMode(radio.first, radio.second);
        NosEssAtsAction a;
        a.FetchAllForUpdate();
        for (NosEssAts* r = a.GetFirst(); r != nullptr; r = a.GetNext()) {
            auto it = modes.find(
                {static_cast<uint16_t>(r->m_AtsNodeId), static_cast<uint16_t>(r->m_IfIndex)});
            if (r->m_AdminMode != ESS_ADMIN_MODE_NOSERVICE || it == modes.end())
                continue;
            r->m_AdminMode = it->second;
            a.UpdateCurrentRow();
        }
        Nos::instance().CommitOrReport();
    }
    SendAllServices(*this, NMS_OPERATION_TYPE_CREATE_NOTIF);
}

}  // namespace Quor
