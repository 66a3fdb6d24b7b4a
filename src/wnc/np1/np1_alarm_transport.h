/*
 * Delivery of the alarm indication to the alarm handler's mailbox.
 *
 * This is the one seam between the alarm bridge and the mailbox transport: the
 * implementation opens mailbox 92 (priority level 2, transmit interval 0, activated
 * with mode 0 and mailbox mode 1) and sends the message from it to node 0, instance
 * 0, mailbox 31, with all transmit options zero and without the urgent flag.
 */
#ifndef QUOR_WNC_NP1_NP1_ALARM_TRANSPORT_H
#define QUOR_WNC_NP1_NP1_ALARM_TRANSPORT_H

#include "np1_alarm.h"

/* Creates and activates the bridge's mailbox once; false when none could be opened. */
bool np1_alarm_open_mailbox();

/* Writes the management message header and the alarm-entry record of alarm into a
 * message buffer and sends the whole 1,412-byte buffer to the alarm handler.
 * Returns the send's result: 0 when sent. */
int np1_alarm_transport_send(const Np1AlarmIndication& alarm);

#endif
