/* sparealarm: sends one master-down or master-up alarm to the agent's alarm handler. */
#include <string>
#include <vector>

#include "np1_alarm.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    Np1AlarmArgs a = np1_alarm_parse_args(args);
    if (!a.ok)
        return a.exit_status;
    return np1_alarm_run(a);
}
