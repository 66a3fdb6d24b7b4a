// A listening Unix stream socket that appears at its path only once it listens, with its
// group and mode already set: whoever finds the path can connect. (A socket bound at its
// final path refuses connections until listen(), and is briefly open under another mode.)
#ifndef QUOR_UTIL_UNIX_LISTENER_H
#define QUOR_UTIL_UNIX_LISTENER_H

#include <sys/socket.h>
#include <sys/types.h>

#include <string>

namespace Quor {

struct UnixListenerOptions {
    int socket_flags = SOCK_CLOEXEC;       // added to SOCK_STREAM (SOCK_NONBLOCK, ...)
    mode_t mode = 0600;                    // the path's mode
    gid_t group = static_cast<gid_t>(-1);  // the path's group; -1 leaves it as made
    int backlog = 5;
};

// Removes whatever is at path (a stale socket of an earlier run), makes the socket under
// path + ".new", sets its group and mode, listens, then renames it to path. The listening
// descriptor; or -1 with errno set and *step naming what failed ("bind", "listen", ...), and
// nothing left at either path.
int ListenUnix(const std::string& path, const UnixListenerOptions& options, const char** step);

}  // namespace Quor

#endif
