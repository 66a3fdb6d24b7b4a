// Detaching a daemon from the program that started it while that program still learns how
// the start went: the starter's exit status is the daemon's start-up result, so a daemon
// that ends at start-up (its one-line reason already on standard error) ends its starter
// with a non-zero status, and one that is up lets it exit 0.
#ifndef QUOR_UTIL_DETACH_H
#define QUOR_UTIL_DETACH_H

namespace Quor {

// Forks. The parent never returns: it waits until the child reports it is started (then
// exits 0) or ends first (then exits with the child's status, at least 1). Returns in the
// child, which goes on as the daemon (its new session is its own to make); false, with
// errno set, when the fork failed and nothing was detached.
bool DetachAwaitingStart();

// Tells the waiting parent that start-up is complete. Nothing when the process was not
// detached by DetachAwaitingStart or has told it already.
void DetachStarted();

}  // namespace Quor

#endif
