// diagd: the diagnostics daemon (-t) and its one-shot command tool (every other option).
//
//   diagd -t ARG          start the daemon
//   diagd -s ARG          stop the running daemon
//   diagd -m|-x|-v|-r|-u|-w on|off
//                         switch controller, station, AP interface, RN20, RN30 or all AP
//                         diagnostics on or off
//   diagd -a|-d|-c|-i|-p|-o|-n ARG
//                         show the auto-report, controller, station, AP interface, RN20,
//                         RN30 or all AP settings
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "diag_cmd.h"
#include "diag_daemon.h"
#include "diag_show.h"
#include "diag_types.h"

using namespace Quor;

int main(int argc, char** argv) {
    int option = getopt(argc, argv, "t:s:d:c:a:m:x:p:r:u:w:o:i:n:v");
    if (Diag_isPassiveStandby()) {
        printf("Commands are not allowed on passive slave controller\n");
        return 0;
    }
    // The on/off word is the second word of the command line.
    const char* word = argc > 2 ? argv[2] : nullptr;
    switch (option) {
        case 't':
            Diag_daemonize();
            return Diag_init() ? 0 : 1;
        case 's':
            Diag_stopDaemon(SIGTERM);
            return 0;
        case 'm':
            Diag_sendCategoryCmd(DIAG_CAT_CONTROLLER, word);
        case 'x':
            Diag_sendCategoryCmd(DIAG_CAT_STATION, word);
        case 'v':
            Diag_sendCategoryCmd(DIAG_CAT_APINTF, word);
        case 'r':
            Diag_sendCategoryCmd(DIAG_CAT_RN20, word);
        case 'u':
            Diag_sendCategoryCmd(DIAG_CAT_RN30, word);
        case 'w':
            Diag_sendApCategoryCmd(word);
        case 'a':
            Diag_showAutoReport();
            return 0;
        case 'd':
            Diag_showController();
            return 0;
        case 'c':
            Diag_showStation();
            return 0;
        case 'i':
            Diag_showApIf();
            return 0;
        case 'p':
            Diag_showRn20();
            return 0;
        case 'o':
            Diag_showRn30();
            return 0;
        case 'n':
            Diag_showAllAp();
            return 0;
        default:
            return 1;
    }
}
