// Building and sending the alarm message.
#include "NmsGenAlarmApi.h"

#include <string.h>
#include <sys/time.h>

#include "RapMgrBase.h"
#include "comm/comm_mailbox_ids.h"

namespace Quor {

int NmsGenAlarmApi::SendAlarmEntry(_mib_alarm_entry_t& alarm, const _nms_naming_type_t& name,
                                   UcommMailBox* mailbox, const void* extra) {
    if (mailbox == nullptr)
        return QRET_FAILED;
    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = NMS_OPERATION_TYPE_ALARM_INDICATION;
    hdr.m_Version = NMS_MSG_HDR_VERSION;
    hdr.m_Id = name;
    struct timeval tv;
    alarm.m_TimeStamp = gettimeofday(&tv, nullptr) == 0 ? static_cast<NmsAbsTime_t>(tv.tv_sec) : 0;
    _nms_buffer_t buf;
    EncodeAlarm(hdr, buf, alarm, name.m_ClassType, extra);
    return SendMsg(buf, mailbox);
}

int NmsGenAlarmApi::SendAlarm(QuorAlarmType_t type, AlarmSeverityType_t severity,
                              const _nms_naming_type_t& name, UcommMailBox* mailbox,
                              const void* extra) {
    _mib_alarm_entry_t alarm;
    memset(&alarm, 0, sizeof alarm);
    alarm.m_AlarmType = type;
    alarm.m_Severity = severity;
    alarm.m_Description = "";
    alarm.m_Content = "";
    return SendAlarmEntry(alarm, name, mailbox, extra);
}

void NmsGenAlarmApi::EncodeAlarm(_nms_message_header_t& hdr, _nms_buffer_t& buf,
                                 const _mib_alarm_entry_t& alarm, NmsClassType_t classType,
                                 const void* extra) {
    NmsBufInitForWriting(&buf);
    if (extra == nullptr) {
        hdr.m_Id.m_ClassType = NMS_CLASS_TYPE_NO_ENTRY;
        alarm_entry_write_to_msg(&buf, &alarm, &hdr);
        return;
    }
    switch (classType) {
        case NMS_CLASS_TYPE_ATS_ENTRY: {
            auto* r = static_cast<const _mib_ats_entry_t*>(extra);
            hdr.m_Id.m_PlatformType = 3;
            hdr.m_Id.m_PlatformNumber = static_cast<uint16_t>(r->m_NodeId);
            hdr.m_Id.m_InstanceId = 0;
            alarm_entry_write_to_msg(&buf, &alarm, &hdr);
            nms_msg_ats_entry_write(&buf, r);
            break;
        }
        case NMS_CLASS_TYPE_IF_ENTRY: {
            auto* r = static_cast<const _mib_if_entry_t*>(extra);
            hdr.m_Id.m_PlatformType = static_cast<CommNodeType_t>(r->m_IfPlatformType);
            hdr.m_Id.m_PlatformNumber = r->m_IfPlatformNumber;
            hdr.m_Id.m_InstanceId = r->m_IfIndex;
            alarm_entry_write_to_msg(&buf, &alarm, &hdr);
            nms_msg_if_entry_write(&buf, r);
            break;
        }
        case NMS_CLASS_TYPE_IF_802_11_ENTRY: {
            auto* r = static_cast<const _mib_if_802_11_entry_t*>(extra);
            hdr.m_Id.m_PlatformType = 3;
            hdr.m_Id.m_PlatformNumber = static_cast<uint16_t>(r->m_IfNodeId);
            hdr.m_Id.m_InstanceId = r->m_IfIndex;
            alarm_entry_write_to_msg(&buf, &alarm, &hdr);
            nms_msg_if_802_11_entry_write(&buf, r);
            break;
        }
        case NMS_CLASS_TYPE_TOPO_ASCATS:
            alarm_entry_write_to_msg(&buf, &alarm, &hdr);
            nms_msg_topo_ascats_write(&buf, static_cast<const _mib_topo_ascats_t*>(extra));
            break;
        case NMS_CLASS_TYPE_TOPO_STAATS:
            alarm_entry_write_to_msg(&buf, &alarm, &hdr);
            nms_msg_topo_staats_write(&buf, static_cast<const _mib_topo_staats_t*>(extra));
            break;
        default:
            alarm_entry_write_to_msg(&buf, &alarm, &hdr);
            break;
    }
}

int NmsGenAlarmApi::SendMsg(_nms_buffer_t& buf, UcommMailBox* mailbox) {
    if (mailbox == nullptr) {
        RAP_ERROR("No sender mailbox provided. can't send alarm.");
        return QRET_FAILED;
    }
    return RapSendBytes(mailbox, 0, 0, COMM_MBXID_NMS_ALARM_HANDLER, NmsBufGetData(&buf),
                        NmsBufSize(&buf));
}

}  // namespace Quor
