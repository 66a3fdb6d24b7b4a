/*
 * The N+1 alarm bridge: turns a master-down or master-up event into one alarm
 * indication for the agent's alarm handler.
 */
#ifndef QUOR_WNC_NP1_NP1_ALARM_H
#define QUOR_WNC_NP1_NP1_ALARM_H

#include <stdint.h>

#include <string>
#include <vector>

/* Alarm types and severity of the alarm record. */
#define NP1_ALARM_MASTER_DOWN 36
#define NP1_ALARM_MASTER_UP 37
#define NP1_ALARM_SEV_CRITICAL 3

/* Mailboxes and header values of the alarm indication. */
#define NP1_ALARM_SRC_MAILBOX 92
#define NP1_ALARM_HANDLER_MAILBOX 31
#define NP1_ALARM_OPERATION_TYPE 6 /* alarm indication */
#define NP1_ALARM_VERSION 0x1005
#define NP1_ALARM_PLATFORM_TYPE 1
#define NP1_ALARM_PLATFORM_NUMBER 1
#define NP1_ALARM_CLASS_TYPE 125 /* no entry */
#define NP1_ALARM_MSG_LEN 1412   /* the whole message buffer structure */

/* Everything the alarm indication carries; the fields not named here are zero. */
struct Np1AlarmIndication {
    uint16_t instance_id;  // header m_Id.m_InstanceId: the alarm sequence number
    uint32_t alarm_type;   // record m_AlarmType
    uint32_t severity;     // record m_Severity
    std::string description;
    std::string content;
};

/* The parsed command line; ok false with exit_status for a refused one. */
struct Np1AlarmArgs {
    bool ok = false;
    int exit_status = 1;
    int kind = 0;
    std::string host;
    std::string ip;
};

Np1AlarmArgs np1_alarm_parse_args(const std::vector<std::string>& args);
uint16_t np1_alarm_next_seq();
Np1AlarmIndication np1_alarm_build(int kind, const std::string& host, const std::string& ip);
/* Waits (up to tries seconds) for a process named cfgagent; true when it runs. */
bool np1_alarm_wait_for_agent(int tries);
/* The whole run after the command line: returns the exit status. */
int np1_alarm_run(const Np1AlarmArgs& args);

#endif
