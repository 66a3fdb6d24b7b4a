// Where alarms leave the handler: the forward to the SNMP agent (27) and the
// RF-management agent (100), the syslog line, and the SET requests that keep each node's
// alarm state in the configuration (29).
#include <sched.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "WncAlarmHandler.h"
#include "WncCmBase.h"
#include "WncConfigMgr.h"
#include "agent_common.h"
#include "comm/comm_mailbox_ids.h"
#include "nms/nms_enum_texts.h"
#include "nms/nms_mib.h"
#include "radio/WncCmLumo.h"
#include "util/printable_text.h"
#include "util/quor_syslog.h"

namespace Quor {

namespace {

// The tag of the alarm lines; every other line of the agent keeps the program's own.
const char kAlarmIdent[] = "ALARM";

int32_t SendFrom(UcommMailBox* mailbox, int16_t to, const char* bytes, uint32_t length) {
    if (mailbox == nullptr)
        return QRET_FAILED;
    UcommMailBoxMsg msg(length);
    msg.SetMsgData(bytes, length);
    return mailbox->SendMsg(0, 0, to, &msg, UnreliableOptions(), false);
}
}  // namespace

int32_t WncAlarmHandler::ForwardAlarm(uint32_t nodeType, uint32_t nodeId, NmsClassType_t classType,
                                      uint32_t sessionId, uint32_t transactionId,
                                      uint16_t instanceId, _mib_alarm_entry_t* alarm) {
    if (alarm == nullptr)
        return QRET_FAILED;
    _nms_message_header_t h =
        ObjectHeader(sessionId, transactionId, NMS_OPERATION_TYPE_ALARM_INDICATION,
                     static_cast<CommNodeType_t>(nodeType), static_cast<uint16_t>(nodeId),
                     classType, instanceId);
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    nms_msg_alarm_entry_write(&buf, alarm);
    return ForwardAlarm(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
}

int32_t WncAlarmHandler::ForwardAlarm(const char* bytes, uint32_t length) {
    static const char* kFn = "ForwardAlarm";
    if (bytes == nullptr || length == 0) {
        CFG_ERROR("WncAlarmHandler::%s -> Invalid input pAlarmMsg = %x or alarmMsgLen = %d", kFn,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes)),
                  static_cast<int>(length));
        return QRET_FAILED;
    }
    int32_t result = 0;  // no destination reachable: nothing sent, nothing failed
    WncConfigMgr* cm = WncConfigMgr::Instance();
    if (cm != nullptr && cm->SnmpRegistered()) {
        result = SendFrom(m_pLocalMbx, COMM_MBXID_NMS_SNMP_AGENT, bytes, length);
        if (result != 0)
            CFG_ERROR("WncAlarmHandler::%s - failed to forward alarm", kFn);
    }
    if (WncCmLumo::Instance()->IsControllerConnected()) {
        result = SendFrom(m_pLocalMbx, COMM_MBXID_LUMO_AGENT, bytes, length);
        if (result != 0)
            CFG_ERROR("WncAlarmHandler::%s - failed to forward alarm to NmsAgent", kFn);
    }
    sched_yield();
    return result;
}

void WncAlarmHandler::Syslog(const _mib_alarm_entry_t* alarm) {
    if (alarm == nullptr)
        return;
    std::string content = PrintableText(alarm->m_Content);
    const char* type = ToString(alarm->m_AlarmType);
    const char* severity = ToString(alarm->m_Severity);
    if (alarm->m_Severity == ALARM_SEV_CLEAR && alarm->m_AlarmType == ALARM_ATS_DOWN)
        SendSysLogAs(kAlarmIdent, "system", "info", "ALR", "AP UP  %s", content.c_str());
    else if (alarm->m_Severity == ALARM_SEV_CLEAR && alarm->m_AlarmType == ALARM_ROGUE_AP_DETECTED)
        SendSysLogAs(kAlarmIdent, "system", "info", "ALR", "ROGUE AP REMOVED  %s", content.c_str());
    else
        SendSysLogAs(kAlarmIdent, "system", "info", "ALR", "%s %s %s", type ? type : "",
                     severity ? severity : "", content.c_str());
}

void WncAlarmHandler::InformNodeOfAlarmState(uint16_t nodeType, uint16_t nodeId,
                                             NmsAlarmState_t state) {
    switch (nodeType) {
        case NMS_NODE_TYPE_CONTROLLER:
            UpdateControllerAlarmState(state);
            break;
        case NMS_NODE_TYPE_ASC:
            UpdateAscAlarmState(nodeId, state);
            break;
        case NMS_NODE_TYPE_AP:
            UpdateAtsAlarmState(nodeId, state);
            break;
        default:
            break;
    }
}

namespace {
// A SET of one record carrying only the alarm state; every other header field is 0.
template <typename Record, typename Write>
void SendStateSet(WncAlarmHandler* handler, NmsClassType_t classType, const Record& record,
                  Write write) {
    _nms_message_header_t h =
        ObjectHeader(0, 0, NMS_OPERATION_TYPE_SET_REQUEST, 0, 0, classType, 0);
    h.m_NumOfRecords = 1;
    _nms_buffer_t buf;
    NmsBufInitForWriting(&buf);
    nms_msg_hdr_write(&buf, &h);
    write(&buf, &record);
    handler->SendAlarmState(reinterpret_cast<const char*>(NmsBufGetData(&buf)), NmsBufSize(&buf));
}
}  // namespace

void WncAlarmHandler::UpdateControllerAlarmState(NmsAlarmState_t state) {
    _mib_wnc_vars_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_WNC_VARS_ALARM_STATE;
    rec.m_AlarmState = state;
    SendStateSet(this, NMS_CLASS_TYPE_WNC_VARS, rec, nms_msg_wnc_vars_write);
}

void WncAlarmHandler::UpdateAscAlarmState(uint16_t nodeId, NmsAlarmState_t state) {
    _mib_asc_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_ASC_ENTRY_ID | M_ASC_ENTRY_ALARM_STATE;
    rec.m_Id = nodeId;
    rec.m_AlarmState = state;
    SendStateSet(this, NMS_CLASS_TYPE_ASC_ENTRY, rec, nms_msg_asc_entry_write);
}

void WncAlarmHandler::UpdateAtsAlarmState(uint16_t nodeId, NmsAlarmState_t state) {
    _mib_ats_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = M_ATS_ENTRY_NODE_ID | M_ATS_ENTRY_ALARM_STATE;
    rec.m_NodeId = nodeId;
    rec.m_AlarmState = state;
    SendStateSet(this, NMS_CLASS_TYPE_ATS_ENTRY, rec, nms_msg_ats_entry_write);
}

int32_t WncAlarmHandler::SendAlarmState(const char* bytes, uint32_t length) {
    static const char* kFn = "SendAlarmState";
    if (bytes == nullptr || length == 0) {
        CFG_ERROR("WncAlarmHandler::%s -> Invalid input pMsg = %x or msgLen = %d", kFn,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes)),
                  static_cast<int>(length));
        return QRET_FAILED;
    }
    int32_t r = SendFrom(m_pLocalMbx, COMM_MBXID_NMS_CONFIG_MANAGER, bytes, length);
    if (r != 0)
        CFG_ERROR("WncAlarmHandler::%s - failed to send AlarmState", kFn);
    sched_yield();
    return r;
}

}  // namespace Quor
