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

[[noreturn]] void exec_child(const std::string& path, const std::vector<std::string>& argv,
                             bool quiet, bool report = false) {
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
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (report)
        np1_dbg_log(NP1_DBG_GENERAL, NP1_DBG_LVL_1, "Forking command: %s", argv[0].c_str());
    execv(path.c_str(), args.data());
    if (report) {
        int err = errno;
        np1_err_msg("Could not exec process with %s. errno: %d(%s)", argv[0].c_str(), err,
                    strerror(err));
    }
    _exit(127);
}

}  // namespace

int np1_run(const std::vector<std::string>& argv, bool quiet) {
    if (argv.empty())
        return -1;
    const std::string path = Quor::QuorPath(argv[0]);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        exec_child(path, argv, quiet);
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
    const std::string path = Quor::QuorPath(argv[0]);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The grandchild runs the program; the child ends at once so nothing is left
        // for the caller to reap.
        setsid();
        pid_t g = fork();
        if (g == 0)
            exec_child(path, argv, false, report);
        _exit(g < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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
