// Runs a short-lived program for a test and returns its exit status, in bounded time.
// Its standard error reaches the test's once it has ended, checked for a sanitizer's
// report (sanitizer_reports.h).
#ifndef QUOR_TESTS_HARNESS_PROGRAM_RUN_H
#define QUOR_TESTS_HARNESS_PROGRAM_RUN_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sanitizer_reports.h"
#include "tied_spawn.h"

extern char** environ;

namespace QuorTest {

// Starts args[0] with args and this process's environment and waits up to ms
// milliseconds for its end.  Returns the exit status, -1 when it could not start or
// ended by a signal, -2 when it was still running and had to be killed.
inline int RunProgram(const std::vector<std::string>& args, int ms = 10000) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ErrorCapture err;
    pid_t pid = SpawnTied(argv.data(), environ, err.fd());
    if (pid <= 0)
        return -1;
    std::string name = ProgramName(args);
    int st = 0;
    for (int waited = 0; waited < ms; waited += 10) {
        if (waitpid(pid, &st, WNOHANG) == pid) {
            err.Finish(name);
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    err.Finish(name);
    return -2;
}

}  // namespace QuorTest

#endif
