// Lookups of the GRE tunnel table for the node managers.
#include "gre_lookups.h"

#include "wnc/db/nos.h"
#include "wnc/db/nos_actions.h"

namespace Quor {

bool WncCmGRE::IsGREConfigOnSecondInterface() {
    NosGREAction act;
    bool found = false;
    if (act.FetchAll() > 0)
        for (NosGRE* row = act.GetFirst(); row != nullptr && !found; row = act.GetNext())
            found = row->m_InterfaceIndex == 2;
    Nos::instance().Commit();
    return found;
}

}  // namespace Quor
