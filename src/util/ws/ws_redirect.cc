// The captive-portal redirect servers: whatever a station that has not logged in asks
// for on the four redirect listeners, it gets a small page that posts the address it
// wanted to the login page, the controller's own (internal) or the external portal the
// agent names (off-box, with the station's SSID and the controller's index).  The secure
// redirect listener also serves the login pages and the login itself.
#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "nms/nms_registry.h"
#include "ws_server.h"

namespace Quor::Ws {

namespace {

std::mutex g_cpLock;
std::shared_ptr<const CpConfig> g_cp = std::make_shared<CpConfig>();

// The certificate subject's common name, loaded once per SIGUSR1 generation; a failed load
// is tried again by the next request.
std::mutex g_certLock;
bool g_certLoaded = false;
unsigned g_certGeneration = 0;
std::string g_certSubject;

bool CertSubject(const CpConfig& cp, std::string* out, int* err) {
    std::lock_guard<std::mutex> lock(g_certLock);
    if (!g_certLoaded || g_certGeneration != cp.generation) {
        char* file = getCertFileName();
        if (file == nullptr) {
            *err = 1;
            return false;
        }
        SendSysLog("security", "info", "SEC", "Reloaded CA Cert");
        char subject[512] = {0};
        int ok = getSubjectNameCert(file, subject, sizeof subject);
        free(file);
        if (!ok) {
            *err = 2;
            return false;
        }
        g_certSubject = subject;
        g_certLoaded = true;
        g_certGeneration = cp.generation;
    }
    *out = g_certSubject;
    return true;
}

uint32_t HostOrder(const char* dotted) {
    return ntohl(inet_addr(dotted));
}

// The login page name of the station's entry: the text before its first ";".
std::string LoginPage(bool matched, const std::string& page) {
    if (!matched)
        return "loginformWebAuth.html";
    char name[256] = {0};
    if (page.empty() || page[0] == ';' || sscanf(page.c_str(), "%255[^;]", name) != 1)
        return "";
    return name;
}

// The login URL: the certificate's common name when it is one word, else the controller
// address the station reached (LocalAddr).
std::string LoginUrl(ServerThread* st, const std::string& subject, const std::string& page) {
    snprintf(st->cert_cn, sizeof st->cert_cn, "%.127s", subject.c_str());
    bool byName = !subject.empty() && subject.find(' ') == std::string::npos;
    if (byName)
        WS_TRACE(WS_DEBUG_TRFLAG, "Redirection URL with IP (subject) = %s", subject.c_str());
    else
        WS_TRACE(WS_DEBUG_TRFLAG, "Redirection URL with IP (Vlan) = %s", st->vlan_ip);
    char url[512];
    snprintf(url, sizeof url, "https://%s:%d/vpn/%s", byName ? subject.c_str() : st->vlan_ip,
             ssldnatport, page.c_str());
    return url;
}

void ReadLocalAddr(ServerThread* st) {
    char addr[128] = {0};
    int port = 0;
    st->vlan_ip[0] = '\0';
    if (getLocalAddr(st, addr, &port))
        snprintf(st->vlan_ip, sizeof st->vlan_ip, "%.19s", addr);
}

// One connection of a redirect listener: the request buffers the reader fills, and the
// close of the connection under the general lock whichever way the handler ends.
struct Connection {
    ServerThread* st;
    std::string text;
    std::vector<char*> headers;
    char station[128] = {0};
    bool hasStation = false;
    explicit Connection(ServerThread* s) : st(s) {
        st->text = &text;
        st->headers = &headers;
        st->after = nullptr;
        st->station_ix = st->local_ix = st->cookie = st->authorization = st->referer = st->host_ix =
            -1;
        memset(st->addr.sin_zero, 0, sizeof st->addr.sin_zero);
    }
    bool Read() {
        if (!getHeaders(st))
            return false;
        int port = 0;
        hasStation = getStation(st, station, &port) != 0;
        if (!hasStation)
            station[0] = '\0';
        return true;
    }
    ~Connection() {
        FreeTable(st->lh);
        FreeTable(st->lhc);
        // The general lock covers the TLS session's record, which freeing the handle may
        // free. A connection without a handle touches nothing shared when it closes, and
        // holding the lock across its shutdown and close made every redirect's close queue
        // behind the others'.
        if (TlsHandle(&st->addr) != nullptr) {
            SlotGuard g(SLOT_GENERAL);
            server_ssl_close(st);
        } else {
            server_ssl_close(st);
        }
        st->text = nullptr;
        st->headers = nullptr;
        st->updata = nullptr;
    }
};

// Windows update downloads are refused outright.
bool WindowsUpdate(ServerThread* st) {
    char host[128] = {0};
    int port = 0;
    return strstr(st->text->c_str(), "msdownload") != nullptr && getHost(st, host, &port) &&
           strstr(host, "windowsupdate") != nullptr;
}

// A page value: escaped, at most room bytes of it.
std::string Escaped(const std::string& text, size_t room) {
    std::string out;
    Quor::Nms::AppendXmlEscaped(out, text, room);
    return out;
}

int Fail(const char* op, int code) {
    WS_ERROR("%s: error=%d.", op, code);
    return 0;
}

}  // namespace

std::shared_ptr<const CpConfig> CpConfigNow() {
    std::lock_guard<std::mutex> lock(g_cpLock);
    return g_cp;
}

void CpSetTable(int mode, CONF* table) {
    std::lock_guard<std::mutex> lock(g_cpLock);
    auto next = std::make_shared<CpConfig>(*g_cp);
    next->mode = mode;
    if (table != nullptr)
        next->table = std::shared_ptr<CONF>(table, NCONF_free);
    ++next->generation;
    g_cp = next;
}

void CpSetOffboxUrl(const char* url) {
    std::lock_guard<std::mutex> lock(g_cpLock);
    auto next = std::make_shared<CpConfig>(*g_cp);
    next->offboxurl = url != nullptr ? url : "";
    g_cp = next;
}

bool parseSubnets(const CpConfig& cp, const char* station, std::string* page) {
    page->clear();
    if (cp.mode == 0 || cp.table == nullptr)
        return false;
    STACK_OF(CONF_VALUE)* list = NCONF_get_section(cp.table.get(), "default");
    if (list == nullptr) {
        WS_ERROR("parseSubnets: error=%d.", 1);
        return false;
    }
    if (sk_CONF_VALUE_num(list) == 0) {
        WS_ERROR("parseSubnets: error=%d.", 2);
        return false;
    }
    uint32_t sta = HostOrder(station);
    for (int i = 0; i < sk_CONF_VALUE_num(list); ++i) {
        const CONF_VALUE* v = sk_CONF_VALUE_value(list, i);
        if (v == nullptr || v->value == nullptr)
            continue;
        std::string work(v->value, strnlen(v->value, 10239));
        char* save = nullptr;
        for (char* tok = strtok_r(work.data(), "; ", &save); tok != nullptr;
             tok = strtok_r(nullptr, "; ", &save)) {
            // A subnet: a dotted address, a slash and a prefix length of 0 to 32 (0 takes
            // every address); a token that is none is passed over.
            const char* slash = strchr(tok, '/');
            if (slash == nullptr || slash == tok || slash - tok > 127)
                continue;
            std::string addr(tok, static_cast<size_t>(slash - tok));
            char* end = nullptr;
            errno = 0;
            long len = strtol(slash + 1, &end, 10);
            if (!isdigit(static_cast<unsigned char>(slash[1])) || *end != '\0' || errno != 0)
                continue;
            if (len > 32) {
                WS_ERROR("parseSubnets: prefix length %.16s of %.127s is past 32.", slash + 1,
                         addr.c_str());
                continue;
            }
            uint32_t mask = len == 0 ? 0u : ~0u << (32 - len);
            if ((HostOrder(addr.c_str()) & mask) != (sta & mask))
                continue;
            const char* blank = strchr(v->value, ' ');
            if (blank == nullptr)
                break;  // this entry names no pages: the next one may
            *page = blank + 1;
            return true;
        }
    }
    return false;
}

int do_setURL(ServerThread* st, const char* action, int secure, int offbox) {
    static const char* const kOp = "do_setURL";
    char path[2048] = {0};
    if (st->request == nullptr ||
        sscanf(st->request, "%*127[^ ] %2047[^ ] %*127[^ \r\n]", path) != 1) {
        SimpleAnswer(st, 400, "Bad Request", "");
        return Fail(kOp, 3);
    }
    char host[128] = {0};
    int port = 0;
    if (!getHost(st, host, &port)) {
        SimpleAnswer(st, 400, "Bad Request", "");
        return Fail(kOp, 4);
    }
    std::string requested = std::string("http") + (secure == 1 ? "s" : "") + "://" + host + path;
    if (requested.size() > 2047)
        requested.resize(2047);
    std::string ssid;
    if (offbox == 1) {
        if (action == nullptr || *action == '\0') {
            WS_ERROR("do_setURL: offbox URL is NOT Configured!!");
            SimpleAnswer(st, 503, "Service Unavailable",
                         ResultPage("The external login page is not configured."));
            return Fail(kOp, 5);
        }
        WS_TRACE(WS_AUTH_TRFLAG, "WEBMGR : External Authentication");
        std::condition_variable cv;
        st->wsWncSsid_cv = &cv;
        int ok = sendSsidRequest(st);
        st->wsWncSsid_cv = nullptr;
        if (!ok) {
            WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR : Unable to Get the SSID from WNCREG TIMEDOUT!!");
            SimpleAnswer(st, 503, "Service Unavailable",
                         ResultPage("The login page cannot be reached now."));
            return Fail(kOp, 6);
        }
        ssid = st->ssid;
        const auto* o = reinterpret_cast<const unsigned char*>(&st->staip);
        WS_TRACE(WS_DEBUG_TRFLAG,
                 "WEBMGR : Received SSID[%s] for User[%d.%d.%d.%d] from Controller Index[%d]",
                 st->ssid, o[0], o[1], o[2], o[3], controllerIdx.load());
    }
    // The page and its values fit 2,048 bytes: the requested address gives way.
    static const char kInternal[] =
        "<html><body  bgcolor=\"#EFEFEF\"><p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;<center>"
        "<form method=\"POST\" target=\"_top\" action=\"%s\"><input name=\"url\" "
        "type=\"hidden\" value=\"%s\"></form><SCRIPT>document.forms[0].submit();</SCRIPT>"
        "<NOSCRIPT><H3>Your Browser doesn't support JavaScript!</H3></NOSCRIPT></body></html>";
    static const char kExternal[] =
        "<html><body\tbgcolor=\"#EFEFEF\"><p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;<p>&nbsp;<center>"
        "<form method=\"POST\" target=\"_top\" action=\"%s\"><input name=\"url\" "
        "type=\"hidden\" value=\"%s\"><input name=\"ssid\" type=\"hidden\" value=\"%s\">"
        "<input name=\"controller\" type=\"hidden\" value=\"%d\"></form><SCRIPT>document."
        "forms[0].submit();</SCRIPT><NOSCRIPT><H3>Your Browser doesn't support JavaScript!"
        "</H3></NOSCRIPT></body></html>";
    constexpr size_t kPage = 2048;
    std::string act = Escaped(action != nullptr ? action : "", 600);
    std::string sid = Escaped(ssid, 400);
    size_t fixed =
        (offbox == 1 ? sizeof kExternal + 16 : sizeof kInternal) + act.size() + sid.size();
    std::string addr = Escaped(requested, fixed < kPage ? kPage - fixed : 0);
    char page[kPage];
    if (offbox == 1)
        snprintf(page, sizeof page, kExternal, act.c_str(), addr.c_str(), sid.c_str(),
                 controllerIdx.load());
    else
        snprintf(page, sizeof page, kInternal, act.c_str(), addr.c_str());
    if (offbox != 1) {
        WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR : Redirect URL => Internal Authentication");
        const char* referer = HeaderLine(st, st->referer);
        WS_TRACE(WS_DEBUG_TRFLAG, "do_setURL Port:%d, Referer: %s.", st->port,
                 referer != nullptr ? referer : "");
    } else {
        WS_TRACE(WS_DEBUG_TRFLAG, "do_setURL Port:%d", st->port);
    }
    WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR : HTML = %s", page);
    if (SendHtml(st, page, strlen(page), 1) != 0)
        return Fail(kOp, 1);
    return 1;
}

int dnaserver(ServerThread* st) {
    static const char* const kOp = "dnaserver";
    auto cp = CpConfigNow();
    Connection c(st);
    int result = 1;
    if (!do_Init(st)) {
        result = Fail(kOp, 0);
    } else if (SetTlsHandle(&st->addr, nullptr), !c.Read()) {
        result = Fail(kOp, 2);
    } else {
        SendSysLog("802.mobility", "info", "RED", "%s:%d 1", c.station, ssldnatport);
        std::string subject, page;
        int certErr = 0;
        if (WindowsUpdate(st)) {
            SimpleAnswer(st, 403, "Forbidden", "");
            SendSysLog("802.mobility", "info", "FOR", "%s:%d 1", c.station, ssldnatport);
        } else if (!CertSubject(*cp, &subject, &certErr)) {
            SimpleAnswer(st, 503, "Service Unavailable", "");
            result = Fail(kOp, 2 + certErr);
        } else {
            ReadLocalAddr(st);
            bool matched = parseSubnets(*cp, c.station, &page);
            std::string url = LoginUrl(st, subject, LoginPage(matched, page));
            SendSysLog("security", "info", "CAP",
                       "Captive Portal User(%s) Redirected. Sending login(%s)", c.station,
                       url.c_str());
            if (!do_setURL(st, url.c_str(), 0, 0))
                result = Fail(kOp, 6);
        }
    }
    SendSysLog("802.mobility", "info", "RED", "%s:%d 2", c.station, ssldnatport);
    return result;
}

int ssldnaserver(ServerThread* st) {
    static const char* const kOp = "ssldnaserver";
    auto cp = CpConfigNow();
    Connection c(st);
    if (!do_Init(st))
        return Fail(kOp, 1);
    if (st->port == ssldnatport && !doSSL(st->sock, &st->addr))
        return Fail(kOp, 2);
    SetTlsHandle(&st->addr, nullptr);
    if (!c.Read())
        return Fail(kOp, 5);
    if (!c.hasStation)
        return Fail(kOp, 6);
    if (ConfString(lh_def, "network", "HOST") == nullptr)
        return Fail(kOp, 7);
    CGI_T row{};
    bool served = strcmp(st->context, "ems") == 0 || strcmp(st->context, "vpn") == 0;
    if (!getCGI(&row, st)) {
        // Only files and the login are served here: a management row is no file.
        SimpleAnswer(st, 404, "Not Found", "");
        return Fail(kOp, 8);
    }
    std::string page;
    bool matched = parseSubnets(*cp, c.station, &page);
    std::string login = LoginPage(matched, page);
    if (served) {
        if (row.cgi == do_LoginUser) {
            st->updata = matched ? page.data() : nullptr;
            SendSysLog("802.mobility", "info", "LOG", "%s:%d 1", c.station, ssldnatport);
            int ok = do_LoginUser(st, &row);
            SendSysLog("802.mobility", "info", "LOG", "%s:%d 2", c.station, ssldnatport);
            st->updata = nullptr;
            return ok ? 1 : Fail(kOp, 12);
        }
        SendSysLog("802.mobility", "info", "CNT", "%s:%d 1", c.station, ssldnatport);
        int ok = do_Content(st, &row);
        SendSysLog("802.mobility", "info", "CNT", "%s:%d 2", c.station, ssldnatport);
        if (!ok && !st->answered)
            SimpleAnswer(st, 404, "Not Found", "");
        return ok ? 1 : Fail(kOp, 13);
    }
    ReadLocalAddr(st);
    std::string subject;
    int certErr = 0;
    if (!CertSubject(*cp, &subject, &certErr)) {
        SimpleAnswer(st, 503, "Service Unavailable", "");
        return Fail(kOp, 8 + certErr);
    }
    std::string url = LoginUrl(st, subject, login);
    if (!do_setURL(st, url.c_str(), 1, 0))
        return Fail(kOp, 11);
    return 1;
}

int dnaRedirect(ServerThread* st) {
    static const char* const kOp = "dnaRedirect";
    WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR: dnaRedirect : Recieved HTTP Request.");
    auto cp = CpConfigNow();
    Connection c(st);
    int result = 1;
    if (!do_Init(st)) {
        result = Fail(kOp, 2);
    } else if (SetTlsHandle(&st->addr, nullptr), !c.Read()) {
        result = Fail(kOp, 4);
    } else {
        SendSysLog("802.mobility", "info", "RED", "%s:%d 1", c.station, offboxdnatport);
        if (WindowsUpdate(st)) {
            SimpleAnswer(st, 403, "Forbidden", "");
            SendSysLog("802.mobility", "info", "FOR", "%s:%d 1", c.station, offboxdnatport);
        } else if (!do_setURL(st, cp->offboxurl.c_str(), 0, 1)) {
            result = Fail(kOp, 8);
        }
    }
    SendSysLog("802.mobility", "info", "RED", "%s:%d 2", c.station, offboxdnatport);
    return result;
}

int ssldnaRedirect(ServerThread* st) {
    static const char* const kOp = "ssldnaRedirect";
    WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR: ssldnaRedirect : Recieved HTTPS Request.");
    auto cp = CpConfigNow();
    Connection c(st);
    if (!do_Init(st))
        return Fail(kOp, 2);
    if (st->port == offboxssldnatport && !doSSL(st->sock, &st->addr))
        return Fail(kOp, 3);
    SetTlsHandle(&st->addr, nullptr);
    if (!c.Read())
        return Fail(kOp, 6);
    if (!c.hasStation)
        return Fail(kOp, 7);
    CGI_T row{};
    if (!getCGI(&row, st)) {
        SimpleAnswer(st, 404, "Not Found", "");
        return Fail(kOp, 9);
    }
    WS_TRACE(WS_DEBUG_TRFLAG, "WEBMGR: dnaRedirect : Offbox Url = %s.", cp->offboxurl.c_str());
    if (!do_setURL(st, cp->offboxurl.c_str(), 1, 1))
        return Fail(kOp, 12);
    return 1;
}

}  // namespace Quor::Ws
