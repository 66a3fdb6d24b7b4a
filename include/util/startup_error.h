// How a program that cannot start says why: one line on standard error naming what failed
// and the path (or mailbox, queue key, ...) it failed on, with the reason errno gives.
#ifndef QUOR_UTIL_STARTUP_ERROR_H
#define QUOR_UTIL_STARTUP_ERROR_H

#include <string>

namespace Quor {

// Writes "PROGRAM: cannot WHAT[ WHERE][: strerror(err)]" (the reason left out when err is
// 0) and returns 1, the exit status of a failed start: `return StartupFailed(...)`.
int StartupFailed(const std::string& what, const std::string& where = "", int err = 0);

}  // namespace Quor

#endif
