// Lookups of the VLAN table for the node managers.
#include "vlan_lookups.h"

#include "second_interface_rows.h"

namespace Quor {

bool WncCmVlan::IsVlanConfigOnSecondInterface() {
    return AnyRowOnSecondInterface<NosVlanAction>();
}

}  // namespace Quor
