// Whole-file replacement that never leaves a partial file behind: the new text goes into
// a temporary file beside the target (a unique name, so two writers never share one),
// which is synced, given its mode and renamed over the target.
#ifndef QUOR_UTIL_ATOMIC_FILE_H
#define QUOR_UTIL_ATOMIC_FILE_H

#include <sys/types.h>

#include <string>
#include <string_view>

namespace Quor {

// Replaces the file at path (a real path, not a system path) with text, mode bits mode.
// False with errno set when any step fails; the target is then as it was.
bool WriteFileAtomic(const std::string& path, std::string_view text, mode_t mode);

}  // namespace Quor

#endif
