// Cluster single sign-on and the login answers around it: the Basic challenge of the
// master, the hand-over of a browser from a slave to the master and back with a passport,
// the slave's check of that passport on every request, the cookie setters, the remote
// login and the forwarding of Basic credentials to a page of this server.
//
// Values that come from the request are put in pages escaped for where they go, and the
// browser is only ever sent to cluster members (controller/MEMBERS) or to paths of this
// server.
#include <openssl/crypto.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ws_applsign.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

constexpr int kPassportSeconds = 3600;
constexpr size_t kMaxNode = 63;
constexpr size_t kMaxUser = 39;
// The longest passport cookie kept (a browser keeps about 4 KB per cookie).
constexpr size_t kMaxCookieValue = 3800;

const char kRefreshFmt[] =
    "<html><head><meta http-equiv=\"Refresh\" content=\"0 URL=%s\"></head></html>";
const char kMainPage[] = "/ems/EMS.html";

// Text for a single-quoted script string inside a script element: everything but letters,
// digits and a few URL characters as \xHH.
std::string EscapeScript(const std::string& s) {
    std::string out;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (isalnum(u) || (c != '\0' && strchr("/.-_:?=%#,+~@!*()$", c) != nullptr)) {
            out += c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
    }
    return out;
}

// What the script's unescape() makes of a value: %XX and %uXXXX decoded (as bytes; only
// the ASCII ones matter to the path check).
std::string ScriptUnescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 5 < s.size() && s[i + 1] == 'u' &&
            isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            isxdigit(static_cast<unsigned char>(s[i + 3])) &&
            isxdigit(static_cast<unsigned char>(s[i + 4])) &&
            isxdigit(static_cast<unsigned char>(s[i + 5]))) {
            unsigned v = static_cast<unsigned>(strtoul(s.substr(i + 2, 4).c_str(), nullptr, 16));
            out += v < 0x80 ? static_cast<char>(v) : '?';
            i += 5;
        } else if (s[i] == '%' && i + 2 < s.size() &&
                   isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

// A path of this server: "/" not followed by "/" or "\", no scheme, no blanks or control
// characters (which could end a header line or change how a browser reads it).
bool SameOriginPath(const std::string& s) {
    if (s.empty() || s[0] != '/' || (s.size() > 1 && (s[1] == '/' || s[1] == '\\')))
        return false;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '\\')
            return false;
    }
    return true;
}

// A member of the cluster: one of the blank-separated addresses of controller/MEMBERS.
bool ClusterMember(const char* node) {
    const char* members = ConfString(lh_def, "controller", "MEMBERS");
    if (node == nullptr || *node == '\0' || members == nullptr)
        return false;
    std::string list = members;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find_first_of(" \t", at);
        if (end == std::string::npos)
            end = list.size();
        if (end > at && list.compare(at, end - at, node) == 0 && strlen(node) == end - at)
            return true;
        at = end + 1;
    }
    return false;
}

namespace {

// A passport value as a cookie may carry it: cookie characters only, not too long.
bool CookieValue(const char* v) {
    if (v == nullptr || *v == '\0' || strlen(v) > kMaxCookieValue)
        return false;
    for (const char* p = v; *p; ++p) {
        auto u = static_cast<unsigned char>(*p);
        if (u <= 0x20 || u >= 0x7f || strchr("\",;\\", *p) != nullptr)
            return false;
    }
    return true;
}

bool SecureListener(const ServerThread* st) {
    return st->port == sslport || st->port == ssldnatport || st->port == offboxssldnatport;
}

// The CLUSTERSESSION cookie with the passport as received.
int cookieSessionClusterHeader(ServerThread* st, const char* value) {
    std::string line = std::string("Set-Cookie: CLUSTERSESSION=") + value +
                       "; Path=/ems; HttpOnly; SameSite=Strict" +
                       (SecureListener(st) ? "; Secure" : "") + "\r\n";
    return SendText(st, line);
}

std::string Refresh(const char* url) {
    char page[256];
    snprintf(page, sizeof page, kRefreshFmt, url);
    return page;
}

// The answer to a refused sign-on: no cookie, no way onwards.
void Refuse(ServerThread* st, int code, const char* reason) {
    st->newsession[0] = '\0';
    SimpleAnswer(st, code, reason, MessagePage("Access Unauthorized!!!"));
}

int Failed(const char* name, int err) {
    WS_ERROR("%s: error=%d.", name, err);
    return 0;
}

// The session of a slave: the passport's user at the passport's level (or the level
// override).
SESSION_T SlaveSession(const char* name, const PassportValues& p) {
    SESSION_T rec{};
    snprintf(rec.name, sizeof rec.name, "%.39s", name != nullptr ? name : "");
    snprintf(rec.username, sizeof rec.username, "%.39s", p.user.c_str());
    rec.groupNum = static_cast<short>(level != 0 ? level : p.level);
    rec.state = AUTHENTICATED;
    rec.time = time(nullptr);
    return rec;
}

}  // namespace

int do_systemUnavailable(ServerThread* st, CGI_T*) {
    static const char kPage[] =
        "<html><head><title>Service Unavailable</title></head><body bgcolor=\"#EFEFEF\"><h3>The "
        "system is unavailable.</h3><p>The password cannot be checked now; try again in a few "
        "seconds.</p></body></html>";
    st->newsession[0] = '\0';
    if (SimpleAnswer(st, 503, "Service Unavailable", kPage, "Retry-After: 5\r\n") < 0)
        return Failed("do_systemUnavailable", 1);
    return 1;
}

int do_requestSlaveAuthenticationByMaster(ServerThread* st, CGI_T*) {
    const char* master = ConfString(lh_def, "controller", "MASTER");
    const char* host = ConfString(lh_def, "network", "HOST");
    if (master == nullptr)
        return Failed("do_requestSlaveAuthenticationByMaster", 1);
    if (host == nullptr)
        return Failed("do_requestSlaveAuthenticationByMaster", 2);
    std::string page = "<html><body><form method=\"POST\" action=\"https://" + XmlEscape(master) +
                       "/ems/clusterNode\"><input name=\"node\" type=\"hidden\" value=\"" +
                       XmlEscape(host) +
                       "\"></form><SCRIPT>document.forms[0].submit();</SCRIPT></body></html>";
    int err = SendHtml(st, page, 3);
    return err == 0 ? 1 : Failed("do_requestSlaveAuthenticationByMaster", err);
}

int do_authenticateRemoteUser(ServerThread* st, CGI_T*) {
    int err = 0;
    const char* node = Field(st, "node");
    st->answered = 1;
    std::string page;
    if (SendText(st, "HTTP/1.1 401 Unauthorized \r\n" + SecurityHeaders(st)) < 1)
        err = 1;
    else if (cookieSessionHeader(st) < 1)
        err = 2;
    else if (SendText(st, "WWW-Authenticate: Basic realm=\"Web Management Interface\"\r\n") < 1)
        err = 3;
    else if (contentTypeCTSTRING(st->sock, st, "text", "html") == -1)
        err = 4;
    else if (node == nullptr) {
        // No node to hand on: the challenge alone, its header block ended with no page.
        contentLength(st->sock, st, 0);
        err = 5;
    }
    if (err == 0) {
        page =
            "<html><body><form method=\"POST\" action=\"/ems/clusterNode\"><input name=\"node\" "
            "type=\"hidden\" value=\"" +
            XmlEscape(node) +
            "\"></form><SCRIPT>document.forms[0].submit();</SCRIPT></body></html>";
        if (contentLength(st->sock, st, static_cast<int>(page.size())) == -1 ||
            SendText(st, page) < 1)
            err = 6;
    }
    return err == 0 ? 1 : Failed("do_authenticateRemoteUser", err);
}

int do_clusterNode(ServerThread* st, CGI_T*) {
    const char* name = "do_clusterNode";
    const char* node = Field(st, "node");
    if (node == nullptr)
        return Failed(name, 1);
    // The passport goes only to a member of this cluster.
    if (strlen(node) > kMaxNode || !ClusterMember(node)) {
        Refuse(st, 403, "Forbidden");
        return Failed(name, 12);
    }
    // The user it carries is the one whose session passed the master's check.
    if (st->sesp == nullptr || st->sesp->state != AUTHENTICATED || st->sesp->username[0] == '\0' ||
        strlen(st->sesp->username) > kMaxUser) {
        Refuse(st, 403, "Forbidden");
        return Failed(name, 13);
    }
    for (const char* p = st->sesp->username; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) {
            Refuse(st, 403, "Forbidden");
            return Failed(name, 13);
        }
    char empty[] = "";
    CONF* lh = request2hash(empty, st, "&");
    if (lh == nullptr)
        return Failed(name, 2);
    char now[32], lvl[16];
    snprintf(now, sizeof now, "%ld", static_cast<long>(time(nullptr)));
    snprintf(lvl, sizeof lvl, "%d", st->sesp->groupNum);
    int err = 0;
    BIO* pem = nullptr;
    if (!lhInsert(lh, "default", "time", now) ||
        !lhInsert(lh, "default", "timeout", std::to_string(kPassportSeconds).c_str()))
        err = 3;
    else if (!lhInsert(lh, "default", "sessionid", "sessionid"))
        err = 4;
    else if (!lhInsert(lh, "default", "user", st->sesp->username) ||
             !lhInsert(lh, "default", "level", lvl) || !lhInsert(lh, "default", "node", node))
        err = 13;
    else if ((pem = getb64Applet(lh)) == nullptr)
        err = 5;
    FreeTable(lh);
    std::string text;
    if (err == 0) {
        char* data = nullptr;
        long n = BIO_get_mem_data(pem, &data);
        if (n <= 0 || data == nullptr)
            err = 6;
        else
            text = PassportTransport(std::string(data, static_cast<size_t>(n)));
    }
    BIO_free(pem);
    if (err != 0) {
        SimpleAnswer(st, 500, "Internal Server Error",
                     ResultPage("The passport could not be made."));
        return Failed(name, err);
    }
    std::string page =
        "<html><body><form method=\"POST\" target=\"_top\" action=\"https://" + XmlEscape(node) +
        "/ems\"><input name=\"passtoken\" type=\"hidden\" value=\"" + XmlEscape(text) +
        "\"></form><SCRIPT>document.forms[0].submit();</SCRIPT></body></html>";
    err = SendHtml(st, page, 8);
    return err == 0 ? 1 : Failed(name, err);
}

int emsAuthenticateSlave(ServerThread* st) {
    const char* name = "emsAuthenticateSlave";
    const char* cs = ConfString(st->lhc, "default", "CLUSTERSESSION");
    if (cs == nullptr)
        return Failed(name, 1);
    const char* ws = ConfString(st->lhc, "default", "WSSESSION");
    if (ws == nullptr)
        return Failed(name, 11);
    PassportValues p;
    int err = CheckPassport(cs, &p);
    if (err != 0)
        return Failed(name, err);
    // The session of this cookie value carries the passport's user and level; a value
    // seen for the first time (or with another user) starts a new record.
    st->key = SlaveSession(ws, p);
    SessionPut(st->key);
    snprintf(st->sessionid, sizeof st->sessionid, "%s", st->key.name);
    st->sesp = &st->key;
    return 1;
}

int do_authenticateSlaveByPasssport(ServerThread* st, CGI_T*) {
    const char* name = "do_authenticateSlaveByPasssport";
    const char* token = Field(st, "passtoken");
    if (token == nullptr) {
        Refuse(st, 403, "Forbidden");
        return Failed(name, 1);
    }
    if (!CookieValue(token)) {
        Refuse(st, 403, "Forbidden");
        return Failed(name, 2);
    }
    // Every rule of the per-request check holds before any cookie is set.
    PassportValues p;
    int check = CheckPassport(token, &p);
    if (check != 0) {
        WS_TRACE(WS_AUTH_TRFLAG, "passport refused at step %d", check);
        Refuse(st, 403, "Forbidden");
        return Failed(name, check == 2 ? 3 : 7);
    }
    st->key = SlaveSession("", p);
    SessionAdmit(st);
    if (st->newsession[0] == '\0') {
        Refuse(st, 500, "Internal Server Error");
        return Failed(name, 10);
    }
    st->sesp = &st->key;
    std::string page = Refresh(kMainPage);
    int err = 0;
    if (statusLine(st->sock, st, 200) == -1)
        err = 8;
    else if (cookieSessionClusterHeader(st, token) < 1)
        err = 9;
    else if (contentTypeCTSTRING(st->sock, st, "text", "html") == -1)
        err = 11;
    else if (contentLength(st->sock, st, static_cast<int>(page.size())) == -1 ||
             SendText(st, page) < 1)
        err = 12;
    return err == 0 ? 1 : Failed(name, err);
}

int do_multiControlller(ServerThread* st, CGI_T*) {
    if (ConfString(lh_def, "network", "HOST") == nullptr)
        return Failed("do_multiControlller", 1);
    static const char kPage[] =
        "<html><body><form method=\"POST\" action=\"/ems/EMS.html\"><input "
        "name=\"multicontrolller\" type=\"hidden\" value=\"slave\"></form><SCRIPT>document.forms[0]"
        ".submit();</SCRIPT></body></html>";
    int err = SendHtml(st, kPage, 2);
    return err == 0 ? 1 : Failed("do_multiControlller", err);
}

int do_setID(ServerThread* st, CGI_T*) {
    std::string page = Refresh(kMainPage);
    int err = 0;
    if (statusLine(st->sock, st, 200) == -1)
        err = 1;
    else if (cookieSessionHeader(st) < 1)
        err = 2;
    else if (contentTypeCTSTRING(st->sock, st, "text", "html") == -1)
        err = 3;
    else if (contentLength(st->sock, st, static_cast<int>(page.size())) == -1 ||
             SendText(st, page) < 1)
        err = 4;
    return err == 0 ? 1 : Failed("do_setID", err);
}

int do_setclusterID(ServerThread* st, CGI_T*) {
    // The passport is examined by the slave's check on the next request.
    const char* token = Field(st, "passtoken");
    if (!CookieValue(token)) {
        SimpleAnswer(st, 400, "Bad Request", ResultPage("No passport."));
        return Failed("do_setclusterID", 2);
    }
    std::string page = Refresh(kMainPage);
    int err = 0;
    if (statusLine(st->sock, st, 200) == -1)
        err = 1;
    else if (cookieSessionClusterHeader(st, token) < 1)
        err = 2;
    else if (contentTypeCTSTRING(st->sock, st, "text", "html") == -1)
        err = 3;
    else if (contentLength(st->sock, st, static_cast<int>(page.size())) == -1)
        err = 4;
    else if (SendText(st, page) < 1)
        err = 5;
    return err == 0 ? 1 : Failed("do_setclusterID", err);
}

int do_remLogin(ServerThread* st, CGI_T*) {
    const char* name = "do_remLogin";
    // The credentials come in a POST body only: in a query string they would land in
    // addresses, histories and logs.
    const char* query = strchr(st->url, '?');
    if (!st->post || (query != nullptr && (strstr(query, "password=") != nullptr ||
                                           strstr(query, "username=") != nullptr))) {
        SimpleAnswer(st, 405, "Method Not Allowed",
                     ResultPage("Send the user name and password in the body of a POST."),
                     "Allow: POST\r\n");
        return Failed(name, 1);
    }
    const char* user = Field(st, "username");
    const char* password = Field(st, "password");
    if (user == nullptr || password == nullptr) {
        SimpleAnswer(st, 400, "Bad Request", ResultPage("User name and password are required."));
        return Failed(name, user == nullptr ? 1 : 2);
    }
    const char* s = Field(st, "success");
    const char* f = Field(st, "failure");
    bool redir = Field(st, "redir") != nullptr;
    st->authenticated = validate_pass(st, user, password, 1) == 1;
    if (st->signon_unasked)
        return do_systemUnavailable(st, nullptr);
    // The login names a session of the table by a random token; the password stays here.
    std::string cookie;
    if (st->authenticated) {
        SESSION_T rec{};
        snprintf(rec.username, sizeof rec.username, "%.39s", user);
        rec.groupNum = static_cast<short>(level != 0 ? level : st->authlevel);
        rec.state = AUTHENTICATED;
        st->key = rec;
        SessionAdmit(st);
        if (st->newsession[0] == '\0') {
            SimpleAnswer(st, 500, "Internal Server Error", ResultPage("No session."));
            return Failed(name, 6);
        }
        cookie = std::string("Set-Cookie: remlogin=") + st->newsession +
                 "; Path=/ems; HttpOnly; SameSite=Lax" + (SecureListener(st) ? "; Secure" : "") +
                 "\r\n";
        st->newsession[0] = '\0';
        st->sesp = &st->key;
    } else {
        cookie = "Set-Cookie: remlogin=; expires=Fri, 31 Dec 1999 23:59:59 GMT; Path=/ems\r\n";
    }
    // Only paths of this server, as the browser will read them.
    std::string target = st->authenticated ? (s != nullptr ? s : "") : (f != nullptr ? f : "");
    bool same = SameOriginPath(target) && SameOriginPath(ScriptUnescape(target));
    if (redir) {
        std::string location = "Location: " + (same ? target : std::string(kMainPage)) + "\r\n";
        if (SimpleAnswer(st, 303, "See Other", location, cookie + location) < 0)
            return Failed(name, 8);
        return 1;
    }
    if (!same && !target.empty())
        target = kMainPage;
    std::string page = std::string("<html>\n<body>\n<b>Login ") +
                       (st->authenticated ? "Succeeded" : "Failed") +
                       "</b>\n<script>\nwindow.top.location.href = unescape('" +
                       EscapeScript(target) + "');\n</script>\n</body>\n</html>";
    int err = 0;
    if (statusLine(st->sock, st, 200) == -1)
        err = 3;
    else if (contentTypeCTSTRING(st->sock, st, "text", "html") == -1)
        err = 4;
    else if (SendText(st, cookie) < 1)
        err = st->authenticated ? 6 : 5;
    else if (contentLength(st->sock, st, static_cast<int>(page.size())) == -1 ||
             SendText(st, page) < 1)
        err = 9;
    return err == 0 ? 1 : Failed(name, err);
}

int do_redirect(ServerThread* st, CGI_T*) {
    const char* request = Field(st, "request");
    if (request == nullptr) {
        SimpleAnswer(st, 400, "Bad Request", ResultPage("No page."));
        return Failed("do_redirect", 3);
    }
    // The credentials go only to a page of this server.
    if (!SameOriginPath(request)) {
        Refuse(st, 403, "Forbidden");
        return Failed("do_redirect", 5);
    }
    std::string value;
    if (const char* auth = HeaderLine(st, st->authorization)) {
        const char* v = strchr(auth, ':');
        v = v != nullptr ? v + 1 : "";
        while (*v == ' ')
            ++v;
        value = v;
    }
    std::string page = "<html><body><form method=\"POST\" action=\"" + XmlEscape(request) +
                       "\"><input name=\"Authorization\" type=\"hidden\" value=\"" +
                       XmlEscape(value) +
                       "\"></form><SCRIPT>document.forms[0].submit();</SCRIPT></body></html>";
    int err = SendHtml(st, page, 1);
    OPENSSL_cleanse(value.data(), value.size());
    OPENSSL_cleanse(page.data(), page.size());
    return err == 0 ? 1 : Failed("do_redirect", err);
}

}  // namespace Quor::Ws
