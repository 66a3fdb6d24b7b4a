// The per-AP voice counter rows: the live counters, the running period's maxima and each
// closed period are maps from AP id to an owned row, made on first need.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_STAT_VOICE_ROWS_H
#define QUOR_WNC_CFGAGENT_MONITOR_STAT_VOICE_ROWS_H

#include <new>

#include "WncStatMgr.h"

namespace Quor {

// The AP's row, made all zero with its AP id when the map has none; null when memory runs
// out.
inline _mib_voice_status_entry_t* VoiceStatusRow(VoiceStatusMap& map, uint16_t apId) {
    auto it = map.find(apId);
    if (it != map.end())
        return it->second;
    auto* row = new (std::nothrow) _mib_voice_status_entry_t();
    if (row == nullptr)
        return nullptr;
    row->m_Ap = apId;
    map.emplace(apId, row);
    return row;
}

}  // namespace Quor

#endif
