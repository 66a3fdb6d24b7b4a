// The keys and counts of the alarm store: AlarmKey names one alarm (its node, object and
// type), AlarmNodeKey one node, and AlarmCount the node's standing alarms by severity.
#ifndef QUOR_WNC_CFGAGENT_MONITOR_ALARM_KEYS_H
#define QUOR_WNC_CFGAGENT_MONITOR_ALARM_KEYS_H

#include <stdint.h>

#include "nms/nms_enums.h"

namespace Quor {

class AlarmKey {
  public:
    AlarmKey(uint16_t nodeId, uint16_t nodeType, NmsClassType_t classType, uint16_t instanceId,
             uint16_t alarmType)
        : m_NodeId(nodeId),
          m_NodeType(nodeType),
          m_ClassType(classType),
          m_InstanceId(instanceId),
          m_AlarmType(alarmType) {}

    uint16_t GetNodeId() const { return m_NodeId; }
    uint16_t GetNodeType() const { return m_NodeType; }
    NmsClassType_t GetClassType() const { return m_ClassType; }
    uint16_t GetInstanceId() const { return m_InstanceId; }
    uint16_t GetAlarmType() const { return m_AlarmType; }

    // Node id, node type, class type (as a signed 32-bit number), instance id, alarm type.
    bool operator<(const AlarmKey& other) const;

  private:
    uint16_t m_NodeId;
    uint16_t m_NodeType;
    NmsClassType_t m_ClassType;
    uint16_t m_InstanceId;
    uint16_t m_AlarmType;
};

class AlarmNodeKey {
  public:
    AlarmNodeKey(uint16_t nodeId, uint16_t nodeType) : m_NodeId(nodeId), m_NodeType(nodeType) {}
    ~AlarmNodeKey() {}

    uint16_t GetNodeId() const { return m_NodeId; }
    uint16_t GetNodeType() const { return m_NodeType; }
    bool operator<(const AlarmNodeKey& other) const {
        return m_NodeId != other.m_NodeId ? m_NodeId < other.m_NodeId
                                          : m_NodeType < other.m_NodeType;
    }

  private:
    uint16_t m_NodeId;
    uint16_t m_NodeType;
};

class AlarmCount {
  public:
    AlarmCount() = default;

    void IncrCriticalAlarmCount() { ++m_CriticalAlarmCount; }
    void IncrMajorAlarmCount() { ++m_MajorAlarmCount; }
    void IncrMinorAlarmCount() { ++m_MinorAlarmCount; }
    // Each stays at 0 with an error line when there is nothing to take away.
    void DecrCriticalAlarmCount();
    void DecrMajorAlarmCount();
    void DecrMinorAlarmCount();
    uint32_t GetCriticalAlarmCount() const { return m_CriticalAlarmCount; }
    uint32_t GetMajorAlarmCount() const { return m_MajorAlarmCount; }
    uint32_t GetMinorAlarmCount() const { return m_MinorAlarmCount; }

  private:
    uint32_t m_CriticalAlarmCount = 0;
    uint32_t m_MajorAlarmCount = 0;
    uint32_t m_MinorAlarmCount = 0;
};

}  // namespace Quor

#endif
