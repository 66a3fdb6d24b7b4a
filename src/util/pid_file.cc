#include "util/pid_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/startup_error.h"

namespace Quor {

int ClaimPidFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return StartupFailed("create the pid file", path, errno);
    int r;
    do {
        r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        int err = errno;
        char text[32] = {0};
        ssize_t n = pread(fd, text, sizeof text - 1, 0);
        close(fd);
        if (err != EWOULDBLOCK)
            return StartupFailed("lock the pid file", path, err);
        long pid = n > 0 ? strtol(text, nullptr, 10) : 0;
        std::string who = pid > 0 ? " (pid " + std::to_string(pid) + ")" : "";
        return StartupFailed("start: another instance" + who + " is running, it holds", path);
    }
    std::string text = std::to_string(static_cast<long>(getpid()));
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        int err = errno;
        close(fd);
        return StartupFailed("write the pid file", path, err);
    }
    // The descriptor stays open: its lock ends with the process.
    return 0;
}

}  // namespace Quor
