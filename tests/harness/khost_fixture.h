// Starts a kernel host under a temporary root for a test and stops it again.  Started
// here (no launcher), its standard error reaches the test's once it has ended, checked
// for a sanitizer's report (sanitizer_reports.h).
#ifndef QUOR_TESTS_HARNESS_KHOST_FIXTURE_H
#define QUOR_TESTS_HARNESS_KHOST_FIXTURE_H

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sanitizer_reports.h"
#include "tied_spawn.h"
#include "util/appliance_tree.h"

extern char** environ;

namespace QuorTest {

inline std::string BuildDir() {
    const char* b = getenv("QUOR_BUILD_DIR");
    return b ? b : "build";
}

// A program of the build by absolute path (a node's processes start in /).
inline std::string BinPath(const std::string& name) {
    std::string dir = BuildDir();
    if (dir[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            dir = std::string(cwd) + "/" + dir;
    }
    return dir + "/bin/" + name;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process is stopped (state T in its /proc stat line).
inline bool ProcessStopped(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t at = stat.rfind(')');
    return at != std::string::npos && at + 2 < stat.size() && stat[at + 2] == 'T';
}

// Polls pred every 10 ms for at most ms milliseconds.
template <typename Pred>
bool WaitUntil(Pred pred, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

// One kernel host: its root, its process, its log.
class KernelHost {
  public:
    KernelHost() {
        char tmpl[] = "/tmp/quor-khost.XXXXXX";
        root_ = mkdtemp(tmpl);
        // Passable by the unprivileged users of the programs run below it (nginx's
        // workers reach the front end's sockets under the root), listable by none.
        chmod(root_.c_str(), 0711);
        // The root holds the appliance's folders, as the firmware image lays them.
        tree_error_ = Quor::LayApplianceTree(root_);
    }
    ~KernelHost() {
        Stop();
        err_.Finish("khost");
        umount2((root_ + "/proc").c_str(), MNT_DETACH);
        std::string cmd = "rm -rf '" + root_ + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    KernelHost(const KernelHost&) = delete;
    KernelHost& operator=(const KernelHost&) = delete;

    const std::string& root() const { return root_; }
    // Starts the host's process some other way (inside a node's namespaces): returns the
    // child's pid, or -1.
    using Launcher = std::function<pid_t(const std::vector<std::string>& argv)>;
    void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    std::string Path(const std::string& rel) const { return root_ + rel; }
    pid_t pid() const { return pid_; }

    // Starts khost with the modules; true once its pid file is written.
    bool Start(const std::vector<std::string>& modules,
               const std::vector<std::string>& extra = {}) {
        if (!tree_error_.empty()) {
            fprintf(stderr, "%s\n", tree_error_.c_str());
            return false;
        }
        std::vector<std::string> args = {BuildDir() + "/bin/khost", "--root", root_};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), modules.begin(), modules.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        unlink(Path("/var/run/khost.pid").c_str());
        if (launcher_) {
            pid_ = launcher_(args);
            if (pid_ <= 0)
                return false;
        } else if ((pid_ = SpawnTied(argv.data(), environ, err_.fd())) <= 0) {
            return false;
        }
        return WaitUntil([&] {
                   if (Exited())
                       return true;
                   return access(Path("/var/run/khost.pid").c_str(), F_OK) == 0;
               }) &&
               !Exited();
    }

    // True (and the status recorded) once the process has ended.
    bool Exited() {
        if (pid_ <= 0)
            return true;
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = st;
            pid_ = -1;
            err_.Finish("khost");
            return true;
        }
        return false;
    }

    bool WaitExit(int ms) {
        return WaitUntil([&] { return Exited(); }, ms);
    }
    int status() const { return status_; }

    // SIGTERM, a bounded wait, then SIGKILL.
    void Stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        if (!WaitExit(5000)) {
            kill(pid_, SIGKILL);
            WaitExit(5000);
        }
    }

    void Kill() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        WaitExit(5000);
    }

    std::string KernLog() const { return ReadFile(Path("/opt/quor/var/log/kern.log")); }

  private:
    std::string root_;
    std::string tree_error_;
    Launcher launcher_;
    pid_t pid_ = -1;
    int status_ = -1;
    ErrorCapture err_;  // the standard error of a host started without a launcher
};

}  // namespace QuorTest

#endif
