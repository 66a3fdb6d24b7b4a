// Captive-portal administration: switching the portal's mode through the appliance's
// shell function, the default page set and the MIB files as downloads, emptying and
// restoring the custom page set, and a CLI command whose output (or, for diagnostics,
// whose result file) goes to the browser.  Outside programs run from an argument vector,
// never through a command line made of request text.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/atomic_file.h"
#include "util/quor_root.h"
#include "ws_server.h"

extern char** environ;

namespace Quor::Ws {

namespace {

constexpr const char* kLibrary = "/etc/init.d/quor-functions";
constexpr const char* kKivcli = "/opt/quor/bin/kivcli";
constexpr const char* kProduct = "/opt/quor";
constexpr const char* kCustomFolders[] = {"Images.vpn.custom", "Styles.vpn.custom",
                                          "Jscript.vpn.custom", "html.vpn.custom"};
constexpr const char* kModes[] = {"default", "custom"};

void Trace() {
    if (ConfString(lh_def, "ems", "DEBUG") != nullptr)
        WS_TRACE(WS_AUTH_TRFLAG, ">>>>>>--------do_CaptivePortal------------------");
}

// Starts argv (argv[0] a full path) with the extra environment; its standard output comes
// on *out when out is given.  The pid, or -1.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* out) {
    std::vector<char*> a;
    for (const std::string& s : argv)
        a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& x : env)
            replaced = replaced || strncmp(*e, x.c_str(), x.find('=') + 1) == 0;
        if (!replaced)
            envText.push_back(*e);
    }
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> e;
    for (std::string& s : envText)
        e.push_back(s.data());
    e.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (out != nullptr && pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out != nullptr)
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    pid_t pid = -1;
    if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (out != nullptr) {
        close(fds[1]);
        if (pid < 0)
            close(fds[0]);
        else
            *out = fds[0];
    }
    return pid;
}

int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    pid_t pid = Start(argv, env, nullptr);
    return pid < 0 ? -1 : Wait(pid);
}

int RemoveEntry(const char* path, const struct stat*, int flag, FTW* ftw) {
    if (ftw->level == 0)
        return 0;  // the folder itself stays
    return (flag == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

// Empties the four custom page folders; links inside are removed, never followed.
bool EmptyCustom(const std::string& base) {
    bool ok = true;
    for (const char* f : kCustomFolders) {
        std::string dir = base + "/" + f;
        struct stat sb {};
        if (lstat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) {
            ok = false;
            continue;
        }
        if (nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
            ok = false;
    }
    return ok;
}

bool ReadWhole(const std::string& path, std::string* text) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        text->append(buf, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

// The default pages (html.vpn/*.html, plain files) copied into html.vpn.custom.
bool RestorePages(const std::string& base) {
    std::string from = base + "/html.vpn", to = base + "/html.vpn.custom";
    DIR* d = opendir(from.c_str());
    if (d == nullptr)
        return false;
    bool ok = true;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".html") != 0)
            continue;
        struct stat sb {};
        std::string src = from + "/" + name, text;
        if (lstat(src.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
            continue;
        if (!ReadWhole(src, &text) || !WriteFileAtomic(to + "/" + name, text, 0644))
            ok = false;
    }
    closedir(d);
    return ok;
}

// The session's level as kivcli takes it.
std::string Level(ServerThread* st) {
    return std::to_string(st->sesp != nullptr ? st->sesp->groupNum : 0);
}

std::string Clean(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c)
        if (*c != '\r' && *c != '\n' && *c != '"')
            out += *c;
    return out;
}

// The command's output as a chunked text attachment named after the command.
int SendCommandOutput(ServerThread* st, const char* cli) {
    int fd = -1;
    pid_t pid = Start({QuorPath(kKivcli), "-c", cli}, {"PRV_LVL=" + Level(st)}, &fd);
    if (pid < 0) {
        WS_TRACE(WS_DEBUG_TRFLAG, "!fpo..");
        return 15;
    }
    FILE* f = fdopen(fd, "r");
    int err = 0;
    std::string head =
        "HTTP/1.1 200 OK \r\nContent-Type:text/html\r\nTransfer-Encoding:chunked\r\n" +
        SecurityHeaders(st) + "Content-Disposition: attachment; filename=\"" + Clean(cli) +
        ".txt\"\r\n\r\n";
    st->answered = 1;
    if (f == nullptr) {
        close(fd);
        err = 15;
    } else if (SendText(st, head) < 1) {
        err = 16;
    } else {
        char line[1024];
        while (err == 0 && fgets(line, 1023, f) != nullptr) {
            std::string piece = line;
            if (!piece.empty() && piece.back() == '\n') {
                piece.pop_back();
                piece += "\r\n";
            }
            char size[16];
            snprintf(size, sizeof size, "%zx\r\n", piece.size());
            if (SendText(st, size + piece + "\r\n") < 1)
                err = 17;
        }
        if (err == 0 && SendText(st, "0\r\n\r\n") < 1)
            err = 17;
    }
    if (f != nullptr)
        fclose(f);
    Wait(pid);
    return err;
}

// The diagnostics command at level 15, then the result file lastdiag names (below the
// product folder).
int SendDiagnostics(ServerThread* st, const char* cli) {
    Run({QuorPath(kKivcli), "-c", cli}, {"PRV_LVL=15"});
    std::string named;
    if (!ReadWhole(QuorPath("/opt/quor/images/lastdiag"), &named)) {
        WS_TRACE(WS_DEBUG_TRFLAG, "!fpo.");
        return 10;
    }
    named = named.substr(0, named.find('\n'));
    if (named.size() > 1022)
        named.resize(1022);
    if (named.empty())
        return 0;
    std::string product = QuorPath(kProduct);
    char real[PATH_MAX], top[PATH_MAX];
    if (realpath(product.c_str(), top) == nullptr ||
        realpath((product + "/" + named).c_str(), real) == nullptr)
        return 11;
    size_t n = strlen(top);
    if (strncmp(real, top, n) != 0 || real[n] != '/')
        return 11;
    const char* slash = strrchr(named.c_str(), '/');
    if (slash == nullptr || slash[1] == '\0')
        return 12;
    if (!SetPageValue(st, "file", real) || !SetPageValue(st, "fname", slash + 1))
        return 13;
    return SendAttachment(st, real, slash + 1) ? 0 : 14;
}

// A change to the captive portal needs the module's change level.
bool MayChange(ServerThread* st, const char* module) {
    return processLevels(st, module, "update", nullptr, 0) != 0;
}

}  // namespace

int do_CaptivePortal(ServerThread* st, CGI_T* row, const char* verb) {
    std::string v = verb != nullptr ? verb : "";
    // The captive-portal folders lie below the vpn base folder (loginconf.pl, html.vpnlink).
    const char* baseConf = ConfString(lh_def, "vpn", "BASEDIR");
    std::string base = baseConf != nullptr && strlen(baseConf) <= 100 ? QuorPath(baseConf) : "";
    int err = 0;
    bool refused = false;
    auto refuse = [&](const char* module) {
        refused = !MayChange(st, module);
        return refused;
    };
    if (v == "cpchangemode") {
        const char* debug = ConfString(lh_def, "ems", "DEBUG");
        if (debug != nullptr && strcmp(debug, "local") == 0)
            return 1;
        if (refuse("cp_custom"))
            return 0;
        const char* group = Field(st, "group");
        bool known = false;
        for (const char* m : kModes)
            known = known || (group != nullptr && strcmp(group, m) == 0);
        int ret = -1;
        if (known)
            ret = Run({"/bin/bash", "-c", "source \"$1\"; captive_portal_set \"$2\"", "bash",
                       QuorPath(kLibrary), group});
        WS_TRACE(WS_AUTH_TRFLAG, ">>>>>>After cpchangemode ret=%d line=%s.", ret,
                 group != nullptr && known ? group : "");
        Trace();
        if (ret != 0) {
            SimpleAnswer(st, 200, "OK", ResultPage("Captive Portal Mode Change Failed!"));
            err = 1;
        }
    } else if (v == "cpgetdefault") {
        if (base.empty()) {
            err = 2;
        } else {
            std::string file = base + "/html.vpn/zip.tar.gz";
            if (!SetPageValue(st, "file", file))
                err = 3;
            else if (!SetPageValue(st, "fname", "zip.tar.gz"))
                err = 4;
            Trace();
            if (err == 0 && !SendAttachment(st, file, "zip.tar.gz"))
                err = 5;
        }
    } else if (v == "snmp_dwnl") {
        if (refuse("snmp_dwnl"))
            return 0;
        std::string file = QuorPath("/opt/quor/images/mibs.tar.gz");
        if (base.empty())
            err = 6;
        else if (!SetPageValue(st, "file", file))
            err = 7;
        else if (!SetPageValue(st, "fname", "mibs.tar.gz"))
            err = 8;
        Trace();
        if (err == 0 && !SendAttachment(st, file, "mibs.tar.gz"))
            err = 9;
    } else if (v == "submit_runningconf") {
        if (refuse("runningconf"))
            return 0;
        const char* cli = Field(st, "cli");
        if (cli == nullptr || *cli == '\0')
            err = 15;
        else if (strcmp(cli, "diagnostics") == 0 || strcmp(cli, "diagnostics-controller") == 0)
            err = SendDiagnostics(st, cli);
        else
            err = SendCommandOutput(st, cli);
    } else if (v == "cpdelete" || v == "cprestore") {
        if (refuse("cp_custom"))
            return 0;
        bool restore = v == "cprestore";
        if (base.empty()) {
            err = restore ? 0 : 18;
            if (restore)
                err = -1;
        } else if (!EmptyCustom(base)) {
            err = restore ? 20 : 19;
        } else if (restore && !RestorePages(base)) {
            err = 21;
        }
        WS_TRACE(WS_AUTH_TRFLAG, ">>>>>>After %s ret=%d.", v.c_str(), err);
        Trace();
        if (err != 0)
            SimpleAnswer(st, 200, "OK", ResultPage("Captive Portal Operation Failed!"));
    }
    if (err == 0 && v != "submit_runningconf" && !st->answered && !do_Refresh(st, row))
        err = 22;
    if (err != 0) {
        WS_ERROR("do_CaptivePortal: error=%d.", err < 0 ? 0 : err);
        if (!st->answered)
            SimpleAnswer(st, 200, "OK", ResultPage("Captive Portal Operation Failed!"));
        return 0;
    }
    return 1;
}

}  // namespace Quor::Ws
