#include "util/detach.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Quor {

namespace {

int g_StartedFd = -1;  // the child's end of the pipe its parent waits on

}  // namespace

bool DetachAwaitingStart() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    // What stdio holds is written once, not once by each process.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        int err = errno;
        close(pipeFds[0]);
        close(pipeFds[1]);
        errno = err;
        return false;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        g_StartedFd = pipeFds[1];
        return true;
    }
    close(pipeFds[1]);
    char started = 0;
    ssize_t n;
    do {
        n = read(pipeFds[0], &started, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1)
        _exit(0);
    // The pipe closed without the word: the child ended during its start-up.
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
        _exit(WEXITSTATUS(status));
    _exit(1);
}

void DetachStarted() {
    if (g_StartedFd < 0)
        return;
    const char started = 1;
    ssize_t n;
    do {
        n = write(g_StartedFd, &started, 1);
    } while (n < 0 && errno == EINTR);
    close(g_StartedFd);
    g_StartedFd = -1;
}

}  // namespace Quor
