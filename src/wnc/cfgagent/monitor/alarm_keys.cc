// Ordering of the alarm keys and the guarded decrements of the node counts.
#include "alarm_keys.h"

#include "agent_common.h"

namespace Quor {

bool AlarmKey::operator<(const AlarmKey& other) const {
    if (m_NodeId != other.m_NodeId)
        return m_NodeId < other.m_NodeId;
    if (m_NodeType != other.m_NodeType)
        return m_NodeType < other.m_NodeType;
    int32_t mine = static_cast<int32_t>(m_ClassType);
    int32_t theirs = static_cast<int32_t>(other.m_ClassType);
    if (mine != theirs)
        return mine < theirs;
    if (m_InstanceId != other.m_InstanceId)
        return m_InstanceId < other.m_InstanceId;
    return m_AlarmType < other.m_AlarmType;
}

namespace {
void Decrement(uint32_t& count, const char* fn, const char* name) {
    if (count == 0) {
        CFG_ERROR("WncAlarmHandler::%s -> Can't decrement %s (%d)", fn, name, 0);
        return;
    }
    --count;
}
}  // namespace

void AlarmCount::DecrCriticalAlarmCount() {
    Decrement(m_CriticalAlarmCount, "DecrCriticalAlarmCount", "m_CriticalAlarmCount");
}
void AlarmCount::DecrMajorAlarmCount() {
    Decrement(m_MajorAlarmCount, "DecrMajorAlarmCount", "m_MajorAlarmCount");
}
void AlarmCount::DecrMinorAlarmCount() {
    Decrement(m_MinorAlarmCount, "DecrMinorAlarmCount", "m_MinorAlarmCount");
}

}  // namespace Quor
