// Starts a program for a test as a child the kernel kills when the test process ends,
// however it ends: a test killed by its timeout, or one that crashed, leaves no daemon
// behind to hold ports, mailboxes or CPU for the tests after it.
#ifndef QUOR_TESTS_HARNESS_TIED_SPAWN_H
#define QUOR_TESTS_HARNESS_TIED_SPAWN_H

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace QuorTest {

// In a child just forked from parent: asks for SIGKILL when the parent goes, and ends at
// once when it is already gone.  Only system calls, as between fork and exec.  The
// signal follows the thread that forked: start programs from the test's own thread.
inline void TieToParent(pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(126);
}

// fork + exec of argv[0] with envp; the child's pid, or -1.  With errFd (an
// ErrorCapture's, see sanitizer_reports.h) the child's standard error goes there.
inline pid_t SpawnTied(char* const argv[], char* const envp[], int errFd = -1) {
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        TieToParent(parent);
        if (errFd >= 0 && dup2(errFd, STDERR_FILENO) < 0)
            _exit(126);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    return pid;
}

}  // namespace QuorTest

#endif
