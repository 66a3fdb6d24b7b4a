/* sparealarm: sends one master-down or master-up alarm to the agent's alarm handler. */
#include <stdio.h>

#include <string>
#include <vector>

#include "np1_alarm.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    Np1AlarmArgs a = np1_alarm_parse_args(args);
    if (!a.ok) {
        fprintf(stderr, "usage: sparealarm -a 1|2 HOSTNAME IPV4 (1 master down, 2 master up)\n");
        return a.exit_status;
    }
    return np1_alarm_run(a);
}
