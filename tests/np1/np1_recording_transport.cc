/* Test delivery of the alarm bridge: instead of the alarm handler's mailbox, each alarm
 * is appended as one JSON line to $QUOR_ROOT/var/log/np1_alarms.jsonl, the way the
 * mailbox peer stand-in records what it receives. */
#include <stdio.h>

#include "np1_alarm_transport.h"
#include "util/quor_root.h"

bool np1_alarm_open_mailbox() {
    return true;
}

int np1_alarm_transport_send(const Np1AlarmIndication& a) {
    FILE* f = fopen(Quor::QuorPath("/var/log/np1_alarms.jsonl").c_str(), "a");
    if (!f)
        return -1;
    fprintf(f,
            "{\"from_mailbox\":%d,\"to_mailbox\":%d,\"operation\":%d,\"version\":%d,"
            "\"platform_type\":%d,\"platform_number\":%d,\"class\":%d,\"instance\":%u,"
            "\"records\":1,\"alarm_type\":%u,\"severity\":%u,\"description\":\"%s\","
            "\"content\":\"%s\",\"length\":%d}\n",
            NP1_ALARM_SRC_MAILBOX, NP1_ALARM_HANDLER_MAILBOX, NP1_ALARM_OPERATION_TYPE,
            NP1_ALARM_VERSION, NP1_ALARM_PLATFORM_TYPE, NP1_ALARM_PLATFORM_NUMBER,
            NP1_ALARM_CLASS_TYPE, a.instance_id, a.alarm_type, a.severity, a.description.c_str(),
            a.content.c_str(), NP1_ALARM_MSG_LEN);
    fclose(f);
    return 0;
}
