#include "util/unix_listener.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Quor {

int ListenUnix(const std::string& path, const UnixListenerOptions& options, const char** step) {
    const std::string making = path + ".new";
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (making.size() >= sizeof addr.sun_path) {
        *step = "bind a socket path this long";
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(addr.sun_path, making.c_str(), making.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | options.socket_flags, 0);
    if (fd < 0) {
        *step = "make the listening socket";
        return -1;
    }
    unlink(path.c_str());
    unlink(making.c_str());
    const char* failed = nullptr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), socklen_t(making.size() + 2)) != 0)
        failed = "bind";
    else if (options.group != static_cast<gid_t>(-1) &&
             chown(making.c_str(), static_cast<uid_t>(-1), options.group) != 0)
        failed = "set the socket's group";
    else if (chmod(making.c_str(), options.mode) != 0)
        failed = "set the socket's mode";
    else if (listen(fd, options.backlog) != 0)
        failed = "listen";
    else if (rename(making.c_str(), path.c_str()) != 0)
        failed = "put the socket in place";
    if (failed == nullptr)
        return fd;
    int saved = errno;
    close(fd);
    unlink(making.c_str());
    errno = saved;
    *step = failed;
    return -1;
}

}  // namespace Quor
