// The debug command tool: command lines from a stream to the debug daemon, its answers
// to another stream.
#ifndef QUOR_DEBUG_DEBUGCTL_H
#define QUOR_DEBUG_DEBUGCTL_H

#include <stdio.h>

namespace Quor {

// Runs the tool over in and out; returns the exit status.
int DebugctlMain(FILE* in, FILE* out);

}  // namespace Quor

#endif
