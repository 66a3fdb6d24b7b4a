#include "util/socket_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Quor {

bool PrepareSocketFolder(const std::string& path, gid_t group, const char** step) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *step = "make the folder";
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *step = "open the folder";
        return false;
    }
    const char* failed = nullptr;
    if (fchown(fd, geteuid(), group == static_cast<gid_t>(-1) ? getegid() : group) != 0)
        failed = "set the folder's owner";
    else if (fchmod(fd, 0750) != 0)
        failed = "set the folder's mode";
    int saved = errno;
    close(fd);
    errno = saved;
    if (failed != nullptr)
        *step = failed;
    return failed == nullptr;
}

bool SocketGroup(const std::string& name, gid_t fallback, gid_t* group) {
    *group = fallback;
    if (name.empty())
        return true;
    std::vector<char> buf(16384);
    struct group g {};
    struct group* found = nullptr;
    if (getgrnam_r(name.c_str(), &g, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
        *group = found->gr_gid;
        return true;
    }
    return name == kFrontEndGroup;
}

}  // namespace Quor
