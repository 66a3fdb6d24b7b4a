// Lookups of the VLAN table for the node managers.
#include "vlan_lookups.h"

#include <string.h>

#include "WncConfigMgr.h"
#include "agent_common.h"
#include "second_interface_rows.h"

namespace Quor {

bool WncCmVlan::IsVlanConfigOnSecondInterface() {
    return AnyRowOnSecondInterface<NosVlanAction>();
}

char* WncCmVlan::GetNameByTag(uint32_t tag, char* buffer, size_t length) {
    if (buffer == nullptr || length < 2 || !WncConfigMgr::Instance()->IsRegisteredToDiscovery())
        return nullptr;
    NosVlanAction action;
    char* found = nullptr;
    int32_t key = static_cast<int32_t>(tag);
    if (action.FetchByKey("m_Tag", &key) > 0) {
        const NosVlan* row = action.GetFirst();
        const char* name = row && row->m_Name ? row->m_Name : "";
        size_t n = strnlen(name, length - 1);
        memcpy(buffer, name, n);
        buffer[n] = '\0';
        found = buffer;
    } else {
        CFG_TRACE(NMS_TRFLG, "WncCmVlan::%s - unkown vlan tag %d", "GetNameByTag",
                  static_cast<int>(tag));
    }
    Nos::instance().Commit();
    return found;
}

}  // namespace Quor
