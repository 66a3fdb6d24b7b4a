// Running host programs: captured commands, ping, programs on pipes or on a
// pseudo-terminal, and programs that are waited for.
#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmd_internal.h"
#include "util/NmsCmdUtils.h"
#include "util/quor_root.h"

namespace Quor {

namespace CmdInternal {

ChildLimits& PendingChildLimits() {
    static thread_local ChildLimits limits;
    return limits;
}

void ApplyChildLimits(const ChildLimits& limits) {
    if (!limits.active)
        return;
    setrlimit(RLIMIT_FSIZE, &limits.fsize);
    setrlimit(RLIMIT_CORE, &limits.core);
}

std::string ResolveProgram(const char* path) {
    return path ? QuorPath(path) : std::string();
}

}  // namespace CmdInternal

namespace {

using CmdInternal::ApplyChildLimits;
using CmdInternal::ChildLimits;
using CmdInternal::PendingChildLimits;
using CmdInternal::ResolveProgram;

constexpr size_t kMaxCommand = 1024;
constexpr size_t kMaxWords = 100;
constexpr int kFirstTickMs = 4000;  // the first look at a running command
constexpr int kTickMs = 2000;       // and every further one
constexpr int kTermTick = 12;       // from this look on the command is sent SIGTERM
constexpr int kPipeEnough = 4095;   // more than this in a pipe ends the wait early

int64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

int PipeBytes(int fd) {
    int n = 0;
    return (fd >= 0 && ioctl(fd, FIONREAD, &n) == 0) ? n : 0;
}

// Waits for pid until it ends or timeoutMs pass; true when it was reaped.
bool WaitFor(pid_t pid, int pidfd, int timeoutMs, int* wstatus) {
    int64_t end = NowMs() + timeoutMs;
    for (;;) {
        pid_t r = waitpid(pid, wstatus, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return true;  // nothing left to wait for
        int64_t left = end - NowMs();
        if (left <= 0)
            return false;
        if (pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        } else {
            struct timespec ts = {0, 20 * 1000000};
            nanosleep(&ts, nullptr);
        }
    }
}

// argv of C strings over a vector of strings.
std::vector<char*> Argv(std::vector<std::string>& words) {
    std::vector<char*> v;
    for (auto& w : words)
        v.push_back(w.data());
    v.push_back(nullptr);
    return v;
}

// Runs argv (argv[0] is the program's path) with its standard output and error on pipes,
// looking at it after 4 s and then every 2 s: SIGTERM from the twelfth look on, and an
// early end of the wait when a pipe holds more than 4,095 bytes.
char* RunCaptured(std::vector<std::string> words, int* which, int* status) {
    std::string program = ResolveProgram(words[0].c_str());
    std::vector<char*> argv = Argv(words);
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return nullptr;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return nullptr;
    }
    if (which)
        *which = 2;
    ChildLimits limits = PendingChildLimits();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        ApplyChildLimits(limits);
        execv(program.c_str(), argv.data());
        const char* text = strerror(errno);
        (void)!write(STDERR_FILENO, text, strlen(text));
        _exit(1);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return nullptr;
    }

    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int wstatus = 0;
    int ticks = 0;
    bool reaped = false;
    int wait = kFirstTickMs;
    while (!(reaped = WaitFor(pid, pidfd, wait, &wstatus))) {
        wait = kTickMs;
        if (++ticks >= kTermTick)
            kill(pid, SIGTERM);
        if (PipeBytes(outPipe[0]) > kPipeEnough || PipeBytes(errPipe[0]) > kPipeEnough)
            break;
    }

    int fd = errPipe[0];
    int n = PipeBytes(errPipe[0]);
    if (n > 0) {
        if (which)
            *which = 2;
    } else {
        fd = outPipe[0];
        n = PipeBytes(outPipe[0]);
        if (which)
            *which = 1;
    }
    char* result = static_cast<char*>(malloc(n + 1));
    int got = 0;
    while (result && got < n) {
        ssize_t r = read(fd, result + got, n - got);
        if (r <= 0)
            break;
        got += static_cast<int>(r);
    }
    if (result)
        result[got] = '\0';
    // Closing the pipes keeps a program that still writes from blocking on them.
    close(outPipe[0]);
    close(errPipe[0]);
    while (!reaped && !(reaped = WaitFor(pid, pidfd, kTickMs, &wstatus))) {
        if (++ticks >= kTermTick)
            kill(pid, SIGTERM);
    }
    if (pidfd >= 0)
        close(pidfd);
    if (status)
        *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 0;
    return result;
}

// A host name or address that may stand as one argument of a program.
bool ValidHost(const char* host) {
    if (!host || !*host || *host == '-' || strlen(host) > 255)
        return false;
    for (const char* p = host; *p; p++) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == ':' || c == '_' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

void Chdir(NmsOutput& out, const char* directory) {
    if (directory && *directory && chdir(directory) != 0) {
        out.Print("Error: Could not change directory. %s\n", strerror(errno));
        _exit(1);
    }
}

int ForkExecWait(NmsOutput& out, const char* path, char* const* argv, const char* directory,
                 int* wstatus) {
    std::string program = ResolveProgram(path);
    ChildLimits limits = PendingChildLimits();
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The program's errors go with its output; the caller's own streams stay as they are.
        dup2(STDOUT_FILENO, STDERR_FILENO);
        Chdir(out, directory);
        ApplyChildLimits(limits);
        execv(program.c_str(), argv);
        out.Print("Error: Failed to execute %s. %s.\n", path, strerror(errno));
        _exit(1);
    }
    if (pid < 0) {
        out.Print("Error: Insufficient resources to execute command.\n");
        return kNmsCmdFailure;
    }
    while (waitpid(pid, wstatus, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

}  // namespace

bool CmdInternal::ValidHost(const char* host) {
    return Quor::ValidHost(host);
}

char* NmsOpenCommand(const char* command, int* which, int* status) {
    if (!command || strlen(command) > kMaxCommand)
        return nullptr;
    std::vector<std::string> words;
    std::string text(command);
    size_t pos = 0;
    while ((pos = text.find_first_not_of(" \t\n", pos)) != std::string::npos) {
        size_t end = text.find_first_of(" \t\n", pos);
        if (end == std::string::npos)
            end = text.size();
        if (words.size() == kMaxWords)
            return nullptr;
        words.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    if (words.empty())
        return nullptr;

    // Every word after the program is a file-name pattern; one without matches stands
    // for itself.
    std::vector<std::string> args{words[0]};
    for (size_t i = 1; i < words.size(); i++) {
        glob_t g;
        if (glob(words[i].c_str(), GLOB_NOCHECK | GLOB_BRACE | GLOB_TILDE, nullptr, &g) == 0) {
            for (size_t k = 0; k < g.gl_pathc; k++)
                args.emplace_back(g.gl_pathv[k]);
        } else {
            args.push_back(words[i]);
        }
        globfree(&g);
    }
    return RunCaptured(std::move(args), which, status);
}

bool NmsIsHostReachable(const char* host) {
    if (!host || strlen(host) > 64 || !ValidHost(host))
        return false;
    int which = 0, status = -1;
    char* output =
        RunCaptured({"/bin/ping", "-w", "3", "-c", "1", std::string(host)}, &which, &status);
    if (!output)
        return false;
    free(output);
    return status == 0;
}

bool NmsWaitPrompt(NmsOutput& out, int fd, char** prompts, int* which) {
    char buf[256];
    size_t len = 0;
    bool watchStdin = true;
    buf[0] = '\0';
    for (;;) {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int n = poll(p, watchStdin ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (watchStdin && p[1].revents) {
            char c;
            ssize_t r = (p[1].revents & POLLIN) ? read(STDIN_FILENO, &c, 1) : 0;
            if (r == 1 && c == 3)
                return false;  // Ctrl-C
            if (r <= 0)
                watchStdin = false;  // no operator input to watch
        }
        if (!p[0].revents)
            continue;
        ssize_t r = read(fd, buf + len, sizeof buf - 1 - len);
        if (r <= 0)
            return false;
        len += r;
        buf[len] = '\0';
        if (prompts) {
            for (int i = 0; prompts[i]; i++) {
                if (strstr(buf, prompts[i])) {
                    if (which)
                        *which = i;
                    return true;
                }
            }
        }
        if (char* nl = strrchr(buf, '\n')) {
            // Complete lines go out; the start of a line (perhaps a prompt) stays.
            char keep = nl[1];
            nl[1] = '\0';
            out.Print("%s", buf);
            nl[1] = keep;
            size_t rest = len - (nl + 1 - buf);
            memmove(buf, nl + 1, rest + 1);
            len = rest;
        } else if (len == sizeof buf - 1) {
            return false;
        }
    }
}

int NmsForkExecIO(NmsOutput& out, const char* path, char* const* argv, int* outputPipe,
                  int* inputPipe, int* pid, const char* directory) {
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        out.Print("Error: Insufficient resources to execute command.\n");
        return kNmsCmdFailure;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        out.Print("Error: Insufficient resources to execute command.\n");
        return kNmsCmdFailure;
    }
    std::string program = ResolveProgram(path);
    ChildLimits limits = PendingChildLimits();
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        Chdir(out, directory);
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(fromChild[1], STDERR_FILENO);
        ApplyChildLimits(limits);
        execv(program.c_str(), argv);
        out.Print("Error: Failed to execute command. %s\n", strerror(errno));
        _exit(kNmsCmdFailure);  // seen by the parent as exit code 1
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (child < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        out.Print("Error: Insufficient resources to execute command.\n");
        return kNmsCmdFailure;
    }
    if (outputPipe)
        *outputPipe = fromChild[0];
    if (inputPipe)
        *inputPipe = toChild[1];
    if (pid)
        *pid = child;
    return 0;
}

int NmsForkExecPtyIO(NmsOutput& out, const char* path, char* const* argv, int* terminal, int* pid,
                     const char* directory) {
    std::string program = ResolveProgram(path);
    ChildLimits limits = PendingChildLimits();
    int master = -1;
    fflush(nullptr);
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        Chdir(out, directory);
        ApplyChildLimits(limits);
        execv(program.c_str(), argv);
        out.Print("Error: Failed to execute %s. %s.\n", path, strerror(errno));
        _exit(kNmsCmdFailure);  // seen by the parent as exit code 1
    }
    if (child < 0) {
        out.Print("Error: Insufficient resources to execute command.\n");
        return kNmsCmdFailure;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    if (terminal)
        *terminal = master;
    if (pid)
        *pid = child;
    return 0;
}

int NmsForkExec(NmsOutput& out, const char* path, char* const* argv, const char* directory) {
    int wstatus = 0;
    return ForkExecWait(out, path, argv, directory, &wstatus);
}

int NmsForkExecWait(NmsOutput& out, const char* path, char* const* argv, const char* directory) {
    int wstatus = 0;
    int rc = ForkExecWait(out, path, argv, directory, &wstatus);
    return rc != 0 ? rc : wstatus;
}

// execv does not change the argument texts: the constant form is the same call.
int NmsForkExec(NmsOutput& out, const char* path, const char* const* argv, const char* directory) {
    return NmsForkExec(out, path, const_cast<char* const*>(argv), directory);
}

int NmsForkExecWait(NmsOutput& out, const char* path, const char* const* argv,
                    const char* directory) {
    return NmsForkExecWait(out, path, const_cast<char* const*>(argv), directory);
}

bool CmdInternal::CaptureOutput(const char* path, char* const* argv, const char* directory,
                                std::string* output, int* waitStatus) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    std::string program = ResolveProgram(path);
    int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        if (devnull >= 0)
            dup2(devnull, STDERR_FILENO);
        if (directory && *directory && chdir(directory) != 0)
            _exit(1);
        execv(program.c_str(), argv);
        _exit(1);
    }
    close(fds[1]);
    if (devnull >= 0)
        close(devnull);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    char buf[4096];
    ssize_t r;
    while ((r = read(fds[0], buf, sizeof buf)) > 0 || (r < 0 && errno == EINTR)) {
        if (r > 0)
            output->append(buf, r);
    }
    close(fds[0]);
    while (waitpid(pid, waitStatus, 0) < 0 && errno == EINTR) {
    }
    return true;
}

}  // namespace Quor
