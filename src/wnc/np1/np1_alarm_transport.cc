/*
 * Mailbox delivery of the alarm bridge.  The process runtime library's mailboxes and
 * the management message codec are not linked into this program yet: until they are,
 * no mailbox can be opened and the bridge ends with status 1 after its wait, as it
 * does whenever its mailbox is missing.
 *
 * Wiring (the only change needed):
 *   np1_alarm_open_mailbox: new UcommMailBox(92, 2, 0); Activate(0, 1); on a negative
 *     result destroy it and return false.
 *   np1_alarm_transport_send: UcommMailBoxMsg of 1,412 bytes; NmsBufInitForWriting on
 *     its data; nms_msg_hdr_set-like fill (operation 6, version 0x1005, platform type
 *     1, number 1, class 125, instance alarm.instance_id, one record);
 *     nms_msg_hdr_write; an _mib_alarm_entry_t with mask 0, alarm.alarm_type,
 *     alarm.severity, alarm.description, alarm.content; nms_msg_alarm_entry_write;
 *     length 1,412; SendMsg(0, 0, 31, msg, 0, false).
 */
#include "np1_alarm_transport.h"

bool np1_alarm_open_mailbox() {
    return false;
}

int np1_alarm_transport_send(const Np1AlarmIndication&) {
    return -1;
}
