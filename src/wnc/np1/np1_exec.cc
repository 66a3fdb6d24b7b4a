#include "np1_exec.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "np1_error.h"
#include "util/quor_root.h"

namespace {

// A program's argument vector for execv, built before the fork.
struct ExecArgs {
    std::string path;
    std::vector<char*> argv;
    explicit ExecArgs(const std::vector<std::string>& args) : path(Quor::QuorPath(args[0])) {
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
    }
};

// The forked process up to its exec.  Another thread of the parent may have held a lock
// at the fork (the system log's, the allocator's), which nobody will release here: only
// async-signal-safe calls, no allocation and no report.  When the exec fails its error
// number goes to report_fd (when given), for the parent to report.
[[noreturn]] void exec_child(const ExecArgs& a, bool quiet, int report_fd = -1) {
    // The daemon ignores signals that the script must see as usual.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTTIN, SIGTERM, SIGPIPE})
        sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (quiet) {
        int fd = open("/dev/null", O_WRONLY);
        if (fd >= 0) {
            dup2(fd, 1);
            close(fd);
        }
    }
    execv(a.path.c_str(), a.argv.data());
    if (report_fd >= 0) {
        int err = errno;
        ssize_t n = write(report_fd, &err, sizeof err);
        (void)n;
    }
    _exit(127);
}

}  // namespace

int np1_run(const std::vector<std::string>& argv, bool quiet) {
    if (argv.empty())
        return -1;
    const ExecArgs a(argv);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        exec_child(a, quiet);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

bool np1_spawn(const std::vector<std::string>& argv, bool report) {
    if (argv.empty())
        return false;
    const ExecArgs a(argv);
    // The exec's error number, when it fails; the pipe closes unread when it succeeds.
    int exec_error[2] = {-1, -1};
    if (report) {
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Forking command: %s", argv[0].c_str());
        if (pipe2(exec_error, O_CLOEXEC) != 0)
            exec_error[0] = exec_error[1] = -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        if (exec_error[0] >= 0) {
            close(exec_error[0]);
            close(exec_error[1]);
        }
        return false;
    }
    if (pid == 0) {
        // The grandchild runs the program; the child ends at once so nothing is left
        // for the caller to reap.
        setsid();
        pid_t g = fork();
        if (g == 0)
            exec_child(a, false, exec_error[1]);
        _exit(g < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exec_error[0] >= 0) {
        close(exec_error[1]);
        int err = 0;
        ssize_t n;
        while ((n = read(exec_error[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        close(exec_error[0]);
        if (n == (ssize_t)sizeof err)
            np1_err_msg("Could not exec process with %s. errno: %d(%s)", argv[0].c_str(), err,
                        strerror(err));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int np1_exit_code(int status) {
    if (status < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string np1_cmd_text(const std::vector<std::string>& argv) {
    std::string s;
    for (const std::string& a : argv) {
        if (!s.empty())
            s += ' ';
        s += a;
    }
    return s;
}
