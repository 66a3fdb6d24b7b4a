// quor-script-stub: stands in for the appliance scripts and programs that the system
// starts by name.
//
//   quor-script-stub --install [--root DIR] [PATH...]
//       writes a stand-in at DIR/PATH (DIR defaults to the root prefix) for each PATH,
//       or for every path of the default list: a two-line shell script that runs
//       "quor-script-stub --as PATH $0 ARGS...".
//   quor-script-stub --as PATH ARGV0 [ARG...]
//       what a stand-in runs: appends one JSON line to /var/log/script-stubs.jsonl
//       {"time", "path", "argv" (ARGV0 and the arguments), "env" (every variable), "cwd",
//       "status"}, writes /var/lib/script-stubs/<P>.out to standard output and <P>.err to
//       standard error when they exist, and exits with the number in <P>.status (0 when
//       there is none).  When <P>.stdin exists before the run, its standard input (to
//       its end) is appended there first; otherwise the input is left unread.  When
//       <P>.delay_ms exists, the run first waits that many milliseconds (a script that
//       takes its time).  <P> is PATH with '%' written as %25 and '/' as %2F.
// All paths under the root prefix.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stub_paths.h"
#include "util/quor_root.h"

extern char** environ;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: quor-script-stub --install [--root DIR] [PATH...]\n"
                 "       quor-script-stub --as PATH ARGV0 [ARG...]\n");
    return 2;
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Mangle(const std::string& path) {
    std::string s;
    for (char c : path) {
        s += c == '/' ? "%2F" : c == '%' ? "%25" : std::string(1, c);
    }
    return s;
}

std::string ReadAll(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void MakeDirs(const std::string& file) {
    for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
        mkdir(file.substr(0, at).c_str(), 0755);
    }
}

// Single-quoted for the shell.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

int Install(int argc, char** argv) {
    std::string root = quor_root();
    std::vector<std::string> paths;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (!a.empty() && a[0] == '/') {
            paths.push_back(a);
        } else {
            return Usage();
        }
    }
    if (paths.empty()) {
        for (const char* p : Quor::Scripts::DefaultStubPaths()) {
            paths.emplace_back(p);
        }
    }
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "quor-script-stub: cannot find itself: %s\n", std::strerror(errno));
        return 1;
    }
    self[n] = 0;
    for (const std::string& p : paths) {
        std::string file = root + p;
        MakeDirs(file);
        std::string text =
            "#!/bin/sh\nexec " + ShellQuote(self) + " --as " + ShellQuote(p) + " \"$0\" \"$@\"\n";
        std::string tmp = file + ".stub-tmp";
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        out.close();
        if (!out || chmod(tmp.c_str(), 0755) != 0 || rename(tmp.c_str(), file.c_str()) != 0) {
            std::fprintf(stderr, "quor-script-stub: cannot install %s: %s\n", file.c_str(),
                         std::strerror(errno));
            unlink(tmp.c_str());
            return 1;
        }
    }
    return 0;
}

int Play(const std::string& path, int argc, char** argv) {
    std::string dir = Quor::QuorPath("/var/lib/script-stubs/") + Mangle(path);
    bool found = false;
    std::string statusText = ReadAll(dir + ".status", found);
    int status = found ? std::atoi(statusText.c_str()) : 0;
    std::string delay = ReadAll(dir + ".delay_ms", found);
    if (found && std::atoi(delay.c_str()) > 0)
        usleep(static_cast<useconds_t>(std::atoi(delay.c_str())) * 1000);

    timeval tv;
    gettimeofday(&tv, nullptr);
    char t[48];
    std::snprintf(t, sizeof t, "%ld.%06ld", static_cast<long>(tv.tv_sec),
                  static_cast<long>(tv.tv_usec));
    std::string line =
        std::string("{\"time\": ") + t + ", \"path\": " + Json(path) + ", \"argv\": [";
    for (int i = 0; i < argc; ++i) {
        line += (i ? ", " : "") + Json(argv[i]);
    }
    line += "], \"env\": {";
    bool first = true;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        line += (first ? "" : ", ") + Json(kv.substr(0, eq)) + ": " + Json(kv.substr(eq + 1));
        first = false;
    }
    char cwd[PATH_MAX];
    line += "}, \"cwd\": " + Json(getcwd(cwd, sizeof cwd) ? cwd : "") +
            ", \"status\": " + std::to_string(status) + "}\n";
    std::string log = Quor::QuorPath("/var/log/script-stubs.jsonl");
    MakeDirs(log);
    // One write on an appending descriptor keeps lines of concurrent runs whole.
    int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::fprintf(stderr, "quor-script-stub: cannot log to %s: %s\n", log.c_str(),
                     std::strerror(errno));
    }
    if (fd >= 0) {
        close(fd);
    }
    // The input is kept only for a test that asked for it.
    std::string inPath = dir + ".stdin";
    if (access(inPath.c_str(), F_OK) == 0) {
        std::string input;
        char buf[65536];
        for (;;) {
            ssize_t n = read(0, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            input.append(buf, static_cast<size_t>(n));
        }
        int in = open(inPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (in < 0 || write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            std::fprintf(stderr, "quor-script-stub: cannot keep the input in %s: %s\n",
                         inPath.c_str(), std::strerror(errno));
        if (in >= 0)
            close(in);
    }
    std::string out = ReadAll(dir + ".out", found);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::string err = ReadAll(dir + ".err", found);
    std::fwrite(err.data(), 1, err.size(), stderr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--install") == 0) {
        return Install(argc - 2, argv + 2);
    }
    if (argc >= 4 && std::strcmp(argv[1], "--as") == 0) {
        return Play(argv[2], argc - 3, argv + 3);
    }
    return Usage();
}
