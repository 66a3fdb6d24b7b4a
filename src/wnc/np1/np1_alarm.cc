#include "np1_alarm.h"

#include <stdio.h>
#include <unistd.h>

#include "np1_alarm_transport.h"
#include "np1_exec.h"
#include "np1common.h"

namespace {
uint16_t g_seq = 0;
}

Np1AlarmArgs np1_alarm_parse_args(const std::vector<std::string>& args) {
    // args[0] is the program name; options "h:a:", the host name and the address follow
    // the -a value.
    Np1AlarmArgs r;
    if (args.size() < 4)
        return r;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("-h", 0) == 0)
            return r;
        if (a != "-a")
            continue;
        if (i + 3 >= args.size())
            return r;
        const std::string& v = args[i + 1];
        if (v != "1" && v != "2")
            return r;
        r.kind = v[0] - '0';
        r.host = args[i + 2];
        r.ip = args[i + 3];
        // The host name and address travel into the alarm text: accept only what a host
        // name and a dotted address may hold, within the sizes of the alarm fields.
        if (!np1_hostname_validate(r.host.c_str()) || r.ip.size() > 15 ||
            !np1_ip4_validate(r.ip.c_str()))
            return r;
        r.ok = true;
        r.exit_status = 0;
        return r;
    }
    return r;
}

uint16_t np1_alarm_next_seq() {
    ++g_seq;
    return g_seq == 0xffff ? 0 : g_seq;
}

Np1AlarmIndication np1_alarm_build(int kind, const std::string& host, const std::string& ip) {
    Np1AlarmIndication a;
    a.instance_id = np1_alarm_next_seq();
    a.alarm_type = kind == 1 ? NP1_ALARM_MASTER_DOWN : NP1_ALARM_MASTER_UP;
    a.severity = NP1_ALARM_SEV_CRITICAL;
    a.description = kind == 1 ? "Master Controller Down" : "Master Controller Up";
    char content[256];
    snprintf(content, sizeof content, "HostName=%s, IP Address=%s", host.c_str(), ip.c_str());
    a.content = content;
    return a;
}

bool np1_alarm_wait_for_agent(int tries) {
    for (int i = 0; i < tries; ++i) {
        sleep(1);
        int status = np1_run({"/usr/bin/pgrep", "-x", "cfgagent"}, true);
        if (np1_exit_code(status) == 0)
            return true;
    }
    return false;
}

int np1_alarm_run(const Np1AlarmArgs& args) {
    bool mailbox = np1_alarm_open_mailbox();
    Np1AlarmIndication alarm = np1_alarm_build(args.kind, args.host, args.ip);
    if (!np1_alarm_wait_for_agent(200))
        return 0;
    if (!mailbox)
        return 1;
    return np1_alarm_transport_send(alarm) == 0 ? 0 : 1;
}
