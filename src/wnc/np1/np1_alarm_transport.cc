/*
 * Mailbox delivery of the alarm bridge: mailbox 92 of the process's mailbox library,
 * and the alarm indication written by the management message codec into a message
 * buffer that travels whole (1,412 bytes) to the alarm handler's mailbox 31.
 */
#include "np1_alarm_transport.h"

#include <string.h>

#include <new>

#include "comm/UcommMailBox.h"
#include "nms/nms_alarm_entry_mib.h"
#include "nms/nms_msg_io.h"

static_assert(sizeof(_nms_buffer_t) == NP1_ALARM_MSG_LEN,
              "the alarm travels as the whole message buffer structure");

namespace {
Quor::UcommMailBox* g_mailbox = nullptr;
}

bool np1_alarm_open_mailbox() {
    if (g_mailbox)
        return true;
    auto* box = new (std::nothrow) Quor::UcommMailBox(NP1_ALARM_SRC_MAILBOX, Quor::UCOMM_LOW, 0);
    if (!box)
        return false;
    if (box->ActivateMailBox(Quor::USER_THREAD_MODE, Quor::MB_RD_WR) < 0) {
        delete box;
        return false;
    }
    g_mailbox = box;
    return true;
}

int np1_alarm_transport_send(const Np1AlarmIndication& alarm) {
    if (!g_mailbox)
        return -1;
    Quor::UcommMailBoxMsg msg(NP1_ALARM_MSG_LEN);
    auto* buf = reinterpret_cast<_nms_buffer_t*>(msg.GetMsgPtr());
    NmsBufInitForWriting(buf);

    _nms_message_header_t hdr;
    memset(&hdr, 0, sizeof hdr);
    hdr.m_OperationType = (_NmsOperationType_t)NP1_ALARM_OPERATION_TYPE;
    hdr.m_Version = NP1_ALARM_VERSION;
    hdr.m_Id.m_PlatformType = NP1_ALARM_PLATFORM_TYPE;
    hdr.m_Id.m_PlatformNumber = NP1_ALARM_PLATFORM_NUMBER;
    hdr.m_Id.m_ClassType = (NmsClassType_t)NP1_ALARM_CLASS_TYPE;
    hdr.m_Id.m_InstanceId = alarm.instance_id;
    hdr.m_NumOfRecords = 1;

    _mib_alarm_entry_t rec;
    memset(&rec, 0, sizeof rec);
    rec.m_FieldMask = 0;
    rec.m_AlarmType = (QuorAlarmType_t)alarm.alarm_type;
    rec.m_Severity = (AlarmSeverityType_t)alarm.severity;
    rec.m_Description = alarm.description.c_str();
    rec.m_Content = alarm.content.c_str();

    if (!nms_msg_hdr_write(buf, &hdr) || !nms_msg_alarm_entry_write(buf, &rec))
        return -1;
    msg.SetDataLen(NP1_ALARM_MSG_LEN);

    static const Quor::Options_t kZeroOptions = {};
    return g_mailbox->SendMsg(0, 0, NP1_ALARM_HANDLER_MAILBOX, &msg, &kZeroOptions, false);
}
