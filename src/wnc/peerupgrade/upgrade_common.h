// What the upgrade commands share: their word vectors, the checks of versions and image
// locations that come from operators or the HA peer, and running the outside programs.
#ifndef QUOR_WNC_PEERUPGRADE_UPGRADE_COMMON_H
#define QUOR_WNC_PEERUPGRADE_UPGRADE_COMMON_H

#include <string>
#include <vector>

#include "util/NmsOutput.h"

namespace Quor::PeerUpgrade {

// A command's words: word 0 "upgrade", word 1 the target, then its arguments.
using Words = std::vector<std::string>;

constexpr const char* kImagesDir = "/opt/quor/images/";
constexpr const char* kImagePrefix = "quor-";
constexpr const char* kOemImagePrefix = "kelvane-";
constexpr const char* kVersionFile = "/opt/quor/etc/version";
constexpr const char* kKivcliPath = "/opt/quor/bin/kivcli";
constexpr size_t kMaxVersion = 50;

// Operator messages of the runtime library's routines, on standard error.
class StderrOutput : public NmsOutput {
  public:
    void Print(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

bool EqualsNoCase(const std::string& a, const char* b);

// A version as image folders are named: 1 to 50 letters, digits, ".", "_" and "-".
bool ValidVersion(const std::string& version);

// An image location kivcli may copy from: one word without blank, quote or control
// character that the file-URL parser takes.  False with the message printed.
bool ValidLocation(const std::string& location);

// The version of the last "/"-separated part of a location ("quor-4.1-61" gives 4.1-61):
// after "quor-", the first two "-"-separated words joined by "-"; "" when the part does
// not have that form or the version is not valid.
std::string VersionOfLocation(const std::string& location);

// Runs the program (a system path, resolved through the root prefix, or a relative one
// run in directory) with these arguments (argv[0] included) in the directory (a system
// path; empty: the current one) and waits; its exit code, 128 + the signal that ended
// it, or 127 when it could not be started.
int RunProgram(const std::string& path, const Words& argv, const std::string& directory = "");

// The running version: the first line of the version file without its line end; false
// when the file cannot be read.
bool ReadRunningVersion(std::string* version);

}  // namespace Quor::PeerUpgrade

#endif
