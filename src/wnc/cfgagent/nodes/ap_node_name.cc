// The AP manager's name lookup for other modules.
#include <stdio.h>

#include "agent_common.h"
#include "ap_manager.h"

namespace Quor {

char* WncAtsMgr::CopyNodeName(uint16_t nodeId, char* buffer, size_t length) {
    if (buffer == nullptr || length < 2)
        return nullptr;
    buffer[0] = 0;
    NmsMutexGuard guard(&m_Lock);
    auto it = m_Names.find(nodeId);
    if (it == m_Names.end() || it->second.empty())
        return nullptr;
    snprintf(buffer, length, "%s", it->second.c_str());
    return buffer;
}

}  // namespace Quor
