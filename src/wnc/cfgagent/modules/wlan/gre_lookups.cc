// Lookups of the GRE tunnel table for the node managers.
#include "gre_lookups.h"

#include "second_interface_rows.h"

namespace Quor {

bool WncCmGRE::IsGREConfigOnSecondInterface() {
    return AnyRowOnSecondInterface<NosGREAction>();
}

}  // namespace Quor
