// A program started for a test (or a benchmark) and stopped by its pid, in bounded time.
// Its standard error reaches the test's once it has ended, checked for a sanitizer's
// report (sanitizer_reports.h).
#ifndef QUOR_TESTS_HARNESS_DAEMON_FIXTURE_H
#define QUOR_TESTS_HARNESS_DAEMON_FIXTURE_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sanitizer_reports.h"
#include "tied_spawn.h"

extern char** environ;

namespace QuorTest {

class Daemon {
  public:
    Daemon() = default;
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { Stop(); }

    // Starts args[0] with args and this process's environment.
    bool Start(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        name_ = ProgramName(args);
        return (pid_ = SpawnTied(argv.data(), environ, err_.fd())) > 0;
    }
    pid_t pid() const { return pid_; }
    // The wait status of the last Stop (-1 before one).
    int status() const { return status_; }

    // SIGTERM, up to 5 s for the exit, then SIGKILL.  Returns the exit status, or -1
    // when the program was killed by a signal or had to be.
    int Stop() {
        if (pid_ <= 0)
            return -1;
        kill(pid_, SIGTERM);
        int st = 0;
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = st;
                err_.Finish(name_);
                return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            }
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        pid_ = -1;
        status_ = st;
        err_.Finish(name_);
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string name_;
    ErrorCapture err_;
};

}  // namespace QuorTest

#endif
