#include "tshark_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Quor::Test {

namespace {

// The analyser ignores personal plug-ins when it runs as root, so tests run it as nobody.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string BuildDir() {
    const char* b = std::getenv("QUOR_BUILD_DIR");
    return b ? b : QUOR_DEFAULT_BUILD_DIR;
}

// The personal plug-in folder below a home folder.
fs::path PluginFolder(const std::string& home) {
    return fs::path(home) / ".local/lib/wireshark/plugins" / QUOR_WIRESHARK_API / "epan";
}

}  // namespace

std::string TsharkSession::PluginPath() {
    return BuildDir() + "/lib/quor.so";
}

TsharkSession::TsharkSession() {
    char tmpl[] = "/tmp/quor-tshark-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    chmod(dir_.c_str(), 0755);
    const fs::path plugins = PluginFolder(dir_);
    fs::create_directories(plugins);
    fs::create_directories(fs::path(dir_) / "extcap");
    for (fs::path p = plugins; p != fs::path(dir_); p = p.parent_path())
        chmod(p.c_str(), 0755);
    fs::create_symlink(PluginPath(), plugins / "quor.so");
}

void TsharkSession::AddPluginCopy(const std::string& name) const {
    fs::copy_file(PluginPath(), PluginFolder(dir_) / name);
}

TsharkSession::~TsharkSession() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

TsharkResult TsharkSession::Run(const std::vector<std::string>& args, int timeout_s) const {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> env = {"HOME=" + dir_, "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8",
                                    "XDG_CONFIG_HOME=" + dir_ + "/.config",
                                    // No capture helpers to start: none is needed to read files.
                                    "WIRESHARK_EXTCAP_DIR=" + dir_ + "/extcap"};
#ifdef QUOR_SANITIZE
    // The sanitized plug-in needs the sanitizer runtime loaded first into the host program.
    env.push_back("LD_PRELOAD=" QUOR_ASAN_RUNTIME);
    env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:exitcode=99");
    env.push_back("UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1");
    // One heap block per packet-scope allocation, so that overruns reach the sanitizer.
    env.push_back("WIRESHARK_DEBUG_WMEM_OVERRIDE=simple");
#endif
    std::vector<std::string> argv = {"tshark"};
    argv.insert(argv.end(), args.begin(), args.end());

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0))
            _exit(126);
        if (chdir(dir_.c_str()) != 0)
            _exit(126);
        std::vector<char*> a, e;
        for (auto& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        for (auto& s : env)
            e.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        execve("/usr/bin/tshark", a.data(), e.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);

    TsharkResult r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    bool killed = false;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0)
            break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (killed)
        r.err += "\n[tshark killed after timeout]";
    return r;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

}  // namespace Quor::Test
