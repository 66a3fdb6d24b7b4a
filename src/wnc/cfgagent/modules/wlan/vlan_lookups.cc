// Lookups of the VLAN table for the node managers.
#include "vlan_lookups.h"

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

bool WncCmVlan::IsVlanConfigOnSecondInterface() {
    NosVlanAction act;
    bool found = false;
    if (act.FetchAll() > 0)
        for (NosVlan* row = act.GetFirst(); row != nullptr && !found; row = act.GetNext())
            found = row->m_InterfaceIndex == 2;
    Nos::instance().Commit();
    return found;
}

}  // namespace Quor
