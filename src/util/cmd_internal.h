/*
 * Shared between the process and the file-transfer utilities of this folder.
 */
#ifndef QUOR_SRC_UTIL_CMD_INTERNAL_H
#define QUOR_SRC_UTIL_CMD_INTERNAL_H

#include <sys/resource.h>

#include <string>

namespace Quor::CmdInternal {

// Limits that the programs started by this thread get (set for a download).
struct ChildLimits {
    bool active = false;
    struct rlimit fsize {};
    struct rlimit core {};
};
ChildLimits& PendingChildLimits();

// In a new child before exec: applies the pending limits.
void ApplyChildLimits(const ChildLimits& limits);

// Where an absolute program path lives under the root prefix.
std::string ResolveProgram(const char* path);

// A host name or address that may stand as one argument of a program.
bool ValidHost(const char* host);

// Runs a program and collects its whole standard output (its standard error is
// dropped); false when it cannot be started.  *waitStatus is its wait status.
bool CaptureOutput(const char* path, char* const* argv, const char* directory, std::string* output,
                   int* waitStatus);

}  // namespace Quor::CmdInternal

#endif
