// Outside programs the server runs: cgi-bin scripts as CGI/1.1 programs (their output
// relayed to the client unchanged), the report scripts of "htmlscript" pages, and the
// chart and quick-status image scripts.  Every program is started by path with an
// argument vector (no shell), its environment built before it is spawned.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kiv.h"
#include "util/quor_root.h"
#include "ws_server.h"

extern char** environ;

namespace Quor::Ws {

namespace {

// A cgi-bin script still running after this long ([cgi] SECONDS, 20 unless told) is
// ended; its body is written within the same time.
int ScriptSeconds() {
    long s = ConfNumber(lh_def, "cgi", "SECONDS");
    return s >= 1 && s <= 3600 ? static_cast<int>(s) : 20;
}
constexpr size_t kRelayPiece = 65536;

struct ReportScript {
    const char* name;
    const char* folder;
};
const ReportScript kReportScripts[] = {{"showqos.pl", "/opt/quor/etc/cli/"}};

const char kChartScript[] = "/opt/quor/etc/utils/chart.pl";
const char kQuickStatusScript[] = "/opt/quor/etc/utils/quickstatus2.pl";

// The environment under construction: NAME=value texts, a later value replacing an
// earlier one.
struct Env {
    std::vector<std::string> vars;
    void Set(const std::string& name, const std::string& value) {
        std::string head = name + "=";
        for (std::string& v : vars)
            if (v.compare(0, head.size(), head) == 0) {
                v = head + value;
                return;
            }
        vars.push_back(head + value);
    }
    std::vector<char*> Pointers() {
        std::vector<char*> p;
        for (std::string& v : vars)
            p.push_back(v.data());
        p.push_back(nullptr);
        return p;
    }
};

// The spawn attributes of every child: no blocked signals (the server's threads block
// SIGPIPE), SIGPIPE at its default action, and a process group of its own so that the
// whole script can be ended.
struct SpawnAttr {
    posix_spawnattr_t attr;
    explicit SpawnAttr(bool group) {
        posix_spawnattr_init(&attr);
        sigset_t none, def;
        sigemptyset(&none);
        sigemptyset(&def);
        sigaddset(&def, SIGPIPE);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &def);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (group) {
            flags |= POSIX_SPAWN_SETPGROUP;
            posix_spawnattr_setpgroup(&attr, 0);
        }
        posix_spawnattr_setflags(&attr, flags);
    }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

int WaitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A header line's name and value: the name before ":", the value after it and its
// blanks; false when the line has no ":".
bool SplitHeader(const char* line, std::string& name, std::string& value) {
    const char* colon = strchr(line, ':');
    if (colon == nullptr || colon == line || colon - line > 1023)
        return false;
    name.assign(line, static_cast<size_t>(colon - line));
    const char* v = colon + 1;
    while (*v == ' ' || *v == '\t')
        ++v;
    value.assign(v, strcspn(v, "\r\n"));
    return true;
}

bool DottedQuad(const char* text) {
    in_addr a{};
    return text != nullptr && inet_pton(AF_INET, text, &a) == 1;
}

// The CGI environment of the request; 0 when it is complete, else the failing step's
// number (and *code the answer's status).
int BuildEnv(ServerThread* st, const std::string& path, Env& env, int* code) {
    for (char** e = environ; *e != nullptr; ++e)
        env.vars.emplace_back(*e);
    *code = 400;
    const char* html = ConfString(lh_def, st->context, "HTML_LOC");
    env.Set("DOCUMENT_ROOT", html != nullptr ? html : "");
    env.Set("SERVER_SIGNATURE", "<i>Server built:Apr  9 2002 14:56:43</i>");
    env.Set("SERVER_SOFTWARE", "Server version: Apache/1.3.23 (Unix)  (Red-Hat/Linux)");
    env.Set("PATH", "/sbin:/usr/sbin:/bin:/usr/bin");
    env.Set("SERVER_ADMIN", "root@localhost");
    env.Set("SCRIPT_FILENAME", path);
    env.Set("GATEWAY_INTERFACE", "CGI/1.1");
    // The address the client reached, as the front end says.
    char local[128] = {0};
    int lport = 0;
    if (getLocalAddr(st, local, &lport) && DottedQuad(local)) {
        env.Set("SERVER_ADDR", local);
        env.Set("SERVER_PORT", std::to_string(lport));
    }
    char host[256] = {0};
    if (gethostname(host, sizeof host - 1) != 0)
        return 7;
    env.Set("SERVER_NAME", host);
    char station[128] = {0};
    int sport = 0;
    if (!getStation(st, station, &sport))
        return 9;
    if (!DottedQuad(station))
        return 10;
    env.Set("REMOTE_ADDR", station);
    env.Set("REMOTE_PORT", std::to_string(sport));
    char url[1024] = {0};
    if (st->request == nullptr ||
        sscanf(st->request, "%*127[^ ] %1023[^ ] %*127[^ \r\n]", url) != 1)
        return 11;
    const char* q = strchr(url, '?');
    env.Set("QUERY_STRING", q != nullptr ? q + 1 : "");
    char name[128] = {0};
    if (sscanf(st->request, "%*127[^ ] /%*127[^/]/cgi-bin/%127[^ ?]", name) != 1)
        return 12;
    env.Set("SCRIPT_NAME", name);
    env.Set("REQUEST_METHOD", st->method);
    env.Set("SERVER_PROTOCOL", st->protocol);
    for (const char* line : *st->headers) {
        std::string hn, hv;
        if (line == nullptr)
            continue;
        if (!SplitHeader(line, hn, hv))
            return 13;
        if (hv.empty())
            return 14;
        if (strncasecmp(hn.c_str(), "Content-length", 14) == 0) {
            env.Set("CONTENT_LENGTH", hv);
        } else if (strncasecmp(hn.c_str(), "Content-type", 12) == 0) {
            env.Set("CONTENT_TYPE", hv);
        } else if (strcasecmp(hn.c_str(), "Authorization") == 0) {
            // The operator's credentials are the server's, not the script's.
            continue;
        } else {
            std::string var = "HTTP_";
            for (char c : hn)
                var += isalpha(static_cast<unsigned char>(c))
                           ? static_cast<char>(toupper(static_cast<unsigned char>(c)))
                           : '_';
            env.Set(var, hv);
        }
    }
    *code = 0;
    return 0;
}

}  // namespace

int RunProgram(const char* sysPath, const std::vector<std::string>& args, const std::string& input,
               std::string* output) {
    std::string path = QuorPath(sysPath);
    std::vector<std::string> words = {path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    SpawnAttr attr(false);
    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &fa, &attr.attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    // The input is written while the output is read, so that neither side waits on a
    // full pipe.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    int wfd = in[1];
    if (input.empty()) {
        close(wfd);
        wfd = -1;
    }
    char buf[16384];
    bool reading = true;
    while (reading || wfd >= 0) {
        pollfd p[2] = {{reading ? out[0] : -1, POLLIN, 0}, {wfd, POLLOUT, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (wfd >= 0 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(wfd, input.data() + sent, input.size() - sent);
            if (n > 0)
                sent += static_cast<size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == input.size()) {
                close(wfd);
                wfd = -1;
            }
        }
        if (reading && (p[0].revents & (POLLIN | POLLERR | POLLHUP))) {
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n > 0 && output != nullptr)
                output->append(buf, static_cast<size_t>(n));
            else if (n == 0 || (n < 0 && errno != EINTR))
                reading = false;
        }
    }
    if (wfd >= 0)
        close(wfd);
    close(out[0]);
    return WaitChild(pid);
}

int do_CGI(ServerThread* st, CGI_T*, const char* path, const char* link) {
    struct stat sb {};
    int refused = 0;
    if (lstat(link, &sb) != 0)
        refused = 1;
    else if (!S_ISREG(sb.st_mode) || (sb.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        refused = 2;
    if (refused != 0) {
        WS_ERROR("do_CGI: error=%d.", refused);
        SimpleAnswer(st, 403, "Forbidden", ResultPage("This script may not run."));
        return 0;
    }
    Env env;
    int code = 0;
    int step = BuildEnv(st, path, env, &code);
    if (step != 0) {
        WS_ERROR("scripterror: error=%d.", step);
        SimpleAnswer(st, code, "Bad Request", "");
        return 0;
    }
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        WS_ERROR("do_CGI: error=%d.", 3);
        return 0;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        WS_ERROR("do_CGI: error=%d.", 4);
        return 0;
    }
    std::string script = path;
    char* argv[] = {script.data(), nullptr};
    std::vector<char*> envp = env.Pointers();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    SpawnAttr attr(true);
    pid_t pid;
    int rc = posix_spawn(&pid, script.c_str(), &fa, &attr.attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        WS_ERROR("do_CGI: error=%d.", 5);
        SimpleAnswer(st, 500, "Internal Server Error", "");
        return 0;
    }
    const int seconds = ScriptSeconds();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int err = 0;
    if (statusLine(st->sock, st, 200) == -1)
        err = 19;
    // The body of a POST (what came with the header block, then the rest from the
    // connection) goes to the script as it takes it, while what the script prints goes on
    // to the client: a script that does not read its body, or a client that stops
    // sending, holds the handler no longer than the script's deadline.
    std::string pending;
    size_t sent = 0;
    int left = 0;
    if (st->post) {
        const char* body = st->data + 4;
        const char* end = st->buf + st->text->size();
        if (body < end)
            pending.assign(body, static_cast<size_t>(end - body));
        left = st->want > 0 ? st->want : 0;
    }
    int wfd = in[1];
    fcntl(wfd, F_SETFL, O_NONBLOCK);
    std::string buf(kRelayPiece, '\0');
    bool reading = true, ended = false;
    while (err == 0 && (reading || wfd >= 0)) {
        if (wfd >= 0 && sent == pending.size() && left == 0) {
            close(wfd);
            wfd = -1;
            continue;
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
        if (ms <= 0) {
            ended = true;
            break;
        }
        bool writing = wfd >= 0 && sent < pending.size();
        bool fromClient = wfd >= 0 && !writing && left > 0;
        pollfd p[3] = {{reading ? out[0] : -1, POLLIN, 0},
                       {writing ? wfd : -1, POLLOUT, 0},
                       {fromClient ? st->sock : -1, POLLIN, 0}};
        int r = poll(p, 3, static_cast<int>(ms));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            err = 18;
            break;
        }
        if (r == 0)
            continue;
        if (p[2].revents) {
            char piece[2048];
            int n = sslRecv(st->sock, &st->addr, piece, left < 2048 ? left : 2048, 0);
            if (n <= 0) {
                err = 16;
                break;
            }
            pending.assign(piece, static_cast<size_t>(n));
            sent = 0;
            left -= n;
        }
        if (p[1].revents) {
            ssize_t n = write(wfd, pending.data() + sent, pending.size() - sent);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // The script takes no more of its body: it answers without it.
                close(wfd);
                wfd = -1;
            }
        }
        if (p[0].revents) {
            ssize_t n = read(out[0], buf.data(), buf.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                err = 18;
                break;
            }
            if (n == 0)
                reading = false;
            else if (sslSend(st->sock, &st->addr, buf.data(), static_cast<int>(n), 0) < 1)
                err = 19;
        }
    }
    if (wfd >= 0)
        close(wfd);
    close(out[0]);
    // A script that closed its output is still given until the deadline to end.
    if (!ended && err == 0) {
        int pfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pfd >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            pollfd p = {pfd, POLLIN, 0};
            int r;
            while ((r = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0)) < 0 && errno == EINTR) {
            }
            ended = r == 0;
            close(pfd);
        }
    }
    if (ended || err != 0) {
        // The script and whatever it started.
        kill(-pid, SIGKILL);
        if (ended)
            WS_ERROR("do_CGI: script %s ended after %d s.", path, seconds);
    }
    st->status = WaitChild(pid);
    // A script that answered (or was ended) before its whole body came: the rest is read
    // and dropped, so that the answer is not lost to a reset.
    if (left > 0 && err != 16)
        DrainRequest(st, left);
    if (err != 0) {
        WS_ERROR("do_CGI: error=%d.", err);
        return 0;
    }
    return 1;
}

int getHTMLScript(ServerThread*, const char* name, const char*, char** out) {
    if (out != nullptr)
        *out = nullptr;
    const ReportScript* found = nullptr;
    for (const ReportScript& r : kReportScripts)
        if (name != nullptr && strcmp(name, r.name) == 0)
            found = &r;
    if (found == nullptr || out == nullptr) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getHTMLScript ret=%d.", 0);
        return 0;
    }
    std::string path = std::string(found->folder) + found->name;
    bool debug = ConfString(lh_def, "default", "DEBUG") != nullptr;
    if (debug)
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Before getHTMLScript script=%s.", path.c_str());
    std::string text;
    int status = RunProgram(path.c_str(), {"--html"}, "", &text);
    if (status == -1 && text.empty()) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getHTMLScript ret=%d.", 0);
        return 0;
    }
    if (debug)
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>After getHTMLScript module=%s reply=%s.", name,
                 text.c_str());
    *out = static_cast<char*>(malloc(text.size() + 1));
    if (*out == nullptr)
        return 0;
    memcpy(*out, text.c_str(), text.size() + 1);
    return status == 0 ? 1 : 0;
}

int getImage(const char* module, const char* name, int flag, const char* xml, const char* imgfile,
             ChartRows* rows) {
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== Begin getImage.");
    std::string data;
    int ret = KivGetGraph(module, name, flag != 0 ? flag : 1, xml, imgfile, data);
    if (ret != 0) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getImage ret=%d.", ret);
        return ret;
    }
    if (ConfString(lh_def, "default", "DEBUG") != nullptr)
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Before getImage module=%s xml=%s imgfile=%s retstr=%s.",
                 module, xml, imgfile, data.c_str());
    // The image path, then every non-empty line of the data, up to the bars a picture
    // holds.
    std::string input = std::string(imgfile) + "\n";
    ChartRows counted;
    for (size_t at = 0; at < data.size();) {
        size_t e = data.find('\n', at);
        if (e == std::string::npos)
            e = data.size();
        if (e > at && counted.total++ < kChartBars) {
            std::string line = data.substr(at, e - at);
            input += line + "\n";
            ++counted.drawn;
            // The label is all but the line's last word, the value.
            size_t blank = line.find_last_of(' ');
            counted.labels += line.substr(0, blank == std::string::npos ? 0 : blank) + "\n";
        }
        at = e + 1;
    }
    if (rows != nullptr)
        *rows = counted;
    int status = RunProgram(kChartScript, {}, input, nullptr);
    if (status == -1) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error getImage ret=%d.", status);
        status = 10;
    }
    if (Profile())
        WS_TRACE(WS_DEBUG_TRFLAG, "PROF====== End getImage.");
    return status;
}

int getHtmlImage(const char* module, const char* name, const char* xml, const char* imgfile) {
    if (ConfString(lh_def, "default", "DEBUG") != nullptr)
        WS_TRACE(WS_DEBUG_TRFLAG, ">>>>>>Before getHtmlImage module=%s xml=%s imgfile=%s.",
                 module != nullptr ? module : "", xml != nullptr ? xml : "",
                 imgfile != nullptr ? imgfile : "");
    (void)name;
    int status = RunProgram(kQuickStatusScript, {}, "", nullptr);
    return status == -1 ? 1 : status;
}

}  // namespace Quor::Ws
