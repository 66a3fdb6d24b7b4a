// Alarm indications built with the codec, for the alarm handler's tests and benchmark.
#ifndef QUOR_TESTS_MONITOR_ALARM_MESSAGES_H
#define QUOR_TESTS_MONITOR_ALARM_MESSAGES_H

#include <functional>
#include <string>

#include "nms/nms_all_mibs.h"
#include "nms/nms_msg_io.h"

namespace QuorTest {

// An alarm indication: the header naming the object, one alarm record and optionally one
// more record written by extra.
inline std::string Indication(uint16_t nodeType, uint16_t nodeId, uint32_t cls, uint16_t instance,
                              const _mib_alarm_entry_t& alarm, uint16_t session = 0,
                              const std::function<void(_nms_buffer_t*)>& extra = nullptr,
                              _NmsOperationType_t op = NMS_OPERATION_TYPE_ALARM_INDICATION) {
    _nms_message_header_t h{};
    h.m_SessionId = session;
    h.m_TransactionId = static_cast<uint16_t>(session + 1);
    h.m_OperationType = op;
    h.m_Version = NMS_MSG_HDR_VERSION;
    h.m_Id.m_PlatformType = static_cast<CommNodeType_t>(nodeType);
    h.m_Id.m_PlatformNumber = nodeId;
    h.m_Id.m_ClassType = static_cast<NmsClassType_t>(cls);
    h.m_Id.m_InstanceId = instance;
    h.m_NumOfRecords = 1;
    _nms_buffer_t b;
    NmsBufInitForWriting(&b);
    nms_msg_hdr_write(&b, &h);
    nms_msg_alarm_entry_write(&b, &alarm);
    if (extra)
        extra(&b);
    return std::string(reinterpret_cast<const char*>(NmsBufGetData(&b)), NmsBufSize(&b));
}

inline _mib_alarm_entry_t Alarm(uint32_t type, uint32_t severity, uint32_t stamp = 0,
                                const char* description = nullptr, const char* content = nullptr) {
    _mib_alarm_entry_t a{};
    a.m_AlarmType = static_cast<QuorAlarmType_t>(type);
    a.m_Severity = static_cast<AlarmSeverityType_t>(severity);
    a.m_TimeStamp = stamp;
    a.m_Description = description;
    a.m_Content = content;
    return a;
}

}  // namespace QuorTest

#endif
