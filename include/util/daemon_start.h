// The start every daemon makes, in one place: its file-creation mask (so that what it and
// every program it starts create is not writable by others), its detaching from the
// program that started it (which learns how the start went, see detach.h), its own
// session, the signals it ignores and its pid file (see pid_file.h).
#ifndef QUOR_UTIL_DAEMON_START_H
#define QUOR_UTIL_DAEMON_START_H

#include <initializer_list>

namespace Quor {

// How a daemon starts, beside its mask (DaemonStart's flags).
enum DaemonStartFlags : unsigned {
    kDaemonDetach = 1,   // forked off; the starter waits for DetachStarted()
    kDaemonSession = 2,  // a session of its own (setsid)
};

// The mask every daemon runs with: the one it was given, with the group's and the others'
// write bits added (022, or tighter when it was given a tighter one).
void SetDaemonUmask();

// Makes the start: the mask first, then the detach and the session (as flags ask), the
// signals ignored, and the pid file at the system path pidFile (none when null), claimed for the
// process's life. 0, or 1 (the exit status of a failed start) after one line on standard error
// naming what failed.
int StartDaemon(const char* pidFile, unsigned flags = 0, std::initializer_list<int> ignore = {});

}  // namespace Quor

#endif
