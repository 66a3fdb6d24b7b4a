// Whether a stored row of a table is carried by the controller's second Ethernet interface:
// the one question the node managers ask of the VLAN and the GRE tables.
#ifndef QUOR_WNC_CFGAGENT_MODULES_WLAN_SECOND_INTERFACE_ROWS_H
#define QUOR_WNC_CFGAGENT_MODULES_WLAN_SECOND_INTERFACE_ROWS_H

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

// True when any row that Action fetches has interface index 2.
template <class Action>
bool AnyRowOnSecondInterface() {
    Action act;
    bool found = false;
    if (act.FetchAll() > 0)
        for (auto* row = act.GetFirst(); row != nullptr && !found; row = act.GetNext())
            found = row->m_InterfaceIndex == 2;
    Nos::instance().Commit();
    return found;
}

}  // namespace Quor

#endif
