// The daemon's start, global state, threads, signals, crash log, pid file and stop.
#ifndef QUOR_WNC_DIAG_DIAG_DAEMON_H
#define QUOR_WNC_DIAG_DIAG_DAEMON_H

namespace Quor {

constexpr const char* kDiagPidFile = "/opt/wlan/var/run/diagd.pid";

void Diag_daemonize();
void procCreatePidfile();
void Diag_onSignal(int signal);
bool Diag_allocTables();
void Diag_freeTables();
void Diag_setDefaults();
void Diag_readControllerFacts();
// The daemon proper: returns when it stops (true) or cannot start (false, the reason on
// standard error).
bool Diag_init();
void Diag_shutdown();
// Sends the signal to the diagd named in the pid file.
void Diag_stopDaemon(int signal);

}  // namespace Quor

#endif
