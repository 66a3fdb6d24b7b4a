// The raising and clearing calls of the agent's components and the posting path they
// share: each builds one alarm, stores (or clears) it and forwards it when the store
// took it.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "WncAlarmHandler.h"
#include "WncCmBase.h"
#include "agent_common.h"
#include "nms/nms_mib.h"

namespace Quor {

namespace {
// The local time in the ctime form without its line end.
std::string CtimeNow() {
    time_t now = time(nullptr);
    char text[32] = "";
    ctime_r(&now, text);
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    return text;
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    return text;
}

_mib_alarm_entry_t NewAlarm(uint32_t type, uint32_t severity, const char* description,
                            const char* content) {
    _mib_alarm_entry_t alarm;
    memset(&alarm, 0, sizeof alarm);
    alarm.m_AlarmType = static_cast<QuorAlarmType_t>(type);
    alarm.m_Severity = static_cast<AlarmSeverityType_t>(severity);
    alarm.m_TimeStamp = static_cast<NmsAbsTime_t>(time(nullptr));
    alarm.m_Description = description;
    alarm.m_Content = content;
    return alarm;
}
}  // namespace

int32_t WncAlarmHandler::RaiseAscDown(uint16_t nodeId) {
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_ASC_DOWN, ALARM_SEV_CRITICAL, nullptr, nullptr);
    return PostAlarm(NMS_NODE_TYPE_ASC, nodeId, NMS_CLASS_TYPE_ASC_ENTRY, 0, &alarm);
}

int32_t WncAlarmHandler::ClearAscDown(uint16_t nodeId) {
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_ASC_DOWN, ALARM_SEV_CLEAR, nullptr, nullptr);
    return PostAlarm(NMS_NODE_TYPE_ASC, nodeId, NMS_CLASS_TYPE_ASC_ENTRY, 0, &alarm);
}

int32_t WncAlarmHandler::RaiseAtsDown(uint16_t nodeId, const char* location, const char* name) {
    std::string when = CtimeNow();
    std::string description =
        name != nullptr
            ? Format("Access Point %s (%d) is down at time %s ", name, nodeId, when.c_str())
            : Format("Access Point %d is down at time %s ", nodeId, when.c_str());
    std::string content;
    if (location != nullptr && *location != '\0') {
        if (name != nullptr && *name != '\0')
            content = Format("Access Point %s (%d) at location %s at time %s", name, nodeId,
                             location, when.c_str());
        else
            content = Format("Location : %s", location);
    } else if (name != nullptr && *name != '\0') {
        content = Format("Access Point %s (%d) at time %s", name, nodeId, when.c_str());
    }
    _mib_alarm_entry_t alarm =
        NewAlarm(ALARM_ATS_DOWN, ALARM_SEV_CRITICAL, description.c_str(), content.c_str());
    return PostAlarm(NMS_NODE_TYPE_AP, nodeId, NMS_CLASS_TYPE_ATS_ENTRY, 0, &alarm);
}

int32_t WncAlarmHandler::ClearAtsDown(uint16_t nodeId, const char* name) {
    std::string content = Format("Access Point %s (%d) is up at time %s", name ? name : "", nodeId,
                                 CtimeNow().c_str());
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_ATS_DOWN, ALARM_SEV_CLEAR, nullptr, content.c_str());
    return PostAlarm(NMS_NODE_TYPE_AP, nodeId, NMS_CLASS_TYPE_ATS_ENTRY, 0, &alarm);
}

int32_t WncAlarmHandler::RaiseApSoftwareVersionMismatch(uint16_t nodeId, const char* name,
                                                        const char* version) {
    const char* v = version ? version : "";
    std::string text = name != nullptr
                           ? Format("AP %s (%d) - Software Version Mismatch : %s", name, nodeId, v)
                           : Format("AP %d - Software Version Mismatch : %s", nodeId, v);
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_AP_SOFTWARE_VERSION_MISMATCH, ALARM_SEV_CRITICAL,
                                        text.c_str(), text.c_str());
    return PostAlarm(NMS_NODE_TYPE_AP, nodeId, NMS_CLASS_TYPE_ATS_ENTRY, 0, &alarm);
}

int32_t WncAlarmHandler::ClearApSoftwareVersionMismatch(uint16_t nodeId) {
    std::string content = Format("AP %d Software Version Aligned with Controller", nodeId);
    _mib_alarm_entry_t alarm =
        NewAlarm(ALARM_AP_SOFTWARE_VERSION_MISMATCH, ALARM_SEV_CLEAR, nullptr, content.c_str());
    return PostAlarm(NMS_NODE_TYPE_AP, nodeId, NMS_CLASS_TYPE_ATS_ENTRY, 0, &alarm);
}

int32_t WncAlarmHandler::RaiseLinkDown(int16_t nodeType, uint16_t nodeId, uint16_t ifIndex) {
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_LINK_DOWN, ALARM_SEV_CRITICAL, nullptr, nullptr);
    return PostAlarm(static_cast<uint16_t>(nodeType), nodeId, NMS_CLASS_TYPE_IF_ENTRY, ifIndex,
                     &alarm);
}

int32_t WncAlarmHandler::ClearLinkDown(int16_t nodeType, uint16_t nodeId, uint16_t ifIndex) {
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_LINK_DOWN, ALARM_SEV_CLEAR, nullptr, nullptr);
    return PostAlarm(static_cast<uint16_t>(nodeType), nodeId, NMS_CLASS_TYPE_IF_ENTRY, ifIndex,
                     &alarm);
}

int32_t WncAlarmHandler::RaiseWncCertificateError(AlarmSeverityType_t severity, const char* text) {
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_WNC_CERT_ERROR, severity, nullptr, text);
    return PostAlarm(NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_SSL_CERT, 0, &alarm);
}

int32_t WncAlarmHandler::ClearWncCertificateError(const char* text) {
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_WNC_CERT_ERROR, ALARM_SEV_CLEAR, nullptr, text);
    return PostAlarm(NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_SSL_CERT, 0, &alarm);
}

int32_t WncAlarmHandler::RaiseAuditLinesDropped(const char* text) {
    _mib_alarm_entry_t alarm = NewAlarm(ALARM_SYSTEM_FAILURE, ALARM_SEV_MAJOR, text, text);
    return PostAlarm(NMS_NODE_TYPE_CONTROLLER, 1, NMS_CLASS_TYPE_SYSLOG, 0, &alarm);
}

int32_t WncAlarmHandler::GenerateInfoAlarm(QuorAlarmType_t type, NmsClassType_t classType,
                                           void* record) {
    _mib_alarm_entry_t alarm = NewAlarm(type, ALARM_SEV_INFO, nullptr, nullptr);
    return PostAlarm(NMS_NODE_TYPE_CONTROLLER, 1, classType, alarm, record);
}

int32_t WncAlarmHandler::PostAlarm(uint16_t nodeType, uint16_t nodeId, NmsClassType_t classType,
                                   uint16_t instanceId, _mib_alarm_entry_t* alarm) {
    if (alarm == nullptr)
        return QRET_FAILED;
    alarm->m_AlarmMasked = static_cast<NmsOnOff_t>(0);
    alarm->m_CorrelationId =
        static_cast<QuorAlarmType_t>(GetAlarmRoot(nodeType, alarm->m_AlarmType));
    int32_t r = UpdateAlarmContainer(nodeId, nodeType, classType, instanceId, alarm);
    if (r != 0)
        return r;
    return ForwardAlarm(nodeType, nodeId, classType, 0, 0, instanceId, alarm);
}

int32_t WncAlarmHandler::PostAlarm(uint16_t nodeType, uint16_t nodeId, NmsClassType_t classType,
                                   _mib_alarm_entry_t& alarm, void* record) {
    static const char* kFn = "PostAlarm";
    alarm.m_AlarmMasked = static_cast<NmsOnOff_t>(0);
    alarm.m_CorrelationId = static_cast<QuorAlarmType_t>(GetAlarmRoot(nodeType, alarm.m_AlarmType));
    // The certificate's name stands in for a missing content.
    if (record != nullptr && classType == NMS_CLASS_TYPE_SSL_CERT &&
        (alarm.m_Content == nullptr || *alarm.m_Content == '\0')) {
        const char* certName = static_cast<const _mib_ssl_cert_t*>(record)->m_CertificateName;
        if (certName != nullptr && *certName != '\0')
            alarm.m_Content = certName;
    }
    _nms_message_header_t h =
        ObjectHeader(0, 0, NMS_OPERATION_TYPE_ALARM_INDICATION,
                     static_cast<CommNodeType_t>(nodeType), nodeId, classType, 0);
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_alarm_entry_write(&buf, &alarm);
    if (record != nullptr) {
        switch (classType) {
            case NMS_CLASS_TYPE_TOPO_ASCATS:
                nms_msg_topo_ascats_write(&buf, static_cast<const _mib_topo_ascats_t*>(record));
                break;
            case NMS_CLASS_TYPE_TOPO_STAATS:
                nms_msg_topo_staats_write(&buf, static_cast<const _mib_topo_staats_t*>(record));
                break;
            case NMS_CLASS_TYPE_SSL_CERT:
                nms_msg_ssl_cert_write(&buf, static_cast<const _mib_ssl_cert_t*>(record));
                break;
            default:
                CFG_ERROR(
                    "WncAlarmHandler::%s -> Unsupport additional alarm info for class type %d", kFn,
                    static_cast<int>(classType));
                break;
        }
    }
    int32_t r = UpdateAlarmContainer(nodeId, nodeType, classType, 0, &alarm);
    if (r != 0)
        return r;
    return ForwardAlarm(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
}

}  // namespace Quor
