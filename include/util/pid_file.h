// The pid file of a daemon that runs once per controller: the file is opened and locked
// (flock) before it is written, and the lock is held for the life of the process, so a
// second start finds the first one's lock, says which process runs, and leaves the file
// naming the running process.
#ifndef QUOR_UTIL_PID_FILE_H
#define QUOR_UTIL_PID_FILE_H

#include <string>

namespace Quor {

// 0 when path now names this process; else 1 (the exit status of a failed start) after
// one line on standard error: another process holds the file (with its pid when the file
// names one), or why the file could not be written.
int ClaimPidFile(const std::string& path);

}  // namespace Quor

#endif
