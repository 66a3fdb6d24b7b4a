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

// The folder that holds a service's listening sockets: made when missing (not through a
// symbolic link), then owned by the calling user with group `group` (-1: the caller's
// own) and mode 0750, so that only the service adds, removes or replaces a socket in it
// and only the group's members reach one.  false with errno set and *step naming what
// failed.
bool PrepareSocketFolder(const std::string& path, gid_t group, const char** step);

// The group the front end's workers (nginx) run as: the one that reaches the front end's
// sockets unless told otherwise.
constexpr char kFrontEndGroup[] = "www-data";

// The group named name; an empty name stands for fallback, and so does "www-data" when
// this system has no such group.  false when name is some other unknown group.
bool SocketGroup(const std::string& name, gid_t fallback, gid_t* group);

}  // namespace Quor

#endif
