#include "util/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Quor {

bool FileLock::Lock(const std::string& path) {
    Unlock();
    int fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    int r;
    do {
        r = flock(fd, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return false;
    }
    m_Fd = fd;
    return true;
}

void FileLock::Unlock() {
    if (m_Fd < 0)
        return;
    close(m_Fd); /* closing the only descriptor of the open file releases its flock */
    m_Fd = -1;
}

}  // namespace Quor
