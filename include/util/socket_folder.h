// The folder of a service's listening sockets and the group that may reach them.
#ifndef QUOR_UTIL_SOCKET_FOLDER_H
#define QUOR_UTIL_SOCKET_FOLDER_H

#include <sys/types.h>

#include <string>

namespace Quor {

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
