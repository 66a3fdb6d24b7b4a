// One demo (scripts/run-demo) run as a terminal or the hook would, for the whole-system
// tests: started in its own session, its printed examples, SIGINT to stop it.
#ifndef QUOR_TESTS_E2E_DEMO_RUNNER_H
#define QUOR_TESTS_E2E_DEMO_RUNNER_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../harness/devtools_client.h"
#include "../harness/khost_fixture.h"

namespace QuorTest {

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0, nl;
    while ((nl = text.find('\n', at)) != std::string::npos) {
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

inline size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One demo, started in its own session as the hook and a terminal would; env: settings
// ("NAME=VALUE") for the demo beside this process's environment.
class Demo {
  public:
    explicit Demo(const std::vector<std::string>& env = {}) {
        char tmpl[] = "/tmp/quor-demo-test.XXXXXX";
        int fd = mkstemp(tmpl);
        log_ = tmpl;
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            dup2(fd, 1);
            dup2(fd, 2);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, 0);
            std::string script = SourceDir() + "/scripts/run-demo";
            execl(script.c_str(), script.c_str(), nullptr);
            _exit(127);
        }
        close(fd);
    }
    ~Demo() {
        Stop(15000);
        if (!root_.empty() && system(("rm -rf '" + root_ + "'").c_str()) != 0) {
        }
        unlink(log_.c_str());
    }
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    // Waits for the end of the start-up; false when the demo ended or took too long.
    bool Started(int ms) {
        bool up = WaitUntil(
            [&] { return Output().find("press Ctrl-C") != std::string::npos || Ended(); }, ms);
        std::string out = Output();
        size_t at = out.find("demo root: ");
        if (at != std::string::npos)
            root_ = out.substr(at + 11, out.find('\n', at) - at - 11);
        return up && !Ended();
    }
    // The commands it prints ("  $ COMMAND").
    std::vector<std::string> Examples() const {
        std::vector<std::string> out;
        for (const std::string& l : Lines(Output()))
            if (l.rfind("  $ ", 0) == 0)
                out.push_back(l.substr(4));
        return out;
    }
    // SIGINT to its process group, as Ctrl-C gives; true when it ended within ms.
    bool Stop(int ms) {
        if (pid_ <= 0)
            return true;
        kill(-pid_, SIGINT);
        bool ended = WaitUntil([&] { return Ended(); }, ms);
        if (!ended) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return ended;
    }
    bool Ended() {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ <= 0;
    }
    // Its exit status once it ended (-1 when a signal ended it).
    int ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    std::string Output() const { return ReadFile(log_); }
    const std::string& root() const { return root_; }

  private:
    std::string log_, root_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// Runs a shell command line; its standard output and error.
inline std::string Shell(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

}  // namespace QuorTest

#endif
