// Static content, downloads and the small service handlers; the one-time initialisation
// and the table of running workers.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "util/quor_root.h"
#include "ws_server.h"

extern char** environ;

namespace Quor::Ws {

namespace {

constexpr int kTctSlots = 203;
ServerThread* tct[kTctSlots];
// Raised by the first do_Init; read without the lock by every later one.
std::atomic<int> first_thread{0};

constexpr size_t kBlock = 51200;

// The real location of a configured folder, resolved once (the folders do not move while
// the server runs); "" when it does not exist.
std::string RealFolder(const std::string& folder) {
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    std::lock_guard<std::mutex> g(lock);
    auto it = known.find(folder);
    if (it != known.end())
        return it->second;
    char dir[PATH_MAX];
    if (realpath(QuorPath(folder).c_str(), dir) == nullptr)
        return "";
    return known[folder] = dir;
}

// Resolves a system path below the root and checks that it stays inside the folder;
// "" when it does not exist or leaves the folder.
std::string InsideFolder(const std::string& folder, const std::string& rel) {
    if (rel.find("..") != std::string::npos || rel.find('\0') != std::string::npos)
        return "";
    std::string lower = rel;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (lower.find("%2e") != std::string::npos || lower.find("%00") != std::string::npos ||
        lower.find("%2f") != std::string::npos || lower.find("%5c") != std::string::npos)
        return "";
    std::string dir = RealFolder(folder);
    if (dir.empty())
        return "";
    // The folder is resolved already: below it, a path without links is looked at one
    // component at a time (usually just the file); a link anywhere sends the whole path
    // through realpath and the prefix check.
    std::string path = dir;
    struct stat sb {};
    bool plain = !rel.empty();
    for (size_t at = 0; plain && at < rel.size();) {
        size_t end = rel.find('/', at);
        if (end == std::string::npos)
            end = rel.size();
        if (end > at) {
            path += "/" + rel.substr(at, end - at);
            plain = lstat(path.c_str(), &sb) == 0 && !S_ISLNK(sb.st_mode);
            if (!plain && errno == ENOENT)
                return "";
        }
        at = end + 1;
    }
    if (!plain) {
        char file[PATH_MAX];
        if (realpath(QuorPath(folder + "/" + rel).c_str(), file) == nullptr)
            return "";
        size_t n = dir.size();
        if (strncmp(file, dir.c_str(), n) != 0 || file[n] != '/')
            return "";
        path = file;
        if (stat(file, &sb) != 0)
            return "";
    }
    if (!S_ISREG(sb.st_mode))
        return "";
    return path;
}

const char* ImageSubtype(const char* name) {
    const char* dot = strchr(name, '.');
    if (dot == nullptr)
        return nullptr;
    if (strcmp(dot, ".gif") == 0)
        return "gif";
    if (strcmp(dot, ".jpg") == 0)
        return "jpg";
    if (strcmp(dot, ".jpeg") == 0)
        return "jpeg";
    if (strcmp(dot, ".ief") == 0)
        return "ief";
    return "";
}

// The media type of a page-folder file by its name's ending; a binary download for any
// other.
std::pair<const char*, const char*> FileType(const std::string& path) {
    static const struct {
        const char* ending;
        const char* type;
        const char* subtype;
    } kTypes[] = {
        {".html", "text", "html"},     {".htm", "text", "html"},   {".css", "text", "css"},
        {".js", "text", "javascript"}, {".xml", "text", "xml"},    {".xsl", "text", "xml"},
        {".xslt", "text", "xml"},      {".txt", "text", "plain"},  {".png", "image", "png"},
        {".gif", "image", "gif"},      {".jpg", "image", "jpeg"},  {".jpeg", "image", "jpeg"},
        {".svg", "image", "svg+xml"},  {".ico", "image", "x-icon"}};
    for (const auto& t : kTypes) {
        size_t n = strlen(t.ending);
        if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, t.ending) == 0)
            return {t.type, t.subtype};
    }
    return {"application", "octet-stream"};
}

// The address the client's connection came to, as the front end says (LocalAddr); the
// controller's own address when it says none.  A redirect names it, never the request's
// Host line, which the client chooses.
std::string ConnectionHost(ServerThread* st) {
    char addr[128] = {0};
    int port = 0;
    if (getLocalAddr(st, addr, &port) && addr[0] != '\0')
        return addr;
    return hostIpAddress;
}

int SendPage(ServerThread* st, const char* text) {
    return SendHtml(st, text, strlen(text), 2);
}

// Images made on demand: the quick-status script before apstats.html, and before every
// request of a context that configures genimage, whose image (under the context's own
// BASEDIR) is then served instead; 0, or the error number.
int MadeImage(ServerThread* st, std::string& path) {
    const char* gen = ConfString(lh_def, st->context, "genimage");
    bool apstats = strstr(st->url, "apstats.html") != nullptr;
    if (!apstats && gen == nullptr)
        return 0;
    const char* type = ConfString(lh_def, st->context, "xmlt_ype");
    const char* kind = type != nullptr && strcmp(type, "form") == 0 ? "Form" : "Table";
    const char* name = Field(st, "xmlname");
    char xml[512];
    snprintf(xml, sizeof xml, "<%s name=\"%.100s\" action=\"statistics\"></%s>", kind,
             name != nullptr ? name : "", kind);
    const char* base = ConfString(lh_def, st->context, "BASEDIR");
    std::string image = gen != nullptr && base != nullptr
                            ? QuorPath(std::string(base) + "/Image" + gen)
                            : std::string();
    if (!apstats && (image.empty() || std::string(gen).find("..") != std::string::npos))
        return 12;
    if (getHtmlImage(name, gen, xml, image.c_str()) != 0)
        return apstats ? 10 : 11;
    if (!apstats)
        path = image;
    return 0;
}

// A cgi-bin request: the script must lie in the context's cgi-bin folder, reached
// without a link; it runs under the CGI lock, one script at a time.
int CgiScript(ServerThread* st, CGI_T* row, const char* folder, const char* rel) {
    std::string dir = strlen(folder) <= 100 ? RealFolder(folder) : "";
    std::string link = dir + "/" + rel;
    struct stat sb {};
    if (!dir.empty() && strstr(rel, "..") == nullptr && lstat(link.c_str(), &sb) == 0 &&
        S_ISLNK(sb.st_mode)) {
        WS_ERROR("do_CGI: error=%d.", 2);
        SimpleAnswer(st, 403, "Forbidden", ResultPage("This script may not run."));
        return 0;
    }
    std::string path = dir.empty() ? "" : InsideFolder(folder, rel);
    if (path.empty()) {
        WS_ERROR("do_Content: error=%d.", 12);
        SimpleAnswer(st, 404, "Not Found", "");
        return 0;
    }
    SlotGuard g(SLOT_CGI);
    return do_CGI(st, row, path.c_str(), link.c_str());
}

}  // namespace

int RunScript(const char* sysPath) {
    std::string path = QuorPath(sysPath);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void tct_add(ServerThread* st) {
    SlotGuard g(SLOT_WORKERS);
    for (ServerThread*& slot : tct) {
        if (slot == nullptr) {
            slot = st;
            return;
        }
    }
}

void tct_rm(ServerThread* st) {
    SlotGuard g(SLOT_WORKERS);
    for (ServerThread*& slot : tct) {
        if (slot == st) {
            slot = nullptr;
            return;
        }
    }
}

void wsTracingSigHandler(int sig);

int do_Init(ServerThread*) {
    // Counted once: every later call (one per request) only looks, without the general
    // lock, which every connection of every listener would otherwise queue on.
    if (first_thread.load(std::memory_order_acquire) != 0)
        return 1;
    {
        SlotGuard g(SLOT_GENERAL);
        if (first_thread.load(std::memory_order_relaxed) != 0)
            return 1;
        first_thread.store(1, std::memory_order_release);
    }
    // The first call runs during start-up, before any listener exists.
    wsTracingSigHandler(SIGUSR1);
    kivInit();
    const char* type = ConfString(lh_def, "controller", "TYPE");
    ctype = 0;
    if (type != nullptr) {
        if (strcmp(type, "master") == 0)
            ctype = MASTER;
        else if (strcmp(type, "slave") == 0)
            ctype = SLAVE;
        else if (strcmp(type, "standalone") == 0)
            ctype = STANDALONE;
        else if (strcmp(type, "cluster") == 0)
            ctype = CLUSTER;
    }
    // The server serves nothing until the agent gives the controller's settings; what it
    // waits for is said in the system log and the server's error trace when the wait begins,
    // when it changes and once a minute, and its end (in the system log) once it came.
    std::string missing, said;
    auto saidAt = std::chrono::steady_clock::now();
    while (!do_getWNC_vars(&missing)) {
        auto now = std::chrono::steady_clock::now();
        if (missing != said || now - saidAt >= std::chrono::minutes(1)) {
            SendSysLog("system", "err", "WEB", "webmgr: waiting for %s before serving any page",
                       missing.c_str());
            WS_ERROR("webmgr: waiting for %s before serving any page", missing.c_str());
            said = missing;
            saidAt = now;
        }
        pausemsec(10);
    }
    if (!said.empty())
        SendSysLog("system", "info", "WEB", "webmgr: got %s; serving pages", said.c_str());
    return 1;
}

int putfileContent(const char* path, ServerThread* st) {
    struct stat sb {};
    FILE* f = nullptr;
    int ok = 0;
    CONF* params = nullptr;
    std::string block(kBlock + 1, '\0');
    do {
        if (stat(path, &sb) != 0 || (f = fopen(path, "rb")) == nullptr)
            break;
        long size = static_cast<long>(sb.st_size);
        if (st->html != 0) {
            // A template: expanded whole, so it must fit one block.
            if (size > static_cast<long>(kBlock) || size == 0)
                break;
            if (fread(block.data(), 1, static_cast<size_t>(size), f) != static_cast<size_t>(size))
                break;
            params = NewTable();
            if (params == nullptr)
                break;
            auto put = [&](const char* k, const char* v) {
                if (v != nullptr)
                    lhInsert(params, "default", k, v);
            };
            const char* type = ConfString(lh_def, "controller", "TYPE");
            char now[32];
            snprintf(now, sizeof now, "%u", static_cast<unsigned>(time(nullptr)));
            put("type", type);
            put("time", now);
            put("masterip", ConfString(lh_def, "controller", "MASTER"));
            if (st->html == EMS) {
                if (Field(st, "multicontrolller") != nullptr)
                    put("maincontent", "multicontrolllerconfig");
                put("enccard", ConfString(lh_def, "controller", "ENCCARD"));
            }
            if (st->html == MENU || st->html == TOP) {
                const char* host = ConfString(lh_def, "network", "HOST");
                put("topipaddress", host);
                if (host != nullptr && st->sesp != nullptr) {
                    char lvl[16];
                    snprintf(lvl, sizeof lvl, "%d", st->sesp->groupNum);
                    put("level", lvl);
                }
                if (st->sesp != nullptr)
                    put("userid", st->sesp->username);
                if (type != nullptr) {
                    static const char* const kTypes[][2] = {{"slave", "Cluster Slave"},
                                                            {"master", "Cluster Master"},
                                                            {"standalone", "Standalone"},
                                                            {"cluster", "Cluster"}};
                    for (const auto& t : kTypes)
                        if (strcmp(type, t[0]) == 0)
                            put("toptype", t[1]);
                }
            }
            if (st->html == WEBAUTH) {
                // Values the station sent back are page text, not markup.
                for (const char* k : {"url", "error"})
                    if (const char* v = Field(st, k))
                        put(k, XmlEscape(v).c_str());
                char addr[128] = {0};
                int port = 0;
                if (getLocalAddr(st, addr, &port))
                    snprintf(st->vlan_ip, sizeof st->vlan_ip, "%.19s", addr);
            }
            std::string out(kBlock + 1, '\0');
            if (!htmlPage(block.c_str(), out.data(), out.size(), params))
                break;
            size_t len = strlen(out.c_str());
            if (contentLength(st->sock, st, static_cast<int>(len)) == -1)
                break;
            if (len > 0 && sslSend(st->sock, &st->addr, out.data(), static_cast<int>(len), 0) < 1)
                break;
            ok = 1;
            break;
        }
        if (contentLength(st->sock, st, static_cast<int>(size)) == -1)
            break;
        long sent = 0;
        while (sent < size) {
            size_t n = fread(block.data(), 1, kBlock, f);
            if (n == 0)
                break;
            if (sslSend(st->sock, &st->addr, block.data(), static_cast<int>(n), 0) < 1)
                break;
            sent += static_cast<long>(n);
        }
        ok = sent == size && size > 0;
    } while (false);
    if (f != nullptr)
        fclose(f);
    FreeTable(params);
    if (!ok)
        WS_TRACE(WS_DEBUG_TRFLAG, "error putfileContent file=%s.", path);
    return ok;
}

std::string FollowSystemLink(const char* sysPath) {
    std::string path = sysPath != nullptr ? sysPath : "";
    char target[PATH_MAX];
    // A link of the page folders names a system path: below the root prefix too.
    for (int hop = 0; hop < 4 && !path.empty(); ++hop) {
        ssize_t n = readlink(QuorPath(path).c_str(), target, sizeof target - 1);
        if (n <= 0 || target[0] != '/')
            break;
        path.assign(target, static_cast<size_t>(n));
    }
    return path;
}

int do_Content(ServerThread* st, CGI_T* row) {
    int err = 0;
    const char* htmlConf = ConfString(lh_def, st->context, "HTML_LOC");
    std::string htmlDir = FollowSystemLink(htmlConf);
    const char* html = htmlConf != nullptr ? htmlDir.c_str() : nullptr;
    bool typed =
        st->styles || st->jscript || st->images || st->help || st->cab || st->jclass || st->cgibin;
    const char* folder = typed ? ConfString(lh_def, st->context, "BASEDIR") : html;
    char url[1024];
    snprintf(url, sizeof url, "%s", st->url);
    char* q = strchr(url, '?');
    if (q != nullptr)
        *q = '\0';
    const char* rel = url;
    if (!st->cgibin && strncmp(rel, "cgi-bin/", 8) == 0)
        rel += 8;
    std::string path;
    if (html == nullptr || ((st->styles || st->jscript) && st->referer < 0)) {
        err = 1;
    } else if (folder == nullptr) {
        err = 2;
    } else if (st->cgibin) {
        return CgiScript(st, row, folder, rel);
    } else if (strlen(folder) > 100 || (path = InsideFolder(folder, rel)).empty()) {
        err = 12;
    } else if (st->base[0] == '\0' && !processLevels(st, url, "read-write", nullptr, 0)) {
        WS_ERROR("do_Content: error=%d.", 0);
        return 0;
    }
    if (err != 0) {
        WS_ERROR("do_Content: error=%d.", err);
        if (err == 12)
            SimpleAnswer(st, 404, "Not Found", "");
        return 0;
    }
    if (st->images) {
        if (pragmaCache(st->sock, st) == -1)
            err = 3;
        const char* sub = ImageSubtype(rel);
        if (err == 0 && sub == nullptr)
            err = 5;
        else if (err == 0 && contentTypeCTSTRING(st->sock, st, "image", sub) == -1)
            err = 6;
    } else if (statusLine(st->sock, st, 200) == -1) {
        err = 4;
    } else if (st->jscript) {
        if (contentTypeCTSTRING(st->sock, st, "text", "javascript") == -1)
            err = 7;
    } else if (st->cab) {
        if (contentTypeCTSTRING(st->sock, st, "application", "octet-string") == -1)
            err = 8;
    } else if (st->jclass) {
        if (contentTypeCTSTRING(st->sock, st, "application", "x-java-applet") == -1)
            err = 9;
    } else {
        bool redirect = st->port == dnatport || st->port == ssldnatport ||
                        st->port == offboxdnatport || st->port == offboxssldnatport;
        if (path.find("HTMLMenuTree.html") != std::string::npos)
            st->html = MENU;
        else if (path.find("EMS.html") != std::string::npos)
            st->html = EMS;
        else if (path.find("Top.html") != std::string::npos)
            st->html = TOP;
        else if (path.find("loginUser") != std::string::npos ||
                 path.find("loginformWebAuth.html") != std::string::npos || redirect ||
                 path.find("CaptPortalAccess.html") != std::string::npos)
            st->html = WEBAUTH;
        // The file's type by its name: the browser takes the answer as the type given
        // (X-Content-Type-Options: nosniff), so a page or stylesheet must say what it is.
        auto [type, subtype] = FileType(path);
        if (contentTypeCTSTRING(st->sock, st, type, subtype) == -1)
            err = 13;
    }
    if (err == 0)
        err = MadeImage(st, path);
    if (err == 0 && !putfileContent(path.c_str(), st))
        err = 12;
    if (err != 0) {
        WS_ERROR("do_Content: error=%d.", err);
        return 0;
    }
    return 1;
}

int do_Default(ServerThread* st, CGI_T*) {
    if (strcmp(st->context, "default") == 0) {
        const char* app = ConfString(lh_def, "default", "DEF_APP");
        if (app == nullptr) {
            WS_ERROR("do_Default: error=%d.", 1);
            return 0;
        }
        snprintf(st->context, sizeof st->context, "%s", app);
    }
    if (strcmp(st->url, "default") == 0) {
        const char* ix = ConfString(lh_def, st->context, "DEF_IX");
        if (ix == nullptr) {
            WS_ERROR("do_Default: error=%d.", 2);
            return 0;
        }
        snprintf(st->url, sizeof st->url, "%s", ix);
    }
    char page[2048];
    if (st->port == httpport) {
        snprintf(page, sizeof page,
                 "<html><head><meta http-equiv=\"Refresh\" content=\"0; URL=https://%s/%s/%s\">"
                 "</head></html>",
                 ConnectionHost(st).c_str(), st->context, st->url);
    } else {
        snprintf(
            page, sizeof page,
            "<html><head><meta http-equiv=\"Refresh\" content=\"0; URL=/%s/%s\"></head></html>",
            st->context, st->url);
    }
    int err = SendPage(st, page);
    if (err != 0) {
        WS_ERROR("do_Default: error=%d.", err == 2 ? 4 : 5);
        return 0;
    }
    return 1;
}

int do_TlsRedirect(ServerThread* st, CGI_T*) {
    // The address the connection came to, with the TLS port; the path and query as sent
    // (the request line's second word), or the root when it holds anything but printable
    // characters.
    std::string host = ConnectionHost(st);
    if (sslport != 443)
        host += ":" + std::to_string(sslport);
    std::string path = st->request != nullptr ? st->request : "";
    size_t from = path.find(' ');
    path =
        from == std::string::npos ? "" : path.substr(from + 1, path.find(' ', from + 1) - from - 1);
    if (path.empty() || path[0] != '/' || path.size() > 2000 ||
        std::any_of(path.begin(), path.end(),
                    [](char c) { return c <= ' ' || c > '~' || c == '"' || c == '<' || c == '>'; }))
        path = "/";
    std::string url = "https://" + host + path;
    std::string page = "<html><body><a href=\"" + url + "\">" + url + "</a></body></html>";
    return SimpleAnswer(st, 301, "Moved Permanently", page, "Location: " + url + "\r\n") > 0;
}

int do_Dwnload(ServerThread* st, CGI_T*) {
    // The files handed out (logs with their audit lines, archives) need the change level.
    if (!processLevels(st, "dwnload", "read-write", nullptr, 0)) {
        WS_ERROR("do_Dwnload: error=%d.", 1);
        return 0;
    }
    const char* file = Field(st, "file");
    const char* fname = Field(st, "fname");
    if (file == nullptr) {
        WS_ERROR("do_Dwnload: error=%d.", 1);
        return 0;
    }
    if (fname == nullptr) {
        WS_ERROR("do_Dwnload: error=%d.", 5);
        return 0;
    }
    // Only files of the download folders are handed out.
    std::string path;
    for (const char* dir : {"/opt/quor/var", "/tmp"}) {
        size_t n = strlen(dir);
        if (strncmp(file, dir, n) == 0 && file[n] == '/' && strlen(file) <= 100 &&
            !(path = InsideFolder(dir, file + n + 1)).empty())
            break;
    }
    if (path.empty()) {
        WS_ERROR("do_Dwnload: error=%d.", 3);
        SimpleAnswer(st, 404, "Not Found", "");
        return 0;
    }
    return SendAttachment(st, path, fname);
}

int SendAttachment(ServerThread* st, const std::string& path, const char* fname) {
    std::string name;
    for (const char* c = fname; *c; ++c)
        if (*c != '\r' && *c != '\n' && *c != '"')
            name += *c;
    struct stat sb {};
    if (stat(path.c_str(), &sb) != 0) {
        WS_ERROR("do_Dwnload: error=%d.", 3);
        return 0;
    }
    if (statusLine(st->sock, st, 200) == -1) {
        WS_ERROR("do_Dwnload: error=%d.", 2);
        return 0;
    }
    if (contentTypeCTSTRING(st->sock, st, "application", "octet-string") == -1) {
        WS_ERROR("do_Dwnload: error=%d.", 4);
        return 0;
    }
    std::string disp = "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    if (SendText(st, disp) < 1) {
        WS_ERROR("do_Dwnload: error=%d.", 6);
        return 0;
    }
    if (contentLength(st->sock, st, static_cast<int>(sb.st_size)) == -1) {
        WS_ERROR("do_Dwnload: error=%d.", 7);
        return 0;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        WS_ERROR("do_Dwnload: error=%d.", 9);
        return 0;
    }
    std::string block(kBlock + 1, '\0');
    long sent = 0;
    int err = 0;
    while (sent < sb.st_size) {
        size_t n = fread(block.data(), 1, kBlock, f);
        if (n == 0) {
            err = 11;
            break;
        }
        if (sslSend(st->sock, &st->addr, block.data(), static_cast<int>(n), 0) < 1) {
            err = 12;
            break;
        }
        sent += static_cast<long>(n);
    }
    fclose(f);
    if (sb.st_size == 0)
        err = 11;
    if (err != 0) {
        WS_ERROR("do_Dwnload: error=%d.", err);
        return 0;
    }
    return 1;
}

int do_MonitAvailability(ServerThread* st, CGI_T*) {
    const char* seq = Field(st, "sequence");
    static const char kBody[] = "<html><head></head>WS Available</html>";
    int err = SendHtml(st, kBody, sizeof kBody - 1, 1);
    if (err != 0) {
        WS_ERROR("do_MonitAvailability: error=%d.", err);
        return 0;
    }
    WS_TRACE(WS_DEBUG_TRFLAG, "%s Available.", seq != nullptr ? seq : "NULL");
    return 1;
}

namespace {

// A change that a script makes (save, statistics reset) is run for a form posted from this
// server's own pages only: a plain GET (a link, an image) gets 405 and a post from
// another site 403, so that a cross-site link cannot use the operator's cookies.
bool PostedFromOwnPages(ServerThread* st) {
    if (!st->post) {
        SimpleAnswer(st, 405, "Method Not Allowed", ResultPage("This action needs a POST."),
                     "Allow: POST\r\n");
        return false;
    }
    if (!SameOrigin(st)) {
        SimpleAnswer(st, 403, "Forbidden", ResultPage("Cross-site request refused."));
        return false;
    }
    return true;
}

}  // namespace

int do_Save(ServerThread* st, CGI_T*) {
    st->scan_no = 1;
    if (!processLevels(st, "commitdb.sh", "read-write", nullptr, 0) || !PostedFromOwnPages(st)) {
        st->scan_no = 0;
        WS_ERROR("do_Save: error=%d.", 1);
        return 0;
    }
    int status = RunScript("/opt/quor/etc/cli/commitdb.sh");
    st->scan_no = 0;
    std::string page =
        ResultPage(status == 0 ? "Configuration has been Saved!" : "Configuration Save Failed!");
    int err = SendPage(st, page.c_str());
    if (err != 0) {
        WS_ERROR("do_Save: error=%d.", err);
        return 0;
    }
    return 1;
}

int do_Resetstat(ServerThread* st, CGI_T*) {
    // The privilege row is the script's, as for the save.
    if (!processLevels(st, "resetstat.sh", "read-write", nullptr, 0) || !PostedFromOwnPages(st)) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error do_Resetstat.");
        return 0;
    }
    // A reset that did not run (the script failed or is missing) says so, as the save does.
    if (RunScript("/opt/quor/etc/cli/resetstat.sh") != 0) {
        if (SendPage(st, ResultPage("Statistics Reset Failed!").c_str()) != 0) {
            WS_TRACE(WS_DEBUG_TRFLAG, "error do_Resetstat.");
            return 0;
        }
        return 1;
    }
    // The status block and the empty line that ends it.
    if (statusLine(st->sock, st, 204) == -1 || SendText(st, "\r\n") < 1) {
        WS_TRACE(WS_DEBUG_TRFLAG, "error do_Resetstat.");
        return 0;
    }
    return 1;
}

int do_Timeout(ServerThread* st, CGI_T*) {
    static const char kPage[] =
        "<html><body><form method=\"POST\" target=\"_top\" action=\"/ems/EMS.html\"><input "
        "name=\"timeout\" type=\"hidden\" value=\"timeout\"></form><SCRIPT>document.forms[0]."
        "submit();</SCRIPT></body></html>";
    int err = SendPage(st, kPage);
    if (err != 0) {
        WS_ERROR("do_Timeout: error=%d.", err - 1);
        return 0;
    }
    return 1;
}

int do_authenticateUser(ServerThread* st, CGI_T*) {
    const std::string page = MessagePage("Access Unauthorized!!!");
    int err = 0;
    st->answered = 1;
    if (SendText(st, "HTTP/1.1 401 Unauthorized \r\n" + SecurityHeaders(st)) < 1)
        err = 1;
    else if (cookieSessionHeader(st) < 1)
        err = 2;
    else if (cookieCapacity(st, 500) < 1)
        err = 3;
    else if (SendText(st, "WWW-Authenticate: Basic realm=\"Web Management Interface\"\r\n") < 1)
        err = 4;
    else if (contentTypeCTSTRING(st->sock, st, "text", "html") == -1)
        err = 5;
    else if (contentLength(st->sock, st, static_cast<int>(page.size())) == -1)
        err = 6;
    else if (SendText(st, page) < 1)
        err = 7;
    if (err != 0) {
        WS_ERROR("do_authenticateUser: error=%d.", err);
        return 0;
    }
    return 1;
}

}  // namespace Quor::Ws
